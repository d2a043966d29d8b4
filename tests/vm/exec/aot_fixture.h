// A running method for the support-interface tests: a method of Object in a pool environment of its own
// domain, its frame linked into the core's method-frame chain, and the class world's fake classes. Errors
// go out as their text ("Error #<id>"), which thrown() reads.
#pragma once

#include <memory>
#include <vector>

#include "../core/class_world_fixture.h"
#include "vm/core/definition_lookup.h"
#include "vm/core/domain.h"
#include "vm/core/domain_env.h"
#include "vm/exec/aot_support.h"
#include "vm/exec/pool_env.h"

namespace korvex::testing {

class AotTest : public ClassWorldTest {
 protected:
  void SetUp() override {
    ClassWorldTest::SetUp();
    toplevel->setBuiltinClasses(table);
    info = w.methodInfo({});
    body = w.body();
    buildBlock(w);
    pool = makePool(w);
    for (int i = 0; i < 4; i++) methods.push_back(addMethod(pool, info, body));
    domain = hold(Domain::create(core.get(), nullptr));
    pool->setDomain(domain);
    domainEnv = hold(DomainEnv::create(core.get(), domain, nullptr));
    domainEnv->setToplevel(toplevel);
    poolEnv = hold(PoolEnv::create(pool, nullptr, domainEnv));
    methods[0]->makeMethodOf(objectTraits);
    env = hold(MethodEnv::create(
        methods[0], hold(ScopeChain::create(gc.get(), objectVTable, poolEnv, nullptr, nullptr, nullptr))));
    frame = std::make_unique<MethodFrame>(core.get(), env);
  }
  void TearDown() override {
    frame.reset();
    ClassWorldTest::TearDown();
  }
  // Where a test adds the names and records its block needs, before the pool is made.
  virtual void buildBlock(BlockWriter&) {}

  Multiname pub(const char* name) {
    return Multiname(core->publicNamespace(), core->internStringLatin1(name));
  }
  ScriptObject* plainObject() {
    return hold(ScriptObject::create(objectVTable, objectClass->prototypePtr()));
  }
  MethodFrame* f() { return frame.get(); }

  BlockWriter w;
  uint32_t info = 0, body = 0;
  PoolObject* pool = nullptr;
  std::vector<MethodInfo*> methods;
  Domain* domain = nullptr;
  DomainEnv* domainEnv = nullptr;
  PoolEnv* poolEnv = nullptr;
  MethodEnv* env = nullptr;
  std::unique_ptr<MethodFrame> frame;
};

}  // namespace korvex::testing
