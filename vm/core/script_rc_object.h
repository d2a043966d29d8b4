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

  explicit ScriptRCObject(uintptr_t typeWord) { observe(typeWord); }
  // Born with one reference held by its maker (RCObject::Held).
  ScriptRCObject(uintptr_t typeWord, QZgc::RCObject::Held held) : QZgc::RCObject(held) { observe(typeWord); }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override { return false; }
  virtual Atom toAtom() const = 0;
  virtual size_t bytesUsed() const = 0;
  // Visits the object's dynamic properties for memory reports (strings and namespaces have none).
  virtual void visitDynamicProperties(void (*visit)(void* context, Atom name, Atom value), void* context) = 0;

 private:
  void observe(uintptr_t typeWord) {
    QZgc::GC* gc = QZgc::gcOf(this);
    if (QZgc::AllocationObserver* observer = gc->allocationObserver) observer->type(this, typeWord);
  }
};

}  // namespace korvex
