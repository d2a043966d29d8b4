// Mutex and Condition: their class creation, natives and compiled constructors (which only run the private
// native constructor), and the memory intrinsics mfence and casi32.
#include <atomic>

#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/domain_env.h"
#include "vm/core/method_env.h"
#include "vm/core/scope_chain.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/class_glue.h"
#include "vm/exec/pool_env.h"
#include "vm/lib/mutex_state.h"

namespace scripts_core {

namespace {

// Whether Mutex and Condition can be used; a host without worker support would answer false here.
bool concurrencySupported() {
  return true;
}

// The domain of the innermost script method running on the core (null outside script code).
korvex::DomainEnv* runningDomain(korvex::AvmCore* core) {
  for (korvex::MethodFrame* f = core->currentMethodFrame; f; f = f->link()) {
    korvex::MethodEnv* env = f->env();
    if (!env || !env->scope()) continue;
    korvex::PoolEnv* pool = env->scope()->poolEnv();
    if (pool) return pool->domainEnv();
  }
  return nullptr;
}

}  // namespace

namespace glue {

korvex::ClassClosure* create_Mutex(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::MutexClass, korvex::MutexObject::createInstance>(classVTable);
}

korvex::ClassClosure* create_Condition(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::ConditionClass, korvex::ConditionObject::createInstance>(
      classVTable);
}

}  // namespace glue

namespace natives {

void Mutex_lock(korvex::MutexObject* self) {
  self->lock();
}

bool Mutex_tryLock(korvex::MutexObject* self) {
  return self->tryLock();
}

void Mutex_unlock(korvex::MutexObject* self) {
  self->unlock();
}

void Mutex_private_ctor(korvex::MutexObject* self) {
  if (!concurrencySupported()) self->toplevel()->throwError(1520);
  self->construct();
}

bool Mutex_static_get_isSupported(korvex::MutexClass*) {
  return concurrencySupported();
}

korvex::MutexObject* Condition_get_mutex(korvex::ConditionObject* self) {
  return self->mutex();
}

bool Condition_wait(korvex::ConditionObject* self, double timeout) {
  return self->wait(timeout);
}

void Condition_notify(korvex::ConditionObject* self) {
  self->notify();
}

void Condition_notifyAll(korvex::ConditionObject* self) {
  self->notifyAll();
}

void Condition_private_ctor(korvex::ConditionObject* self, korvex::MutexObject* mutex) {
  if (!concurrencySupported()) self->toplevel()->throwError(1519);
  self->construct(mutex);
}

bool Condition_static_get_isSupported(korvex::ConditionClass*) {
  return concurrencySupported();
}

void global_mfence(korvex::ScriptObject*) {
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

int32_t global_casi32(korvex::ScriptObject* self, int32_t addr, int32_t expectedVal, int32_t newVal) {
  korvex::Toplevel* toplevel = self->toplevel();
  korvex::DomainEnv* domain = runningDomain(self->core());
  uint8_t* base = domain ? domain->memoryBase() : nullptr;
  uint32_t length = domain ? domain->memorySize() : 0;
  return korvex::casi32(toplevel, base, length, addr, expectedVal, newVal);
}

}  // namespace natives

namespace compiled {

void Mutex_construct(korvex::MutexObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(self->core(), env);
  natives::Mutex_private_ctor(self);
}

void Mutex_classInit(korvex::MutexClass* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(self->core(), env);
}

void Condition_construct(korvex::ConditionObject* self, korvex::MutexObject* mutex, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(self->core(), env);
  natives::Condition_private_ctor(self, mutex);
}

void Condition_classInit(korvex::ConditionClass* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(self->core(), env);
}

}  // namespace compiled

}  // namespace scripts_core
