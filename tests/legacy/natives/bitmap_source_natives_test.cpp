// The methods of class 1100 with a source bitmap, a filter or a drawable, on the real player: bitmaps made by
// "ASconstructor", their methods called through "ASnative", and the pixels checked in the renderer's bitmap
// cores, against the cores' own operations where the native only converts arguments.
#include <gtest/gtest.h>

#include <vector>

#include "legacy/natives/bitmap_records.h"
#include "player/core/player/legacy_security_context.h"
#include "render/soft/colour_math.h"
#include "tests/legacy/natives/natives_world.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

constexpr uint32_t kBitmapClass = 1100;

class BitmapSourceNativesTest : public BitmapNativesWorld {
 protected:
  void SetUp() override {
    BitmapNativesWorld::SetUp();
    installBitmapDataClass(*w_);
  }

  ScriptObject* bitmapClass() {
    return w_->objectNamed(w_->objectNamed(w_->globalObjectNamed("vexil"), "display"), "BitmapData");
  }

  ScriptAtom make(std::vector<ScriptAtom> args) {
    const ScriptAtom b = w_->construct(kBitmapClass, 0, std::move(args));
    if (atomObject(b)) w_->keep(atomObject(b));
    return b;
  }
  ScriptAtom noisy(int32_t width, int32_t height, int32_t seed, bool transparent = true) {
    const ScriptAtom b = make({num(width), num(height), transparent ? kTrueValue : kFalseValue, num(0)});
    call(b, 19, {num(seed), num(0), num(255), num(15)});
    return b;
  }
  static std::vector<uint32_t> pixels(ScriptAtom bitmap) {
    SBitmapCore* core = bitmapCoreOf(bitmap);
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < core->getHeight(); y++)
      for (int32_t x = 0; x < core->getWidth(); x++) out.push_back(core->row(y)[x]);
    return out;
  }
};

TEST_F(BitmapSourceNativesTest, CopyPixelsOntoItselfReadsTheSourceAsItWas) {
  // The destination point inside the source rectangle, not at its corner: the same pixels as a copy from a
  // separate bitmap.
  const ScriptAtom self = noisy(16, 16, 5);
  const ScriptAtom original = call(self, 21);
  const ScriptAtom expected = call(self, 21);
  w_->keep(atomObject(original));
  w_->keep(atomObject(expected));
  EXPECT_EQ(status(expected, 4, {original, rect(1, 1, 10, 10), point(4, 3)}), 0);
  EXPECT_EQ(status(self, 4, {self, rect(1, 1, 10, 10), point(4, 3)}), 0);
  EXPECT_EQ(pixels(self), pixels(expected));
  EXPECT_NE(pixels(self), pixels(original));

  // Four arguments ignore the alpha bitmap; five use it.
  const ScriptAtom clear = make({num(8), num(8), kTrueValue, num(0)});
  const ScriptAtom mask = make({num(8), num(8), kTrueValue, num(0x00000000)});
  const ScriptAtom plain = make({num(8), num(8), kTrueValue, num(0)});
  const ScriptAtom source = noisy(8, 8, 9, false);
  EXPECT_EQ(status(clear, 4, {source, rect(0, 0, 8, 8), point(0, 0), mask}), 0);
  EXPECT_EQ(status(plain, 4, {source, rect(0, 0, 8, 8), point(0, 0)}), 0);
  EXPECT_EQ(pixels(clear), pixels(plain));
  EXPECT_EQ(status(clear, 4, {source, rect(0, 0, 8, 8), point(0, 0), mask, point(0, 0), kFalseValue}), 0);
  EXPECT_EQ(pixels(clear), std::vector<uint32_t>(64, 0u))
      << "a fully transparent alpha bitmap copies nothing";

  // The source triple's statuses.
  const ScriptAtom disposed = make({num(4), num(4)});
  call(disposed, 22);
  EXPECT_EQ(status(plain, 4, {objectAtom(object()), rect(0, 0, 2, 2), point(0, 0)}), -2);
  EXPECT_EQ(status(plain, 4, {disposed, rect(0, 0, 2, 2), point(0, 0)}), -3);
  EXPECT_EQ(status(plain, 4, {source, members({{"x", 0}, {"y", 0}, {"width", 2}}), point(0, 0)}), -4);
  EXPECT_EQ(status(plain, 4, {source, rect(0, 0, 2, 2)}), -1) << "fewer than three arguments";
}

TEST_F(BitmapSourceNativesTest, ThresholdComparesByTheTableAndUnknownTextsAsLessThan) {
  const ScriptAtom source = make({num(4), num(1), kFalseValue, num(0xFF000000)});
  for (int32_t x = 0; x < 4; x++) call(source, 2, {num(x), num(0), num(x * 0x40)});
  auto run = [&](const char* operation) {
    const ScriptAtom out = make({num(4), num(1), kFalseValue, num(0xFF000000)});
    const int32_t count = status(
        out, 7,
        {source, rect(0, 0, 4, 1), point(0, 0), str(operation), num(0x80), num(0xFFFFFFFF), num(0xFF)});
    return std::make_pair(count, pixels(out));
  };
  EXPECT_EQ(run("<").first, 2);
  EXPECT_EQ(run(">=").first, 2);
  EXPECT_EQ(run("==").first, 1);
  EXPECT_EQ(run("!=").first, 3);
  EXPECT_EQ(run("=").first, 2);
  EXPECT_EQ(run("="), run("<"));
  EXPECT_EQ(run("<").second[0], 0xFFFFFFFFu);
  EXPECT_EQ(run("<").second[3], 0xFF000000u);
}

TEST_F(BitmapSourceNativesTest, CompareAnswersStatusesZeroOrANewBitmapObject) {
  const ScriptAtom a = noisy(6, 4, 3);
  const ScriptAtom same = call(a, 21);
  w_->keep(atomObject(same));
  EXPECT_EQ(status(a, 24, {make({num(7), num(4)})}), -3);
  EXPECT_EQ(status(a, 24, {make({num(6), num(5)})}), -4);
  EXPECT_EQ(status(a, 24, {objectAtom(object())}), -2);
  EXPECT_EQ(status(a, 24, {same}), 0);

  call(same, 11, {num(2), num(1), num(0xFF123456)});
  const ScriptAtom difference = call(a, 24, {same});
  ScriptObject* made = atomObject(difference);
  ASSERT_NE(made, nullptr);
  w_->keep(made);
  EXPECT_EQ(made->kind, kObjectBitmapData);
  ASSERT_NE(bitmapCoreOf(difference), nullptr);
  EXPECT_NE(bitmapCoreOf(difference)->getPixel32(2, 1), 0u);
  EXPECT_EQ(bitmapCoreOf(difference)->getPixel32(0, 0), 0u);
  ScriptAtom prototype = kUndefinedValue;
  w_->run([&] { w_->bridge().getPropertyByName(bitmapClass(), "prototype", &prototype, 0, nullptr); });
  EXPECT_EQ(objectAtom(made->getPrototype()), prototype);
  // Its methods are the bitmap's.
  EXPECT_EQ(status(difference, 100), 6);
}

TEST_F(BitmapSourceNativesTest, PaletteMapMergeAndCopyChannelAnswerMinusOneWhenTheyWorked) {
  const ScriptAtom source = make({num(2), num(1), kFalseValue, num(0xFF204060)});
  // paletteMap: red through a table of 256 entries; green through an empty array (zeros).
  std::vector<ScriptAtom> red;
  for (int32_t i = 0; i < 256; i++) red.push_back(num(i == 0x20 ? 0x00AB0000 : 0));
  const ScriptAtom mapped = make({num(2), num(1), kFalseValue, num(0)});
  EXPECT_EQ(status(mapped, 17,
                   {source, rect(0, 0, 2, 1), point(0, 0), objectAtom(array(red)), objectAtom(array({}))}),
            -1);
  EXPECT_EQ(pixels(mapped)[0] & 0xFFFFFF, 0xAB0060u);

  const ScriptAtom merged = make({num(2), num(1), kFalseValue, num(0xFF000000)});
  EXPECT_EQ(status(merged, 18, {source, rect(0, 0, 2, 1), point(0, 0), num(256), num(0), num(500)}), -1);
  EXPECT_EQ(pixels(merged)[1], 0xFF200060u);
  EXPECT_EQ(status(merged, 18, {source, rect(0, 0, 2, 1), point(0, 0), num(1), num(1)}), -1);

  const ScriptAtom channel = make({num(2), num(1), kFalseValue, num(0xFF000000)});
  EXPECT_EQ(status(channel, 20, {source, rect(0, 0, 1, 1), point(1, 0), num(4), num(1)}), -1);
  EXPECT_EQ(pixels(channel)[1], 0xFF600000u);
  EXPECT_EQ(pixels(channel)[0], 0xFF000000u);
}

TEST_F(BitmapSourceNativesTest, FiltersApplyAndBoundTheirRectangles) {
  const ScriptAtom source = make({num(16), num(16), kTrueValue, num(0)});
  call(source, 3, {rect(6, 6, 4, 4), num(0xFFFFFFFF)});
  const ScriptAtom blur = w_->construct(1102, 0, {num(4), num(4), num(1)});
  w_->keep(atomObject(blur));
  const ScriptAtom out = make({num(16), num(16), kTrueValue, num(0)});
  EXPECT_EQ(status(out, 5, {source, rect(0, 0, 16, 16), point(0, 0), objectAtom(object())}), -5);
  EXPECT_EQ(status(out, 5, {source, rect(0, 0, 16, 16), point(0, 0), blur}), 0);
  EXPECT_NE(bitmapCoreOf(out)->getPixel32(5, 8), 0u) << "the blur reaches beyond the square";
  EXPECT_LT(bitmapCoreOf(out)->getPixel32(8, 8) >> 24, 0xFFu);

  call(out, 23, {rect(6, 6, 4, 4), blur});
  ASSERT_EQ(w_->log.size(), 1u);
  EXPECT_NE(constructedValue(*w_), "Rectangle 6 6 4 4") << "the blur grows the rectangle";
  w_->log.clear();
  call(out, 23, {rect(40, 40, 4, 4), blur});
  EXPECT_EQ(constructedValue(*w_), "Rectangle 0 0 0 0") << "no overlap with the bitmap";
  EXPECT_EQ(status(out, 23, {rect(0, 0, 4, 4), num(3)}), -2);
  EXPECT_EQ(status(out, 23, {num(3), blur}), -1);
}

TEST_F(BitmapSourceNativesTest, DrawAppliesBlendModesAndRefusesForeignReaders) {
  const ScriptAtom grey = make({num(4), num(4), kFalseValue, num(0xFF808080)});
  const ScriptAtom red = make({num(4), num(4), kFalseValue, num(0xFFFF0000)});
  const ScriptAtom normal = call(red, 21);
  w_->keep(atomObject(normal));
  EXPECT_EQ(status(normal, 8, {grey}), 0);
  EXPECT_EQ(pixels(normal)[0], 0xFF808080u);
  EXPECT_EQ(status(red, 8, {grey, kUndefinedValue}), -4) << "a matrix argument must convert";
  EXPECT_EQ(status(red, 8,
                   {grey, members({{"a", 1}, {"b", 0}, {"c", 0}, {"d", 1}, {"tx", 0}, {"ty", 0}}), kNullValue,
                    str("multiply")}),
            0);
  const uint32_t multiplied = pixels(red)[5];
  EXPECT_EQ(multiplied & 0xFFFF, 0u);
  EXPECT_GE((multiplied >> 16) & 0xFF, 0x7Fu);
  EXPECT_LE((multiplied >> 16) & 0xFF, 0x81u);
  EXPECT_EQ(status(red, 8, {num(3)}), -2);
  const ScriptAtom disposed = make({num(2), num(2)});
  call(disposed, 22);
  EXPECT_EQ(status(red, 8, {disposed}), -3);

  // The root clip drawn by content of another domain: refused with -5, and the player reports it.
  ScriptAtom root = kUndefinedValue;
  w_->run([&] { root = clipAtom(w_->bridge().host().movieObject(w_->playing().root())->getHandle()); });
  EXPECT_EQ(status(red, 8, {root}), 0);
  auto* foreign = w_->keep(LegacySecurityContext::create(w_->player()->collector(), w_->playing().root()));
  foreign->url = "http://other.test/elsewhere.swf";
  foreign->domain = securityDomainOf(foreign->url);
  foreign->superdomain = securityDomainOf(foreign->url, true);
  foreign->contentVersion = 8;
  w_->player()->securityErrors.clear();
  ScriptAtom refused = kUndefinedValue;
  w_->player()->enter([&] {
    CurrentContextScope scope(w_->player(), foreign);
    refused = w_->callValue(w_->native(kBitmapClass, 8), red, {root}, false);
  });
  EXPECT_EQ(number(refused), -5);
  ASSERT_EQ(w_->player()->securityErrors.size(), 1u);
  EXPECT_EQ(w_->player()->securityErrors[0], "http://other.test/elsewhere.swf|http://example.test/game.swf");
}

TEST_F(BitmapSourceNativesTest, PixelDissolveAndHitTestCallTheCore) {
  const ScriptAtom source = make({num(8), num(8), kFalseValue, num(0xFF00FF00)});
  const ScriptAtom out = make({num(8), num(8), kFalseValue, num(0xFF000000)});
  const ScriptAtom direct = call(out, 21);
  w_->keep(atomObject(direct));
  const int32_t next = status(out, 9, {source, rect(0, 0, 8, 8), point(0, 0), num(11), num(20)});
  const int32_t expected =
      SBitmapCore::pixelDissolve(bitmapCoreOf(source)->canvas(), {0, 8, 0, 8}, bitmapCoreOf(direct)->canvas(),
                                 {0, 0}, 11, 20, 0, nullptr);
  EXPECT_EQ(next, expected);
  EXPECT_EQ(pixels(out), pixels(direct));

  // hitTest: a rectangle, a point, a bitmap, and the statuses.
  const ScriptAtom shape = make({num(4), num(4), kTrueValue, num(0)});
  call(shape, 11, {num(1), num(1), num(0xFFFFFFFF)});
  EXPECT_EQ(call(shape, 16, {point(10, 10), num(128), rect(11, 11, 1, 1)}), kTrueValue);
  EXPECT_EQ(call(shape, 16, {point(10, 10), num(128), rect(12, 12, 2, 2)}), kFalseValue);
  EXPECT_EQ(call(shape, 16, {point(10, 10), num(128), point(11, 11)}), kTrueValue);
  EXPECT_EQ(call(shape, 16, {point(10, 10), num(300), point(11, 11)}), kTrueValue) << "300 is 255";
  EXPECT_EQ(call(shape, 16, {point(0, 0), num(1), shape, point(0, 0)}), kTrueValue);
  EXPECT_EQ(call(shape, 16, {point(0, 0), num(1), shape, point(1, 0)}), kFalseValue);
  EXPECT_EQ(status(shape, 16, {num(0), num(1), point(1, 1)}), -2);
  EXPECT_EQ(status(shape, 16, {point(0, 0), num(1), num(5)}), -3);
  EXPECT_EQ(status(shape, 16, {point(0, 0), num(1), shape, num(5)}), -4);
}

TEST_F(BitmapSourceNativesTest, LargeWorkStaysWithinTheCoresLimits) {
  // The largest bitmap this content version may make, filled with perlin noise of one octave.
  const ScriptAtom largest = make({num(2880), num(2880), kTrueValue, num(0)});
  ASSERT_NE(bitmapCoreOf(largest), nullptr);
  EXPECT_EQ(status(largest, 14, {num(64), num(64), num(1), num(3), kFalseValue, kTrueValue}), 0);
  // A filter whose output would be larger than a bitmap may be is refused before it runs.
  const ScriptAtom blur = w_->construct(1102, 0, {num(255), num(255), num(3)});
  w_->keep(atomObject(blur));
  EXPECT_EQ(status(largest, 5, {largest, rect(0, 0, 2880, 2880), point(0, 0), blur}), -6);
}

}  // namespace
}  // namespace tarro::testing
