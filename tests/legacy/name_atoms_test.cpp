#include <cmath>

#include "player/core/legacy/number_texts.h"
#include "tests/legacy/legacy_fixture.h"

namespace coreplayer::testing {
namespace {

class NameAtomsTest : public LegacyTest {};

void nativeReturning(NativeCallInfo& call) {
  call.result = static_cast<ScriptAtom>(call.index);
}

TEST_F(NameAtomsTest, IntegerNameCacheGrowsByAQuarter) {
  EXPECT_EQ(bridge->integerNameCacheSize(), 100u);
  ScriptAtom n = bridge->intToNameAtom(200);  // past 125: formatted, not cached
  EXPECT_EQ(n, name("200"));
  EXPECT_EQ(bridge->integerNameCacheSize(), 100u);
  EXPECT_EQ(bridge->intToNameAtom(100), name("100"));
  EXPECT_EQ(bridge->integerNameCacheSize(), 125u);
  EXPECT_EQ(bridge->intToNameAtom(100), bridge->intToNameAtom(100));
  EXPECT_EQ(bridge->intToNameAtom(-3), name("-3"));
  EXPECT_EQ(bridge->intToNameAtom(1000000), name("1000000"));
  EXPECT_EQ(bridge->integerNameCacheSize(), 125u);
}

TEST_F(NameAtomsTest, StringAtomsOfEveryKind) {
  runVersion(7);
  EXPECT_EQ(bridge->toStringAtom(kUndefinedValue), name("undefined"));
  EXPECT_EQ(bridge->toStringAtom(kNullValue), name("null"));
  EXPECT_EQ(bridge->toStringAtom(kTrueValue), name("true"));
  EXPECT_EQ(bridge->toStringAtom(num(1.0 / 3)), name("0.333333333333333"));
  runVersion(6);
  EXPECT_EQ(bridge->toStringAtom(kUndefinedValue), name(""));
}

TEST_F(NameAtomsTest, NumbersBecomeIntegerAtomsWhenTheyFit) {
  EXPECT_EQ(atomTag(num(3.0)), kKindInteger);
  EXPECT_EQ(atomTag(num(-0.0)), kKindInteger);
  EXPECT_EQ(atomTag(num(268435456.0)), kKindNumber);
  EXPECT_EQ(atomTag(num(-268435456.0)), kKindInteger);
  EXPECT_EQ(atomDouble(num(268435456.0)), 268435456.0);
  EXPECT_EQ(LegacyBridge::toUint32(-1), 4294967295u);
  EXPECT_EQ(LegacyBridge::toUint32(INFINITY), 0u);
}

TEST_F(NameAtomsTest, LooseEquality) {
  ScriptObject* three = object();
  bridge->defineNativeFunction(three, name("valueOf"), nativeReturning, intAtom(3));
  FakeNode* a = host->addClip("a", nullptr, "_level0.a");
  struct Case {
    ScriptAtom x, y;
    bool equal;
  } cases[] = {
      {kUndefinedValue, kNullValue, true},
      {str("1"), intAtom(1), true},
      {kTrueValue, intAtom(1), true},
      {kTrueValue, str("true"), false},
      {objectAtom(three), intAtom(3), true},
      {objectAtom(three), str("3"), true},
      {num(NAN), num(NAN), false},
      {str("tile"), name("tile"), true},
      {objectAtom(object()), objectAtom(object()), false},
      {clipAtom(host->clipObject(a)->getHandle()), clipAtom(host->clipObject(a)->getHandle()), true},
      {kNullValue, intAtom(0), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bridge->valuesEqual(c.x, c.y), c.equal) << text(c.x) << " == " << text(c.y);
  }
}

TEST_F(NameAtomsTest, NumberTextHelpers) {
  EXPECT_TRUE(isOctalText("0"));
  EXPECT_TRUE(isOctalText("-017"));
  EXPECT_FALSE(isOctalText("08"));
  EXPECT_TRUE(isHexPrefixed("-0x1"));
  EXPECT_FALSE(isHexPrefixed("x1"));
  EXPECT_EQ(parseRadixInteger("ff", 16), 255);
  EXPECT_EQ(parseRadixInteger("z", 36), 35);
  EXPECT_EQ(parseRadixInteger("-101x", 2), -5);
  EXPECT_TRUE(std::isnan(parseRadixInteger("12", 37)));
  EXPECT_TRUE(std::isnan(parseRadixInteger("g", 16)));
  EXPECT_TRUE(bridge->isTrueText("YES"));
  EXPECT_TRUE(bridge->isTrueText("2"));
  EXPECT_FALSE(bridge->isTrueText("0"));
  EXPECT_FALSE(bridge->isTrueText("no"));
}

TEST_F(NameAtomsTest, BroadcastPushesArgumentsAndTheMessage) {
  ScriptObject* source = object();
  static std::vector<ScriptAtom> seen;
  seen.clear();
  bridge->defineNativeFunction(
      source, name("broadcastMessage"),
      [](NativeCallInfo& call) {
        seen.assign(call.args, call.args + call.argc);
        call.result = kTrueValue;
      },
      0);
  FakeNode* gone = host->addClip("gone", nullptr, "_level0.gone");
  ScriptAtom args[] = {intAtom(1), clipAtom(host->clipObject(gone)->getHandle())};
  gone->movie->alive = false;
  EXPECT_TRUE(bridge->broadcastMessage(source, name("onResize"), args, 2, false));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], name("onResize"));
  EXPECT_EQ(seen[1], intAtom(1));
  EXPECT_EQ(seen[2], kNullValue);  // a clip whose movie is gone goes as null
  EXPECT_EQ(bridge->actionStack().depth(), 0u);
}

}  // namespace
}  // namespace coreplayer::testing
