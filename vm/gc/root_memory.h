// Root memory: blocks of zeroed non-collected memory that the collector scans conservatively in its final
// mark (the alloca stack's segments among them), and stack roots that keep a waiting thread's stack alive
// while the thread has released its collector. Both are records on the collector's root-memory list.
#pragma once

#include <cstddef>

#include "vm/gc/gc_root.h"

namespace QZgc {

class RootMemoryRecord : public GCRoot {
 public:
  // Registers [memory, memory + size) as a root scanned in the final mark and links the record first in the
  // collector's root-memory list. A stack root allows interior pointers.
  RootMemoryRecord(GC* gc, void* memory, size_t size, bool stackRoot = false);
  ~RootMemoryRecord() override;

  bool gcTrace(GC* gc, size_t cursor) override { return false; }
  size_t size() const override { return size_; }
  void* memory() const { return memory_; }

 private:
  friend class GC;
  friend class ZeroCountTable;
  void* memory_;
  size_t size_;
  RootMemoryRecord* prevMemory_ = nullptr;
  RootMemoryRecord* nextMemory_ = nullptr;
};

}  // namespace QZgc
