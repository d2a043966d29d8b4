#include "vm/core/pool_records.h"

#include "vm/core/avm_core.h"
#include "vm/core/pool_object.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_object.h"
#include "vm/gc/weak_ref.h"

namespace korvex {

void* PoolRecord::operator new(size_t size) {
  return QZgc::FixedMalloc::instance()->alloc(size, QZgc::FixedMalloc::kZero);
}

void PoolRecord::operator delete(void* p) {
  QZgc::FixedMalloc::instance()->free(p);
}

PoolRecord::PoolRecord(QZgc::GC* gc, PoolObject* pool, PoolRecord* next)
    : GCRoot(gc, true), ref_(gc->getWeakRef(pool)), next_(next) {}

PoolObject* PoolRecord::pool() const {
  return static_cast<PoolObject*>(ref_->peek());
}

bool PoolRecord::gcTrace(QZgc::GC* gc, size_t) {
  gc->markItem(ref_);
  return false;
}

void registerPool(AvmCore* core, PoolObject* pool) {
  core->poolRecords = new PoolRecord(core->gc(), pool, core->poolRecords);
}

void dropDeadPoolRecords(AvmCore* core) {
  PoolRecord** link = &core->poolRecords;
  while (PoolRecord* r = *link) {
    PoolObject* pool = r->pool();
    if (pool && (*QZgc::bitsOf(pool) & QZgc::kFreeItem) == QZgc::kMarked) {
      link = &r->next_;
      continue;
    }
    *link = r->next_;
    delete r;
  }
}

void releasePoolRecords(AvmCore* core) {
  while (PoolRecord* r = core->poolRecords) {
    core->poolRecords = r->next_;
    // A compiled-code record lists its parsed pools by core; another core made later at this core's
    // address must not find them.
    if (PoolObject* pool = r->pool()) pool->releaseOrigin();
    delete r;
  }
}

size_t poolRecordCount(const AvmCore* core) {
  size_t n = 0;
  for (const PoolRecord* r = core->poolRecords; r; r = r->next()) n++;
  return n;
}

}  // namespace korvex
