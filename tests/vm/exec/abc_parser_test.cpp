// The parser's bounds and structure checks (each fault with its own error id) and what a good block
// leaves in its pool: classes and their class types, scripts and the names they export, bodies,
// activations, native and compiled binding.
#include <gtest/gtest.h>

#include "tests/vm/exec/loader_fixture.h"
#include "vm/core/api_versions.h"
#include "vm/core/method_info.h"
#include "vm/core/platform_services.h"
#include "vm/core/traits.h"
#include "vm/lib/vm_string.h"

namespace korvex::testing {
namespace {

using Case = std::pair<const char*, std::function<std::vector<uint8_t>()>>;

// A block whose parts are all empty, with a given version word.
std::vector<uint8_t> empty(uint32_t version = 0x002E0010) {
  AbcBuilder b;
  b.version = version;
  return b.bytes();
}

// A block of the constant tables only, then raw bytes.
std::vector<uint8_t> tables(std::vector<uint8_t> pools) {
  std::vector<uint8_t> out = {0x10, 0x00, 0x2E, 0x00};
  out.insert(out.end(), pools.begin(), pools.end());
  return out;
}

// One class A (iinit 0, cinit 1) in the public namespace, with the given instance flags.
AbcBuilder oneClass(uint8_t flags) {
  AbcBuilder b;
  uint32_t pub = b.publicNs();
  uint32_t a = b.qname(pub, "A");
  b.method();
  b.method();
  b.addClass(a, 0, 0, 1, flags);
  return b;
}

// Class A with the given flags, then B with flags extending A.
std::vector<uint8_t> twoClasses(uint8_t baseFlags, uint8_t flags) {
  AbcBuilder b = oneClass(baseFlags);
  uint32_t name = b.qname(1, "B");
  b.method();
  b.method();
  b.addClass(name, 1, 2, 3, flags);
  return b.bytes();
}

struct ErrorCase {
  const char* name;
  int32_t id;
  std::function<std::vector<uint8_t>()> block;
};

class ParserErrors : public LoaderTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ParserErrors, RaiseTheirId) {
  std::vector<uint8_t> block = GetParam().block();
  EXPECT_EQ(errorOf([&] { decode(block); }), GetParam().id) << GetParam().name;
}

std::vector<ErrorCase> errorCases() {
  return {
      {"three bytes", 1107,
       [] {
         return std::vector<uint8_t>{0x10, 0x00, 0x2E};
       }},
      {"version 46.15", 1042, [] { return empty(0x002E000F); }},
      {"version 16.16", 1042, [] { return empty(0x00100010); }},
      {"string ends at the last byte", 1107,
       [] {
         return tables({0, 0, 0, 2, 1, 'a'});
       }},
      {"five-byte u30 ending in 0x0F", 1107,
       [] {
         return tables({0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
       }},
      {"int count beyond the block", 1107,
       [] {
         return tables({0x7F, 1, 2});
       }},
      {"double cut short", 1107,
       [] {
         return tables({0, 0, 2, 1, 2, 3});
       }},
      {"namespace kind 0x42", 1033,
       [] {
         return tables({0, 0, 0, 0, 2, 0x42, 0});
       }},
      {"namespace uri out of range", 1032,
       [] {
         return tables({0, 0, 0, 0, 2, 0x08, 7});
       }},
      {"set member 0", 1080,
       [] {
         return tables({0, 0, 0, 0, 0, 2, 1, 0});
       }},
      {"multiname kind 0x20", 1033,
       [] {
         return tables({0, 0, 0, 0, 0, 0, 2, 0x20, 0, 0, 0});
       }},
      {"multiname set index 0", 1032,
       [] {
         return tables({0, 0, 0, 0, 0, 0, 2, 0x09, 0, 0});
       }},
      {"typename with two parameters", 1107,
       [] {
         AbcBuilder b;
         uint32_t v = b.qname(b.publicNs(), "V");
         b.multiname(Bytes().u8(0x1D).u30(v).u30(2).u30(v).u30(v));
         return b.bytes();
       }},
      {"typename cycle", 1107,
       [] {
         AbcBuilder b;
         uint32_t v = b.qname(b.publicNs(), "V");
         // 2 = V.<3>, 3 = V.<2>
         b.multiname(Bytes().u8(0x1D).u30(v).u30(1).u30(3));
         b.multiname(Bytes().u8(0x1D).u30(v).u30(1).u30(2));
         return b.bytes();
       }},
      {"typename base is a typename", 1107,
       [] {
         AbcBuilder b;
         uint32_t v = b.qname(b.publicNs(), "V");
         b.multiname(Bytes().u8(0x1D).u30(v).u30(1).u30(v));
         b.multiname(Bytes().u8(0x1D).u30(2).u30(1).u30(v));
         return b.bytes();
       }},
      {"native method without an entry", 1079,
       [] {
         AbcBuilder b;
         b.method(0, 0x20);
         return b.bytes();
       }},
      {"option count 0", 1107,
       [] {
         AbcBuilder b;
         b.method(1, 0x08, Bytes().u30(0));
         return b.bytes();
       }},
      {"more options than parameters", 1107,
       [] {
         AbcBuilder b;
         b.method(1, 0x08, Bytes().u30(2).u30(0).u8(0).u30(0).u8(0));
         return b.bytes();
       }},
      {"parameter type out of range", 1032,
       [] {
         AbcBuilder b;
         b.methods.push_back(Bytes().u30(1).u30(0).u30(9).u30(0).u8(0));
         return b.bytes();
       }},
      {"metadata name 0", 1032,
       [] {
         AbcBuilder b;
         b.metadata.push_back(Bytes().u30(0).u30(0));
         return b.bytes();
       }},
      {"initializer index past the methods", 1027,
       [] {
         AbcBuilder b = oneClass(0);
         b.instances[0].v.back() = 0;  // empty trait list stays; rewrite iinit below
         b.instances[0] = Bytes().u30(1).u30(0).u8(0).u30(0).u30(5).u30(0);
         return b.bytes();
       }},
      {"class name that is not a qualified name", 1033,
       [] {
         AbcBuilder b = oneClass(0);
         b.multiname(Bytes().u8(0x11));  // a runtime name
         b.instances[0] = Bytes().u30(2).u30(0).u8(0).u30(0).u30(0).u30(0);
         return b.bytes();
       }},
      {"interface with a base", 1110, [] { return twoClasses(0, 0x04); }},
      {"interface as a base", 1110, [] { return twoClasses(0x04, 0); }},
      {"final base", 1103, [] { return twoClasses(0x02, 0); }},
      {"trait kind 5", 1045,
       [] {
         AbcBuilder b = oneClass(0);
         b.instances[0] = Bytes().u30(1).u30(0).u8(0).u30(0).u30(0).u30(1).u30(1).u8(5).u30(0).u30(0);
         return b.bytes();
       }},
      {"trait kind 9", 1045,
       [] {
         AbcBuilder b = oneClass(0);
         b.instances[0] = Bytes().u30(1).u30(0).u8(0).u30(0).u30(0).u30(1).u30(1).u8(9);
         return b.bytes();
       }},
      {"trait metadata index out of range", 1107,
       [] {
         AbcBuilder b = oneClass(0);
         b.instances[0] =
             Bytes().u30(1).u30(0).u8(0).u30(0).u30(0).u30(1).u30(1).u8(0x40).u30(0).u30(0).u30(0).u30(1).u30(
                 0);
         return b.bytes();
       }},
      {"initializer bound twice", 1071,
       [] {
         AbcBuilder b = oneClass(0);
         b.classes[0] = Bytes().u30(0).u30(0);  // the class initializer is the instance initializer
         return b.bytes();
       }},
      {"method bound by two traits", 1107,
       [] {
         AbcBuilder b = oneClass(0);
         uint32_t f = b.qname(1, "f");
         b.method();
         b.instances[0] = Bytes().u30(1).u30(0).u8(0).u30(0).u30(0).raw(
             AbcBuilder::traits({AbcBuilder::methodTrait(f, 2)}).v);
         b.classes[0] = Bytes().u30(1).raw(AbcBuilder::traits({AbcBuilder::methodTrait(f, 2)}).v);
         return b.bytes();
       }},
      {"duplicate body", 1121,
       [] {
         AbcBuilder b;
         b.method();
         b.addBody(0);
         b.addBody(0);
         return b.bytes();
       }},
      {"code past the block", 1107,
       [] {
         AbcBuilder b;
         b.method();
         b.bodies.push_back(Bytes().u30(0).u30(1).u30(1).u30(0).u30(1).u30(50).u8(0x47));
         return b.bytes();
       }},
      {"exception variable out of range", 1032,
       [] {
         AbcBuilder b;
         b.method();
         b.bodies.push_back(Bytes()
                                .u30(0)
                                .u30(1)
                                .u30(1)
                                .u30(0)
                                .u30(1)
                                .u30(1)
                                .u8(0x47)
                                .u30(1)
                                .u30(0)
                                .u30(1)
                                .u30(0)
                                .u30(0)
                                .u30(9)
                                .u30(0));
         return b.bytes();
       }},
  };
}

INSTANTIATE_TEST_SUITE_P(Blocks, ParserErrors, ::testing::ValuesIn(errorCases()),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                           std::string n;
                           for (const char* p = info.param.name; *p; p++) n += std::isalnum(*p) ? *p : '_';
                           return n;
                         });

TEST_F(LoaderTest, ClassTraitNamesOnlyParsedClassesInRange) {
  // Eight classes; class 3's static traits name class 5 (not parsed yet), then class 9 (none).
  auto block = [](uint32_t named) {
    AbcBuilder b;
    uint32_t pub = b.publicNs();
    for (uint32_t i = 0; i < 8; i++) {
      b.method();
      b.method();
    }
    uint32_t slot = b.qname(pub, "C");
    for (uint32_t i = 0; i < 8; i++) {
      std::string text = "K";
      text += char('0' + i);
      uint32_t name = b.qname(pub, text);
      std::vector<Bytes> statics;
      if (i == 3) statics.push_back(AbcBuilder::classTrait(slot, named));
      b.addClass(name, 0, 2 * i, 2 * i + 1, 0, {}, statics);
    }
    return b.bytes();
  };
  EXPECT_EQ(errorOf([&] { decode(block(5)); }), 1059);
  EXPECT_EQ(errorOf([&] { decode(block(9)); }), 1060);
  EXPECT_EQ(errorOf([&] { decode(block(2)); }), -1);
}

TEST_F(LoaderTest, ReadersKeepAllBitsOfIntegersButRefuseWideU30) {
  const uint8_t bytes[] = {0x10, 0x00, 0x2E, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
  LibraryInitializer plain(core.get(), nullptr, nullptr, 0, 0);
  AbcParser u30(core.get(), bytes, sizeof bytes, toplevel, nullptr, &plain);
  EXPECT_EQ(errorOf([&] { u30.readU30(); }), 1107);
  // The same five bytes as the block's only integer constant, the block's last byte: read as -1, after
  // which the next table's count is missing.
  std::vector<uint8_t> block = tables({2, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  PoolObject* pool = decode(block);
  ASSERT_EQ(pool->intCount(), 2u);
}

TEST_F(LoaderTest, VerifyOnlyAcceptsNativeMethodsWithoutEntries) {
  core->options().verifyOnly = 1;
  AbcBuilder b;
  b.method(0, 0x20);
  PoolObject* pool = decode(b);
  EXPECT_TRUE(pool->isNativeLibrary());
  core->options().verifyOnly = 0;
}

TEST_F(LoaderTest, GoodBlockFillsThePool) {
  AbcBuilder b;
  uint32_t pub = b.publicNs();
  uint32_t shape = b.qname(pub, "IShape");
  uint32_t a = b.qname(pub, "A");
  uint32_t area = b.qname(pub, "area");
  uint32_t x = b.qname(pub, "x");
  // 0 itf iinit, 1 itf cinit, 2 A iinit, 3 A cinit, 4 A.area, 5 script init, 6 IShape.area, 7 inner
  for (int i = 0; i < 8; i++) b.method(0, i == 7 ? 0x02 : 0);
  b.addClass(shape, 0, 0, 1, 0x04, {AbcBuilder::methodTrait(area, 6)});
  b.addClass(a, 0, 2, 3, 0x01 | 0x02, {AbcBuilder::methodTrait(area, 4), AbcBuilder::slotTrait(x)}, {},
             {shape});
  b.addScript(5, {AbcBuilder::classTrait(shape, 0), AbcBuilder::classTrait(a, 1)});
  for (uint32_t m : {2u, 3u, 4u, 5u, 7u}) b.addBody(m);
  PoolObject* pool = decode(b);

  ASSERT_EQ(pool->classCount(), 2u);
  Traits* ct = pool->getClassTraits(1);
  Traits* it = ct->instanceTraits();
  EXPECT_EQ(text(it->name()), "A");
  EXPECT_EQ(text(ct->name()), "A$");
  EXPECT_EQ(ct->posKind(), kClassTraits);
  EXPECT_TRUE(ct->isDynamic());
  EXPECT_FALSE(it->isDynamic());  // sealed
  EXPECT_TRUE(it->isFinal());
  EXPECT_EQ(it->init(), pool->getMethod(2));
  EXPECT_EQ(pool->getMethod(4)->declaringTraits(), it);
  EXPECT_TRUE(pool->getMethod(4)->flags() & MethodInfo::kFinal);
  EXPECT_TRUE(pool->getMethod(3)->flags() & AbcParser::kClassOrScriptInit);
  EXPECT_TRUE(pool->getClassTraits(0)->instanceTraits()->isInterface());
  EXPECT_TRUE(it->subtypeof(pool->getClassTraits(0)->instanceTraits()));
  // The first instance without a base became the core's Object type.
  EXPECT_EQ(core->builtinTraits(kBuiltinObject), pool->getClassTraits(0)->instanceTraits());

  ASSERT_EQ(pool->scriptCount(), 1u);
  EXPECT_EQ(text(pool->getScriptTraits(0)->name()), "global");
  ASSERT_EQ(defs.scripts.size(), 2u);
  EXPECT_EQ(defs.scripts[1].first, "A");
  EXPECT_EQ(defs.scripts[1].second, pool->getMethod(5));
  ASSERT_EQ(defs.types.size(), 2u);
  EXPECT_EQ(defs.types[1].second, it);

  EXPECT_NE(pool->getMethod(4)->body(), MethodInfo::kNoPosition);
  EXPECT_EQ(pool->getMethod(6)->body(), MethodInfo::kNoPosition);
  // A method that needs an activation gets activation traits even with an empty list.
  ASSERT_NE(pool->getMethod(7)->activationTraits(), nullptr);
  EXPECT_EQ(pool->getMethod(7)->activationTraits()->posKind(), kActivationTraits);
  EXPECT_EQ(pool->getMethod(4)->activationTraits(), nullptr);
}

TEST_F(LoaderTest, InterfaceMethodBodyAndBadInterfacesAreRefused) {
  AbcBuilder b;
  uint32_t pub = b.publicNs();
  uint32_t shape = b.qname(pub, "IShape");
  uint32_t area = b.qname(pub, "area");
  for (int i = 0; i < 3; i++) b.method();
  b.addClass(shape, 0, 0, 1, 0x04, {AbcBuilder::methodTrait(area, 2)});
  b.addBody(2);
  EXPECT_EQ(errorOf([&] { decode(b); }), 1122);

  AbcBuilder c = oneClass(0);
  uint32_t self = 1;  // A implementing A, which is not an interface (and not defined yet)
  c.instances[0] = Bytes().u30(1).u30(0).u8(0).u30(1).u30(self).u30(0).u30(0);
  EXPECT_EQ(errorOf([&] { decode(c); }), 1111);
}

TEST_F(LoaderTest, ExecPolicyThresholds) {
  auto block = [](const std::string& value) {
    AbcBuilder b;
    uint32_t pub = b.publicNs();
    uint32_t a = b.qname(pub, "A");
    uint32_t f = b.qname(pub, "f");
    b.metadata.push_back(Bytes().u30(b.str("ExecPolicy")).u30(1).u30(b.str("OSR")).u30(b.str(value)));
    b.method();
    b.method();
    b.method();
    b.addClass(a, 0, 0, 1, 0, {Bytes().u30(f).u8(0x41).u30(0).u30(2).u30(1).u30(0)});
    b.addBody(2);
    return b.bytes();
  };
  PoolObject* pool = decode(block("0"));
  EXPECT_EQ(pool->getMethod(2)->osrThreshold(), 0u);
  EXPECT_FALSE(pool->getMethod(2)->extraFlags() & MethodInfo::kOsrEnabled);
  pool = decode(block("250"));
  EXPECT_EQ(pool->getMethod(2)->osrThreshold(), 250u);
  EXPECT_TRUE(pool->getMethod(2)->extraFlags() & MethodInfo::kOsrEnabled);
  for (const char* bad : {"07", "x", "4294967295", ""})
    EXPECT_EQ(errorOf([&] { decode(block(bad)); }), 1107) << bad;
}

TEST_F(LoaderTest, NamespacesOfTheConstantPool) {
  AbcBuilder b;
  uint32_t p1 = b.ns(0x05, "");
  uint32_t p2 = b.ns(0x05, "");
  uint32_t pkg1 = b.ns(0x16, "pkg");
  uint32_t pkg2 = b.ns(0x08, "pkg");
  uint32_t internal = b.ns(0x17, "pkg");
  PoolObject* pool = decode(b);
  EXPECT_NE(pool->getNamespace(p1), pool->getNamespace(p2));
  EXPECT_EQ(pool->getNamespace(p1)->kind(), kPrivateNamespace);
  EXPECT_EQ(pool->getNamespace(pkg1), pool->getNamespace(pkg2));  // interned
  EXPECT_EQ(pool->getNamespace(internal)->kind(), kPackageInternalNamespace);

  // A URI that is only an API version mark becomes the empty URI of that version (outside public names,
  // whose version is the pool's).
  AbcBuilder marked;
  uint32_t ns = marked.ns(0x19, "\xEE\x8A\x9E");  // U+E29E: version 10
  pool = decode(marked);
  EXPECT_EQ(text(pool->getNamespace(ns)->uri()), "");
  EXPECT_EQ(pool->getNamespace(ns)->apiVersion(), effectiveApiVersion(10, core->apiSeries()));
}

}  // namespace
}  // namespace korvex::testing

namespace korvex::testing {
namespace {

std::string* dumpSink;

TEST_F(LoaderTest, ParseDumpListsWhatItReads) {
  AbcBuilder b;
  uint32_t pub = b.publicNs();
  uint32_t a = b.qname(pub, "A");
  uint32_t f = b.qname(pub, "f");
  b.ints.push_back(7);
  for (int i = 0; i < 4; i++) b.method();
  b.addClass(a, 0, 0, 1, 0, {AbcBuilder::methodTrait(f, 2)});
  b.addScript(3, {AbcBuilder::classTrait(a, 0)});
  b.addBody(2);
  std::string out;
  dumpSink = &out;
  setConsoleOutputHook([](const char* text) { *dumpSink += text; });
  core->options().verboseFlags = kVerboseParse;
  decode(b);
  core->options().verboseFlags = 0;
  setConsoleOutputHook(nullptr);
  for (const char* expected :
       {"major=46 minor=16\n", ":cpool_int[1]=int 7\n", ":cpool_string[1]=utf8 A\n", "method_count=4\n",
        "class_count=1\n", ":instance[0] ", " interface_count=0 iinit_index=0\n", "script_count=1\n",
        ":script[0] init_index=3\n", "bodies_count=1\n", ":method[2] max_stack=1 local_count=1",
        "            method name=", " disp_id=0 (ignored) method_index=2 attr=virtual\n",
        "            class name="})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
}

}  // namespace
}  // namespace korvex::testing
