// The advanced renderer in the real player: the process's renderer object lives in the platform globals,
// every frame stamps it with the frame time and drops what was not used for 30 s; a text character's
// stored text-settings record, loaded with its movie, gives its nodes' render settings.
#include <gtest/gtest.h>

#include <vector>

#include "platform/host/globals/ct_globals.h"
#include "player/core/player/player_globals.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/core/playing_movie.h"
#include "text/classic/advanced/mardle.h"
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

}  // namespace
}  // namespace textclassic
