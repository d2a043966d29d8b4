// A script object that native code holds strongly while work for it runs elsewhere: an exact root marks it
// for the collector, and a count of its own keeps the zero-count reaper off it. Made and destroyed on the
// player thread.
#pragma once

#include <cstddef>

#include "vm/core/script_object.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_root.h"

namespace coreplayer {

class HeldObject final : public QZgc::GCRoot {
 public:
  explicit HeldObject(korvex::ScriptObject* object) : GCRoot(QZgc::gcOf(object), true), object_(object) {
    object_->incrementRef();
  }
  ~HeldObject() override { object_->decrementRef(); }
  bool gcTrace(QZgc::GC* gc, size_t) override {
    gc->markItem(object_);
    return false;
  }

 private:
  korvex::ScriptObject* object_;
};

}  // namespace coreplayer
