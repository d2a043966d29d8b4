// The advanced renderer in the real player: the process's renderer object lives in the platform globals,
// every frame stamps it with the frame time and drops what was not used for 30 s; a text character's
// stored text-settings record, loaded with its movie, gives its nodes' render settings.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/host/globals/ct_globals.h"
#include "player/core/player/player_globals.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/core/playing_movie.h"
#include "tests/support/font_writer.h"
#include "text/classic/advanced/glyph_sources.h"
#include "text/classic/advanced/mardle.h"
#include "text/classic/advanced/mardle_renderer.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/player_text_fields.h"

namespace textclassic {
namespace {

using advanced::GlyphCache;
using advanced::GlyphImage;
using advanced::Mardle;
using tarro::testing::PlayingMovie;
namespace movie_tags = tarro::testing::movie_tags;

class GlyphAgeingTest : public ::testing::Test, public PlayingMovie {
 protected:
  void SetUp() override {
    installClassicText(ownParts);
    ASSERT_TRUE(start());
    coreplayer::SwfWriter w = movie_tags::header(10, kStageWidth, kStageHeight, 12, 1);
    movie_tags::showFrame(w);
    movie_tags::end(w);
    load(movie_tags::finish(w));
    runFor(200, 10);
  }
};

TEST_F(GlyphAgeingTest, ImagesUnusedForThirtySecondsGoAtTheNextFrame) {
  host::CTGlobals& globals = p->globals->host();
  Mardle* mardle = advanced::getMardle(globals);
  ASSERT_NE(mardle, nullptr);
  EXPECT_EQ(advanced::getMardle(globals), mardle);
  EXPECT_EQ(mardle->builtinTables.size(), advanced::kBuiltinTableCount);
  // From now on every frame stamps it with the frame time.
  runFor(200, 10);
  EXPECT_GE(mardle->stamp, 200);

  GlyphCache* images = mardle->imageCache();
  ASSERT_NE(images, nullptr);
  uint32_t shown[11] = {1}, idle[11] = {2};
  auto add = [&](const uint32_t* key) {
    advanced::CacheLookup miss = advanced::cacheLookup(images, key, true, mardle->stamp);
    GlyphImage* image = advanced::allocateGlyphImage(0, 4, 4, 12);
    ASSERT_EQ(advanced::cacheInsert(images, miss.insertionPoint, key, image, mardle->stamp), 0);
  };
  add(shown);
  add(idle);
  int32_t start = mardle->stamp;
  // 29 s of frames, the shown image looked up after each.
  runFor(29000, 10, [&] { advanced::cacheLookup(images, shown, true, mardle->stamp); });
  EXPECT_TRUE(advanced::cacheLookup(images, idle, false, 0).found);
  runFor(2000, 10, [&] { advanced::cacheLookup(images, shown, true, mardle->stamp); });
  EXPECT_GE(mardle->stamp - start, 30000);
  EXPECT_FALSE(advanced::cacheLookup(images, idle, false, 0).found);
  EXPECT_TRUE(advanced::cacheLookup(images, shown, false, 0).found);
  EXPECT_EQ(images->count, 1u);
}

// DefineEditText (37) without font or text, and its CSMTextSettings (74) when `settings` is given.
void editTextWithSettings(coreplayer::SwfWriter& w, uint16_t id, const std::vector<uint8_t>* settings) {
  w.beginTag(37, true);
  w.writeU16(id);
  w.writeRect(0, 2000, 0, 400);
  w.writeU16(0);
  w.writeByte(0);  // no variable
  w.endTag();
  if (!settings) return;
  w.beginTag(74, true);
  w.writeU16(id);
  w.writeBytes(settings->data(), int64_t(settings->size()));
  w.endTag();
}

TEST(AdvancedTextMovieTest, TextSettingsRecordsComeThroughTheLoadedMovie) {
  PlayingMovie movie;
  ASSERT_TRUE(movie.start());
  float thickness = -150.5f, sharpness = 400;
  std::vector<uint8_t> full = {0x40 | (2 << 3)};  // advanced, subpixel
  full.insert(full.end(), reinterpret_cast<uint8_t*>(&thickness), reinterpret_cast<uint8_t*>(&thickness) + 4);
  full.insert(full.end(), reinterpret_cast<uint8_t*>(&sharpness), reinterpret_cast<uint8_t*>(&sharpness) + 4);
  full.push_back(0);
  std::vector<uint8_t> cut = {0x08, 1, 2};  // normal, pixel; the floats cut short
  coreplayer::SwfWriter w =
      movie_tags::header(10, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 12, 1);
  editTextWithSettings(w, 2, &full);
  editTextWithSettings(w, 3, &cut);
  editTextWithSettings(w, 4, nullptr);
  movie_tags::showFrame(w);
  movie_tags::end(w);
  movie.load(movie_tags::finish(w));
  movie.runFor(200, 10);
  coreplayer::ScriptPlayer* root = movie.root();
  advanced::TextFieldRenderSettings a = advanced::characterRenderSettings(root->findCharacter(2));
  EXPECT_EQ(a.antiAliasType, 1);
  EXPECT_EQ(a.gridFitType, 2);
  EXPECT_EQ(a.thickness, thickness);
  EXPECT_EQ(a.sharpness, sharpness);
  EXPECT_EQ(a.characterId, 2);
  advanced::TextFieldRenderSettings b = advanced::characterRenderSettings(root->findCharacter(3));
  EXPECT_EQ(b.antiAliasType, 0);
  EXPECT_EQ(b.gridFitType, 1);
  EXPECT_EQ(b.sharpness, 0);
  advanced::TextFieldRenderSettings none = advanced::characterRenderSettings(root->findCharacter(4));
  EXPECT_EQ(none.antiAliasType, 0);
  EXPECT_EQ(none.gridFitType, 7);
  EXPECT_EQ(advanced::resolveAntiAliasType(root->textAntiAliasMode, a, 10), 1);
  EXPECT_FALSE(movie.p->quitRequested);
}

// Two DejaVu fields of one movie, the first with a text-settings record asking for advanced anti-aliasing
// and pixel fitting: the glyph preparation and the render phase of single glyphs on their nodes.
class GlyphDrawingTest : public ::testing::Test, public PlayingMovie {
 protected:
  void SetUp() override {
    installClassicText(ownParts);
    ASSERT_TRUE(start());
    font = tarro::testing::dejavuFont(u"Hgx");
    if (font.glyphs.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
    coreplayer::SwfWriter w = movie_tags::header(10, kStageWidth, kStageHeight, 12, 1);
    std::vector<uint8_t> tag = tarro::testing::fontTag(1, font);
    w.writeBytes(tag.data(), int64_t(tag.size()));
    for (uint16_t id = 2; id <= 3; id++) {
      w.beginTag(37, true);
      w.writeU16(id);
      w.writeRect(0, 2000, 0, 400);
      w.writeU16(0x1 | 0x80 | 0x8 | 0x100);  // font, text, read-only, outlines
      w.writeU16(1);
      w.writeU16(240);
      w.writeByte(0);
      w.writeBytes(reinterpret_cast<const uint8_t*>("Hg"), 3);
      w.endTag();
      if (id == 2) {
        w.beginTag(74, true);
        w.writeU16(2);
        const uint8_t settings[10] = {0x40 | 1 << 3};
        w.writeBytes(settings, 10);
        w.endTag();
      }
      movie_tags::place(w, id, id - 1, 0, (id - 2) * 600);
    }
    movie_tags::showFrame(w);
    movie_tags::end(w);
    load(movie_tags::finish(w));
    runFor(200, 10);
    advancedNode = childAt(root()->displayNode, 1);
    normalNode = childAt(root()->displayNode, 2);
    ASSERT_NE(advancedNode, nullptr);
    ASSERT_NE(normalNode, nullptr);
    mardle = advanced::getMardle(p->globals->host());
    fontDef = root()->findCharacter(1);
    ASSERT_NE(fontDef, nullptr);
    hash = advanced::fontIdentityHash(fontDef, p);
    ASSERT_NE(hash, 0u);
  }
  advanced::SMardleRenderer rendererFor(coreplayer::SObject* node) {
    auto* field = dynamic_cast<RichEdit*>(node->editText());
    coreplayer::SRECT bounds = field->bounds();
    return advanced::SMardleRenderer(mardle, p, node, &bounds, field->textToDevice, field->textToDevice, 1);
  }
  advanced::GlyphDrawRequest request(uint16_t code, int32_t heightTwips) {
    advanced::GlyphDrawRequest q;
    q.font = fontDef;
    q.fontHash = hash;
    q.charCode = code;
    q.color = 0xFF000000;
    q.heightTwips = heightTwips;
    q.x = 206;
    q.y = 300;
    return q;
  }
  tarro::testing::FontSpec font;
  coreplayer::SObject* advancedNode = nullptr;
  coreplayer::SObject* normalNode = nullptr;
  advanced::Mardle* mardle = nullptr;
  const coreplayer::CharacterDef* fontDef = nullptr;
  uint32_t hash = 0;
};

TEST_F(GlyphDrawingTest, WithoutAGlyphRunNodeTheGlyphIsOnlyPrepared) {
  EXPECT_EQ(normalNode->findRenderNode(advanced::GlyphRunNode::kKind), nullptr);
  advanced::SMardleRenderer r = rendererFor(normalNode);
  // The advanced field's two glyphs are cached since its first frame (entries made before the caches' first
  // time stamp take that stamp, rather than count as unused since time 0).
  uint32_t outlines = mardle->outlineCache()->count;
  EXPECT_EQ(outlines, 2u);
  EXPECT_TRUE(advanced::drawGlyph(r, request('x', 480)));
  EXPECT_EQ(mardle->outlineCache()->count, outlines + 1);  // 'x' was not drawn yet: its outline is cached
  EXPECT_EQ(normalNode->findRenderNode(advanced::GlyphRunNode::kKind), nullptr);
  // A character the font lacks has no outline: dropped.
  EXPECT_FALSE(advanced::drawGlyph(r, request('Q', 480)));
}

// The character's force-advanced flag makes a field without advanced settings draw advanced and unfitted.
TEST_F(GlyphDrawingTest, TheForceAdvancedFlagMakesANormalFieldAdvancedAndUnfitted) {
  auto* def = const_cast<coreplayer::CharacterDef*>(normalNode->character());
  ASSERT_NE(def, nullptr);
  EXPECT_FALSE(advanced::usesAdvancedRenderer(normalNode, root()));
  def->kindData.editText.forceAdvanced = 1;
  EXPECT_TRUE(advanced::usesAdvancedRenderer(normalNode, root()));
  EXPECT_EQ(advanced::gridFitForDrawing(rendererFor(normalNode)), advanced::kGridFitNone);
  def->kindData.editText.forceAdvanced = 0;
  EXPECT_EQ(advanced::gridFitForDrawing(rendererFor(advancedNode)), advanced::kGridFitPixel);
  EXPECT_FALSE(advanced::usesAdvancedRenderer(normalNode, root()));
}

TEST_F(GlyphDrawingTest, ANearlyUnrotatedGlyphIsDrawnUprightAndAHugeOneGetsNoImage) {
  auto* run =
      static_cast<advanced::GlyphRunNode*>(advancedNode->findRenderNode(advanced::GlyphRunNode::kKind));
  ASSERT_NE(run, nullptr);
  run->run().clearRecords();
  advanced::SMardleRenderer r = rendererFor(advancedNode);
  r.rotation = 0.0005f;
  ASSERT_TRUE(advanced::drawGlyph(r, request('H', 240)));
  ASSERT_EQ(run->run().records.size(), 1u);
  advanced::GlyphRecord& upright = run->run().records[0];
  EXPECT_EQ(upright.rotation, 0.0f);
  EXPECT_EQ(upright.gridFitType, advanced::kGridFitPixel);
  // Pixel fitting: x on eighths offset by half of one, y on whole pixels.
  EXPECT_EQ(std::fmod(upright.x * 8 - 4, 1.0f), 0.0f);
  EXPECT_EQ(std::fmod(upright.y, 1.0f), 0.0f);
  advanced::renderGlyphRecord(run->run(), upright);
  ASSERT_NE(upright.image, nullptr);
  EXPECT_EQ(upright.image->refCount, 2);  // the record's and the image cache's

  // 1,600 pixels high: its box would pass 1,023 pixels.
  ASSERT_TRUE(advanced::drawGlyph(r, request('H', 32000)));
  ASSERT_EQ(run->run().records.size(), 2u);
  advanced::renderGlyphRecord(run->run(), run->run().records[1]);
  EXPECT_EQ(run->run().records[1].image, nullptr);
  run->run().clearRecords();
}

}  // namespace
}  // namespace textclassic

namespace textclassic {
namespace {

// The coverage of one glyph drawn with pixel fitting at a fixed pen by an advanced field of a movie of
// content version `version` whose font gives DejaVu's "H" to 'H', to U+4E00 (Han) and to U+3042 (Hiragana).
std::vector<std::vector<uint8_t>> pixelFittedImages(uint8_t version) {
  std::vector<std::vector<uint8_t>> out;
  tarro::testing::FontSpec font = tarro::testing::dejavuFont(u"H");
  if (font.glyphs.empty()) return out;
  for (uint16_t code : {0x3042, 0x4E00}) {
    tarro::testing::FontGlyph g = font.glyphs[0];
    g.code = code;
    font.glyphs.push_back(g);
  }
  PlayingMovie movie;
  installClassicText(movie.ownParts);
  if (!movie.start()) return out;
  coreplayer::SwfWriter w =
      movie_tags::header(version, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 12, 1);
  std::vector<uint8_t> tag = tarro::testing::fontTag(1, font);
  w.writeBytes(tag.data(), int64_t(tag.size()));
  w.beginTag(37, true);
  w.writeU16(2);
  w.writeRect(0, 2000, 0, 400);
  w.writeU16(0x1 | 0x80 | 0x8 | 0x100);  // font, text, read-only, outlines
  w.writeU16(1);
  w.writeU16(240);
  w.writeByte(0);
  w.writeBytes(reinterpret_cast<const uint8_t*>("H"), 2);
  w.endTag();
  w.beginTag(74, true);
  w.writeU16(2);
  const uint8_t settings[10] = {0x40 | 1 << 3};  // advanced, pixel fitting
  w.writeBytes(settings, 10);
  w.endTag();
  movie_tags::place(w, 2, 1, 0, 0);
  movie_tags::showFrame(w);
  movie_tags::end(w);
  movie.load(movie_tags::finish(w));
  movie.runFor(200, 10);
  coreplayer::SObject* node = PlayingMovie::childAt(movie.root()->displayNode, 1);
  auto* run = node ? static_cast<advanced::GlyphRunNode*>(node->findRenderNode(advanced::GlyphRunNode::kKind))
                   : nullptr;
  auto* field = node ? dynamic_cast<RichEdit*>(node->editText()) : nullptr;
  const coreplayer::CharacterDef* fontDef = movie.root()->findCharacter(1);
  if (!run || !field || !fontDef) return out;
  advanced::Mardle* mardle = advanced::getMardle(movie.p->globals->host());
  coreplayer::SRECT bounds = field->bounds();
  advanced::SMardleRenderer r(mardle, movie.p, node, &bounds, field->textToDevice, field->textToDevice, 1);
  run->run().clearRecords();
  for (uint16_t code : {uint16_t('H'), uint16_t(0x4E00), uint16_t(0x3042)}) {
    advanced::GlyphDrawRequest q;
    q.font = fontDef;
    q.fontHash = advanced::fontIdentityHash(fontDef, movie.p);
    q.charCode = code;
    q.color = 0xFF000000;
    q.heightTwips = 480;
    q.x = 206;
    q.y = 300;
    if (!advanced::drawGlyph(r, q)) return {};
    advanced::GlyphRecord& rec = run->run().records.back();
    advanced::renderGlyphRecord(run->run(), rec);
    if (!rec.image) return {};
    std::vector<uint8_t> pixels(rec.image->pixels,
                                rec.image->pixels + advanced::glyphImagePixelBytes(*rec.image));
    pixels.push_back(uint8_t(rec.image->width));
    out.push_back(std::move(pixels));
  }
  run->run().clearRecords();
  return out;
}

// From content version 10 on, Han and Hiragana characters drawn with pixel fitting go through the stem
// fitter (grid fitting 3), so the same outline comes out otherwise than under a Latin code; before 10 alike.
TEST(AdvancedTextMovieTest, HanAndHiraganaAtPixelFittingGoThroughTheStemFitterFromVersion10) {
  std::vector<std::vector<uint8_t>> ten = pixelFittedImages(10);
  if (ten.empty() && tarro::testing::dejavuFont(u"H").glyphs.empty())
    GTEST_SKIP() << "DejaVu Sans is not installed";
  ASSERT_EQ(ten.size(), 3u);
  EXPECT_NE(ten[1], ten[0]);
  EXPECT_EQ(ten[2], ten[1]);
  std::vector<std::vector<uint8_t>> nine = pixelFittedImages(9);
  ASSERT_EQ(nine.size(), 3u);
  EXPECT_EQ(nine[1], nine[0]);
  EXPECT_EQ(nine[2], nine[0]);
}

}  // namespace
}  // namespace textclassic
