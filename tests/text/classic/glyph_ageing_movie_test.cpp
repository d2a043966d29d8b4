// The advanced renderer's glyph caches in the real player: the process's renderer object lives in the
// platform globals, and every frame stamps it with the frame time and drops what was not used for 30 s.
#include <gtest/gtest.h>

#include "platform/host/globals/ct_globals.h"
#include "player/core/player/player_globals.h"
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

}  // namespace
}  // namespace textclassic
