// Virtual tables: creation, resolution with environment sharing, and the stepped tracer.
#include "vm/core/vtable.h"

#include <new>
#include <string>

#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/platform_services.h"
#include "vm/core/pool_object.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/exec/pool_env.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

constexpr uint32_t kRecordFlags =
    QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;
constexpr size_t kTraceStep = 250;

// The hook of a table without a base: such a type has no instances to create.
ScriptObject* noInstances(ScriptObject* classObject) {
  classObject->vtable()->toplevel()->throwTypeError(kCorruptABCError);
}

}  // namespace

VTable* VTable::create(Traits* traits, VTable* base, Toplevel* toplevel) {
  return create(traits, base, toplevel, traits->getTraitsBindings(toplevel)->methodCount());
}

VTable* VTable::create(Traits* traits, VTable* base, Toplevel* toplevel, uint32_t count) {
  QZgc::GC* gc = traits->core()->gc();
  auto* vt = new (gc->alloc(sizeof(VTable) + size_t(count) * sizeof(MethodEnv*), kRecordFlags)) VTable();
  vt->toplevel_ = toplevel;
  vt->base_ = base;
  vt->traits_ = traits;
  vt->methodCount_ = count;
  vt->lastWord_ = traits->lastWord();
  vt->createInstanceProc = base ? base->createInstanceProc : noInstances;
  // The interface slots start on the manager's resolver: each is resolved on its first call.
  if (AvmCore* core = traits->core(); core->execution) core->execution->initInterfaceDispatch(vt);
  return vt;
}

void VTable::setMethod(uint32_t id, MethodEnv* env) {
  QZgc::GC::writeBarrierSlot(&methods()[id], env);
}

MethodEnv* VTable::makeMethodEnv(MethodInfo* method, ScopeChain* scope) {
  MethodEnv* env = MethodEnv::create(method, scope);
  // The first environment of a method is its pool environment's: callstatic and the compiled code find
  // methods there by id.
  PoolEnv* poolEnv = scope ? scope->poolEnv() : nullptr;
  int32_t id = method->methodId();
  if (poolEnv && poolEnv->pool() == method->pool() && id >= 0 && uint32_t(id) < poolEnv->methodEnvCount()) {
    if (!poolEnv->methodEnv(uint32_t(id))) {
      poolEnv->setMethodEnv(uint32_t(id), env);
    } else if (method->pool()->core()->isVerboseFor(kVerboseTraits, nullptr)) {
      StringUtf8Buffer name(method->getMethodName());
      std::string line =
          std::string("WARNING: tried to re-register global MethodEnv for ") + name.c_str() + "\n";
      consoleWrite(line.c_str());
    }
  }
  return env;
}

void VTable::resolveSignatures(ScopeChain* scope) {
  if (resolved_) return;
  Traits* traits = traits_;
  AvmCore* core = traits->core();
  if (!traits->isResolved()) {
    traits->resolve(toplevel_);
    traits->setDeclaringScope(scope->description());
  }
  if (traits->init() && !init_) init_ = makeMethodEnv(traits->init(), scope);
  TraitsBindings* tb = traits->getTraitsBindings();
  VTable* base = base_;
  TraitsBindings* baseTB = base ? base->traits()->getTraitsBindings() : nullptr;
  uint32_t count = tb->methodCount() < methodCount_ ? tb->methodCount() : methodCount_;
  for (uint32_t id = 0; id < count; id++) {
    MethodInfo* m = tb->method(id);
    if (base && baseTB && id < baseTB->methodCount() && id < base->methodCount_ && baseTB->method(id) == m) {
      setMethod(id, base->method(id));
    } else if (m) {
      setMethod(id, makeMethodEnv(m, scope));
    } else if (core->isVerboseFor(kVerboseTraits, nullptr)) {
      std::string line = "WARNING: empty disp_id " + std::to_string(id) + " on " + traits->dumpText() + "\n";
      consoleWrite(line.c_str());
    }
  }
  if (base && (base->traits()->flags() & kTraitsTableByPointer)) traits->setFlag(kTraitsTableByPointer);
  resolved_ = 1;
}

bool VTable::gcTrace(QZgc::GC* gc, size_t cursor) {
  if (cursor == 0) {
    toplevel_.trace(gc);
    base_.trace(gc);
    for (const auto& slot : imt_) slot.trace(gc);
    init_.trace(gc);
    ivtable_.trace(gc);
    traits_.trace(gc);
  }
  size_t from = cursor * kTraceStep;
  size_t to = from + kTraceStep < methodCount_ ? from + kTraceStep : methodCount_;
  for (size_t i = from; i < to; i++) gc->markItem(methods()[i]);
  return to < methodCount_;
}

}  // namespace korvex
