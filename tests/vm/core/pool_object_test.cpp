#include "vm/core/pool_object.h"
#include "tests/vm/core/attached_debugger.h"

#include <gtest/gtest.h>

#include <vector>

#include "core_fixture.h"
#include "vm/core/exceptions.h"

namespace korvex::testing {
namespace {

class PoolTest : public CoreTest {
 protected:
  // A block of two strings ("x", "foo") and three multiname entries: QName(ns 1, "x"), MultinameL(set 1),
  // RTQName("foo").
  PoolObject* makePool() {
    std::vector<uint8_t> b;
    b.reserve(64);
    b.push_back(0xFF);
    auto put = [&](std::initializer_list<uint8_t> bytes) {
      for (uint8_t x : bytes) b.push_back(x);
    };
    auto string = [&](const char* s) {
      uint32_t at = uint32_t(b.size());
      b.push_back(uint8_t(strlen(s)));
      for (const char* p = s; *p; p++) b.push_back(static_cast<uint8_t>(*p));
      return at;
    };
    uint32_t sx = string("x"), sfoo = string("foo");
    uint32_t qname = uint32_t(b.size());
    put({0x07, 1, 1});
    uint32_t multinameL = uint32_t(b.size());
    put({0x1B, 1});
    uint32_t rtq = uint32_t(b.size());
    put({0x0F, 2});
    PoolObject* pool = PoolObject::create(core.get(), b.data(), b.size());
    pool->addStringEntry(sx);
    pool->addStringEntry(sfoo);
    Namespace* ns =
        Namespace::create(gc.get(), kUndefinedAtom, core->internStringLatin1("pkg"), kPublicNamespace, 0);
    pool->addNamespace(ns);
    pool->addNamespaceSet(NamespaceSet::create(gc.get(), ns));
    pool->addMultinameEntry(qname);
    pool->addMultinameEntry(multinameL);
    pool->addMultinameEntry(rtq);
    pool->addInt(-1);
    pool->addUint(5);
    pool->addDouble(4294967296.0);
    return pool;
  }
  Toplevel* toplevel = reinterpret_cast<Toplevel*>(16);
  std::string thrownText(const std::function<void()>& f) {
    try {
      f();
    } catch (const ScriptThrow& t) {
      return text(reinterpret_cast<String*>(atomPointer(t.exception->value())));
    }
    return "(nothing thrown)";
  }
};

TEST_F(PoolTest, StringsAreCreatedOnceAndOutliveThePool) {
  PoolObject* pool = makePool();
  String* foo = pool->getString(2);
  EXPECT_EQ(pool->getString(2), foo);
  EXPECT_EQ(text(foo), "foo");
  EXPECT_TRUE(foo->isInterned());
  EXPECT_TRUE(foo->isSticky());
  EXPECT_EQ(pool->getString(0), nullptr);
  EXPECT_EQ(pool->getString(3), nullptr);
  pool = nullptr;
  gc->collect();
  gc->collect();
  EXPECT_EQ(text(foo), "foo");
}

TEST_F(PoolTest, ResolvesQualifiedNamesOnly) {
  PoolObject* pool = makePool();
  Multiname m;
  pool->resolveQName(1, m, toplevel);
  EXPECT_EQ(text(m.name()), "x");
  EXPECT_EQ(m.namespaceAt(0), pool->getNamespace(1));
  EXPECT_EQ(thrownText([&] { pool->resolveQName(2, m, toplevel); }), "Error #1033");
  EXPECT_EQ(thrownText([&] { pool->resolveQName(3, m, toplevel); }), "Error #1033");
  auto debugger = std::make_unique<AttachedDebugger>(core.get());
  EXPECT_EQ(thrownText([&] { pool->resolveQName(4, m, toplevel); }),
            "Error #1032: Cpool index 4 is out of range 4.");
  EXPECT_EQ(thrownText([&] { pool->resolveQName(0, m, toplevel); }),
            "Error #1032: Cpool index 0 is out of range 4.");
  debugger.reset();
}

TEST_F(PoolTest, DefaultValuesMustSuitTheirType) {
  PoolObject* pool = makePool();
  DeclaredType uintType{kBuiltinUint, core->internStringLatin1("uint")};
  DeclaredType intType{kBuiltinInt, core->internStringLatin1("int")};
  EXPECT_EQ(pool->getLegalDefaultValue(toplevel, 1, 0x04, uintType), intToAtom(5));
  auto debugger = std::make_unique<AttachedDebugger>(core.get());
  EXPECT_EQ(thrownText([&] { pool->getLegalDefaultValue(toplevel, 1, 0x06, uintType); }),
            "Error #1102: Illegal default value for type uint.");
  EXPECT_EQ(thrownText([&] { pool->getLegalDefaultValue(toplevel, 1, 0x03, uintType); }),
            "Error #1102: Illegal default value for type uint.");
  EXPECT_EQ(thrownText([&] { pool->getLegalDefaultValue(toplevel, 1, 0x01, intType); }),
            "Error #1102: Illegal default value for type int.");
  EXPECT_EQ(thrownText([&] { pool->getLegalDefaultValue(toplevel, 2, 0x03, intType); }),
            "Error #1032: Cpool index 2 is out of range 2.");
  debugger.reset();
  EXPECT_EQ(pool->getLegalDefaultValue(toplevel, 1, 0x03, intType), intToAtom(-1));
  struct Natural {
    int32_t builtin;
    Atom value;
  } naturals[] = {{kBuiltinAny, kUndefinedAtom},
                  {kBuiltinBoolean, kFalseAtom},
                  {kBuiltinInt, intToAtom(0)},
                  {kBuiltinUint, intToAtom(0)},
                  {kBuiltinNamespace, kNullNamespaceAtom},
                  {kBuiltinString, kNullStringAtom},
                  {kBuiltinObject, kNullObjectAtom}};
  for (const Natural& n : naturals)
    EXPECT_EQ(pool->getLegalDefaultValue(toplevel, 0, 0, DeclaredType{n.builtin, nullptr}), n.value)
        << n.builtin;
}

TEST_F(PoolTest, CorruptEntriesRaiseVerifyErrors) {
  const uint8_t block[] = {0x07, 9, 1, 0x09, 1, 0x42};
  PoolObject* pool = PoolObject::create(core.get(), block, sizeof block);
  pool->addMultinameEntry(0);  // namespace index 9 does not exist
  pool->addMultinameEntry(3);  // set index runs past the block's data
  pool->addMultinameEntry(5);  // unknown kind
  Multiname m;
  for (uint32_t i = 1; i <= 3; i++)
    EXPECT_EQ(thrownText([&] { pool->parseMultinameAt(i, m); }), "Error #1107") << i;
}

}  // namespace
}  // namespace korvex::testing
