// The player's font manager over the font engine: its outlines and images are the font instance's own
// (quadratic outlines; images turned over into device y down, with the render mode and flags put back after
// each request), its faces carry their font record, and fonts it cannot serve give no glyphs.
#include "text/engine/player/engine_font_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/font_writer.h"
#include "tests/text/engine/player/font_files.h"
#include "text/classic/advanced/glyph_outline.h"
#include "text/classic/advanced/glyph_sources.h"
#include "text/engine/fontengine/face/memory_font_source.h"

namespace textengine {
namespace {

using coreplayer::EngineFont;
using coreplayer::EngineGlyphBitmap;
using fontengine::EngineError;
using fontengine::FontFace;
using fontengine::FontInstance;
using fontengine::FontTransform;
using managertest::fontFileBytes;
using managertest::kFreeSansPath;

constexpr int32_t kOne = 65536;

// FreeSans opened through the manager, and a second instance of the same face made directly for comparison.
struct ManagedFreeSans : ::testing::Test {
  EngineFontManager manager;
  std::vector<uint8_t> bytes;
  void* data = nullptr;
  void* face = nullptr;
  void* scaled = nullptr;

  void SetUp() override {
    bytes = fontFileBytes(kFreeSansPath);
    if (bytes.empty()) GTEST_SKIP() << kFreeSansPath << " is not installed (fonts-freefont-otf)";
    data = manager.createFontData(bytes.data(), int32_t(bytes.size()));
    ASSERT_NE(data, nullptr);
    face = manager.createFace(data);
    ASSERT_NE(face, nullptr);
    scaled = manager.createScaledFont(face, fontengine::kRenderHinting | fontengine::kRenderStemDarkening);
    ASSERT_NE(scaled, nullptr);
  }
  void TearDown() override {
    manager.releaseScaledFont(scaled);
    manager.releaseFace(face);
    manager.releaseFontData(data);
  }
  FontFace* fontFace() const { return static_cast<FontFace*>(face); }
  // The words of the direct instance's outline in `format` with `flags`.
  std::vector<int32_t> directOutline(uint32_t glyph, const FontTransform& t, int32_t flags) {
    EngineError status = 0;
    fontengine::EngineAllocator* a = fontengine::systemEngineAllocator();
    FontInstance* instance = FontInstance::create(a, &status, fontFace(), a, fontengine::kRenderGrey, flags);
    EXPECT_NE(instance, nullptr);
    if (!instance) return {};
    instance->setCurveFormat(&status, fontengine::kCurveQuadratic);
    fontengine::GlyphOutline outline{};
    instance->glyphOutline(&status, glyph, t, &outline);
    EXPECT_EQ(status, 0u);
    std::vector<int32_t> words(outline.buffer, outline.buffer + outline.wordCount);
    fontengine::releaseBlock(a, outline.buffer);
    FontInstance::destroy(instance);
    return words;
  }
};

TEST_F(ManagedFreeSans, OutlinesAreTheInstancesQuadraticOutlinesHintedWhenAsked) {
  auto* record = static_cast<EngineFontRecord*>(FontFace::userData(fontFace()));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->face, fontFace());
  const int32_t g = manager.glyphIndex(scaled, 'g');
  ASSERT_GT(g, 0);
  const int32_t m[4] = {16 * kOne, 0, kOne * 3, -16 * kOne};  // sheared and turned over
  const FontTransform t{m[0], m[1], m[2], m[3], 0, 0};
  std::vector<int32_t> unhinted, hinted;
  ASSERT_TRUE(manager.loadOutline(scaled, g, m, false, &unhinted));
  ASSERT_TRUE(manager.loadOutline(scaled, g, m, true, &hinted));
  EXPECT_EQ(unhinted, directOutline(uint32_t(g), t, fontengine::kRenderStemDarkening));
  EXPECT_EQ(hinted,
            directOutline(uint32_t(g), t, fontengine::kRenderHinting | fontengine::kRenderStemDarkening));
  EXPECT_NE(hinted, unhinted);
  // Only moves, lines and quadratics.
  for (size_t at = 0; at < hinted.size();) {
    const int32_t kind = hinted[at];
    ASSERT_TRUE(kind == fontengine::kPathMove || kind == fontengine::kPathLine ||
                kind == fontengine::kPathQuadratic)
        << kind;
    at += kind == fontengine::kPathQuadratic ? 5 : 3;
  }
}

TEST_F(ManagedFreeSans, ImagesAreTheInstancesTurnedOverAndTheModeIsPutBack) {
  const int32_t g = manager.glyphIndex(scaled, 'R');
  ASSERT_GT(g, 0);
  const int32_t flags = fontengine::kRenderHinting;
  // 16 px upright, the pen at (10.25, 30) device pixels, y down.
  const int32_t m[6] = {16 * kOne, 0, 0, 16 * kOne, 41 * kOne / 4, 30 * kOne};
  std::vector<int32_t> before;
  const int32_t size[4] = {16 * kOne, 0, 0, 16 * kOne};
  ASSERT_TRUE(manager.loadOutline(scaled, g, size, true, &before));
  for (int32_t mode : {fontengine::kRenderMono, fontengine::kRenderGrey, fontengine::kRenderLcd}) {
    SCOPED_TRACE(mode);
    EngineGlyphBitmap ours;
    ASSERT_TRUE(manager.glyphBitmap(scaled, g, m, mode, flags, &ours));
    // The same request made directly, in the engine's device space (y up).
    EngineError status = 0;
    fontengine::EngineAllocator* a = fontengine::systemEngineAllocator();
    FontInstance* instance = FontInstance::create(a, &status, fontFace(), a, mode, flags);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(manager.glyphCount(scaled), int32_t(instance->glyphCount()));
    fontengine::GlyphBitmap direct{};
    instance->renderGlyph(&status, uint32_t(g), {m[0], 0, 0, m[3], m[4], -m[5]}, &direct);
    ASSERT_EQ(status, 0u);
    EXPECT_EQ(ours.width, direct.width);
    EXPECT_EQ(ours.height, direct.height);
    EXPECT_EQ(ours.rowBytes, direct.rowBytes);
    EXPECT_EQ(ours.left, direct.left);
    EXPECT_EQ(ours.top, -(direct.bottom + direct.height));
    // The glyph stands on the baseline at y = 30: its image ends there (R has no descender).
    EXPECT_EQ(ours.top + ours.height, 30);
    bool same = true;
    for (int32_t y = 0; y < ours.height; ++y)
      for (int32_t x = 0; x < ours.rowBytes; ++x)
        same = same && ours.rows[size_t(y * ours.rowBytes + x)] ==
                           direct.buffer[(direct.height - 1 - y) * direct.rowBytes + x];
    EXPECT_TRUE(same) << "rows turned over";
    fontengine::releaseBlock(a, direct.buffer);
    FontInstance::destroy(instance);
  }
  std::vector<int32_t> after;
  ASSERT_TRUE(manager.loadOutline(scaled, g, size, true, &after));
  EXPECT_EQ(after, before) << "grey and the font's own flags again";
  // A failed request (a transform beyond 2000 pixels) renders nothing, and the next one renders.
  const int32_t huge[6] = {2001 * kOne, 0, 0, 16 * kOne, 0, 0};
  EngineGlyphBitmap none;
  EXPECT_FALSE(manager.glyphBitmap(scaled, g, huge, fontengine::kRenderGrey, flags, &none));
  EXPECT_TRUE(none.rows.empty());
  EXPECT_TRUE(manager.glyphBitmap(scaled, g, m, fontengine::kRenderGrey, flags, &none));
}

// An engine font keeps its own copy of the font data (a movie's buffer moves as it grows); a font of
// TrueType outlines gets an instance of the TrueType kind; damaged data give no glyphs.
TEST(EngineFontManager, FontsCopyTheirDataAndTrueTypeFontsDrawAndDamagedOnesHaveNoGlyphs) {
  EngineFontManager& manager = engineFontManager();
  std::vector<uint8_t> sans = fontFileBytes(kFreeSansPath);
  if (sans.empty()) GTEST_SKIP() << kFreeSansPath << " is not installed (fonts-freefont-otf)";
  {
    std::vector<uint8_t> moving = sans;
    EngineFont font(&manager, moving.data(), int32_t(moving.size()));
    std::fill(moving.begin(), moving.end(), 0);
    EXPECT_NE(font.getFace(), nullptr);
    EXPECT_NE(font.glyphIndex('A'), EngineFont::kNoGlyph);
    EXPECT_GT(font.glyphCount, 100);
    EXPECT_TRUE(font.loadGlyphOutline(font.glyphIndex('A'), coreplayer::MATRIX::scale(24 * kOne, 24 * kOne)));
    EXPECT_FALSE(font.outlineWords().empty());
  }
  const std::vector<uint8_t> dejavu = fontFileBytes(tarro::testing::dejavuPath());
  if (!dejavu.empty()) {
    EngineFont font(&manager, dejavu.data(), int32_t(dejavu.size()));
    EXPECT_NE(font.getFace(), nullptr);
    ASSERT_NE(font.getScaledFont(), nullptr);
    EXPECT_GT(font.glyphCount, 100);
    EXPECT_NE(font.glyphIndex('A'), EngineFont::kNoGlyph);
    EXPECT_TRUE(font.loadGlyphOutline(font.glyphIndex('A'), coreplayer::MATRIX::scale(24 * kOne, 24 * kOne)));
    EXPECT_FALSE(font.outlineWords().empty());
  }
  const std::vector<uint8_t> junk(300, 0x5A);
  EngineFont damaged(&manager, junk.data(), int32_t(junk.size()));
  EXPECT_EQ(damaged.getFace(), nullptr);
  EXPECT_EQ(damaged.glyphIndex('A'), EngineFont::kNoGlyph);
  EXPECT_FALSE(damaged.loadGlyphOutline(1, coreplayer::MATRIX::scale(kOne, kOne)));
}

// The advanced renderer's outline of a DefineFont4 glyph (through the character's engine font) at R pixels
// per em is the engine's hinted outline at R rescaled to the 1024 em: at 12 px FreeSans's H has its cap
// height (729 of 1000 units, 8.75 px) on the ninth pixel and its baseline on 0, while the em outline
// keeps 8.75.
TEST(EngineFontManager, AdvancedRendererOutlinesKeepTheHintingOfTheirSize) {
  std::vector<uint8_t> sans = fontFileBytes(kFreeSansPath);
  if (sans.empty()) GTEST_SKIP() << kFreeSansPath << " is not installed (fonts-freefont-otf)";
  EngineFont font(&engineFontManager(), sans.data(), int32_t(sans.size()));
  const uint16_t g = font.glyphIndex('H');
  ASSERT_NE(g, EngineFont::kNoGlyph);
  // The lowest and highest y of the outline's points in pixels at 12 px.
  auto extent = [](const textclassic::advanced::EmOutline& o) {
    float low = 1e9f, high = -1e9f;
    for (int32_t i = 0; i < o.pointCount; ++i) {
      low = std::min(low, std::fabs(o.points[i].y) * 12 / 1024.0f);
      high = std::max(high, std::fabs(o.points[i].y) * 12 / 1024.0f);
    }
    return std::pair<float, float>{low, high};
  };
  textclassic::advanced::EmOutline at12, unfitted;
  ASSERT_TRUE(textclassic::advanced::outlineFromFontEngine(font, g, 'H', 12, false, &at12));
  ASSERT_TRUE(textclassic::advanced::outlineFromFontEngine(font, g, 'H', 1024, false, &unfitted));
  EXPECT_EQ(at12.contourCount, 1);
  EXPECT_EQ(at12.charCode, 'H');
  EXPECT_NEAR(extent(at12).first, 0.0f, 0.002f);
  EXPECT_NEAR(extent(at12).second, 9.0f, 0.002f);
  EXPECT_NEAR(extent(unfitted).second, 729 * 12 / 1000.0f, 0.01f);
  textclassic::advanced::freeEmOutlinePoints(at12);
  textclassic::advanced::freeEmOutlinePoints(unfitted);
}

}  // namespace
}  // namespace textengine
