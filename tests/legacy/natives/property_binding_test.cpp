// setPropertyFlags (class 1) and bindNatives / bindNativeAccessors (class 4) on the real player: the bits of
// every property or of named ones, the clear bits that only plain objects take, the length reset, and the
// names bound with their version prefixes to consecutive native functions.
#include "player/core/legacy/native_classes.h"
#include "tests/legacy/natives/natives_world.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

using PropertyBinding = NativesWorld;

std::vector<std::string> enumerable(ScriptObject* o) {
  std::vector<std::string> out;
  PropertyIterator it;
  ScriptObject::initPropertyIterator(it, o, false);
  while (PropertyEntry* e = ScriptObject::nextProperty(it))
    if (!(e->attributes() & kPropDontEnum)) out.push_back(NativesWorld::text(e->name()) + "");
  return out;
}

TEST_F(PropertyBinding, SetPropertyFlagsSetsAndClearsBits) {
  LegacyPlayer& w = w8();
  w.run([&] {
    ScriptObject* o = object();
    for (const char* n : {"a", "b", "c"}) o->setSlot(w.name16(n), intAtom(1), 0);
    native(1, 0, kUndefinedValue, {objectAtom(o), kNullValue, intAtom(1)});
    EXPECT_TRUE(enumerable(o).empty()) << "null names: every property";
    native(1, 0, kUndefinedValue, {objectAtom(o), str("a,b, c,x,"), intAtom(0), intAtom(1)});
    EXPECT_EQ(enumerable(o), (std::vector<std::string>{"a", "b"})) << "\" c\" and \"x\" name nothing";
    native(1, 0, kUndefinedValue, {objectAtom(o), str("c"), intAtom(kPropVersion8 | kPropReadOnly)});
    EXPECT_EQ(o->findOwn(w.name16("c"), true)->attributes(),
              uint32_t{kPropDontEnum | kPropReadOnly | kPropVersion8});
    native(1, 0, kUndefinedValue, {objectAtom(o), str("a"), intAtom(1)});
    EXPECT_EQ(enumerable(o), std::vector<std::string>{"b"}) << "names as they are, set bits";
    native(1, 0, kUndefinedValue, {objectAtom(o), kNullValue});
    EXPECT_EQ(enumerable(o), std::vector<std::string>{"b"}) << "two arguments do nothing";

    ScriptObject* a = array({intAtom(1), intAtom(2), intAtom(3)});
    native(1, 0, kUndefinedValue, {objectAtom(a), kNullValue, intAtom(1)});
    native(1, 0, kUndefinedValue, {objectAtom(a), str("0,1"), intAtom(0), intAtom(1)});
    EXPECT_TRUE(enumerable(a).empty()) << "an array ignores the clear bits";
    native(1, 0, kUndefinedValue, {objectAtom(a), kNullValue, intAtom(0), intAtom(0)});
    EXPECT_EQ(a->getLength(), 0);
    ScriptAtom e = kUndefinedValue;
    EXPECT_FALSE(a->getElement(0, &e)) << "set 0 and clear 0 empty the array";
  });
}

TEST_F(PropertyBinding, BindNativesGivesConsecutiveFunctionsWithTheirVersions) {
  LegacyPlayer& w = w8();
  w.run([&] {
    ScriptObject* o = object();
    w.bindNatives(o, 251, "alpha,8beta,10gamma,1abc,6v6,7v7,9v9", 5);
    struct Case {
      const char* name;
      uint64_t index;
      uint32_t attributes;
    } cases[] = {
        {"alpha", 5, 0},          {"beta", 6, kPropVersion8}, {"gamma", 7, kPropVersion10}, {"abc", 8, 0},
        {"v6", 9, kPropVersion6}, {"v7", 10, kPropVersion7},  {"v9", 11, kPropVersion9}};
    for (const Case& c : cases) {
      PropertyEntry* slot = o->findOwn(w.name16(c.name), true);
      ASSERT_NE(slot, nullptr) << c.name;
      ScriptObject* f = atomObject(slot->plainValue());
      ASSERT_NE(f, nullptr) << c.name;
      EXPECT_EQ(f->native(), legacyNativeClass(251)) << c.name;
      EXPECT_EQ(f->nativeIndex(), c.index) << c.name;
      EXPECT_EQ(slot->attributes() & kPropVersionMask, c.attributes) << c.name;
    }
    EXPECT_EQ(o->findOwn(w.name16("1abc"), true), nullptr);
    w.bindNatives(o, 4242, "missing", 0);
    PropertyEntry* missing = o->findOwn(w.name16("missing"), true);
    ASSERT_NE(missing, nullptr) << "a class outside the table stores undefined";
    EXPECT_EQ(missing->plainValue(), kUndefinedValue);
  });
}

TEST_F(PropertyBinding, BindNativeAccessorsPairsGettersAndSetters) {
  LegacyPlayer& w = w8();
  w.run([&] {
    ScriptObject* o = object();
    native(4, 1, kUndefinedValue, {objectAtom(o), intAtom(106), str("x,8y")});
    struct Case {
      const char* name;
      uint64_t getter;
      uint32_t attributes;
    } cases[] = {{"x", 0, 0}, {"y", 2, kPropVersion8}};
    for (const Case& c : cases) {
      PropertyHooks* hooks = o->findHooks(w.name16(c.name));
      ASSERT_NE(hooks, nullptr) << c.name;
      ScriptObject* getter = atomObject(hooks->getter());
      ScriptObject* setter = atomObject(hooks->setter());
      ASSERT_TRUE(getter && setter) << c.name;
      EXPECT_EQ(getter->nativeIndex(), c.getter) << c.name;
      EXPECT_EQ(setter->nativeIndex(), c.getter + 1) << c.name;
      EXPECT_EQ(o->findOwn(w.name16(c.name), true)->attributes() & kPropVersionMask, c.attributes) << c.name;
    }
  });
}

}  // namespace
}  // namespace tarro::testing
