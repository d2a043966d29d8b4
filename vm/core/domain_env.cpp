// Domain environments: creation with the default memory and the guard record, the toplevel walk, the
// script-environment table, and the domain memory with its guard checks.
#include "vm/core/domain_env.h"

#include <cstring>
#include <new>

#include "diag/telemetry.h"
#include "vm/core/avm_core.h"
#include "vm/core/domain.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/guarded_list.h"
#include "vm/core/inline_hashtable.h"
#include "vm/core/random_pool.h"
#include "vm/core/toplevel.h"
#include "vm/gc/fixed_malloc.h"

namespace korvex {

namespace {

constexpr uint32_t kTracedFlags =
    QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;
constexpr size_t kGuardRecordSize = 32;

// Keys and values of the script-environment table are method records and environments, collected but not
// counted: the table marks words with the low tag 7 when they designate a collected object and never
// counts them, so that tag carries them. A null environment is the null atom (an entry that answers null).
Atom pointerAtom(const void* p) {
  return p ? Atom(reinterpret_cast<uintptr_t>(p) | 7) : kNullObjectAtom;
}

// The collected holder of the core's weak list of domain environments.
class DomainEnvList : public QZgc::GCObject {
 public:
  explicit DomainEnvList(QZgc::GC* gc) : list(gc) {}
  bool gcTrace(QZgc::GC* gc, size_t) override {
    list.gcTrace(gc);
    return false;
  }
  WeakRefList<DomainEnv> list;
};

}  // namespace

WeakRefList<DomainEnv>& domainEnvironments(AvmCore* core) {
  if (!core->domainEnvList) {
    void* mem = core->gc()->alloc(sizeof(DomainEnvList), kTracedFlags);
    core->domainEnvList = new (mem) DomainEnvList(core->gc());
  }
  return static_cast<DomainEnvList*>(core->domainEnvList)->list;
}

DomainEnv::DomainEnv(AvmCore* core, Domain* domain, uint32_t chainLength)
    : core_(core), chainLength_(chainLength) {
  domain_ = domain;
}

DomainEnv* DomainEnv::create(AvmCore* core, Domain* domain, DomainEnv* parent) {
  // The guard words are only as good as their cookies: make sure they were drawn.
  initRandomCookies();
  QZgc::GC* gc = core->gc();
  uint32_t length = parent ? parent->chainLength() + 1 : 1;
  void* mem = gc->allocExtra(sizeof(DomainEnv), size_t(length) * sizeof(void*), kTracedFlags);
  auto* env = new (mem) DomainEnv(core, domain, length);
  env->chain()[0] = env;
  for (uint32_t i = 1; i < length; i++) env->chain()[i] = parent->chainAt(i - 1);
  env->scriptEnvs_ = HeapHashtable::create(gc, 2);
  env->defaultMemory_ = static_cast<uint8_t*>(QZgc::systemAlloc(kDefaultMemorySize, 1));
  void* record = QZgc::FixedMalloc::instance()->alloc(kGuardRecordSize,
                                                      QZgc::FixedMalloc::kZero | QZgc::FixedMalloc::kCanFail);
  if (!record) {
    if (Toplevel* t = env->toplevel()) t->throwError(kOutOfMemoryError);
    core->throwErrorOfClass(kErrorClass, kOutOfMemoryError);
  }
  env->guardWord_ = reinterpret_cast<uintptr_t>(record) ^ domainGuardCookie();
  env->guard()[0] = reinterpret_cast<uintptr_t>(env->defaultMemory_) ^ domainAddressCookie();
  env->storeMemory(env->defaultMemory_, kDefaultMemorySize);
  domainEnvironments(core).add(env);
  return env;
}

DomainEnv::~DomainEnv() {
  if (defaultMemory_) QZgc::systemFree(defaultMemory_);
  defaultMemory_ = nullptr;
  if (guardWord_) QZgc::FixedMalloc::instance()->free(guard());
  guardWord_ = 0;
  memoryBase_ = nullptr;
  memoryObject_ = nullptr;
  memoryHolder_ = nullptr;
  scriptEnvs_ = nullptr;
  domain_ = nullptr;
  toplevel_ = nullptr;
}

uint64_t* DomainEnv::guard() const {
  return reinterpret_cast<uint64_t*>(guardWord_ ^ domainGuardCookie());
}

Toplevel* DomainEnv::toplevel() const {
  for (uint32_t i = 0; i < chainLength_; i++)
    if (Toplevel* t = chainAt(i)->toplevel_) return t;
  return nullptr;
}

MethodEnv* DomainEnv::scriptEnv(MethodInfo* script) const {
  Atom a = scriptEnvs_->get(pointerAtom(script));
  return (a & 7) == 7 ? reinterpret_cast<MethodEnv*>(atomPointer(a)) : nullptr;
}

bool DomainEnv::hasScriptEnvEntry(MethodInfo* script) const {
  return scriptEnvs_->contains(pointerAtom(script));
}

void DomainEnv::setScriptEnv(MethodInfo* script, MethodEnv* env) {
  scriptEnvs_->add(pointerAtom(script), pointerAtom(env));
}

bool DomainEnv::setDomainMemory(ByteArray* array, QZgc::GCObject* holder) {
  if (!array) {
    if (memoryObject_) memoryObject_->removeSubscriber(this);
    memoryObject_ = nullptr;
    memoryHolder_ = nullptr;
    bytesChanged(defaultMemory_, kDefaultMemorySize);
    return true;
  }
  array->setDomainMemoryFlag();
  // Subscribing tells this environment the array's bytes at once (bytesChanged) when it is accepted.
  if (!array->addSubscriber(this)) return false;
  if (memoryObject_ && memoryObject_ != array) memoryObject_->removeSubscriber(this);
  memoryObject_ = array;
  memoryHolder_ = holder;
  return true;
}

void DomainEnv::bytesChanged(uint8_t* base, uint32_t length) {
  if (guard()[0] != (reinterpret_cast<uintptr_t>(defaultMemory_) ^ domainAddressCookie()))
    fatalCorruptionStop();
  if (length < kDefaultMemorySize) {
    base = defaultMemory_;
    length = kDefaultMemorySize;
  }
  storeMemory(base, length);
  reportMetric(core_->telemetry, ".mem.bytearray.tovrel", int64_t{memorySize_ >> 10});
}

void DomainEnv::storeMemory(uint8_t* base, uint32_t size) {
  if (size > kMaxMemorySize) size = kMaxMemorySize;
  memoryBase_ = base;
  memorySize_ = size;
  uint64_t* g = guard();
  uintptr_t b = reinterpret_cast<uintptr_t>(base);
  g[1] = b ^ domainAddressCookie();
  g[2] = size ^ domainSizeCookie();
  g[3] = b ^ size ^ domainAddressCookie();
}

uint8_t* DomainEnv::memoryBase() const {
  uint64_t* g = guard();
  uintptr_t b = reinterpret_cast<uintptr_t>(memoryBase_);
  if (g[1] != (b ^ domainAddressCookie()) || g[3] != (b ^ memorySize_ ^ domainAddressCookie()))
    fatalCorruptionStop();
  return memoryBase_;
}

uint32_t DomainEnv::memorySize() const {
  if (guard()[2] != (memorySize_ ^ domainSizeCookie())) fatalCorruptionStop();
  return memorySize_;
}

bool DomainEnv::gcTrace(QZgc::GC* gc, size_t) {
  scriptEnvs_.trace(gc);
  domain_.trace(gc);
  toplevel_.trace(gc);
  memoryHolder_.trace(gc);
  for (uint32_t i = 1; i < chainLength_; i++) chain()[i].trace(gc);
  return false;
}

}  // namespace korvex
