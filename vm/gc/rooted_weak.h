// `RootedWeak<T>`: a weak reference held outside the collected heap. The collector's weak-reference object
// is kept alive by an exact root of the target's collector, so `get` answers the target until it is
// collected and null afterwards. Made and destroyed on the collector's thread while the collector lives.
#pragma once

#include <cstddef>

#include "vm/gc/gc.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"
#include "vm/gc/gc_root.h"

namespace QZgc {

template <class T>
class RootedWeak final : public GCRoot {
 public:
  explicit RootedWeak(T* target) : GCRoot(gcOf(target), this, sizeof(RootedWeak), kExactRoot) {
    ref_ = target;
  }
  T* get() const { return ref_.get(); }
  bool gcTrace(GC* gc, size_t) override {
    ref_.trace(gc);
    return false;
  }

 private:
  GCWeak<T> ref_;
};

}  // namespace QZgc
