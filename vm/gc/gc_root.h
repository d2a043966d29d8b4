// GCRoot: memory outside the collected heap that the collector scans for collected pointers (a conservative
// range) or whose tracer it calls (an exact root). Roots register with their collector on construction and
// unregister on destruction; the root list has its own lock because roots come and go on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QZgc {

class GC;

class GCRoot {
 public:
  enum SizeFlags : uintptr_t { kSizeFromVirtual = 1, kExactRoot = 2 };

  // The whole FixedMalloc allocation that holds this object (nothing when it is not in one); with exact, the
  // tracer is called instead of scanning the range.
  explicit GCRoot(GC* gc, bool exact = false);
  // An explicit range, with the size-from-virtual and exact flags as given.
  GCRoot(GC* gc, const void* start, size_t size, uintptr_t flags = 0);
  GCRoot(const GCRoot&) = delete;
  GCRoot& operator=(const GCRoot&) = delete;

  // Virtual-table order: tracer, destructors, then the computed size of size-from-virtual roots.
  virtual bool gcTrace(GC* gc, size_t cursor) { return false; }
  virtual ~GCRoot();
  virtual size_t size() const { return sizeWord_ & ~uintptr_t{3}; }

  // Roots built with new live in FixedMalloc, so that the whole-allocation constructor finds their range;
  // the deleting destructor gives the memory back and drops the last-allocation record naming it.
  static void* operator new(size_t size);
  static void operator delete(void* p);
  static void* operator new(size_t, void* where) { return where; }

  // Changes the range, keeping the flags; pending work items of the old range are made dead.
  void set(const void* start, size_t size);

  GC* gc() const { return gc_; }
  const void* start() const { return start_; }
  bool isExact() const { return sizeWord_ & kExactRoot; }
  bool sizeFromVirtual() const { return sizeWord_ & kSizeFromVirtual; }
  uintptr_t sizeWord() const { return sizeWord_; }

 protected:
  // Stack roots allow interior pointers, like the stack scan itself.
  bool interior_ = false;

 private:
  friend class GC;
  GC* gc_ = nullptr;
  GCRoot* next_ = nullptr;
  GCRoot* prev_ = nullptr;
  const void* start_ = nullptr;
  uintptr_t sizeWord_ = 0;
  uintptr_t* sentinel_ = nullptr;  // mark-stack position of this root's protector while scanned in pieces
};

}  // namespace QZgc
