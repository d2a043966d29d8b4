// GCEnterGuard: the scope that makes a collector current on the calling thread. The outermost guard takes the
// collector's entry lock, runs the client's hooks and the exit housekeeping, and registers on the thread's
// entry record so that a fatal unwind abandons any collection in progress and leaves the collector.
#pragma once

#include "vm/gc/enter_frame.h"

namespace QZgc {

class GC;

class GCEnterGuard {
 public:
  // Enters gc unless it is already the thread's current collector (no nesting count is taken). With tryOnly
  // the guard holds nothing instead of waiting when another thread holds the collector.
  explicit GCEnterGuard(GC* gc, bool tryOnly = false);
  // Leaving may run the exit housekeeping (a requested collection), which may end in a fatal unwind.
  ~GCEnterGuard() noexcept(false);
  GCEnterGuard(const GCEnterGuard&) = delete;
  GCEnterGuard& operator=(const GCEnterGuard&) = delete;

  // The abort unwind: abandons a collection in progress and leaves the collector without housekeeping.
  void unwind();
  GC* entered() const { return gc_; }

 private:
  friend class GC;
  // The guard's registration on the thread's entry record. The guard holds it rather than deriving from
  // AbortUnwindObject because the guard's own destructor may end in a fatal unwind (its housekeeping may
  // collect), which an AbortUnwindObject destructor may not.
  struct Unwinder : AbortUnwindObject {
    GCEnterGuard* guard = nullptr;
    void unwind() override { guard->unwind(); }
  };
  Unwinder unwinder_;
  GC* gc_ = nullptr;
  GC* previous_ = nullptr;
};

}  // namespace QZgc
