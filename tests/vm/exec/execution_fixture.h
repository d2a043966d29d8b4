// A core with an execution manager over the object-model world: blocks are written first and made into a
// pool on first use; methods are natives of a given thunk or bytecode methods, called through function
// environments.
#pragma once

#include <cstdint>

#include "tests/vm/core/object_model_fixture.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/scope_chain.h"
#include "vm/exec/execution_manager.h"

namespace korvex::testing {

class ExecutionTest : public ObjectModelTest {
 protected:
  void SetUp() override {
    ObjectModelTest::SetUp();
    manager = static_cast<ExecutionManager*>(core->createExecutionManager());
    w.qname(1, "unused");  // multiname 1
  }

  uint32_t type(const char* name) { return w.qname(1, name); }
  PoolObject* pool() {
    if (!pool_) pool_ = makePool(w);
    return pool_;
  }
  // A native method of the pool (record at info) bound to thunk.
  MethodInfo* native(uint32_t info, NativeThunk thunk, uint8_t flags = MethodInfo::kNative) {
    NativeMethodEntry entry{};
    entry.thunk.word = thunk;
    PoolObject* p = pool();
    entry.methodIndex = int32_t(p->methodCount());
    MethodInfo* m = MethodInfo::create(p, entry.methodIndex, info, flags, &entry);
    p->addMethod(m);
    return m;
  }
  // An environment of m as a function closure (its signature is resolved on the way).
  MethodEnv* functionEnv(MethodInfo* m) {
    Traits* fn = makeClass(pool(), Traits::kNoPosition, "Function", objectTraits);
    fn->resolve(toplevel);
    ScopeDescription* scope =
        ScopeDescription::create(gc.get(), fn, nullptr, &objectTraits, nullptr, 1, nullptr, nullptr);
    m->makeIntoFunction(toplevel, scope);
    VTable* table = makeVTable(fn, objectVTable);
    MethodEnv* env =
        MethodEnv::create(m, ScopeChain::create(gc.get(), table, nullptr, scope, nullptr, nullptr));
    keep[90 + (envs++ % 5)] = env;
    return env;
  }

  ExecutionManager* manager = nullptr;
  BlockWriter w;
  PoolObject* pool_ = nullptr;
  int envs = 0;
};

}  // namespace korvex::testing
