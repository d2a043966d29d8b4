// The core's list of the pools it parsed, newest first. Each record is an exact root of its own that holds a
// weak reference to one pool: the record keeps the weak-reference object alive, not the pool, so a pool
// dies when nothing else refers to it, and the core's presweep then drops its record. The walks over every
// live pool (dependent compiled libraries, API versions, code contexts) go through this list.
#pragma once

#include <cstddef>

#include "vm/gc/gc_root.h"

namespace QZgc {
class GCWeakRef;
}

namespace korvex {

class AvmCore;
class PoolObject;

class PoolRecord : public QZgc::GCRoot {
 public:
  // The pool while it lives (null once it died).
  PoolObject* pool() const;
  PoolRecord* next() const { return next_; }
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  static void* operator new(size_t size);
  static void operator delete(void* p);

 private:
  friend void registerPool(AvmCore* core, PoolObject* pool);
  friend void dropDeadPoolRecords(AvmCore* core);
  friend void releasePoolRecords(AvmCore* core);
  PoolRecord(QZgc::GC* gc, PoolObject* pool, PoolRecord* next);

  QZgc::GCWeakRef* ref_;
  PoolRecord* next_;
};

// Enters a new pool at the head of the core's list.
void registerPool(AvmCore* core, PoolObject* pool);
// The presweep's part: records whose pool is not marked leave the list.
void dropDeadPoolRecords(AvmCore* core);
// Every record, at the core's destruction.
void releasePoolRecords(AvmCore* core);
// The number of records in the list (tests and diagnostics).
size_t poolRecordCount(const AvmCore* core);

}  // namespace korvex
