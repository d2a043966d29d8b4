// Trace's class object: the class has no instances; its object keeps the two script values of the method
// tracer's natives (the trace listener and a second value of theirs), both null until those natives set
// them.
#pragma once

#include "vm/core/atom.h"
#include "vm/core/class_closure.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class TraceClass : public korvex::ClassClosure {
 public:
  explicit TraceClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {
    listener = korvex::kNullObjectAtom;
    second = korvex::kNullObjectAtom;
  }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    korvex::ClassClosure::gcTrace(gc, cursor);
    listener.trace(gc);
    second.trace(gc);
    return false;
  }

  QZgc::AtomMember listener;
  QZgc::AtomMember second;
};

}  // namespace coreplayer
