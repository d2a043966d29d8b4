// Character definitions: dictionary chains and import aliases, and font characters whose glyph outlines
// come from the font engine.
#include "player/movie/swf/engine_font.h"

#include <gtest/gtest.h>

#include "tests/player/movie/render_fixture.h"

namespace coreplayer {
namespace {

// An engine with one font, one glyph (index 5, for 'A') whose outline is given by the test.
class FakeFontEngine : public FontEngine {
 public:
  void* createFontData(const uint8_t* data, int32_t length) override { return length > 0 ? this : nullptr; }
  void* createFace(void* fontData) override {
    faces++;
    return fontData;
  }
  void* createScaledFont(void* face, int options) override { return failInstance ? nullptr : face; }
  int32_t glyphCount(void*) override { return 6; }
  int32_t glyphIndex(void*, uint32_t code) override { return code == 'A' ? 5 : 0; }
  bool loadOutline(void*, int32_t glyph, const int32_t matrix[4], bool, std::vector<int32_t>* out) override {
    for (int i = 0; i < 4; i++) lastMatrix[i] = matrix[i];
    *out = outline;
    return glyph == 5;
  }
  void releaseFace(void*) override { released++; }

  std::vector<int32_t> outline;
  int32_t lastMatrix[4] = {};
  bool failInstance = false;
  int faces = 0;
  int released = 0;
};

TEST(CharacterDictionary, IdsChainByTheirLowSevenBitsAndAliasesAreFollowed) {
  tarro::testing::RecordingHost host;
  tarro::testing::MovieTestEnv env;
  ScriptPlayer* movie = env.movie(&host);
  CharacterDef* def = movie->createCharacter(300);
  EXPECT_EQ(movie->dictionary[44], def);
  EXPECT_EQ(movie->findCharacter(300), def);

  CharacterDef* alias = movie->createCharacter(301);
  alias->kind = kImportAliasChar;
  EXPECT_EQ(movie->findCharacter(301), nullptr);  // its movie has not delivered the definition yet
  alias->setImport(def);
  EXPECT_EQ(movie->findCharacter(301), def);
}

TEST(EngineFont, OutlinesBecomeTwipEdges) {
  FakeFontEngine engine;
  // Move to (0, 0), a line to (1.0, 2.0), a curve through (3.0, 0) to (4.0, 1.0).
  engine.outline = {FontEngine::kMove,      0,       0, FontEngine::kLine, 0x10000, 0x20000,
                    FontEngine::kQuadratic, 0x30000, 0, 0x40000,           0x10000};
  const uint8_t data[] = {1, 2, 3};
  EngineFont font(&engine, data, 3);
  EXPECT_EQ(font.glyphIndex('A'), 5);
  EXPECT_EQ(font.glyphIndex('B'), EngineFont::kNoGlyph);
  EXPECT_EQ(font.glyphCount, 6);
  ASSERT_TRUE(font.loadGlyphOutline(5, MATRIX::scale(0x20000, 0x30000)));
  // Outlines are y-up: b and d go to the engine negated.
  EXPECT_EQ(engine.lastMatrix[0], 0x20000);
  EXPECT_EQ(engine.lastMatrix[3], -0x30000);

  ShapeEdgeRecord e;
  EXPECT_EQ(font.nextGlyphEdge(nullptr, &e), EngineFont::kMoved);
  ASSERT_EQ(font.nextGlyphEdge(nullptr, &e), EngineFont::kEdge);
  EXPECT_TRUE(e.straight);
  EXPECT_EQ(e.end.x, 20);  // 1.0 is 20 twips
  EXPECT_EQ(e.end.y, 40);
  EXPECT_EQ(e.control.x, 10);  // the midpoint
  EXPECT_EQ(e.control.y, 20);
  MATRIX shift = MATRIX::translation(100, 0);
  ASSERT_EQ(font.nextGlyphEdge(&shift, &e), EngineFont::kEdge);
  EXPECT_FALSE(e.straight);
  EXPECT_EQ(e.start.x, 20);
  EXPECT_EQ(e.control.x, 160);
  EXPECT_EQ(e.end.x, 180);
  EXPECT_EQ(font.nextGlyphEdge(nullptr, &e), EngineFont::kEnd);
}

TEST(EngineFont, ATruncatedOutlineEnds) {
  FakeFontEngine engine;
  engine.outline = {FontEngine::kMove, 0, 0, FontEngine::kQuadratic, 0x10000, 0x10000, 0x20000};
  const uint8_t data[] = {1};
  EngineFont font(&engine, data, 1);
  ASSERT_TRUE(font.loadGlyphOutline(5, MATRIX::identity()));
  ShapeEdgeRecord e;
  EXPECT_EQ(font.nextGlyphEdge(nullptr, &e), EngineFont::kMoved);
  EXPECT_EQ(font.nextGlyphEdge(nullptr, &e), EngineFont::kEnd);
}

TEST(EngineFont, EngineFailuresGiveNoGlyphs) {
  FakeFontEngine engine;
  engine.failInstance = true;
  const uint8_t data[] = {1};
  {
    EngineFont font(&engine, data, 1);
    EXPECT_EQ(font.glyphIndex('A'), EngineFont::kNoGlyph);
    EXPECT_FALSE(font.loadGlyphOutline(5, MATRIX::identity()));
    engine.failInstance = false;
    EXPECT_EQ(font.glyphIndex('A'), EngineFont::kNoGlyph) << "a refused instance is not asked for again";
  }
  EXPECT_EQ(engine.faces, 1);
  EXPECT_EQ(engine.released, 1);  // the face it made is its own

  // A font object of the text engines is not the character's to release.
  int object = 0;
  {
    EngineFont font(&engine, &object);
    EXPECT_EQ(font.hashId, fontObjectHashId(reinterpret_cast<uintptr_t>(&object)));
    EXPECT_LE(font.hashId, 0xFFFFFFu);
  }
  EXPECT_EQ(engine.released, 1);
}

}  // namespace
}  // namespace coreplayer
