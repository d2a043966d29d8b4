// GCWeakRef: a reference that does not keep its target alive. The collector keeps one per target in its
// weak-reference table (keyed by the target's address) and nulls it when the target dies.
#pragma once

#include "vm/gc/gc.h"

namespace QZgc {

class GCWeakRef {
 public:
  // The target, or null once it died. Read inside a presweep callback, an unmarked target is marked so that
  // it survives the sweep.
  void* get() {
    if (target_) {
      GC* gc = gcOf(this);
      if (gc->isPresweeping()) gc->resurrect(target_);
    }
    return target_;
  }
  // The target without the presweep rule (for the collector and tests).
  void* peek() const { return target_; }

  GCWeakRef() = delete;

 private:
  friend class GC;
  void* target_;
};
static_assert(sizeof(GCWeakRef) == 8);

}  // namespace QZgc
