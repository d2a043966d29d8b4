// DefineFont4 fonts in a movie fed through the load road into the real player, ticked on its virtual clock,
// with the font manager installed in its parts: static text in FreeSans (OpenType CFF outlines) draws
// through the font engine, a font whose CFF data is damaged draws nothing while the movie plays on, and
// static text in DejaVu Sans (TrueType outlines) draws through the TrueType side. The pictures are compared
// with golden images; regenerate them with TARRO_UPDATE_GOLDEN=1 ./test_text_engine_player
// --gtest_filter='DefineFont4Movie*' from the build tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "player/movie/swf/engine_font.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/core/playing_movie.h"
#include "tests/render/soft/golden_image.h"
#include "tests/support/font_writer.h"
#include "tests/text/engine/player/font_files.h"
#include "text/engine/player/engine_font_manager.h"

namespace textengine {
namespace {

using managertest::fontFileBytes;
using managertest::kFreeSansPath;
using tarro::testing::PlayingMovie;
using tarro::testing::TextGlyph;
namespace movie_tags = tarro::testing::movie_tags;

constexpr uint16_t kHeight = 480;  // twips: 24 pixels

uint32_t u32At(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The font with its CFF table's major version made 2, which the CFF parser refuses; 0 when it has none.
size_t damageCff(std::vector<uint8_t>* font) {
  const size_t tables = size_t((*font)[4]) << 8 | (*font)[5];
  for (size_t i = 0; i < tables; ++i) {
    const size_t record = 12 + 16 * i;
    if (std::memcmp(font->data() + record, "CFF ", 4) != 0) continue;
    const size_t offset = u32At(*font, record + 8);
    (*font)[offset] = 2;
    return offset;
  }
  return 0;
}

class DefineFont4MovieTest : public ::testing::Test, public PlayingMovie {
 protected:
  void SetUp() override {
    installFontManager(ownParts);
    sans = fontFileBytes(kFreeSansPath);
    if (sans.empty()) GTEST_SKIP() << kFreeSansPath << " is not installed (fonts-freefont-otf)";
    ASSERT_TRUE(start());
  }
  // The pixels of rows [top, bottom) of the canvas.
  std::vector<uint32_t> band(const std::vector<uint32_t>& shown, int32_t top, int32_t bottom) const {
    const size_t w = size_t(canvas.width());
    return std::vector<uint32_t>(shown.begin() + size_t(top) * w, shown.begin() + size_t(bottom) * w);
  }
  std::vector<uint8_t> sans;
};

TEST_F(DefineFont4MovieTest, StaticTextInAnEmbeddedCffFontDrawsAndADamagedFontDrawsNothing) {
  std::vector<uint8_t> damaged = sans;
  ASSERT_NE(damageCff(&damaged), 0u);
  const std::vector<TextGlyph> glyphs =
      tarro::testing::fontFileGlyphs(kFreeSansPath, "Hamburgefonstiv", kHeight);
  ASSERT_EQ(glyphs.size(), 15u);
  for (const TextGlyph& g : glyphs) ASSERT_NE(g.index, 0u);

  coreplayer::SwfWriter w = movie_tags::header(10, kStageWidth, kStageHeight, 12, 1);
  movie_tags::backgroundColour(w, 0xFFFFFF);
  movie_tags::defineFont4(w, 1, 0, "FreeSans", sans);
  movie_tags::defineFont4(w, 2, 0, "Broken", damaged);
  tarro::testing::glyphTextTag(w, 10, 1, glyphs, 0x2040C0, kHeight);
  tarro::testing::glyphTextTag(w, 11, 2, glyphs, 0x2040C0, kHeight);
  movie_tags::rectangle(w, 12, 600, 200, 0xC02020);
  movie_tags::place(w, 10, 1, 200, 800);
  movie_tags::place(w, 11, 2, 200, 1600);
  movie_tags::place(w, 12, 3, 200, 2200);
  movie_tags::showFrame(w);
  movie_tags::end(w);
  load(movie_tags::finish(w), 997);
  runFor(200, 10);
  ASSERT_FALSE(p->quitRequested);

  coreplayer::ScriptPlayer* movie = p->rootMovie();
  ASSERT_NE(movie, nullptr);
  coreplayer::CharacterDef* font = movie->findCharacter(1);
  ASSERT_NE(font, nullptr);
  ASSERT_NE(font->kindData.font.engine, nullptr) << "DefineFont4 makes the character's engine font";
  EXPECT_NE(font->kindData.font.engine->getScaledFont(), nullptr);
  coreplayer::CharacterDef* broken = movie->findCharacter(2);
  ASSERT_NE(broken, nullptr);
  ASSERT_NE(broken->kindData.font.engine, nullptr);
  EXPECT_NE(broken->kindData.font.engine->getFace(), nullptr) << "the sfnt itself is sound";
  EXPECT_EQ(broken->kindData.font.engine->getScaledFont(), nullptr) << "its CFF data is not";

  const std::vector<uint32_t> shown = pixels();
  auto inColour = [](uint32_t c) { return (c & 0xFF) > 0x90 && (c >> 16 & 0xFF) < 0x80; };
  auto count = [&](const std::vector<uint32_t>& b, auto&& test) {
    return std::count_if(b.begin(), b.end(), test);
  };
  // Rows 20 to 46 hold the first text (baseline at 40 pixels), 60 to 86 the damaged one's place, 110 to 120
  // the rectangle placed after it.
  EXPECT_GT(count(band(shown, 20, 46), inColour), 300) << "the text shows in its colour";
  EXPECT_EQ(count(band(shown, 60, 86), [](uint32_t c) { return (c & 0xFFFFFF) != 0xFFFFFF; }), 0);
  EXPECT_GT(count(band(shown, 110, 120), [](uint32_t c) { return (c & 0xFFFFFF) == 0xC02020; }), 200);
  // The capital H stands on the baseline: its stems reach from the cap height (about 17 of 24 pixels) down to
  // row 39.
  int32_t inkTop = kViewHeight, inkBottom = -1;
  for (int32_t y = 20; y < 46; ++y)
    for (int32_t x = 10; x < 27; ++x)
      if (inColour(pixel(x, y))) inkTop = std::min(inkTop, y), inkBottom = std::max(inkBottom, y);
  EXPECT_NEAR(inkTop, 40 - 17, 1);
  EXPECT_EQ(inkBottom, 39);

  coreplayer::PngImage got{canvas.width(), canvas.height(), shown};
  coreplayer::expectMatchesGolden(
      std::string(TARRO_SOURCE_DIR) + "/tests/text/engine/player/golden/define_font4_static_text.png", got);
}

TEST_F(DefineFont4MovieTest, StaticTextInAnEmbeddedTrueTypeFontDraws) {
  const std::string dejavuPath = tarro::testing::dejavuPath();
  const std::vector<uint8_t> dejavu = fontFileBytes(dejavuPath);
  if (dejavu.empty()) GTEST_SKIP() << dejavuPath << " is not installed (fonts-dejavu-core)";
  const std::vector<TextGlyph> glyphs =
      tarro::testing::fontFileGlyphs(dejavuPath, "Hamburgefonstiv", kHeight);
  ASSERT_EQ(glyphs.size(), 15u);
  for (const TextGlyph& g : glyphs) ASSERT_NE(g.index, 0u);

  coreplayer::SwfWriter w = movie_tags::header(10, kStageWidth, kStageHeight, 12, 1);
  movie_tags::backgroundColour(w, 0xFFFFFF);
  movie_tags::defineFont4(w, 1, 0, "DejaVu Sans", dejavu);
  tarro::testing::glyphTextTag(w, 10, 1, glyphs, 0x2040C0, kHeight);
  movie_tags::place(w, 10, 1, 200, 800);
  movie_tags::showFrame(w);
  movie_tags::end(w);
  load(movie_tags::finish(w), 997);
  runFor(200, 10);
  ASSERT_FALSE(p->quitRequested);

  coreplayer::CharacterDef* font = p->rootMovie()->findCharacter(1);
  ASSERT_NE(font, nullptr);
  ASSERT_NE(font->kindData.font.engine, nullptr);
  EXPECT_NE(font->kindData.font.engine->getScaledFont(), nullptr) << "TrueType outlines get an instance";
  const std::vector<uint32_t> shown = pixels();
  auto inColour = [](uint32_t c) { return (c & 0xFF) > 0x90 && (c >> 16 & 0xFF) < 0x80; };
  EXPECT_GT(std::count_if(shown.begin(), shown.end(), inColour), 300) << "the text shows in its colour";
  // DejaVu Sans's H: cap height 1493 of 2048 units, 17.5 of 24 pixels, standing on the baseline at row 40.
  int32_t inkTop = kViewHeight, inkBottom = -1;
  for (int32_t y = 20; y < 46; ++y)
    for (int32_t x = 10; x < 27; ++x)
      if (inColour(pixel(x, y))) inkTop = std::min(inkTop, y), inkBottom = std::max(inkBottom, y);
  EXPECT_NEAR(inkTop, 40 - 17, 1);
  EXPECT_EQ(inkBottom, 39);

  coreplayer::PngImage got{canvas.width(), canvas.height(), shown};
  coreplayer::expectMatchesGolden(
      std::string(TARRO_SOURCE_DIR) + "/tests/text/engine/player/golden/define_font4_truetype_text.png", got);
}

}  // namespace
}  // namespace textengine
