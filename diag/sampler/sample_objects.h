// The native half of the sampler's NewObjectSample: the new object, held weakly (the sample never keeps it
// alive), and the size its allocation record gave (0: none recorded). Its script base Sample is no native
// class: Sample's two slots (time, stack) lie right after the plain object part, so the native fields come
// after the room they take. Header-only: the platform library's tables size it in every executable.
#pragma once

#include <cstdint>

#include "vm/core/class_closure.h"
#include "vm/core/script_object.h"
#include "vm/core/script_rc_object.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class NewObjectSampleObject : public korvex::ScriptObject {
 public:
  NewObjectSampleObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}
  ~NewObjectSampleObject() override { object_ = nullptr; }

  // The object while it lives, else null.
  korvex::ScriptRCObject* object() const { return object_.get(); }
  void setObject(korvex::ScriptRCObject* object) { object_ = object; }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    korvex::ScriptObject::gcTrace(gc, cursor);
    object_.trace(gc);
    return false;
  }

 private:
  // Sample's slots: the time and the stack.
  [[maybe_unused]] uint64_t sampleSlots_[2];
  QZgc::GCWeak<korvex::ScriptRCObject> object_;

 public:
  double recordedSize = 0;
};

class NewObjectSampleClass : public korvex::ClassClosure {
 public:
  explicit NewObjectSampleClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

}  // namespace coreplayer
