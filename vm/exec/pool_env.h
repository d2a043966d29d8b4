// PoolEnv: a parsed pool's run-time companion inside one domain: the method environments of the pool's
// methods (inline, one per method), the lazily filled cache of global bindings by multiname index, and the
// per-method invocation counters kept while a debugger is attached. Traced in steps of 250 entries so a
// pool of thousands of methods never makes one marking step long.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/gc/gc.h"
#include "vm/gc/gc_object.h"

namespace korvex {

class AvmCore;
class CodeContext;
class DomainEnv;
class MethodEnv;
class PoolObject;

// One collected reference per multiname of a pool: the global binding found for that name, or null.
class BindingCache : public QZgc::GCObject {
 public:
  // Room for count entries (at least one); more than 2^29 ends the process as too large.
  static BindingCache* create(QZgc::GC* gc, uint32_t count);
  uint32_t count() const { return count_; }
  void* get(uint32_t i) const { return entries()[i]; }
  void set(uint32_t i, void* value) { QZgc::GC::writeBarrierSlot(&entries()[i], value); }
  // Where entry i lies: compiled code reads the entries in place and names one by its address.
  void* const* entryAddress(uint32_t i) const { return &entries()[i]; }
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  explicit BindingCache(uint32_t count) : count_(count) {}
  void** entries() const { return reinterpret_cast<void**>(const_cast<BindingCache*>(this) + 1); }
  uint32_t count_;
};

class PoolEnv : public QZgc::GCObject {
 public:
  static constexpr size_t kTraceStep = 250;

  // The environment of pool for the code context (the movie's or the library's) and the domain
  // environment its scripts run in.
  static PoolEnv* create(PoolObject* pool, CodeContext* codeContext, DomainEnv* domainEnv);

  PoolObject* pool() const { return pool_; }
  CodeContext* codeContext() const { return codeContext_; }
  DomainEnv* domainEnv() const { return domainEnv_; }
  AvmCore* core() const { return core_; }
  BindingCache* bindingCache() const { return bindings_; }
  // One counter per method, or null when no debugger was attached at creation.
  uint64_t* invocationCounts() const { return counts_; }
  // Counts one call of the pool's method (nothing while no counters are kept).
  void countInvocation(int32_t methodId) {
    if (counts_ && methodId >= 0 && uint32_t(methodId) < methodCount_) counts_[methodId]++;
  }

  uint32_t methodEnvCount() const { return methodCount_; }
  MethodEnv* methodEnv(uint32_t i) const { return envs()[i]; }
  void setMethodEnv(uint32_t i, MethodEnv* env) { QZgc::GC::writeBarrierSlot(&envs()[i], env); }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  ~PoolEnv() override;

 private:
  PoolEnv(PoolObject* pool, CodeContext* codeContext, DomainEnv* domainEnv, uint32_t methodCount);
  MethodEnv** envs() const { return reinterpret_cast<MethodEnv**>(const_cast<PoolEnv*>(this) + 1); }

  PoolObject* pool_;
  DomainEnv* domainEnv_;
  CodeContext* codeContext_;
  uint64_t* counts_ = nullptr;
  AvmCore* core_;
  BindingCache* bindings_ = nullptr;
  uint32_t methodCount_;
};

}  // namespace korvex
