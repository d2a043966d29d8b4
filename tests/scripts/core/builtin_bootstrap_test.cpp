// The builtin library's set-up and first toplevel on the generated block, and the path from blocks and
// compiled-library records to script environments.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scripts/core/builtin_library.h"
#include "scripts_core/scripts_core_ids.h"
#include "tests/vm/exec/loader_fixture.h"
#include "vm/core/class_closure.h"
#include "vm/core/domain.h"
#include "vm/core/domain_env.h"
#include "vm/core/error_object.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/pool_records.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/vtable.h"
#include "vm/exec/builtin_bootstrap.h"
#include "vm/exec/class_table.h"
#include "vm/exec/pool_env.h"

namespace korvex::testing {
namespace {

namespace ids = scripts_core_ids;

// A block of `scripts` scripts, each with a returnvoid initialiser.
std::vector<uint8_t> scriptsBlock(uint32_t scripts) {
  AbcBuilder b;
  for (uint32_t i = 0; i < scripts; i++) {
    uint32_t m = b.method();
    b.addBody(m);
    b.addScript(m);
  }
  if (scripts == 0) b.method();
  return b.bytes();
}

// A record over a block of one script (the block is kept by the test).
struct TestRecord {
  explicit TestRecord(std::vector<uint8_t> bytes) : block(std::move(bytes)) {
    record.block = block.data();
    record.blockLength = block.size();
  }
  std::vector<uint8_t> block;
  CompiledLibraryRecord record{};
};

class BootstrapTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    gc->testKnobs().stressInterval = 0;
    root = std::make_unique<QZgc::GCRoot>(gc.get(), keep, sizeof keep);
  }
  void TearDown() override {
    root.reset();
    CoreTest::TearDown();
  }
  void* keep[8] = {};
  std::unique_ptr<QZgc::GCRoot> root;
};

TEST_F(BootstrapTest, SetupParsesTheBuiltinLibraryAndFlagsEveryMethod) {
  core->setupBuiltins(scripts_core::builtinLibrary(), 0);
  PoolObject* pool = core->builtinPool();
  ASSERT_NE(pool, nullptr);
  EXPECT_TRUE(pool->isNativeLibrary());
  EXPECT_EQ(pool->classCount(), 57u);
  EXPECT_EQ(pool->scriptCount(), 22u);
  EXPECT_EQ(pool->methodCount(), ids::kMethodCount);
  for (uint32_t i = 0; i < pool->methodCount(); i++)
    ASSERT_TRUE(pool->getMethod(i)->flags() & AvmCore::kBuiltinMethodFlag) << "method " << i;
  // The pinned indices the VM relies on.
  EXPECT_EQ(ids::kClass_Error, uint32_t(kErrorClassIndex));
  EXPECT_EQ(ids::kClass_EOFError, uint32_t(kEOFErrorClassIndex));
  EXPECT_EQ(ids::kClass_QName, uint32_t(kQNameClassIndex));
  EXPECT_EQ(utf8(pool->getClassTraits(ids::kClass_MethodClosure)->instanceTraits()->name()), "MethodClosure");
  EXPECT_EQ(pool->getScriptTraits(21)->init()->methodId(), int32_t(ids::kScriptInit));
  EXPECT_NE(core->builtinDomain(), nullptr);
}

TEST_F(BootstrapTest, FirstToplevelWiresObjectAndClassWithoutRunningInitialisersWhenSkipped) {
  core->options().verifyOnly = 1;
  core->setupBuiltins(scripts_core::builtinLibrary(), 0);
  Toplevel* toplevel = core->initToplevel(nullptr);
  keep[0] = toplevel;
  ClassClosure* object = toplevel->objectClass();
  ClassClosure* cls = toplevel->classClass();
  ASSERT_NE(object, nullptr);
  ASSERT_NE(cls, nullptr);
  ScriptObject* objectProto = object->prototypePtr();
  ScriptObject* classProto = cls->prototypePtr();
  ASSERT_NE(objectProto, nullptr);
  ASSERT_NE(classProto, nullptr);
  EXPECT_EQ(object->getDelegate(), classProto);
  EXPECT_EQ(classProto->getDelegate(), objectProto);
  EXPECT_EQ(cls->getDelegate(), classProto);
  EXPECT_EQ(objectProto->getDelegate(), nullptr);
  EXPECT_EQ(toplevel->objectVTable(), object->ivtable());
  EXPECT_EQ(cls->ivtable()->base(), object->ivtable());

  auto* classes = static_cast<ClassTable*>(toplevel->builtinClasses());
  ASSERT_NE(classes, nullptr);
  EXPECT_EQ(classes->count(), 57u);
  MethodEnv* entry = classes->owner();
  EXPECT_EQ(entry->method(), core->builtinPool()->getScriptTraits(21)->init());
  // The entry script's global object exists; its initialiser has not run (nothing was created by it).
  ASSERT_NE(entry->extraObject(), nullptr);
  EXPECT_EQ(entry->extraObject()->getDelegate(), objectProto);
  EXPECT_EQ(classes->get(kErrorClassIndex), nullptr);
  DomainEnv* env = builtinDomainEnv(toplevel);
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(env->toplevel(), toplevel);
  EXPECT_EQ(env->scriptEnv(entry->method()), entry);
}

TEST_F(BootstrapTest, ScriptSlotsAfterANativePartCountTowardsTheInstance) {
  core->options().verifyOnly = 1;
  core->setupBuiltins(scripts_core::builtinLibrary(), 0);
  Toplevel* toplevel = core->initToplevel(nullptr);
  keep[0] = toplevel;
  // Error's message, name and _errorID follow ErrorObject's native part; its subclasses add none.
  for (uint32_t index : {ids::kClass_Error, ids::kClass_TypeError, ids::kClass_EOFError}) {
    Traits* t = core->builtinPool()->getClassTraits(index)->instanceTraits();
    t->resolve(toplevel);
    EXPECT_EQ(t->nativeSize(), sizeof(ErrorObject)) << index;
    EXPECT_GE(t->dynamicTableOffset(), sizeof(ErrorObject) + 8 + 8 + 4) << index;
    EXPECT_EQ(t->instanceSize(), t->dynamicTableOffset() + 16) << index;
  }
}

class PreparedBlockTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    domain = Domain::create(core.get(), nullptr);
    keep[28] = domain;
    domainEnv = DomainEnv::create(core.get(), domain, nullptr);
    domainEnv->setToplevel(toplevel);
    keep[29] = domainEnv;
  }
  MethodEnv* prepare(const std::vector<uint8_t>& bytes) {
    blocks.push_back(std::make_unique<std::vector<uint8_t>>(bytes));
    ScriptBuffer* buffer = ScriptBuffer::create(gc.get(), blocks.back()->data(), blocks.back()->size());
    return prepareScriptBlock(core.get(), buffer, toplevel, domainEnv, nullptr, 0, nullptr);
  }
  // A record of a test block; records outlive the collector, whose teardown takes their pools out.
  CompiledLibraryRecord& record(uint32_t scripts) {
    records.push_back(std::make_unique<TestRecord>(scriptsBlock(scripts)));
    return records.back()->record;
  }
  Domain* domain = nullptr;
  DomainEnv* domainEnv = nullptr;
  std::vector<std::unique_ptr<TestRecord>> records;
};

TEST_F(PreparedBlockTest, ABlockWithoutScriptsIsVerifyError1047) {
  size_t before = poolRecordCount(core.get());
  EXPECT_EQ(errorOf([&] { prepare(scriptsBlock(0)); }), 1047);
  // The pool was parsed (and recorded), but no script environment was made.
  EXPECT_EQ(poolRecordCount(core.get()), before + 1);
}

TEST_F(PreparedBlockTest, EveryScriptGetsItsEnvironmentAndTheLastIsTheEntry) {
  MethodEnv* entry = prepare(scriptsBlock(3));
  ASSERT_NE(entry, nullptr);
  PoolEnv* poolEnv = entry->scope()->poolEnv();
  PoolObject* pool = poolEnv->pool();
  EXPECT_EQ(entry->method(), pool->getScriptTraits(2)->init());
  for (uint32_t i = 0; i < 3; i++) {
    MethodInfo* init = pool->getScriptTraits(i)->init();
    MethodEnv* env = poolEnv->methodEnv(uint32_t(init->methodId()));
    ASSERT_NE(env, nullptr) << i;
    EXPECT_EQ(env->method(), init);
    EXPECT_EQ(env->extraObject(), nullptr);  // the global object is made on first use
    EXPECT_EQ(env->vtable()->init(), env);
  }
}

TEST_F(PreparedBlockTest, ASharedDependencyLoadsOnce) {
  CompiledLibraryRecord &shared = record(1), &first = record(2), &second = record(3);
  static CompiledLibraryRecord* deps[1];
  deps[0] = &shared;
  first.dependents = deps;
  first.dependentCount = 1;
  second.dependents = deps;
  second.dependentCount = 1;
  loadCompiledRecord(&first, core.get(), toplevel, domainEnv, nullptr, 0);
  loadCompiledRecord(&second, core.get(), toplevel, domainEnv, nullptr, 0);
  loadCompiledRecord(&first, core.get(), toplevel, domainEnv, nullptr, 0);
  EXPECT_EQ(parsedPoolCount(&shared), 1u);
  EXPECT_EQ(parsedPoolCount(&first), 1u);
  EXPECT_EQ(parsedPoolCount(&second), 1u);
  keep[25] = findParsedPool(&shared, core.get());
  keep[26] = findParsedPool(&first, core.get());
  keep[27] = findParsedPool(&second, core.get());
}

TEST_F(PreparedBlockTest, DependentLibrariesOfLivePoolsLoadOnceAndCyclesEnd) {
  CompiledLibraryRecord &leaf = record(1), &top = record(1);
  static CompiledLibraryRecord* topDeps[1];
  static CompiledLibraryRecord* leafDeps[1];
  topDeps[0] = &leaf;
  leafDeps[0] = &top;  // a cycle back to the top
  top.dependents = topDeps;
  top.dependentCount = 1;
  leaf.dependents = leafDeps;
  leaf.dependentCount = 1;
  // The top record's pool comes from its record without its dependents.
  LibraryInitializer init(core.get(), nullptr, &top, 0, 0);
  ScriptBuffer* buffer = ScriptBuffer::create(gc.get(), top.block, size_t(top.blockLength));
  prepareScriptBlock(core.get(), buffer, toplevel, domainEnv, nullptr, 0, &init);
  keep[26] = findParsedPool(&top, core.get());
  EXPECT_EQ(parsedPoolCount(&leaf), 0u);
  core->loadDependentLibraries(toplevel, domainEnv, nullptr);
  core->loadDependentLibraries(toplevel, domainEnv, nullptr);
  EXPECT_EQ(parsedPoolCount(&leaf), 1u);
  EXPECT_EQ(parsedPoolCount(&top), 1u);
  keep[25] = findParsedPool(&leaf, core.get());
}

TEST_F(PreparedBlockTest, EveryPoolIsRecordedNewestFirstWithoutBeingKeptByItsRecord) {
  size_t before = poolRecordCount(core.get());
  PoolObject* first = decode(scriptsBlock(1));
  PoolObject* second = decode(scriptsBlock(2));
  EXPECT_EQ(poolRecordCount(core.get()), before + 2);
  EXPECT_EQ(core->poolRecords->pool(), second);
  EXPECT_EQ(core->poolRecords->next()->pool(), first);
  // The record is an exact root that marks only the weak reference.
  EXPECT_TRUE(core->poolRecords->isExact());
  gc->collect();
  EXPECT_EQ(core->poolRecords->pool(), second);  // still referenced by the test
}

}  // namespace
}  // namespace korvex::testing
