// ScriptRCObject: the counted base of everything a script atom can point at (script objects, strings,
// namespaces). It fixes the first virtual operations they share and tells the collector's allocation
// observer the type of each new object (the object's virtual table, 1 for strings, 2 for namespaces), so
// that the sampler can attribute allocations to script types.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/core/atom.h"
#include "vm/gc/rc_object.h"

namespace korvex {

class ScriptRCObject : public QZgc::RCObject {
 public:
  static constexpr uintptr_t kStringType = 1;
  static constexpr uintptr_t kNamespaceType = 2;

  // A script object or namespace: numbered among its collector's objects (tableHash).
  explicit ScriptRCObject(uintptr_t typeWord) {
    QZgc::GC* gc = QZgc::gcOf(this);
    tableHash_ = gc->takeObjectSerial();
    observe(gc, typeWord);
  }
  // Neither entered nor observed here: the most derived constructor does both once its fields are written
  // (enterTable, then observe), so that no call sees the object half built. Born with one reference held by
  // its maker (RCObject::Held), it is not entered at all.
  explicit ScriptRCObject(QZgc::RCObject::Deferred deferred) : QZgc::RCObject(deferred) {}
  ScriptRCObject(QZgc::RCObject::Deferred, QZgc::RCObject::Held held) : QZgc::RCObject(held) {}

  // What the VM's atom tables start a probe for this key from. Scripts see a table's slot order, and a run
  // must enumerate it the same way every time, wherever the system put memory: so an interned string gives
  // a hash of its text (set by the intern table), an object or a namespace the number of its making among
  // its collector's objects, which the run's own steps decide. A string never interned answers 0.
  uint32_t tableHash() const { return tableHash_; }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override { return false; }
  virtual Atom toAtom() const = 0;
  virtual size_t bytesUsed() const = 0;
  // Visits the object's dynamic properties for memory reports (strings and namespaces have none).
  virtual void visitDynamicProperties(void (*visit)(void* context, Atom name, Atom value), void* context) = 0;

 protected:
  // In the four bytes after the count word, so that no object grows.
  uint32_t tableHash_ = 0;

  // Tells gc's allocation observer, if any, the type of this new object (gc: the object's collector).
  void observe(QZgc::GC* gc, uintptr_t typeWord) {
    if (QZgc::AllocationObserver* observer = gc->allocationObserver) observer->type(this, typeWord);
  }
};

}  // namespace korvex
