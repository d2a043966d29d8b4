// The per-library class table: lazy lookup of class objects through the library's entry script.
#include "vm/exec/class_table.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "vm/core/avm_core.h"
#include "vm/core/builtin_classes.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"

namespace korvex {

namespace {

[[noreturn]] void classTableFault(const char* what, int32_t index) {
  std::fprintf(stderr, "korvex: class table: %s (class %d)\n", what, index);
  std::abort();
}

}  // namespace

ClassTable* ClassTable::create(MethodEnv* owner, uint32_t count) {
  if (count >= (uint32_t{1} << 29)) QZgc::abortTooLargeAllocation();
  QZgc::GC* gc = owner->core()->gc();
  size_t extra = size_t(count ? count : 1) * sizeof(QZgc::RCMember<ClassClosure>);
  void* mem = gc->allocExtra(sizeof(ClassTable), extra,
                             QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced);
  return new (mem) ClassTable(owner, count);
}

ClassTable::ClassTable(MethodEnv* owner, uint32_t count) : count_(count) {
  for (uint32_t i = 0; i < count; i++) new (&entries()[i]) QZgc::RCMember<ClassClosure>();
  owner_ = owner;
}

ClassTable::~ClassTable() {
  for (uint32_t i = 0; i < count_; i++) entries()[i].~RCMember();
}

void ClassTable::checkIndex(int32_t index) const {
  if (index < 0 || uint32_t(index) >= count_) classTableFault("index out of range", index);
}

ClassClosure* ClassTable::get(int32_t index) const {
  checkIndex(index);
  return entries()[index];
}

void ClassTable::setIfEmpty(int32_t index, ClassClosure* cls) {
  checkIndex(index);
  if (!entries()[index]) entries()[index] = cls;
}

namespace {

// The lookups in progress on this thread, innermost first: a lookup that fails raises an error, and making
// that error looks its class up; when that is the very lookup that is failing, the answer is null (the
// error then falls back to the core's plain form) instead of an endless descent.
struct LookupInProgress {
  const ClassTable* table;
  int32_t index;
  const LookupInProgress* outer;
};
thread_local const LookupInProgress* tLookups = nullptr;

}  // namespace

ClassClosure* ClassTable::lazyGetClass(int32_t index) {
  checkIndex(index);
  if (ClassClosure* cls = entries()[index]) return cls;
  for (const LookupInProgress* l = tLookups; l; l = l->outer)
    if (l->table == this && l->index == index) return nullptr;
  LookupInProgress self{this, index, tLookups};
  tLookups = &self;
  struct Pop {
    const LookupInProgress* outer;
    ~Pop() { tLookups = outer; }
  } pop{self.outer};
  PoolObject* pool = owner_->method()->pool();
  if (uint32_t(index) >= pool->classCount()) classTableFault("no such class in the library", index);
  Traits* instance = pool->getClassTraits(uint32_t(index))->instanceTraits();
  Multiname name(instance->ns(), definitionName(owner_->core(), instance), false);
  ScriptObject* global = findDefinition(owner_, name);
  Atom value = owner_->toplevel()->getProperty(global->toAtom(), name, global->vtable());
  ClassClosure* cls =
      isObject(value) ? reinterpret_cast<ScriptObject*>(atomPointer(value))->asClassClosure() : nullptr;
  if (!cls) classTableFault("class object not found", index);
  entries()[index] = cls;
  return cls;
}

bool ClassTable::gcTrace(QZgc::GC* gc, size_t) {
  owner_.trace(gc);
  for (uint32_t i = 0; i < count_; i++)
    if (entries()[i]) entries()[i].trace(gc);
  return false;
}

}  // namespace korvex
