#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core_fixture.h"
#include "vm/core/random_pool.h"

namespace korvex {
namespace {

using CoreObjectTest = testing::CoreTest;

TEST_F(CoreObjectTest, ConstantStringsAreInternedExceptAnonymous) {
  for (int i = 0; i < kConstantStringCount; i++) {
    ConstantString c = static_cast<ConstantString>(i);
    String* s = core->constant(c);
    ASSERT_TRUE(s) << i;
    EXPECT_TRUE(StringUtf8Buffer(s).c_str() == std::string(kConstantStringTexts[i]));
    if (c == ConstantString::anonymous) {
      EXPECT_FALSE(s->isInterned());
      EXPECT_EQ(s->kind(), String::kStatic);
    } else {
      EXPECT_TRUE(s->isInterned()) << kConstantStringTexts[i];
      EXPECT_EQ(core->internConstantString(kConstantStringTexts[i]), s);
    }
  }
  for (uint32_t c = 0; c < 128; c++) EXPECT_TRUE(core->charString(c)->isInterned());
  EXPECT_EQ(core->charString('*'), core->constant(ConstantString::asterisk));
  EXPECT_EQ(core->booleanString(true), core->constant(ConstantString::true_));
  EXPECT_EQ(text(core->workerStateName(6)), "terminated");
  EXPECT_TRUE(std::isnan(atomDouble(core->nanAtom())));
  EXPECT_TRUE(core->isPackageName(core->emptyString()->toAtom()));
  const char* packages[] = {"vexil.display", nullptr};
  core->registerPackageNames(packages);
  EXPECT_TRUE(core->isPackageName(core->internStringLatin1("vexil.display")->toAtom()));
  EXPECT_FALSE(core->isPackageName(core->internStringLatin1("vexil")->toAtom()));
}

TEST_F(CoreObjectTest, TheCoreIsTheCollectorsClient) {
  EXPECT_EQ(AvmCore::fromGC(gc.get()), core.get());
  EXPECT_EQ(AvmCore::currentCore(), core.get());
}

TEST_F(CoreObjectTest, VerboseFlags) {
  const char* bad;
  size_t badLength;
  EXPECT_EQ(AvmCore::parseVerboseFlags("verifyall,parse", &bad, &badLength), kVerboseVerify | kVerboseParse);
  EXPECT_EQ(bad, nullptr);
  uint32_t flags = AvmCore::parseVerboseFlags("interp,bogus,zz", &bad, &badLength);
  EXPECT_EQ(flags, static_cast<uint32_t>(kVerboseInterp));
  EXPECT_EQ(std::string(bad, badLength), "zz");
  // A byte below space or above 0x7F ends the whole text.
  EXPECT_EQ(AvmCore::parseVerboseFlags("traits\n,parse", &bad, &badLength),
            static_cast<uint32_t>(kVerboseTraits));
  EXPECT_EQ(AvmCore::parseVerboseFlags("builtins\xC3,parse", &bad, &badLength),
            static_cast<uint32_t>(kVerboseBuiltins));
  core->options().verboseFlags = kVerboseVerify;
  EXPECT_TRUE(core->isVerboseFor(kVerboseVerify, nullptr));
  EXPECT_FALSE(core->isVerboseFor(kVerboseParse, nullptr));
}

TEST_F(CoreObjectTest, ReadU32) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t value;
    size_t length;
  } cases[] = {{{0x05}, 5, 1},
               {{0x80, 0x01}, 128, 2},
               {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0xFFFFFFFF, 5},
               {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF, 5}};
  for (const Case& c : cases) {
    const uint8_t* p = c.bytes.data();
    EXPECT_EQ(AvmCore::readU32(p), c.value);
    EXPECT_EQ(static_cast<size_t>(p - c.bytes.data()), c.length);
  }
}

TEST_F(CoreObjectTest, RegexCacheTurnsItselfOffAfterSingleUseMissesAndPresweepTurnsItBackOn) {
  gc->testKnobs().stressInterval = 0;  // a presweep inside the loop would turn the cache back on early
  String* options = core->internStringLatin1("g");
  for (int i = 1; i <= 1001; i++) {
    String* pattern = core->internStringLatin1(numbered("p", i).c_str());
    bool hit = true;
    AvmCore::RegexCacheEntry* e = core->regexCacheLookup(pattern, options, &hit);
    ASSERT_FALSE(hit);
    ASSERT_FALSE(core->regexCacheDisabled()) << i;
    core->regexCacheFill(e, pattern, options, nullptr);
  }
  String* last = core->internStringLatin1("p1001");
  EXPECT_TRUE(core->regexCacheHit(last, options));
  bool hit;
  core->regexCacheLookup(core->internStringLatin1("p1002"), options, &hit);
  EXPECT_FALSE(hit);
  EXPECT_TRUE(core->regexCacheDisabled());
  EXPECT_FALSE(core->regexCacheHit(last, options));
  gc->collect(false, false);
  EXPECT_FALSE(core->regexCacheDisabled());
}

TEST_F(CoreObjectTest, RegexCacheHitsByIdentity) {
  String* pattern = core->internStringLatin1("a+b");
  String* options = core->emptyString();
  bool hit;
  AvmCore::RegexCacheEntry* e = core->regexCacheLookup(pattern, options, &hit);
  EXPECT_FALSE(hit);
  core->regexCacheFill(e, pattern, options, nullptr);
  EXPECT_EQ(core->regexCacheLookup(pattern, options, &hit), e);
  EXPECT_TRUE(hit);
  EXPECT_EQ(e->uses, 2);
  // Equal text in another object is another pattern.
  EXPECT_FALSE(core->regexCacheHit(latin1("a+b"), options));
}

TEST_F(CoreObjectTest, InterruptWordsAreAtomic) {
  EXPECT_EQ(core->interruptReason(), kNoInterrupt);
  std::thread other([&] { core->raiseInterrupt(kTermination); });
  other.join();
  EXPECT_EQ(core->interruptReason(), kTermination);
  core->clearInterrupt();
  EXPECT_EQ(core->interruptReason(), kNoInterrupt);
}

// A list made before anything else drew the cookies would carry an unchecked length and fail its check
// later. The child process starts afresh (nothing has drawn them), so only the core's construction can.
TEST_F(CoreObjectTest, TheCoreDrawsTheGuardCookiesBeforeItsFirstList) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(listCookie() != 0 || pointerCookie() != 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvex
