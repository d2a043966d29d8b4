// The test library loaded the way every native library is: its generated method table and class manifest
// bound by index, its block parsed once per core, natives and compiled methods bound to their entries and
// class geometry taken from the manifest.
#include <gtest/gtest.h>

#include "testlib/testlib_ids.h"
#include "testlib/testlib_natives.h"
#include "tests/vm/exec/loader_fixture.h"
#include "tests/vm/exec/testlib_glue.h"
#include "vm/core/method_info.h"
#include "vm/core/traits.h"
#include "vm/exec/native_thunks.h"

namespace korvex::testing {
namespace {

namespace ids = testlib_ids;

TEST_F(LoaderTest, TestLibraryBindsItsTables) {
  LibraryInitializer init(core.get(), nullptr, &testlib::record, ids::kMethodCount, ids::kClassCount);
  init.bindClassTable(testlib::classManifest);
  init.bindMethodTable(testlib::nativeMethods);
  PoolObject* pool = init.parseLibrary(&defs, toplevel);
  keep[20] = pool;
  EXPECT_TRUE(pool->isNativeLibrary());
  EXPECT_EQ(pool->origin(), &testlib::record);

  MethodInfo* add = pool->getMethod(ids::kMethod_Probe_add);
  EXPECT_TRUE(add->isNative());
  EXPECT_TRUE(add->extraFlags() & MethodInfo::kNativeArgs);
  EXPECT_EQ(add->nativeEntry(),
            (&nativeThunk<&testlib::natives::Probe_add, false, NativeDefault::integer(-1)>));
  MethodInfo* twice = pool->getMethod(ids::kMethod_Probe_twice);
  EXPECT_TRUE(twice->extraFlags() & MethodInfo::kCompiledWritten);
  EXPECT_EQ(twice->implementationWord(0),
            reinterpret_cast<uint64_t>(&compiledAdapter<&testlib::compiled::Probe_twice, false>));
  EXPECT_NE(pool->getMethod(ids::kMethod_Probe_one)->body(), MethodInfo::kNoPosition);

  Traits* probe = pool->getClassTraits(ids::kClass_Probe);
  EXPECT_EQ(probe->nativeSize(), sizeof(ProbeClass));
  EXPECT_EQ(probe->instanceTraits()->nativeSize(), sizeof(ProbeObject));
  EXPECT_EQ(probe->classCreateProc(), &testlib::glue::create_Probe);
  // SubProbe has no manifest entry: its instances keep the nearest native base's size.
  EXPECT_EQ(pool->getClassTraits(ids::kClass_SubProbe)->instanceTraits()->nativeSize(), sizeof(ProbeObject));
  EXPECT_EQ(pool->getClassTraits(ids::kClass_SubProbe)->nativeSize(), 48);

  // A trait named over a set of two versioned namespaces binds its method under each of them.
  Traits* sub = pool->getClassTraits(ids::kClass_SubProbe)->instanceTraits();
  String* versioned = core->internStringLatin1("versioned");
  for (int32_t version : {2, 3})
    EXPECT_EQ(
        bindingKind(sub->findBinding(versioned, core->versionedNamespace(core->publicNamespace(), version))),
        kBindMethod)
        << version;
  // A class named in a versioned namespace is found as the base of the class after it.
  Traits* late = pool->getClassTraits(ids::kClass_Late)->instanceTraits();
  // (The mark names version 10, which the core's series takes as 10 or 11.)
  EXPECT_GE(late->ns()->apiVersion(), 10);
  EXPECT_LE(late->ns()->apiVersion(), 11);
  EXPECT_EQ(late->base(), pool->getClassTraits(ids::kClass_Probe)->instanceTraits());
  EXPECT_EQ(pool->getClassTraits(ids::kClass_Later)->instanceTraits()->base(), late);

  bool printExported = false;
  for (auto& [name, init] : defs.scripts) printExported |= name == "print";
  EXPECT_TRUE(printExported);

  EXPECT_EQ(init.parseLibrary(&defs, toplevel), pool);
  EXPECT_EQ(parsedPoolCount(&testlib::record), 1u);
}

TEST_F(LoaderTest, TablesBindOnlyTheirEntries) {
  static const NativeMethodEntry onlyTerminator[] = {{0, 0, {nullptr}, -1, 0}};
  LibraryInitializer init(core.get(), nullptr, nullptr, 4, 2);
  init.bindMethodTable(onlyTerminator);
  EXPECT_FALSE(init.hasNatives());
  static const NativeMethodEntry two[] = {
      {0, 0, {nullptr}, 0, 0}, {0, 0, {nullptr}, 2, 0}, {0, 0, {nullptr}, -1, 0}};
  init.bindMethodTable(two);
  EXPECT_TRUE(init.hasNatives());
  EXPECT_EQ(init.methodEntry(0), &two[0]);
  EXPECT_EQ(init.methodEntry(2), &two[1]);
  EXPECT_EQ(init.methodEntry(1), nullptr);  // no entry for the index
  EXPECT_EQ(init.methodEntry(4), nullptr);
  EXPECT_FALSE(init.hasMethodMark(0));
}

}  // namespace
}  // namespace korvex::testing
