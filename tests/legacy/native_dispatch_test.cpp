// Native functions over the fake player: the fixed class table, the per-player cache of class positions,
// "ASnative" and "ASconstructor", constructor calls and the registered classes.
#include <cmath>
#include <limits>
#include <vector>

#include "player/core/legacy/native_classes.h"
#include "tests/legacy/legacy_fixture.h"

namespace coreplayer::testing {
namespace {

std::vector<uint64_t> gIndexes;

void recordIndex(NativeCallInfo& call) {
  gIndexes.push_back(call.index);
  call.result = intAtom(99);
}

class NativeDispatchTest : public LegacyTest {
 protected:
  void SetUp() override {
    LegacyTest::SetUp();
    gIndexes.clear();
    saved = legacyNativeClass(kProbe);
    ASSERT_TRUE(registerLegacyNativeClass(kProbe, recordIndex));
  }
  void TearDown() override {
    registerLegacyNativeClass(kProbe, saved);
    LegacyTest::TearDown();
  }
  // Calls a function with the arguments (the first on top of the stack) and pops what it left.
  ScriptAtom call(ScriptAtom function, std::vector<ScriptAtom> args, bool construct = false,
                  ScriptObject* self = nullptr) {
    for (size_t i = args.size(); i-- > 0;) bridge->actionStack().push(args[i]);
    bridge->callFunction(self, nullptr, kUndefinedValue, static_cast<int32_t>(args.size()), construct,
                         atomObject(function), kCallPlain);
    return bridge->actionStack().pop();
  }
  ScriptAtom factory(uint64_t index) {
    return objectAtom(host->keep(bridge->newNativeFunction(LegacyBridge::nativeFunctionFactory, index)));
  }

  // The host URL query: a table class no subsystem links in these tests.
  static constexpr int32_t kProbe = 2198;
  NativeHandler saved = nullptr;
};

TEST_F(NativeDispatchTest, TheTableHoldsSixtyEightFixedClasses) {
  struct Case {
    int32_t position;
    uint32_t classId;
  } cases[] = {{0, 101},   {13, 2100}, {18, 2106}, {20, 2150}, {21, 2151},
               {22, 2200}, {47, 103},  {63, 400},  {67, 15}};
  for (const Case& c : cases) {
    EXPECT_EQ(legacyNativeClassAt(c.position), c.classId) << c.position;
    EXPECT_EQ(findLegacyNativeClass(c.classId), c.position) << c.classId;
  }
  EXPECT_EQ(legacyNativeClassAt(68), 0u);
  // Every number is there once.
  std::vector<uint32_t> seen;
  for (int32_t i = 0; i < kLegacyNativeClassCount; i++) {
    EXPECT_EQ(findLegacyNativeClass(legacyNativeClassAt(i)), i);
    seen.push_back(legacyNativeClassAt(i));
  }
  EXPECT_EQ(seen.size(), 68u);
  // A number outside the table cannot be linked.
  EXPECT_FALSE(registerLegacyNativeClass(4242, recordIndex));
  EXPECT_EQ(legacyNativeClass(4242), nullptr);
  EXPECT_FALSE(registerLegacyNativeClass(-1, recordIndex));
}

TEST_F(NativeDispatchTest, ClassPositionsAreScannedOncePerPlayer) {
  EXPECT_EQ(bridge->nativeClassPosition(2106), 18);
  EXPECT_EQ(bridge->nativeClassPosition(2106), 18);
  EXPECT_EQ(bridge->nativeClassScans(), 1);
  EXPECT_EQ(bridge->nativeClassPosition(4242), -1);
  EXPECT_EQ(bridge->nativeClassPosition(4242), -1);
  EXPECT_EQ(bridge->nativeClassScans(), 2);
}

TEST_F(NativeDispatchTest, FactoriesMakeFunctionsOfTableClassesOnly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* label;
    std::vector<ScriptAtom> args;
    bool made;
  } cases[] = {
      {"one argument", {num(kProbe)}, false},
      {"three arguments", {num(kProbe), intAtom(1), intAtom(2)}, false},
      {"-1 is class 0", {num(-1), intAtom(0)}, false},
      {"NaN is class 0", {num(nan), intAtom(0)}, false},
      {"outside the table", {intAtom(4242), intAtom(0)}, false},
      {"a table class", {num(kProbe), intAtom(7)}, true},
      {"a text converts", {str("2198"), num(3.9)}, true},
  };
  for (const Case& c : cases) {
    const ScriptAtom f = call(factory(0), c.args);
    EXPECT_EQ(atomObject(f) != nullptr, c.made) << c.label;
    if (!c.made) EXPECT_EQ(f, kUndefinedValue) << c.label;
  }
  // The method index reaches the dispatcher, which the call runs.
  const ScriptAtom f = call(factory(0), {num(kProbe), intAtom(7)});
  EXPECT_EQ(call(f, {}), intAtom(99));
  EXPECT_EQ(gIndexes, std::vector<uint64_t>{7});
  EXPECT_TRUE(atomObject(f)->isFunction());
  EXPECT_EQ(atomObject(f)->findOwn(name("prototype"), true), nullptr);
  // A table class without a dispatcher gives a function that does nothing.
  registerLegacyNativeClass(kProbe, nullptr);
  const ScriptAtom idle = call(factory(0), {num(kProbe), intAtom(1)});
  ASSERT_NE(atomObject(idle), nullptr);
  EXPECT_EQ(call(idle, {intAtom(5)}), kUndefinedValue);
  EXPECT_TRUE(gIndexes.size() == 1);
}

TEST_F(NativeDispatchTest, ConstructorsYieldTheNewObject) {
  registerLegacyNativeClass(kProbe, [](NativeCallInfo& c) {
    gIndexes.push_back(c.constructing ? 1 : 0);
    if (ScriptObject* self = atomObject(c.thisValue)) self->kind = kObjectDate;
    c.result = intAtom(99);
  });
  const ScriptAtom ctor = call(factory(1), {num(kProbe), intAtom(0)});
  ASSERT_NE(atomObject(ctor), nullptr);
  PropertyEntry* prototype = atomObject(ctor)->findOwn(name("prototype"), true);
  ASSERT_NE(prototype, nullptr);
  PropertyEntry* back = atomObject(prototype->plainValue())->findOwn(name("constructor"), true);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->plainValue(), ctor);
  ScriptObject* fresh = object();
  const ScriptAtom made = call(ctor, {}, true, fresh);
  ASSERT_EQ(atomObject(made), fresh);
  EXPECT_EQ(atomObject(made)->kind, kObjectDate);
  EXPECT_EQ(atomObject(made)->prototype(), atomObject(prototype->plainValue()));
  EXPECT_EQ(call(ctor, {}), intAtom(99));
  EXPECT_EQ(gIndexes, (std::vector<uint64_t>{1, 0}));
}

TEST_F(NativeDispatchTest, RegisteredClassesCarryTheirName) {
  ScriptObject* point = object();
  ScriptObject* other = object();
  EXPECT_TRUE(bridge->registerClass(name("Point"), point));
  EXPECT_STREQ(point->text(), "Point");
  EXPECT_EQ(bridge->registeredClass(name("Point")), point);
  runVersion(6);
  EXPECT_EQ(bridge->registeredClass(name("point")), point);
  runVersion(7);
  EXPECT_EQ(bridge->registeredClass(name("point")), nullptr);
  // A new class of the name replaces the old one, which loses its name.
  EXPECT_TRUE(bridge->registerClass(name("Point"), other));
  EXPECT_STREQ(point->text(), "");
  EXPECT_EQ(bridge->registeredClass(name("Point")), other);
  EXPECT_TRUE(bridge->registerClass(name("Point"), nullptr));
  EXPECT_EQ(bridge->registeredClass(name("Point")), nullptr);
}

}  // namespace
}  // namespace coreplayer::testing
