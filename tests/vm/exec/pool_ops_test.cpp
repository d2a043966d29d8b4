// What a parsed pool answers after the parse: method names for traces, metadata names, type names
// (vectors, void, unknown names), prepared multinames; blocks loaded into a domain; the verify-only exit.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/vm/exec/loader_fixture.h"
#include "vm/core/avm_core.h"
#include "vm/core/builtin_classes.h"
#include "vm/core/definition_lookup.h"
#include "vm/core/domain.h"
#include "vm/core/method_info.h"
#include "vm/core/platform_services.h"
#include "vm/core/traits.h"

namespace korvex::testing {
namespace {

class PoolOps : public LoaderTest {};

TEST_F(PoolOps, MethodNamesComeFromTheEntryOrTheTraitThatBindsIt) {
  AbcBuilder b;
  // The public namespace of the empty URI (a URI index 0 would be the text of undefined).
  b.namespaces.push_back(Bytes().u8(0x16).u30(b.str("")));
  uint32_t pub = uint32_t(b.namespaces.size());
  uint32_t pkg = b.ns(0x16, "a.b");
  uint32_t cls = b.qname(pub, "C");
  uint32_t run = b.qname(pkg, "run");
  uint32_t size = b.qname(pub, "size");
  b.methods.push_back(Bytes().u30(0).u30(0).u30(b.str("helper")).u8(0));  // 0: its own name
  b.method();                                                             // 1: iinit, no name
  b.method();                                                             // 2: cinit
  b.method();                                                             // 3: bound by a.b::run
  b.method();                                                             // 4: getter size
  b.addClass(cls, 0, 1, 2, 0, {AbcBuilder::methodTrait(run, 3), AbcBuilder::methodTrait(size, 4, 2)});
  PoolObject* pool = decode(b);

  EXPECT_EQ(utf8(pool->methodName(0)), "helper");
  EXPECT_EQ(pool->methodName(1), nullptr);
  EXPECT_EQ(utf8(pool->methodName(3)), "a.b::run");
  EXPECT_EQ(utf8(pool->methodName(4)), "size");
  EXPECT_EQ(pool->methodName(99), nullptr);
  // Traces name methods the same way; a method without a name prints as empty.
  EXPECT_EQ(utf8(core->methodNameString(pool->getMethod(3))), "a.b::run");
  EXPECT_EQ(utf8(core->methodNameString(pool->getMethod(1))), "");
  // The prepared multinames are the parsed entries, index 0 left empty.
  ASSERT_NE(pool->preparedMultiname(run), nullptr);
  EXPECT_EQ(utf8(pool->preparedMultiname(run)->name()), "run");
  EXPECT_EQ(pool->preparedMultiname(0)->name(), nullptr);
  EXPECT_EQ(pool->preparedMultiname(pool->multinameCount()), nullptr);
}

TEST_F(PoolOps, HasMetadataNameSearchesTheListAtAPosition) {
  AbcBuilder b;
  uint32_t pub = b.publicNs();
  uint32_t cls = b.qname(pub, "C");
  b.metadata.push_back(Bytes().u30(b.str("Alpha")).u30(0));
  b.metadata.push_back(Bytes().u30(b.str("Zeta")).u30(0));
  b.method();
  b.method();
  b.method();
  b.addClass(cls, 0, 0, 1);
  // A script exports C with metadata [1, 0].
  b.addScript(2, {Bytes().u30(cls).u8(0x44).u30(0).u30(0).u30(2).u30(1).u30(0)});
  PoolObject* pool = decode(b);
  uint32_t at = pool->getClassTraits(0)->instanceTraits()->metadataPosition();
  ASSERT_NE(at, Traits::kNoPosition);
  EXPECT_TRUE(pool->hasMetadataName(at, core->internStringLatin1("Alpha")));
  EXPECT_TRUE(pool->hasMetadataName(at, core->internStringLatin1("Zeta")));
  EXPECT_FALSE(pool->hasMetadataName(at, core->internStringLatin1("Beta")));
}

TEST_F(PoolOps, TypeNamesResolveToVectorsAndRefuseUnknownNamesAndVoid) {
  AbcBuilder b;
  uint32_t pub = b.publicNs();
  uint32_t vec = b.qname(pub, "Vector");
  uint32_t intName = b.qname(pub, "int");
  uint32_t voidName = b.qname(pub, "void");
  uint32_t missing = b.qname(pub, "Missing");
  uint32_t ofInt = b.multiname(Bytes().u8(0x1D).u30(vec).u30(1).u30(intName));
  uint32_t ofAny = b.multiname(Bytes().u8(0x1D).u30(vec).u30(1).u30(0));
  uint32_t ofMissing = b.multiname(Bytes().u8(0x1D).u30(vec).u30(1).u30(missing));
  for (int i = 0; i < 6; i++) b.method();
  b.addClass(vec, 0, 0, 1);
  b.addClass(intName, 0, 2, 3);
  b.addClass(voidName, 0, 4, 5);
  PoolObject* pool = decode(b);
  Traits* vectorT = pool->getClassTraits(0)->instanceTraits();
  Traits* intT = pool->getClassTraits(1)->instanceTraits();
  Traits* voidT = pool->getClassTraits(2)->instanceTraits();
  // Stand-ins for the builtin types the vector instantiation maps to.
  Traits* vectorInt = pool->getClassTraits(0);
  Traits* vectorObject = pool->getClassTraits(1);
  core->setBuiltinTraits(kBuiltinVector, vectorT);
  core->setBuiltinTraits(kBuiltinInt, intT);
  core->setBuiltinTraits(kBuiltinVoid, voidT);
  core->setBuiltinTraits(kBuiltinVectorInt, vectorInt);
  core->setBuiltinTraits(kBuiltinVectorObject, vectorObject);

  EXPECT_EQ(pool->resolveTypeName(0, toplevel), nullptr);
  EXPECT_EQ(pool->resolveTypeName(intName, toplevel), intT);
  EXPECT_EQ(pool->resolveTypeName(ofInt, toplevel), vectorInt);
  EXPECT_EQ(pool->resolveTypeName(ofAny, toplevel), vectorObject);
  EXPECT_EQ(pool->resolveTypeName(voidName, toplevel), voidT);
  std::string message;
  EXPECT_EQ(errorOf([&] { pool->resolveTypeName(voidName, toplevel, false); }), 1022);
  EXPECT_EQ(errorOf([&] { pool->resolveTypeName(missing, toplevel); }), 1014);
  EXPECT_EQ(errorOf([&] { pool->resolveTypeName(ofMissing, toplevel); }), 1014);
  EXPECT_EQ(errorOf([&] { pool->resolveTypeName(pool->multinameCount(), toplevel); }), 1032);
  // Only the vector template can be instantiated.
  EXPECT_EQ(pool->instantiateVector(intT, intT), nullptr);
  for (int32_t t : {kBuiltinVector, kBuiltinInt, kBuiltinVoid, kBuiltinVectorInt, kBuiltinVectorObject})
    core->setBuiltinTraits(t, nullptr);
}

TEST_F(PoolOps, ManyClassesAreFoundByNameAmongEachOther) {
  // Each class extends the one before it, so every base is looked up among the pool's own types.
  AbcBuilder b;
  uint32_t pub = b.publicNs();
  constexpr uint32_t kClasses = 300;
  uint32_t previous = 0;
  for (uint32_t i = 0; i < kClasses; i++) {
    uint32_t name = b.qname(pub, "C" + std::to_string(i));
    uint32_t iinit = b.method();
    uint32_t cinit = b.method();
    b.addClass(name, previous, iinit, cinit);
    previous = name;
  }
  PoolObject* pool = decode(b);
  ASSERT_EQ(pool->classCount(), kClasses);
  Traits* last = pool->getClassTraits(kClasses - 1)->instanceTraits();
  EXPECT_EQ(last->base(), pool->getClassTraits(kClasses - 2)->instanceTraits());
  EXPECT_EQ(pool->resolveTypeName(previous, toplevel), last);
}

TEST_F(PoolOps, ABlockLoadedIntoADomainDefinesItsNamesThere) {
  Domain* domain = Domain::create(core.get(), nullptr);
  keep[28] = domain;
  DomainDefinitions definitions(domain);
  AbcBuilder b;
  uint32_t pub = b.publicNs();
  uint32_t cls = b.qname(pub, "Point");
  uint32_t f = b.qname(pub, "f");
  b.method();
  b.method();
  b.method();
  b.method();
  b.addClass(cls, 0, 0, 1);
  b.addScript(2, {AbcBuilder::classTrait(cls, 0), AbcBuilder::methodTrait(f, 3)});
  std::vector<uint8_t> bytes = b.bytes();
  ScriptBuffer* buffer = ScriptBuffer::create(gc.get(), bytes.data(), bytes.size());
  LibraryInitializer plain(core.get(), nullptr, nullptr, 0, 0);
  PoolObject* pool = decodeAbc(core.get(), buffer, toplevel, &definitions, &plain, 0);
  keep[30] = pool;

  EXPECT_EQ(pool->domain(), domain);
  DomainLookup* lookup = DomainLookup::of(core.get());
  Namespace* ns = pool->getNamespace(pub);
  EXPECT_EQ(lookup->findTraits(pool, core->internStringLatin1("Point"), ns),
            pool->getClassTraits(0)->instanceTraits());
  EXPECT_EQ(lookup->findScript(pool, core->internStringLatin1("f"), ns), pool->getScriptTraits(0)->init());
  // A second block in the same domain finds the first one's class as a base.
  AbcBuilder sub;
  uint32_t subPub = sub.publicNs();
  uint32_t base = sub.qname(subPub, "Point");
  uint32_t name = sub.qname(subPub, "Point3");
  sub.method();
  sub.method();
  sub.addClass(name, base, 0, 1);
  std::vector<uint8_t> subBytes = sub.bytes();
  ScriptBuffer* subBuffer = ScriptBuffer::create(gc.get(), subBytes.data(), subBytes.size());
  PoolObject* second = decodeAbc(core.get(), subBuffer, toplevel, &definitions, &plain, 0);
  keep[29] = second;
  EXPECT_EQ(second->getClassTraits(0)->instanceTraits()->base(), pool->getClassTraits(0)->instanceTraits());
}

TEST_F(PoolOps, TheBuiltinLibraryGetsItsBuiltinTypesAroundItsClasses) {
  core->setBuiltinTraits(kBuiltinClass, nullptr);
  AbcBuilder b;
  b.namespaces.push_back(Bytes().u8(0x16).u30(b.str("")));
  uint32_t pub = uint32_t(b.namespaces.size());
  const char* names[] = {"Object", "Class", "int", "Vector$int"};
  for (const char* name : names) {
    uint32_t iinit = b.method();
    uint32_t cinit = b.method();
    b.addClass(b.qname(pub, name), 0, iinit, cinit);
  }
  PoolObject* pool = decode(b);
  Traits* intT = pool->getClassTraits(2)->instanceTraits();
  EXPECT_EQ(core->builtinTraits(kBuiltinClass), pool->getClassTraits(1)->instanceTraits());
  EXPECT_EQ(core->builtinTraits(kBuiltinInt), intT);
  EXPECT_EQ(intT->builtinType(), kBuiltinInt);
  // Vector specializations carry the names scripts see, and are found by them.
  Traits* vectorInt = pool->getClassTraits(3)->instanceTraits();
  EXPECT_EQ(utf8(vectorInt->name()), "Vector.<int>");
  EXPECT_EQ(core->builtinTraits(kBuiltinVectorInt), vectorInt);
  // void is a singleton type defined before the classes; the class types the core keeps come after.
  Traits* voidT = core->builtinTraits(kBuiltinVoid);
  ASSERT_NE(voidT, nullptr);
  ASSERT_FALSE(defs.types.empty());
  EXPECT_EQ(defs.types[0], std::make_pair(std::string("void"), voidT));
  EXPECT_EQ(core->builtinClassTraits(kIntClassTraits), pool->getClassTraits(2));
  EXPECT_EQ(core->builtinClassTraits(kMathClassTraits), nullptr);
  for (int32_t t : {kBuiltinInt, kBuiltinVectorInt, kBuiltinVoid, kBuiltinNull})
    core->setBuiltinTraits(t, nullptr);
}

void toStandardError(const char* text) {
  std::fputs(text, stderr);
}

TEST_F(PoolOps, VerifyOnlyModePrintsTheFailureAndExits) {
  EXPECT_EXIT(
      {
        setConsoleOutputHook(toStandardError);
        core->options().verifyOnly = 1;
        decode(std::vector<uint8_t>{0x10, 0x00, 0x2E});
      },
      ::testing::ExitedWithCode(1), "^VERIFY FAILED: Error #1107\n$");
}

}  // namespace
}  // namespace korvex::testing
