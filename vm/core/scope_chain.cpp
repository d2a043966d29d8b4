// Scope descriptions (creation, retargeting, equality, the class-scope step of verification) and scope
// chains (creation from an outer chain, cloning for another table, the counted scope values).
#include "vm/core/scope_chain.h"

#include <new>
#include <string>

#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/method_info.h"
#include "vm/core/namespace.h"
#include "vm/core/platform_services.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/traits_builder.h"
#include "vm/core/vtable.h"

namespace korvex {

namespace {

constexpr uint32_t kRecordFlags =
    QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;

}  // namespace

ScopeDescription* ScopeDescription::allocate(QZgc::GC* gc, int32_t fullSize) {
  return new (gc->alloc(sizeof(ScopeDescription) + size_t(fullSize) * sizeof(uintptr_t), kRecordFlags))
      ScopeDescription();
}

ScopeDescription* ScopeDescription::create(QZgc::GC* gc, Traits* owner, const ScopeDescription* outer,
                                           Traits* const* stackTypes, const bool* withFlags,
                                           int32_t stackCount, Traits* extraCaptured,
                                           Traits* extraUncaptured) {
  int32_t outerSize = outer ? outer->size_ : 0;
  int32_t size = outerSize + stackCount + (extraCaptured ? 1 : 0);
  int32_t full = size + (extraUncaptured ? 1 : 0);
  ScopeDescription* d = allocate(gc, full);
  d->size_ = size;
  d->fullSize_ = full;
  d->traits_ = owner;
  uintptr_t* e = d->entries();
  int32_t n = 0;
  for (int32_t i = 0; i < outerSize; i++) e[n++] = outer->entries()[i];
  for (int32_t i = 0; i < stackCount; i++)
    e[n++] = reinterpret_cast<uintptr_t>(stackTypes[i]) | ((withFlags && withFlags[i]) ? 1 : 0);
  if (extraCaptured) e[n++] = reinterpret_cast<uintptr_t>(extraCaptured);
  if (extraUncaptured) e[n++] = reinterpret_cast<uintptr_t>(extraUncaptured);
  return d;
}

ScopeDescription* ScopeDescription::createFromList(QZgc::GC* gc, Traits* owner, Traits* const* list) {
  int32_t count = 0;
  while (list[count]) count++;
  ScopeDescription* d = allocate(gc, count);
  d->size_ = count - 1;
  d->fullSize_ = count;
  d->traits_ = owner;
  for (int32_t i = 0; i < count; i++) d->entries()[i] = reinterpret_cast<uintptr_t>(list[i]);
  return d;
}

ScopeDescription* ScopeDescription::retarget(Traits* t) {
  if (traits_ == t) return this;
  ScopeDescription* d = allocate(QZgc::gcOf(this), fullSize_);
  d->size_ = size_;
  d->fullSize_ = fullSize_;
  d->traits_ = t;
  for (int32_t i = 0; i < fullSize_; i++) d->entries()[i] = entries()[i];
  return d;
}

bool ScopeDescription::equals(const ScopeDescription* other) const {
  if (this == other) return true;
  if (!other || size_ != other->size_ || fullSize_ != other->fullSize_ || traits_ != other->traits_)
    return false;
  for (int32_t i = 0; i < fullSize_; i++)
    if (entries()[i] != other->entries()[i]) return false;
  return true;
}

void ScopeDescription::bindClassScopes(Toplevel* toplevel, const ScopeDescription* running,
                                       Traits* const* stackTypes, const bool* withFlags, int32_t stackCount,
                                       Traits* classTraits) {
  Traits* itraits = classTraits->instanceTraits();
  if (stackCount <= 0 || !itraits) TraitsBuilder::fail(toplevel, kCorruptABCError);
  Traits* top = stackTypes[stackCount - 1];
  if (!top || top->instanceTraits() != itraits->base()) TraitsBuilder::fail(toplevel, kCorruptABCError);
  QZgc::GC* gc = classTraits->core()->gc();
  ScopeDescription* cdesc =
      create(gc, classTraits, running, stackTypes, withFlags, stackCount, nullptr, classTraits);
  ScopeDescription* idesc = create(gc, itraits, cdesc, nullptr, nullptr, 0, classTraits, itraits);
  classTraits->resolve(toplevel);
  itraits->resolve(toplevel);
  if (ScopeDescription* stored = classTraits->declaringScope()) {
    if (!stored->equals(cdesc) || !itraits->declaringScope() || !itraits->declaringScope()->equals(idesc))
      TraitsBuilder::fail(toplevel, kCorruptABCError);
    return;
  }
  classTraits->setDeclaringScope(cdesc);
  itraits->setDeclaringScope(idesc);
}

void ScopeDescription::bindFunctionScope(Toplevel* toplevel, const ScopeDescription* running,
                                         Traits* const* stackTypes, const bool* withFlags, int32_t stackCount,
                                         Traits* functionTraits, MethodInfo* method, MethodInfo* verifying) {
  QZgc::GC* gc = functionTraits->core()->gc();
  ScopeDescription* d =
      create(gc, functionTraits, running, stackTypes, withFlags, stackCount, nullptr, nullptr);
  if (!method->declaringTraits()) {
    method->makeIntoFunction(toplevel, d);
    return;
  }
  ScopeDescription* bound = method->declaringScope();
  if (bound && bound->equals(d)) return;
  if (method != verifying) TraitsBuilder::fail(toplevel, kCorruptABCError);
  // The method being verified creates itself (a recursive closure): it must already be a function.
  Traits* declarer = method->declaringTraits();
  if (declarer != functionTraits) {
    std::string line = "ERROR in ScopeChain::create, mismatched traits " + functionTraits->dumpText() + " " +
                       declarer->dumpText() + "\n";
    consoleWrite(line.c_str());
    TraitsBuilder::fail(toplevel, kCorruptABCError);
  }
}

bool ScopeDescription::gcTrace(QZgc::GC* gc, size_t) {
  traits_.trace(gc);
  for (int32_t i = 0; i < fullSize_; i++) gc->markItem(reinterpret_cast<void*>(entries()[i] & ~uintptr_t{1}));
  return false;
}

// ---- ScopeChain

ScopeChain* ScopeChain::create(QZgc::GC* gc, VTable* vtable, PoolEnv* poolEnv, ScopeDescription* description,
                               const ScopeChain* outer, Namespace* defaultXmlNamespace) {
  int32_t size = description ? description->size() : 0;
  if (outer && outer->size_ > size) size = outer->size_;
  auto* c = new (gc->alloc(sizeof(ScopeChain) + size_t(size) * sizeof(Atom), kRecordFlags)) ScopeChain();
  c->vtable_ = vtable;
  c->poolEnv_ = poolEnv;
  c->description_ = description;
  c->dxns_ = defaultXmlNamespace;
  c->size_ = size;
  for (int32_t i = 0; i < size; i++) c->scopes()[i] = kUndefinedAtom;
  if (outer)
    for (int32_t i = 0; i < outer->size_; i++) c->setScope(i, outer->getScope(i));
  return c;
}

ScopeChain* ScopeChain::createForScript(QZgc::GC* gc, ScopeDescription* description, VTable* vtable,
                                        PoolEnv* poolEnv) {
  AvmCore* core = AvmCore::fromGC(gc);
  return create(gc, vtable, poolEnv, description, nullptr, core->findPublicNamespace());
}

ScopeChain* ScopeChain::cloneWithNewVTable(VTable* vtable, PoolEnv* poolEnv, ScopeDescription* description) {
  if (vtable == vtable_ && poolEnv == poolEnv_) return this;
  ScopeDescription* d = description ? description : description_->retarget(vtable->traits());
  QZgc::GC* gc = QZgc::gcOf(this);
  auto* c = new (gc->alloc(sizeof(ScopeChain) + size_t(size_) * sizeof(Atom), kRecordFlags)) ScopeChain();
  c->vtable_ = vtable;
  c->poolEnv_ = poolEnv;
  c->description_ = d;
  c->dxns_ = dxns_.get();
  c->size_ = size_;
  for (int32_t i = 0; i < size_; i++) {
    c->scopes()[i] = kUndefinedAtom;
    c->setScope(i, getScope(i));
  }
  return c;
}

void ScopeChain::setScope(int32_t i, Atom value) {
  QZgc::atomWriteBarrier(QZgc::gcOf(this), this, &scopes()[i], value);
}

ScopeChain::~ScopeChain() {
  for (int32_t i = 0; i < size_; i++) releaseAtomSlot(&scopes()[i]);
}

bool ScopeChain::gcTrace(QZgc::GC* gc, size_t) {
  poolEnv_.trace(gc);
  dxns_.trace(gc);
  description_.trace(gc);
  vtable_.trace(gc);
  for (int32_t i = 0; i < size_; i++) gc->markAtom(scopes()[i]);
  return false;
}

}  // namespace korvex
