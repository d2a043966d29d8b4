// AMF0 of the first engine's values: golden bytes of objects, references, both array forms, long strings,
// clips and prototype chains, and the reader's round trip and its refusals.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "net/rtmp/legacy_amf0_serializer.h"
#include "tests/legacy/legacy_fixture.h"
#include "tests/vm/lib/date_zone.h"

namespace coreplayer::testing {
namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kOne = {0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
const Bytes kTwo = {0x00, 0x40, 0x00, 0, 0, 0, 0, 0, 0};

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class LegacyAmf0Test : public LegacyTest {
 protected:
  void SetUp() override {
    LegacyTest::SetUp();
    runVersion(10);
  }
  Bytes write(std::initializer_list<ScriptAtom> values, bool strict = false) {
    LegacyAmf0Serializer s(*bridge, strict);
    for (ScriptAtom v : values) s.writeValue(v, false);
    return Bytes(s.stream.data, s.stream.data + s.stream.position);
  }
  ScriptAtom read(const Bytes& bytes, ScriptAtom start = kUndefinedValue) {
    LegacyAmf0Serializer s(*bridge, bytes.data(), int32_t(bytes.size()), false);
    ScriptAtom v = start;
    s.readValue(&v, true);
    return v;
  }
  ScriptObject* array(std::initializer_list<ScriptAtom> values) {
    ScriptObject* a = host->keep(bridge->newArray(0));
    int32_t i = 0;
    for (ScriptAtom v : values) bridge->setElement(a, i++, v);
    return a;
  }
  ScriptAtom property(ScriptAtom object, const char* key) {
    PropertyEntry* slot = atomObject(object)->findOwn(name(key), true);
    return slot ? slot->plainValue() : kUndefinedValue;
  }
};

TEST_F(LegacyAmf0Test, ObjectsReferencesAndArrays) {
  ScriptObject* o = object();
  set(o, "a", intAtom(1));
  const Bytes plain = cat({{0x03, 0x00, 0x01, 'a'}, kOne, {0x00, 0x00, 0x09}});
  EXPECT_EQ(write({objectAtom(o)}), plain);
  EXPECT_EQ(write({objectAtom(o), objectAtom(o)}), cat({plain, {0x07, 0x00, 0x00}}))
      << "once, then a reference";

  ScriptObject* pair = array({intAtom(1), intAtom(2)});
  EXPECT_EQ(write({objectAtom(pair)}),
            cat({{0x08, 0, 0, 0, 2, 0x00, 0x01, '0'}, kOne, {0x00, 0x01, '1'}, kTwo, {0x00, 0x00, 0x09}}));
  EXPECT_EQ(write({objectAtom(pair)}, true), cat({{0x0A, 0, 0, 0, 2}, kOne, kTwo}));
  set(pair, "x", intAtom(1));
  EXPECT_EQ(write({objectAtom(pair)}, true)[0], 0x08) << "a name that is no index makes an ECMA array";
  // An array whose length lies far beyond its elements (a peer's count of 16 million): an ECMA array of its
  // elements, not 16 million strict values.
  const ScriptAtom sparse = read(
      {0x08, 0x00, 0xFF, 0xFF, 0xF0, 0x00, 0x01, '0', 0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x09});
  ASSERT_NE(atomObject(sparse), nullptr);
  host->keep(atomObject(sparse));
  const Bytes sparseBytes = write({sparse}, true);
  EXPECT_EQ(sparseBytes, cat({{0x08, 0x00, 0xFF, 0xFF, 0xF0, 0x00, 0x01, '0'}, kOne, {0x00, 0x00, 0x09}}));
  ScriptObject* gappy = array({intAtom(1)});
  bridge->setElement(gappy, 1000, intAtom(2));
  EXPECT_EQ(write({objectAtom(gappy)}, true)[0], 0x0A) << "a few gaps still make a strict array";

  std::string longText(70000, 'q');
  Bytes bytes = write({str(longText.c_str())});
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 5), (Bytes{0x0C, 0x00, 0x01, 0x11, 0x70}));
  EXPECT_EQ(bytes.size(), 5 + longText.size());
}

TEST_F(LegacyAmf0Test, ClipsAndPrototypeChains) {
  ScriptObject* o = object();
  FakeNode* clip = host->addClip("c", nullptr, "_level0.c");
  set(o, "clip", objectAtom(host->clipObject(clip)));
  EXPECT_EQ(write({objectAtom(o)}), (Bytes{0x03, 0x00, 0x00, 0x09})) << "a native-bound value is skipped";
  EXPECT_EQ(write({objectAtom(host->clipObject(clip))}), (Bytes{0x06})) << "a clip itself is undefined";
  ScriptObject* holder = object();
  set(holder, "clip", clipAtom(host->clipObject(clip)->getHandle()));
  EXPECT_EQ(write({objectAtom(holder)}),
            (Bytes{0x03, 0x00, 0x04, 'c', 'l', 'i', 'p', 0x06, 0x00, 0x00, 0x09}))
      << "a clip reference in a property is undefined";

  ScriptObject* proto = object();
  set(proto, "inherited", intAtom(1));
  set(proto, "shadowed", intAtom(1));
  ScriptObject* child = object();
  set(child, "__proto__", objectAtom(proto));
  set(child, "shadowed", intAtom(2));
  Bytes bytes = write({objectAtom(child)});
  ScriptAtom back = read(bytes);
  EXPECT_EQ(text(property(back, "inherited")), "1");
  EXPECT_EQ(text(property(back, "shadowed")), "2") << "the own property is written instead";
}

TEST_F(LegacyAmf0Test, ReadingBack) {
  ScriptObject* o = object();
  set(o, "n", num(2.5));
  set(o, "s", str("text"));
  set(o, "t", kTrueValue);
  set(o, "self", objectAtom(o));
  set(o, "list", objectAtom(array({intAtom(1), intAtom(2)})));
  ScriptAtom back = read(write({objectAtom(o)}));
  ASSERT_EQ(atomKind(back), kKindObject);
  EXPECT_EQ(text(property(back, "n")), "2.5");
  EXPECT_EQ(text(property(back, "s")), "text");
  EXPECT_EQ(property(back, "t"), kTrueValue);
  EXPECT_EQ(property(back, "self"), back) << "the reference reads as the same object";
  ScriptAtom list = property(back, "list");
  EXPECT_EQ(atomObject(list)->kind, kObjectArray);
  EXPECT_EQ(text(property(list, "1")), "2");

  // A Date: its time, and UTC minus local time in minutes. It reads back as what the global "Date" makes,
  // which this engine without natives does not define: a plain object (the natives' tests read a Date).
  {
    tarro_testing::ScopedTimeZone zone("UTC-2");
    ScriptObject* date = object();
    date->kind = kObjectDate;
    date->setPrimitive(num(1000));
    Bytes bytes = write({objectAtom(date)});
    EXPECT_EQ(bytes, (Bytes{0x0B, 0x40, 0x8F, 0x40, 0, 0, 0, 0, 0, 0xFF, 0x88}));
    ScriptAtom back = read(bytes);
    ASSERT_EQ(atomKind(back), kKindObject);
    EXPECT_EQ(atomObject(back)->kind, kObjectPlain);
  }

  // A typed object of a registered class: its prototype, and its constructor runs once the properties
  // are set.
  static ScriptAtom seenThis;
  static ScriptAtom xName;
  static bool xWasSet;
  seenThis = kUndefinedValue;
  xName = name("x");
  xWasSet = false;
  ScriptObject* point = host->keep(bridge->newNativeFunction(
      [](NativeCallInfo& call) {
        seenThis = call.thisValue;
        ScriptObject* self = atomObject(call.thisValue);
        xWasSet = self && self->findOwn(xName, true);
      },
      0));
  ScriptObject* pointPrototype = object();
  set(point, "prototype", objectAtom(pointPrototype));
  bridge->registerClass(name("Point"), point);
  Bytes registered =
      cat({{0x10, 0x00, 0x05, 'P', 'o', 'i', 'n', 't', 0x00, 0x01, 'x'}, kOne, {0x00, 0x00, 0x09}});
  ScriptAtom instance = read(registered);
  ASSERT_EQ(atomKind(instance), kKindObject);
  EXPECT_EQ(atomObject(instance)->prototype(), pointPrototype);
  PropertyEntry* constructor = atomObject(instance)->findOwn(name("constructor"), true);
  ASSERT_NE(constructor, nullptr);
  EXPECT_EQ(constructor->plainValue(), objectAtom(point));
  EXPECT_EQ(constructor->attributes() & 0xFFFF, uint32_t(kPropDontEnum | kPropDontDelete))
      << "the class as a hidden, undeletable constructor";
  EXPECT_EQ(seenThis, instance) << "the constructor ran on the instance";
  EXPECT_TRUE(xWasSet) << "after its properties were set";
  EXPECT_EQ(text(property(instance, "x")), "1");

  // Written: an instance of the class (its "constructor" through the prototype, or "__constructor__")
  // carries the registered name; once the name is unregistered it is a plain object again.
  pointPrototype->setSlot(name("constructor"), objectAtom(point), kPropDontEnum);
  ScriptObject* made = object();
  made->setSlot(name("__proto__"), objectAtom(pointPrototype), kPropDontEnum);
  set(made, "x", intAtom(1));
  EXPECT_EQ(write({objectAtom(made)}), registered);
  ScriptObject* direct = object();
  direct->setSlot(name("__constructor__"), objectAtom(point), kPropDontEnum);
  EXPECT_EQ(write({objectAtom(direct)}),
            (Bytes{0x10, 0x00, 0x05, 'P', 'o', 'i', 'n', 't', 0x00, 0x00, 0x09}));
  EXPECT_EQ(write({instance}), registered) << "what was read goes out as it came";
  bridge->registerClass(name("Point"), nullptr);
  EXPECT_EQ(write({objectAtom(made)}), cat({{0x03, 0x00, 0x01, 'x'}, kOne, {0x00, 0x00, 0x09}}));

  // A typed object of a class nobody registered: a plain object with its properties.
  Bytes typed = cat({{0x10, 0x00, 0x03, 'F', 'o', 'o', 0x00, 0x01, 'a'}, kOne, {0x00, 0x00, 0x09}});
  EXPECT_EQ(text(property(read(typed), "a")), "1");
  // A reference beyond the table leaves the value as it was.
  EXPECT_EQ(read({0x07, 0x00, 0x03}, intAtom(7)), intAtom(7));
  // Every cut of an image reads without harm.
  Bytes whole = write({objectAtom(o)});
  for (size_t cut = 0; cut < whole.size(); ++cut) read(Bytes(whole.begin(), whole.begin() + cut));
}

TEST_F(LegacyAmf0Test, DirtyPropertiesOfARemoteObject) {
  ScriptObject* data = object();
  set(data, "gone", kUndefinedValue);
  set(data, "kept", intAtom(1));
  set(data, "sent", intAtom(2));
  set(data, "same", intAtom(3));
  std::map<std::string, uint8_t> states = {{"gone", 1}, {"kept", 1}, {"sent", 2}, {"same", 0}};
  LegacyAmf0Serializer s(*bridge, false);
  ASSERT_TRUE(s.writeDirtyProperties(data, states, true));
  Bytes bytes(s.stream.data, s.stream.data + s.stream.position);
  EXPECT_EQ(bytes, cat({{10, 0, 0, 0, 6, 0x00, 0x04, 'g', 'o', 'n', 'e'},
                        {3, 0, 0, 0, 15, 0x00, 0x04, 'k', 'e', 'p', 't'},
                        kOne}))
      << "a remove event carries the name only";
  EXPECT_EQ(states["gone"], 2);
  EXPECT_EQ(states["kept"], 2);
  EXPECT_EQ(states["same"], 0);
  LegacyAmf0Serializer again(*bridge, false);
  EXPECT_FALSE(again.writeDirtyProperties(data, states, true)) << "sent properties wait for confirmation";
}

}  // namespace
}  // namespace coreplayer::testing
