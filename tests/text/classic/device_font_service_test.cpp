// The font service behind static text in device fonts, on its own: the probe answers by whether the platform
// has a font of the name, a run is set aside on the target and drawn onto the canvas only when the target is
// drawn, at the run's origin in the target's device units, in the run's colour through the target's colour
// transform; runs the service cannot draw (a size past any screen, codes that do not divide into glyphs, no
// font selected) leave the canvas as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/host/gfx/cg_font.h"
#include "render/soft/surface_canvas.h"
#include "text/classic/device/device_font_service.h"

namespace textclassic::testing {
namespace {

using coreplayer::DeviceTextTarget;
using coreplayer::SRECT;

TEST(DeviceFontService, TheProbeRefusesOnlyFontsThePlatformDoesNotHave) {
  if (!host::cg::Font::withName("DejaVu Sans")) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const struct {
    const char* name;
    uint32_t verdict;
  } cases[] = {{"DejaVu Sans", 0}, {"_sans", 0}, {"Nonexistent Face", 1}, {"", 1}};
  for (const auto& c : cases) {
    std::unique_ptr<coreplayer::PlatformFont> font = deviceFontService().newFont();
    EXPECT_EQ(font->probe(c.name, 0x10, 24, nullptr, 1, 10) & 1, c.verdict) << c.name;
  }
}

// Pixels of a 100 x 40 white canvas after one run of "Hi" (advances of 12 pixels) at (10, 30) pixels (or
// `originX` device units across), four device units a pixel.
struct Drawn {
  std::vector<uint32_t> pixels;
  bool setAside = false;
};
Drawn drawHi(const char* font, double size, int32_t stretch, int32_t codeBytes,
             coreplayer::ColorTransform colorTransform = {}, int32_t originX = 40) {
  coreplayer::MemoryCanvas canvas(100, 40, coreplayer::kPixelArgb32);
  for (int32_t y = 0; y < 40; y++) std::fill_n(reinterpret_cast<uint32_t*>(canvas.row(y)), 100, 0xFFFFFFFF);
  DeviceTextTarget target(4);
  target.colorTransform = colorTransform;
  std::unique_ptr<coreplayer::PlatformFont> platform = deviceFontService().newFont();
  platform->select(font, 0x10, 1024, &target, 0, 10);
  const uint8_t codes[] = {'H', 'i'};
  const int32_t advances[] = {48, 48};
  const uint32_t blue = 0xFF800000;  // red 0, green 0, blue 0x80, alpha 0xFF in memory order
  platform->draw(&target, size, stretch, originX, 120, blue, codes, codeBytes, advances, 2, nullptr);
  Drawn out;
  out.setAside = !target.empty();
  target.drawOnto(&canvas, SRECT{0, 100, 0, 40});
  EXPECT_TRUE(target.empty());
  for (int32_t y = 0; y < 40; y++) {
    const auto* row = reinterpret_cast<const uint32_t*>(canvas.row(y));
    out.pixels.insert(out.pixels.end(), row, row + 100);
  }
  return out;
}

TEST(DeviceFontService, ARunIsDrawnWhereAndHowTheTargetSays) {
  if (!host::cg::Font::withName("DejaVu Sans")) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const Drawn drawn = drawHi("DejaVu Sans", 4 * 24.0, 0x10000, 2);
  ASSERT_TRUE(drawn.setAside);
  int32_t inked = 0, left = 100, right = 0, top = 40, bottom = 0;
  for (int32_t y = 0; y < 40; y++) {
    for (int32_t x = 0; x < 100; x++) {
      const uint32_t c = drawn.pixels[size_t(y) * 100 + x];
      if (c == 0xFFFFFFFF) continue;
      EXPECT_LE(c >> 16 & 0xFF, c & 0xFF) << "blue, not red";
      inked++;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  EXPECT_GT(inked, 50);
  // The letters start at the origin's 10 pixels and stand on its baseline at 30; "i" begins 12 pixels on.
  EXPECT_GE(left, 10);
  EXPECT_LE(left, 13);
  EXPECT_LE(right, 10 + 12 + 8);
  EXPECT_LE(bottom, 30);
  EXPECT_GE(top, 30 - 20);

  // The colour transform of the text: the alpha multiplier 0 leaves nothing.
  coreplayer::ColorTransform clear;
  clear.alphaMul = 0;
  clear.updateFlags();
  const Drawn faded = drawHi("DejaVu Sans", 4 * 24.0, 0x10000, 2, clear);
  EXPECT_EQ(std::count(faded.pixels.begin(), faded.pixels.end(), 0xFFFFFFFFu), 100 * 40);
}

TEST(DeviceFontService, RunsItCannotDrawLeaveTheCanvas) {
  if (!host::cg::Font::withName("DejaVu Sans")) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const struct {
    const char* name;
    const char* font;
    double size;
    int32_t stretch, codeBytes, originX;
  } cases[] = {
      // The H's stem would cover the canvas from its 70th pixel across.
      {"larger than any screen", "DejaVu Sans", 4 * 5000.0, 0x10000, 2, -4 * 420},
      {"stretched past any screen", "DejaVu Sans", 4 * 24.0, 0x7FFFFFFF, 2, 40},
      {"codes that do not divide into the glyphs", "DejaVu Sans", 4 * 24.0, 0x10000, 3, 40},
      {"no size", "DejaVu Sans", 0, 0x10000, 2, 40},
      {"no font selected", "Nonexistent Face", 4 * 24.0, 0x10000, 2, 40},
  };
  for (const auto& c : cases) {
    const Drawn d = drawHi(c.font, c.size, c.stretch, c.codeBytes, {}, c.originX);
    EXPECT_EQ(std::count(d.pixels.begin(), d.pixels.end(), 0xFFFFFFFFu), 100 * 40) << c.name;
  }
}

}  // namespace
}  // namespace textclassic::testing
