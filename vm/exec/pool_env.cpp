// The pool environment and its binding cache.
#include "vm/exec/pool_env.h"

#include <new>

#include "vm/core/avm_core.h"
#include "vm/core/pool_object.h"
#include "vm/gc/enter_frame.h"

namespace korvex {

namespace {

constexpr uint32_t kTracedFlags =
    QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;

// Marks entries [step * 250, step * 250 + 250) of an array; answers whether more remain.
bool traceStep(QZgc::GC* gc, void* const* entries, uint32_t count, size_t step) {
  size_t from = step * PoolEnv::kTraceStep;
  size_t to = from + PoolEnv::kTraceStep < count ? from + PoolEnv::kTraceStep : count;
  for (size_t i = from; i < to; i++)
    if (entries[i]) gc->markItem(entries[i]);
  return to < count;
}

}  // namespace

BindingCache* BindingCache::create(QZgc::GC* gc, uint32_t count) {
  if (count > (uint32_t{1} << 29)) QZgc::abortTooLargeAllocation();
  uint32_t room = count ? count : 1;
  void* mem = gc->allocExtra(sizeof(BindingCache), size_t(room) * sizeof(void*), kTracedFlags);
  return new (mem) BindingCache(count);
}

bool BindingCache::gcTrace(QZgc::GC* gc, size_t cursor) {
  return traceStep(gc, entries(), count_, cursor);
}

PoolEnv::PoolEnv(PoolObject* pool, CodeContext* codeContext, DomainEnv* domainEnv, uint32_t methodCount)
    : pool_(pool),
      domainEnv_(domainEnv),
      codeContext_(codeContext),
      core_(pool->core()),
      methodCount_(methodCount) {}

PoolEnv* PoolEnv::create(PoolObject* pool, CodeContext* codeContext, DomainEnv* domainEnv) {
  QZgc::GC* gc = pool->core()->gc();
  uint32_t methods = pool->methodCount();
  void* mem = gc->allocExtra(sizeof(PoolEnv), size_t(methods ? methods : 1) * sizeof(void*), kTracedFlags);
  auto* env = new (mem) PoolEnv(pool, codeContext, domainEnv, methods);
  BindingCache* cache = BindingCache::create(gc, pool->multinameCount());
  QZgc::GC::writeBarrierSlot(&env->bindings_, cache);
  if (pool->core()->debugger()) {
    size_t bytes = size_t(methods ? methods : 1) * sizeof(uint64_t);
    if (bytes > 0xFFFFFFFFu) QZgc::abortTooLargeAllocation();
    void* counts = gc->alloc(bytes, QZgc::kZero);
    QZgc::GC::writeBarrierSlot(&env->counts_, counts);
  }
  return env;
}

PoolEnv::~PoolEnv() {
  bindings_ = nullptr;
  counts_ = nullptr;
}

bool PoolEnv::gcTrace(QZgc::GC* gc, size_t cursor) {
  if (cursor == 0) {
    if (codeContext_) gc->markItem(codeContext_);
    if (domainEnv_) gc->markItem(domainEnv_);
    if (bindings_) gc->markItem(bindings_);
    if (counts_) gc->markItem(counts_);
    gc->markItem(pool_);
  }
  return traceStep(gc, reinterpret_cast<void* const*>(envs()), methodCount_, cursor);
}

}  // namespace korvex
