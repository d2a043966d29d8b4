// EventObject: the native half of every event. It holds exactly what dispatch reads and writes: the interned
// type, the target and current target, the phase, the two constructor flags and the three flags listeners
// set. Most event classes use it as their native object; the input events derive their own from it.
// EventClass is Event's class object (its static type strings are script slots of the class traits).
//
// The state is public so that the accessor rows (natives/field_accessors.h) name the members directly; the
// counted members carry their own barriers, so no store can forget one.
#pragma once

#include <cstdint>

#include "vm/core/atom.h"
#include "vm/core/class_closure.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"

namespace korvex {
class String;
}  // namespace korvex

namespace coreplayer {

class EventObject : public korvex::ScriptObject {
 public:
  enum Phase : uint32_t { kCapturing = 1, kAtTarget = 2, kBubbling = 3 };

  // The state of an event whose script constructor has not run: empty type, no targets, at target.
  EventObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  ~EventObject() override;

  // The native constructor: a null type is TypeError 2007 naming "type"; the type is interned and stored
  // only when it differs from the stored one. (The object's construction as a script value stays visible.)
  using korvex::ScriptObject::construct;
  void construct(korvex::String* type, bool bubbles, bool cancelable);

  // The interned type, or null before the constructor ran.
  korvex::String* type() const;
  korvex::ScriptObject* target() const { return target_.get(); }
  korvex::ScriptObject* currentTarget() const { return currentTarget_.get(); }
  void setTarget(korvex::ScriptObject* object) { target_ = object; }
  void setCurrentTarget(korvex::ScriptObject* object) { currentTarget_ = object; }
  uint32_t eventPhase() const { return eventPhase_; }
  void setEventPhase(Phase phase) { eventPhase_ = phase; }

  bool bubbles() const { return bubbles_ != 0; }
  bool cancelable() const { return cancelable_ != 0; }
  // stopImmediatePropagation stops the later targets too.
  bool propagationStopped() const { return stopPropagation_ != 0 || stopImmediatePropagation_ != 0; }
  bool immediatePropagationStopped() const { return stopImmediatePropagation_ != 0; }
  bool isDefaultPrevented() const { return defaultPrevented_ != 0; }
  // preventDefault: only a cancelable event records it.
  void preventDefault() {
    if (cancelable_) defaultPrevented_ = 1;
  }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // ---- the fields, in their documented order
  QZgc::AtomMember type_;  // a string atom once constructed, kEmptyAtom before
  QZgc::RCMember<korvex::ScriptObject> target_;
  QZgc::RCMember<korvex::ScriptObject> currentTarget_;
  uint32_t eventPhase_ = kAtTarget;
  uint8_t bubbles_ = 0;
  uint8_t cancelable_ = 0;
  uint8_t stopPropagation_ = 0;
  uint8_t stopImmediatePropagation_ = 0;
  uint8_t defaultPrevented_ = 0;
};

// Event's class object: a plain class closure; the event-type constants live in its script slots.
class EventClass : public korvex::ClassClosure {
 public:
  explicit EventClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

}  // namespace coreplayer
