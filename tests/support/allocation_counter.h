// An allocation observer for tests and benchmarks that counts what a collector allocates while it is the
// collector's observer (gc->allocationObserver): the objects, their bytes and the objects per virtual
// table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "vm/gc/alloc_observer.h"

namespace tarro::support {

class AllocationCounter : public QZgc::AllocationObserver {
 public:
  void allocation(const void*, size_t size) override {
    allocations++;
    bytes += int64_t(size);
  }
  void deallocation(const void*, size_t) override {}
  void type(const void*, uintptr_t typeWord) override { byType[typeWord]++; }
  int64_t allocations = 0;
  int64_t bytes = 0;
  std::map<uintptr_t, int64_t> byType;
};

}  // namespace tarro::support
