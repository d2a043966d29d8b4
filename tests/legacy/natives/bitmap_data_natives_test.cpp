// Class 1100, the bitmap object, on the real player: bitmaps made by "ASconstructor", their methods called
// through "ASnative", and the pixels checked in the renderer's bitmap core they hold, against the core's
// own operations where the native only converts arguments.
#include <gtest/gtest.h>

#include <vector>

#include "legacy/natives/bitmap_records.h"
#include "render/soft/colour_math.h"
#include "tests/legacy/natives/natives_world.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

constexpr uint32_t kBitmap = 1100;

class BitmapDataNativesTest : public BitmapNativesWorld {
 protected:
  ScriptAtom make(std::vector<ScriptAtom> args) { return w_->construct(kBitmap, 0, std::move(args)); }
  uint32_t pixel32(ScriptAtom bitmap, int32_t x, int32_t y) {
    return uint32_t(status(bitmap, 10, {num(x), num(y)}));
  }
  static uint32_t stored(ScriptAtom bitmap, int32_t x, int32_t y) { return bitmapCoreOf(bitmap)->row(y)[x]; }
};

TEST_F(BitmapDataNativesTest, ConstructionTakesItsSizeFromTheCore) {
  EXPECT_EQ(make({num(10)}), kUndefinedValue);
  EXPECT_EQ(make({num(100000), num(100000)}), kUndefinedValue);
  EXPECT_EQ(make({num(2881), num(1)}), kUndefinedValue);  // above what this content version may make
  EXPECT_EQ(make({num(0), num(5)}), kUndefinedValue);

  const ScriptAtom b = make({num(2880), num(2)});
  ASSERT_NE(bitmapCoreOf(b), nullptr);
  EXPECT_EQ(atomObject(b)->kind, kObjectBitmapData);
  EXPECT_EQ(status(b, 100), 2880);
  EXPECT_EQ(status(b, 102), 2);
  EXPECT_EQ(call(b, 106), kTrueValue);
  EXPECT_EQ(pixel32(b, 0, 0), 0xFFFFFFFFu);  // the default fill
  call(b, 104);
  EXPECT_EQ(constructedValue(*w_), "Rectangle 0 0 2880 2");

  const ScriptAtom opaque = make({num(4), num(4), kFalseValue, num(0x00123456)});
  EXPECT_EQ(call(opaque, 106), kFalseValue);
  EXPECT_EQ(pixel32(opaque, 3, 3), 0xFF123456u);
  EXPECT_EQ(status(opaque, 1, {num(3), num(3)}), 0x123456);
  EXPECT_EQ(pixel32(opaque, 4, 0), 0u);  // outside the bitmap

  // The constructor only acts in a construct call.
  ScriptObject* plain = object();
  w_->call(kBitmap, 0, objectAtom(plain), {num(4), num(4)});
  EXPECT_EQ(plain->kind, kObjectPlain);
  EXPECT_EQ(call(objectAtom(plain), 100), num(-1));
}

TEST_F(BitmapDataNativesTest, WrittenColoursArePremultipliedOrMadeOpaque) {
  const ScriptAtom clear = make({num(8), num(8), kTrueValue, num(0)});
  EXPECT_EQ(status(clear, 3, {rect(2, 2, 3, 3), num(0x80FF0000)}), 0);
  EXPECT_EQ(stored(clear, 2, 2), multiplyArgbByAlpha(0xFFFF0000u, 0x80));
  EXPECT_EQ(stored(clear, 5, 5), 0u);
  EXPECT_EQ(pixel32(clear, 4, 4), 0x80FF0000u);

  const ScriptAtom opaque = make({num(8), num(8), kFalseValue, num(0)});
  EXPECT_EQ(status(opaque, 3, {rect(-2, -2, 4, 4), num(0x00336699)}), 0);
  EXPECT_EQ(stored(opaque, 1, 1), 0xFF336699u);
  EXPECT_EQ(stored(opaque, 2, 2), 0xFF000000u);
  EXPECT_EQ(status(opaque, 3, {num(5), num(1)}), -1);  // no rectangle

  EXPECT_EQ(status(clear, 11, {num(7), num(7), num(0x40000000 | 0x00FF00)}), 0);
  EXPECT_EQ(pixel32(clear, 7, 7), 0x4000FF00u);
  EXPECT_EQ(status(opaque, 2, {num(0), num(7), num(0xFF0000)}), 0);
  EXPECT_EQ(pixel32(opaque, 0, 7), 0xFFFF0000u);

  // floodFill answers 1 only when pixels changed.
  EXPECT_EQ(status(opaque, 12, {num(7), num(7), num(0xFF00FF00)}), 1);
  EXPECT_EQ(pixel32(opaque, 6, 6), 0xFF00FF00u);
  EXPECT_EQ(status(opaque, 12, {num(7), num(7), num(0xFF00FF00)}), 0);

  // The colour bounds of the green region.
  call(opaque, 13, {num(0xFFFFFFFF), num(0xFF336699)});
  EXPECT_EQ(constructedValue(*w_), "Rectangle 0 0 2 2");
}

TEST_F(BitmapDataNativesTest, NoiseArgumentsAreClampedAsTheCoreExpects) {
  // low 200 and high 100: high becomes 200, every channel 200.
  const ScriptAtom b = make({num(4), num(4), kFalseValue});
  EXPECT_EQ(status(b, 19, {num(7), num(200), num(100)}), 0);
  for (int32_t y = 0; y < 4; y++)
    for (int32_t x = 0; x < 4; x++) EXPECT_EQ(pixel32(b, x, y), 0xFFC8C8C8u);
  EXPECT_EQ(status(b, 19, {}), -1);

  // perlinNoise: 40 octaves are 30; offsets shorter than the octaves continue with (0, 0).
  auto perlin = [&](std::vector<ScriptAtom> args) {
    const ScriptAtom p = make({num(16), num(16), kTrueValue, num(0)});
    EXPECT_EQ(status(p, 14, std::move(args)), 0);
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < 16; y++)
      for (int32_t x = 0; x < 16; x++) out.push_back(stored(p, x, y));
    return out;
  };
  auto direct = [&](int32_t octaves, std::vector<double> xs, std::vector<double> ys) {
    const ScriptAtom p = make({num(16), num(16), kTrueValue, num(0)});
    SBitmapCore* core = bitmapCoreOf(p);
    EXPECT_TRUE(
        core->perlinNoise({0, 16, 0, 16}, octaves, 3, false, true, 7, false, 8, 8, xs.data(), ys.data()));
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < 16; y++)
      for (int32_t x = 0; x < 16; x++) out.push_back(stored(p, x, y));
    return out;
  };
  const std::vector<double> zeros(31, 0.0);
  EXPECT_EQ(perlin({num(8), num(8), num(40), num(3), kFalseValue, kTrueValue}), direct(30, zeros, zeros));
  EXPECT_NE(direct(30, zeros, zeros), direct(1, zeros, zeros));
  const ScriptAtom shortOffsets = objectAtom(array({point(5, 6)}));
  EXPECT_EQ(
      perlin({num(8), num(8), num(3), num(3), kFalseValue, kTrueValue, num(7), kFalseValue, shortOffsets}),
      direct(3, {5, 0, 0, 0}, {6, 0, 0, 0}));
  // One point moves every octave.
  EXPECT_EQ(
      perlin({num(8), num(8), num(3), num(3), kFalseValue, kTrueValue, num(7), kFalseValue, point(5, 6)}),
      direct(3, {5, 5, 5, 0}, {6, 6, 6, 0}));
  EXPECT_EQ(status(make({num(4), num(4)}), 14, {num(8), num(8), num(3), num(3), kFalseValue}), -1);
}

TEST_F(BitmapDataNativesTest, ColorTransformAnswersMinusOneEvenWhenItWorked) {
  const ScriptAtom b = make({num(4), num(4), kFalseValue, num(0xFF808080)});
  ScriptAtom halfRed = kUndefinedValue;
  halfRed = w_->construct(1105, 0, {num(0.5), num(1), num(1), num(1), num(0), num(0), num(0), num(0)});
  EXPECT_EQ(status(b, 15, {rect(0, 0, 2, 4), halfRed}), -1);
  EXPECT_EQ(pixel32(b, 0, 0), 0xFF408080u);
  EXPECT_EQ(pixel32(b, 3, 0), 0xFF808080u);
  EXPECT_EQ(status(b, 15, {num(1), halfRed}), -2);
  EXPECT_EQ(status(b, 15, {rect(0, 0, 2, 4), objectAtom(object())}), -3);
}

TEST_F(BitmapDataNativesTest, ClonesAreIndependentAndDisposedBitmapsAnswerMinusOne) {
  const ScriptAtom b = make({num(4), num(4), kFalseValue, num(0x112233)});
  ScriptAtom copy = call(b, 21);
  w_->keep(atomObject(copy));
  ASSERT_NE(bitmapCoreOf(copy), nullptr);
  EXPECT_NE(bitmapCoreOf(copy), bitmapCoreOf(b));
  EXPECT_EQ(atomObject(copy)->getPrototype(), atomObject(b)->getPrototype());
  call(copy, 11, {num(0), num(0), num(0xFFFFFFFF)});
  EXPECT_EQ(pixel32(copy, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(pixel32(b, 0, 0), 0xFF112233u);

  EXPECT_EQ(status(b, 22), -1);
  EXPECT_EQ(bitmapCoreOf(b), nullptr);
  for (uint64_t index : {1, 2, 3, 6, 10, 11, 12, 13, 14, 15, 19, 21, 22, 100, 102, 104, 106}) {
    EXPECT_EQ(status(b, index, {num(0), num(0), num(0), num(0), num(0), num(0)}), -1) << index;
  }
  EXPECT_EQ(pixel32(copy, 1, 1), 0xFF112233u);
  // Methods on objects that are no bitmap.
  EXPECT_EQ(status(objectAtom(object()), 1, {num(0), num(0)}), -1);
  EXPECT_EQ(call(num(3), 1, {num(0), num(0)}), kUndefinedValue);
}

}  // namespace
}  // namespace tarro::testing
