// Blend modes of display objects on the stage, played by the probe movie in the real player and drawn by its
// software rasteriser on the virtual clock: each mode over a grey ground, groups whose members composite
// together before the group blends once, a group inside another, a group's colour transform, and a blend
// mode switched back to normal. The picture is compared with a reviewed golden image (regenerate it with
// TARRO_UPDATE_GOLDEN=1 ./test_natives_display --gtest_filter='BlendModeStage*' from the build tree).
#include <cstdint>
#include <string>

#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/display/probe_movie.h"
#include "tests/render/soft/golden_image.h"
#include "vm/lib/array_class.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;

constexpr int32_t kPictureW = 130, kPictureH = 48;
constexpr uint32_t kGrey = 0xFF808080;

class BlendModeStage : public ProbeMovie {
 protected:
  Atom make(int32_t classIndex) { return construct(toplevel->platformClass(classIndex), {}); }
  // A display object of `classIndex` holding one rectangle of `rgb` at `alpha`, placed at (x, y).
  Atom filled(int32_t classIndex, uint32_t rgb, double x, double y, double w, double h, double alpha = 1) {
    Atom object = make(classIndex);
    Atom graphics = get(object, "graphics");
    call(graphics, "beginFill", {num(rgb), num(alpha)});
    call(graphics, "drawRect", {num(0), num(0), num(w), num(h)});
    call(graphics, "endFill", {});
    set(object, "x", num(x));
    set(object, "y", num(y));
    return object;
  }
  Atom sprite(double x, double y, const char* mode) {
    Atom s = make(ids::kClass_Sprite);
    set(s, "x", num(x));
    set(s, "y", num(y));
    set(s, "blendMode", str(mode));
    return s;
  }
  void add(Atom parent, Atom child) { call(parent, "addChild", {child}); }
  void onStage(Atom child) { add(root()->toAtom(), child); }
  coreplayer::PngImage picture() {
    coreplayer::PngImage got{kPictureW, kPictureH, {}};
    for (int32_t y = 0; y < kPictureH; y++)
      for (int32_t x = 0; x < kPictureW; x++) got.argb.push_back(movie.pixel(x, y));
    return got;
  }
};

TEST_F(BlendModeStage, ModesAndGroupsCompositeOntoWhatLiesBelow) {
  Atom multiplied = 0;
  ASSERT_TRUE(play(probeMovie(13), [&] {
    onStage(filled(ids::kClass_Shape, 0x808080, 0, 0, kPictureW, 40));
    // Row 1: one shape in each mode over the grey, its right half over the white stage.
    const char* modes[] = {"multiply", "screen", "lighten", "darken",    "difference", "add",
                           "subtract", "invert", "overlay", "hardlight", "layer",      "normal"};
    double x = 2;
    for (const char* mode : modes) {
      Atom s = filled(ids::kClass_Shape, 0xC04020, x, 2, 8, 8);
      set(s, "blendMode", str(mode));
      onStage(s);
      x += 10;
    }
    // Row 2 (y 14..24): a multiply group of grey and red, composited together and multiplied once.
    Atom group = sprite(2, 14, "multiply");
    add(group, filled(ids::kClass_Shape, 0x808080, 0, 0, 8, 10));
    add(group, filled(ids::kClass_Shape, 0xFF0000, 4, 0, 8, 10));
    onStage(group);
    // Two multiply shapes apart: the overlap is multiplied twice.
    Atom first = filled(ids::kClass_Shape, 0x808080, 18, 14, 8, 10);
    Atom second = filled(ids::kClass_Shape, 0xFF0000, 22, 14, 8, 10);
    set(first, "blendMode", str("multiply"));
    set(second, "blendMode", str("multiply"));
    onStage(first);
    onStage(second);
    // A screen group holding green and a multiply group of red: red multiplies green inside the screen
    // group (black), which then screens the grey unchanged.
    Atom outer = sprite(36, 14, "screen");
    add(outer, filled(ids::kClass_Shape, 0x00FF00, 0, 0, 8, 10));
    Atom inner = sprite(4, 0, "multiply");
    add(inner, filled(ids::kClass_Shape, 0xFF0000, 0, 0, 8, 10));
    add(outer, inner);
    onStage(outer);
    // A multiply group at alpha 0.5: the transform applies to the group as it is composited.
    Atom faded = sprite(54, 14, "multiply");
    set(faded, "alpha", num(0.5));
    add(faded, filled(ids::kClass_Shape, 0xFF0000, 0, 0, 8, 10));
    add(faded, filled(ids::kClass_Shape, 0x0000FF, 4, 0, 8, 10));
    onStage(faded);
    // An invert group (as the game's particles are) over the grey and the white stage.
    Atom inverted = sprite(70, 14, "invert");
    add(inverted, filled(ids::kClass_Shape, 0xFFFFFF, 0, 0, 6, 30));
    onStage(inverted);
    // A layer holding blue and, over its left half, an alpha-mode shape of alpha 0.5: the layer's left half
    // is half transparent over the grey. An erase shape straight on the stage has no layer to erase from:
    // the software stage does not draw it.
    Atom erase = filled(ids::kClass_Shape, 0x000000, 114, 14, 6, 10);
    set(erase, "blendMode", str("erase"));
    onStage(erase);
    Atom layer = sprite(84, 14, "layer");
    add(layer, filled(ids::kClass_Shape, 0x0000FF, 0, 0, 10, 10));
    Atom mask = filled(ids::kClass_Shape, 0x000000, 0, 0, 5, 10, 0.5);
    set(mask, "blendMode", str("alpha"));
    add(layer, mask);
    onStage(layer);
    // A multiply sprite switched back to normal after the first frames.
    multiplied = sprite(100, 14, "multiply");
    add(multiplied, filled(ids::kClass_Shape, 0xFF0000, 0, 0, 10, 10));
    onStage(multiplied);
  }));
  movie.runFor(100, 10);

  // Multiply: (192, 64, 32) x 128 / 255; screen of the same; invert gives 255 - 128 in each channel.
  EXPECT_EQ(movie.pixel(4, 5), 0xFF602010u) << std::hex << movie.pixel(4, 5);
  EXPECT_EQ(movie.pixel(14, 5), 0xFFDF9F8Fu) << std::hex << movie.pixel(14, 5);
  EXPECT_EQ(movie.pixel(74, 5), 0xFF7F7F7Fu) << std::hex << movie.pixel(74, 5);
  EXPECT_EQ(movie.pixel(114, 5), 0xFFC04020u) << "normal";
  // The group: grey x grey beside red over grey multiplied once; apart, the overlap is multiplied twice.
  EXPECT_EQ(movie.pixel(3, 18), 0xFF404040u) << std::hex << movie.pixel(3, 18);
  EXPECT_EQ(movie.pixel(7, 18), 0xFF800000u) << std::hex << movie.pixel(7, 18);
  EXPECT_EQ(movie.pixel(24, 18), 0xFF400000u) << std::hex << movie.pixel(24, 18);
  // The nested group: green alone screens the grey, the overlap (black inside the group) leaves it grey.
  EXPECT_EQ(movie.pixel(37, 18), 0xFF80FF80u) << std::hex << movie.pixel(37, 18);
  EXPECT_EQ(movie.pixel(42, 18), kGrey) << std::hex << movie.pixel(42, 18);
  // Invert over grey and over white; the layer's blue at half alpha over grey, then whole; no erase.
  EXPECT_EQ(movie.pixel(72, 18), 0xFF7F7F7Fu) << std::hex << movie.pixel(72, 18);
  EXPECT_EQ(movie.pixel(72, 42), 0xFF000000u) << std::hex << movie.pixel(72, 42);
  EXPECT_EQ(movie.pixel(86, 18), 0xFF4040BFu) << std::hex << movie.pixel(86, 18);
  EXPECT_EQ(movie.pixel(91, 18), 0xFF0000FFu) << std::hex << movie.pixel(91, 18);
  EXPECT_EQ(movie.pixel(116, 18), kGrey) << std::hex << movie.pixel(116, 18);
  EXPECT_EQ(movie.pixel(104, 18), 0xFF800000u) << std::hex << movie.pixel(104, 18);
  const coreplayer::PngImage first = picture();
  coreplayer::expectMatchesGolden(std::string(TARRO_TEST_DATA) + "/golden/blend_modes_stage.png", first);

  // Back to normal: the red shows as it is, and nothing else changed.
  set(multiplied, "blendMode", str("normal"));
  movie.runFor(100, 10);
  EXPECT_EQ(movie.pixel(104, 18), 0xFFFF0000u) << std::hex << movie.pixel(104, 18);
  coreplayer::PngImage after = picture();
  size_t changed = 0;
  for (int32_t y = 0; y < kPictureH; y++)
    for (int32_t x = 0; x < kPictureW; x++) {
      const size_t i = size_t(y) * kPictureW + x;
      const bool inSprite = x >= 100 && x < 110 && y >= 14 && y < 24;
      if (!inSprite) changed += after.argb[i] != first.argb[i];
    }
  EXPECT_EQ(changed, 0u) << "pixels outside the switched sprite";
}

// Nodes drawn through surfaces of their own composite in their blend groups too: a cached sprite, a filtered
// one, and a sprite turned in 3D as the game's particles are.
TEST_F(BlendModeStage, SurfacesCompositeInTheirGroups) {
  ASSERT_TRUE(play(probeMovie(13), [&] {
    onStage(filled(ids::kClass_Shape, 0x808080, 0, 0, kPictureW, 40));
    Atom cached = sprite(2, 2, "multiply");
    add(cached, filled(ids::kClass_Shape, 0xFF0000, 0, 0, 10, 10));
    set(cached, "cacheAsBitmap", korvex::kTrueAtom);
    onStage(cached);
    Atom filtered = sprite(20, 2, "screen");
    add(filtered, filled(ids::kClass_Shape, 0x0000FF, 0, 0, 10, 10));
    Atom filters = construct(toplevel->builtinClass(korvex::kArrayClassIndex), {});
    call(filters, "push", {construct(toplevel->platformClass(ids::kClass_BlurFilter), {num(0), num(0)})});
    set(filtered, "filters", filters);
    onStage(filtered);
    Atom particle = sprite(40, 2, "invert");
    add(particle, filled(ids::kClass_Shape, 0xFFFFFF, 0, 0, 20, 20));
    set(particle, "rotationY", num(20));
    onStage(particle);
  }));
  movie.runFor(100, 10);
  EXPECT_EQ(movie.pixel(6, 6), 0xFF800000u) << std::hex << movie.pixel(6, 6);
  EXPECT_EQ(movie.pixel(24, 6), 0xFF8080FFu) << std::hex << movie.pixel(24, 6);
  EXPECT_EQ(movie.pixel(46, 10), 0xFF7F7F7Fu) << std::hex << movie.pixel(46, 10);
  EXPECT_EQ(movie.pixel(90, 10), kGrey);
}

}  // namespace
}  // namespace natives_testing
