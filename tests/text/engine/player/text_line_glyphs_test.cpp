// The direct path of text-line nodes on the real player, ticked on its virtual clock: glyphs of a DefineFont4
// face (FreeSans, loaded with its movie through the load road) drawn by a line node as the font engine's
// bitmaps up to 100 pixels on screen and as its outlines above. The line is a stand-in for the engine's line
// that walks the given glyphs of one face; the picture is compared with a golden image (regenerate it with
// TARRO_UPDATE_GOLDEN=1 ./test_text_engine_player --gtest_filter='TextLineGlyphs*' from the build tree).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "player/core/player/player_surfaces.h"
#include "player/movie/swf/engine_font.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/core/playing_movie.h"
#include "tests/render/soft/golden_image.h"
#include "tests/text/engine/player/font_files.h"
#include "tests/text/engine/player/glyph_line.h"
#include "text/classic/advanced/glyph_run.h"
#include "text/classic/device/text_line_node.h"
#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/fontengine/face/memory_font_source.h"
#include "text/engine/player/engine_font_manager.h"
#include "vm/gc/gc.h"

namespace textengine {
namespace {

using managertest::fontFileBytes;
using managertest::kFreeSansPath;
using tarro::testing::PlayingMovie;
using textclassic::TextLineFace;
using textclassic::TextLineNode;
using textclassic::TextLineWalker;
namespace movie_tags = tarro::testing::movie_tags;

using linetest::GlyphLine;

class TextLineGlyphsTest : public ::testing::Test, public PlayingMovie {
 protected:
  TextLineGlyphsTest() : PlayingMovie(240, 200) {}
  void SetUp() override {
    installFontManager(ownParts);
    const std::vector<uint8_t> sans = fontFileBytes(kFreeSansPath);
    if (sans.empty()) GTEST_SKIP() << kFreeSansPath << " is not installed (fonts-freefont-otf)";
    ASSERT_TRUE(start());
    coreplayer::SwfWriter w = movie_tags::header(10, 240 * 20, 200 * 20, 12, 1);
    movie_tags::backgroundColour(w, 0xFFFFFF);
    movie_tags::defineFont4(w, 1, 0, "FreeSans", sans);
    movie_tags::showFrame(w);
    movie_tags::end(w);
    load(movie_tags::finish(w));
    runFor(100, 10);
    coreplayer::CharacterDef* font = p->rootMovie()->findCharacter(1);
    ASSERT_TRUE(font && font->kindData.font.engine);
    face = static_cast<fontengine::FontFace*>(font->kindData.font.engine->getFace());
    ASSERT_NE(face, nullptr);
    lineCharacter = p->rootMovie()->createCharacter(0xFFF1);
    ASSERT_NE(lineCharacter, nullptr);
    lineCharacter->kind = coreplayer::kTextLineChar;
  }
  // A node showing `line` at (x, y) twips on the root, at `depth`.
  TextLineNode* place(GlyphLine* line, int32_t x, int32_t y, int32_t depth) {
    TextLineNode* node = nullptr;
    p->enter([&] {
      node = TextLineNode::create(p->gc, line);
      nodes.push_back(node);
      node->setCharacter(lineCharacter);
      node->depth = depth;
      node->setMatrix(coreplayer::MATRIX::translation(x, y));
      root()->displayNode->linkChild(node);
      node->setDirty(coreplayer::SObject::kChanged);
    });
    return node;
  }
  // The nodes leave the stage before their lines go.
  void removeNodes() {
    p->enter([&] {
      for (TextLineNode* node : nodes) root()->displayNode->unlinkChild(node);
    });
    nodes.clear();
  }
  coreplayer::ScriptPlayer* root() { return p->rootMovie(); }
  // Pixels of the canvas's rectangle [x0, x1) x [y0, y1) that `test` accepts.
  template <typename Test>
  int32_t count(int32_t x0, int32_t x1, int32_t y0, int32_t y1, Test&& test) {
    int32_t n = 0;
    for (int32_t y = y0; y < y1; y++)
      for (int32_t x = x0; x < x1; x++) n += test(pixel(x, y)) ? 1 : 0;
    return n;
  }

  fontengine::FontFace* face = nullptr;
  coreplayer::CharacterDef* lineCharacter = nullptr;
  std::vector<TextLineNode*> nodes;
};

bool inBlue(uint32_t c) {
  return (c & 0xFF) > 0x90 && (c >> 16 & 0xFF) < 0x80;
}
bool notWhite(uint32_t c) {
  return (c & 0xFFFFFF) != 0xFFFFFF;
}

// A line at 24 pixels is drawn from the engine's bitmaps, one at 120 pixels from its outlines; a line of 60
// glyphs (more than a walk keeps in itself) at 10 pixels draws them all. The records of the bitmap line hold
// the engine's images, cached: a second frame draws the same picture.
TEST_F(TextLineGlyphsTest, EmbeddedGlyphsDrawAsEngineBitmapsAndLargeOnesAsOutlines) {
  GlyphLine small, large, many;
  for (GlyphLine* line : {&small, &large, &many}) line->face = {face, false, false};
  small.setText("Hamburgefonstiv");
  large.pixels = 120;
  large.setText("Hg");
  many.pixels = 10;
  many.setText(std::string(60, 'l'));
  TextLineNode* smallNode = place(&small, 200, 600, 1);
  TextLineNode* largeNode = place(&large, 200, 3200, 2);
  TextLineNode* manyNode = place(&many, 200, 3800, 3);
  runFor(100, 10);
  EXPECT_TRUE(smallNode->flags & coreplayer::SObject::kDrawn);
  EXPECT_EQ(smallNode->directBatches, 1u);
  EXPECT_EQ(largeNode->directBatches, 1u);
  EXPECT_EQ(manyNode->directBatches, 1u);
  auto* run = static_cast<textclassic::advanced::GlyphRunNode*>(
      smallNode->findRenderNode(textclassic::advanced::GlyphRunNode::kKind));
  ASSERT_NE(run, nullptr) << "the bitmap path's render node";
  EXPECT_EQ(run->run().records.size(), 15u);
  for (const auto& record : run->run().records) EXPECT_NE(record.image, nullptr);
  EXPECT_EQ(largeNode->findRenderNode(textclassic::advanced::GlyphRunNode::kKind), nullptr) << "outlines";

  // The small line's ink: in colour within its band (baseline at 30 pixels), the H from 10 pixels on.
  EXPECT_GT(count(10, 200, 10, 36, inBlue), 300);
  int32_t top = 200, bottom = -1;
  for (int32_t y = 5; y < 40; y++)
    for (int32_t x = 10; x < 27; x++)
      if (inBlue(pixel(x, y))) top = std::min(top, y), bottom = std::max(bottom, y);
  EXPECT_EQ(bottom, 29) << "the H stands on the baseline";
  EXPECT_NEAR(top, 30 - 17, 1) << "its cap height, 729 of 1000 units";
  // The large line: its H about 87 pixels tall above the baseline at 160 pixels; the many glyphs all drawn.
  EXPECT_GT(count(10, 90, 75, 160, inBlue), 2000);
  EXPECT_EQ(count(10, 90, 160, 170, notWhite), 0) << "nothing of the H below the baseline";
  EXPECT_GT(count(100, 200, 160, 180, inBlue), 200) << "the g's descender";
  const int32_t manyInk = count(10, 240, 180, 192, notWhite);
  EXPECT_GT(manyInk, 60 * 5);

  // The large line's outlines came from the face's glyph shape cache, each glyph loaded once.
  textengine::GlyphShapeCache* shapes = textengine::glyphShapeCache(face);
  ASSERT_NE(shapes, nullptr);
  EXPECT_EQ(shapes->size(), 2u);
  EXPECT_EQ(shapes->loads, 2u);

  const std::vector<uint32_t> first = pixels();
  p->enter([&] {
    smallNode->setDirty(coreplayer::SObject::kChanged);
    largeNode->setDirty(coreplayer::SObject::kChanged);
  });
  runFor(100, 10);
  EXPECT_EQ(pixels(), first);
  EXPECT_EQ(shapes->loads, 2u) << "the second frame's outlines come from the cache";
  coreplayer::PngImage got{canvas.width(), canvas.height(), first};
  coreplayer::expectMatchesGolden(
      std::string(TARRO_SOURCE_DIR) + "/tests/text/engine/player/golden/text_line_glyphs.png", got);
  removeNodes();
}

// With the rendering-mode flag the glyphs go through the advanced renderer: the records name the face's
// glyphs of the DefineFont4 character (not its character codes), get their images when the frame renders,
// unfitted for "cff" items and fitted to subpixels for "normal" ones, and show in the line's colour on its
// baseline; a line above 100 pixels on screen draws outlines instead.
TEST_F(TextLineGlyphsTest, WithTheRenderingModeFlagGlyphsDrawThroughTheAdvancedRenderer) {
  GlyphLine cff, normal, large;
  for (GlyphLine* line : {&cff, &normal, &large}) {
    line->face = {face, false, false};
    line->advanced = true;
  }
  cff.setText("Hamburgefonstiv");
  normal.renderingMode = 1;
  normal.color = 0xFFC02020;
  normal.setText("Hamburgefonstiv");
  large.pixels = 120;
  large.setText("Hg");
  TextLineNode* cffNode = place(&cff, 200, 600, 1);
  TextLineNode* normalNode = place(&normal, 200, 1400, 2);
  TextLineNode* largeNode = place(&large, 200, 3600, 3);
  runFor(100, 10);
  using textclassic::advanced::GlyphRunNode;
  for (auto [node, line, fit] : {std::tuple{cffNode, &cff, 0}, std::tuple{normalNode, &normal, 2}}) {
    auto* run = static_cast<GlyphRunNode*>(node->findRenderNode(GlyphRunNode::kKind));
    ASSERT_NE(run, nullptr) << "the advanced renderer's render node";
    ASSERT_EQ(run->run().records.size(), 15u);
    for (size_t i = 0; i < 15; ++i) {
      const textclassic::advanced::GlyphRecord& record = run->run().records[i];
      EXPECT_TRUE(record.glyphId);
      EXPECT_EQ(record.charCode, line->glyphs[i]);
      EXPECT_EQ(record.gridFitType, fit);
      EXPECT_NE(record.image, nullptr);
    }
  }
  EXPECT_EQ(largeNode->findRenderNode(GlyphRunNode::kKind), nullptr) << "outlines";

  auto inRed = [](uint32_t c) { return (c >> 16 & 0xFF) > 0x90 && (c & 0xFF) < 0x80; };
  EXPECT_GT(count(10, 200, 10, 36, inBlue), 300);
  EXPECT_GT(count(10, 200, 50, 76, inRed), 300);
  EXPECT_EQ(count(10, 200, 36, 50, notWhite), 0) << "each line keeps to its band";
  int32_t top = 200, bottom = -1;
  for (int32_t y = 5; y < 40; y++)
    for (int32_t x = 10; x < 27; x++)
      if (inBlue(pixel(x, y))) top = std::min(top, y), bottom = std::max(bottom, y);
  EXPECT_EQ(bottom, 29) << "the H stands on the baseline";
  EXPECT_NEAR(top, 30 - 17, 1);
  EXPECT_GT(count(10, 90, 95, 180, inBlue), 2000) << "the large H";
  coreplayer::PngImage got{canvas.width(), canvas.height(), pixels()};
  coreplayer::expectMatchesGolden(
      std::string(TARRO_SOURCE_DIR) + "/tests/text/engine/player/golden/text_line_advanced.png", got);
  removeNodes();
}

// A face the font manager did not make (the engine's own font, which fallback gives, whose one glyph is a
// box) gets its font record on first use, and its glyphs draw.
TEST_F(TextLineGlyphsTest, GlyphsOfTheEnginesOwnFontDraw) {
  fontengine::EngineAllocator* allocator = fontengine::systemEngineAllocator();
  fontengine::EngineError status = 0;
  fontengine::FontSource* source = fontengine::openBuiltinFontSource(allocator, &status);
  fontengine::FontFace* builtin = fontengine::openFontFace(allocator, &status, source, 0);
  ASSERT_NE(builtin, nullptr);
  ASSERT_EQ(textengine::engineFontRecord(builtin), nullptr);
  {
    GlyphLine boxes;
    boxes.face = {builtin, false, false};
    boxes.setText("ABC");
    place(&boxes, 200, 600, 1);
    runFor(100, 10);
    EXPECT_NE(textengine::engineFontRecord(builtin), nullptr);
    EXPECT_GT(count(10, 100, 10, 36, inBlue), 100) << "the boxes show";
    removeNodes();
    runFor(100, 10);
  }
  fontengine::FontFace::close(builtin);
  fontengine::releaseFontSource(source);
}

// A line in a cached surface (cacheAsBitmap on its node) draws its small glyphs as outlines into the surface:
// the glyph records' device pixels would not be the surface's.
TEST_F(TextLineGlyphsTest, InACachedSurfaceSmallGlyphsDrawAsOutlines) {
  GlyphLine small;
  small.face = {face, false, false};
  small.setText("Hamburgefonstiv");
  TextLineNode* node = place(&small, 200, 600, 1);
  p->enter([&] {
    coreplayer::CachedSurface* made = stage->createCachedSurface(node);
    node->setCachedSurface(made);
    made->release();
    made->requestFlags |= coreplayer::CachedSurface::kRequestCache;
    coreplayer::PlayerCachedSurface::of(node)->list().settings.kinds =
        coreplayer::CacheSettings::kCacheAsBitmap;
    p->cachedSurfacesUsed = true;
    node->setDirty(coreplayer::SObject::kChanged);
  });
  runFor(100, 10);
  ASSERT_TRUE(node->hasActiveCachedSurface());
  EXPECT_EQ(node->findRenderNode(textclassic::advanced::GlyphRunNode::kKind), nullptr);
  EXPECT_GT(count(10, 200, 10, 36, inBlue), 300) << "the text shows through its surface";
  removeNodes();
}

}  // namespace
}  // namespace textengine
