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
#include "vm/core/random_pool.h"
#include "vm/exec/aot_support.h"
#include "vm/exec/pool_env.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/function_object.h"

namespace korvex::testing {

class AotTest : public ClassWorldTest {
 protected:
  void SetUp() override {
    // Every guarded length is combined with the process's cookies, which the domain environment draws;
    // they must be drawn before the first list (an Array's) exists.
    initRandomCookies();
    ClassWorldTest::SetUp();
    toplevel->setBuiltinClasses(table);
    addArrayAndFunctionClasses();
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
  // Array (the class object in the table at its index) and Function (the toplevel's function class).
  void addArrayAndFunctionClasses() {
    Traits* arrayTraits = hold(Traits::create(builtinPool, objectTraits, uint16_t(sizeof(ArrayObject)), 0,
                                              Traits::kNoPosition, kInstanceTraits));
    arrayTraits->setNames(core->publicNamespace(), core->internStringLatin1("Array"));
    arrayTraits->setFlag(kTraitsDynamic);
    arrayTraits->setBuiltinType(kBuiltinArray);
    core->setBuiltinTraits(kBuiltinArray, arrayTraits);
    known.push_back(arrayTraits);
    arrayTraits->resolve(toplevel);
    VTable* arrayVTable = hold(makeVTable(arrayTraits, objectVTable));
    table->classes[kArrayClassIndex] =
        hold(ScriptObject::createOf<ArrayClass>(makeClassVTable(arrayVTable, "Array")));

    functionTraits =
        hold(Traits::create(builtinPool, objectTraits, uint16_t(sizeof(FunctionObject)),
                            uint16_t(sizeof(FunctionObject)), Traits::kNoPosition, kInstanceTraits));
    functionTraits->setNames(core->publicNamespace(), core->internStringLatin1("Function"));
    functionTraits->setBuiltinType(kBuiltinFunction);
    core->setBuiltinTraits(kBuiltinFunction, functionTraits);
    functionTraits->resolve(toplevel);
    ClassClosure* functionClass = makeClassObject(hold(makeVTable(functionTraits, objectVTable)), "Function");
    functionClass->createVanillaPrototype();
    toplevel->setFunctionClass(functionClass);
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

  Traits* functionTraits = nullptr;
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
