// Support services of the core player: the pointer array's growth rule, the gradient ramp cache (its
// hash, its key equality and its use counts) as the player's window hands it to the renderer, and the
// collector callbacks of the player in the collector's order.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "player/core/player/player_array.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/player_window.h"
#include "render/soft/gradient.h"
#include "render/soft/window.h"
#include "tests/player/core/playing_movie.h"
#include "tests/player/test_player.h"
#include "vm/gc/gc.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

TEST(PlayerArrayTest, GrowthFollowsThePlayersRule) {
  struct Case {
    uint32_t capacity, length, expected;
  };
  const Case cases[] = {
      {0, 5, 5},    // an array without a block gets what it asks for
      {4, 9, 16},   // 8 * (9 / 8 + 1)
      {4, 10, 16},  // 8 * (10 / 8 + 1)
      {4, 16, 24},  // 8 * (16 / 8 + 1)
      {4, 3, 4},    // room enough: unchanged
      {8, 9, 16},
  };
  for (const Case& c : cases)
    EXPECT_EQ(grownCapacity(c.capacity, c.length), c.expected) << c.capacity << "->" << c.length;
  EXPECT_EQ(grownCapacity(0x80000000u, 0xFFFFFFFFu), 0u);  // would not fit in 32 bits

  // The items move to the new block: every slot with copyAll, the counted ones otherwise.
  for (bool copyAll : {false, true}) {
    PlayerArray<int> a(copyAll);
    int values[4] = {1, 2, 3, 4};
    a.setLength(4);
    for (uint32_t i = 0; i < 4; i++) a[i] = &values[i];
    a.setLength(2);
    a.setLength(9);
    EXPECT_EQ(a.capacity(), 16u);
    EXPECT_EQ(a.length(), 9u);
    EXPECT_EQ(a[1], &values[1]);
    EXPECT_EQ(a[2], copyAll ? &values[2] : nullptr);
  }
}

GradientRecord twoStops(uint32_t first, uint32_t last) {
  GradientRecord g;
  g.count = 2;
  g.ratios[0] = 0;
  g.ratios[1] = 255;
  g.colors[0] = first;
  g.colors[1] = last;
  return g;
}

TEST(GradientRampCacheTest, TheHashOfAKey) {
  using Key = GradientRampCache::Key;
  struct Case {
    Key key;
    uint32_t hash;
  };
  GradientRecord none;
  none.colors[0] = 0xFF123456;
  const Case cases[] = {
      {{twoStops(0xFF000000, 0xFFFFFFFF), 0, 0}, (2u << 26) | 0x00FFFFFF},
      {{twoStops(0xFF000000, 0xFFFFFFFF), 1, 0}, ((2u << 26) + (1u << 30)) | 0x00FFFFFF},
      {{twoStops(0x40000001, 0x00000001), 2, 0}, 0x88000000u},  // colour bits above 30 are dropped
      {{twoStops(0x40000001, 0x00000001), 6, 0}, 0x88000000u},  // only two mode bits survive
      {{none, 0, 0}, 0x3F123456u},                              // no stops: the first colour alone
  };
  for (const Case& c : cases) EXPECT_EQ(GradientRampCache::hashKey(c.key), c.hash) << std::hex << c.hash;

  Key a{twoStops(0xFF000000, 0xFFFFFFFF), 1, 0};
  Key b = a;
  b.mode = 5;  // the same low bits
  EXPECT_TRUE(GradientRampCache::sameKey(a, b));
  b.gradient.ratios[1] = 254;
  EXPECT_FALSE(GradientRampCache::sameKey(a, b));
  b = a;
  b.interpolation = kInterpolationLinearRgb;
  EXPECT_FALSE(GradientRampCache::sameKey(a, b));
}

// A movie's gradient fill holds a ramp of the player's table in its node's colour record; the collector
// finalises the node when the player's collector goes, after the player itself: the record still releases
// into a live table.
TEST(GradientRampCacheTest, AGradientNodeFinalisedAfterItsPlayerReleasesIntoALiveTable) {
  using namespace movie_tags;
  SwfWriter w = header(10, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 30, 1);
  w.beginTag(32, true);  // DefineShape3: one linear gradient fill over a 100-pixel square
  w.writeU16(1);
  w.writeRect(0, 2000, 0, 2000);
  w.writeByte(1);
  w.writeByte(0x10);
  // The 32768-twip gradient square scaled onto the shape and centred on it.
  scaledMatrix(w, 4000, 4000, 1000, 1000);
  w.writeByte(2);
  for (uint32_t argb : {0xFFFF0000u, 0xFF0000FFu}) {
    w.writeByte(argb == 0xFFFF0000u ? 0 : 255);
    for (int s : {16, 8, 0, 24}) w.writeByte(uint8_t(argb >> s));
  }
  squareRecords(w, 2000);
  w.endTag();
  place(w, 1, 1, 0, 0);
  showFrame(w);
  PlayingMovie movie;
  ASSERT_TRUE(movie.start());
  movie.load(finish(w));
  movie.runFor(100, 10);
  EXPECT_NE(movie.pixel(2, 50), movie.pixel(97, 50));
  movie.stop();
}

TEST(GradientRampCacheTest, EqualGradientsShareOneRampUntilBothAreReleased) {
  TestPlayerWorld world;
  TestPlayer* p = world.makePlayer();
  p->enter([&] {
    // The renderer reaches the player's table through the display list's window.
    PlayerDisplayList list(p);
    list.createRootNode();
    ASSERT_NE(p->gradientRampTable, nullptr);
    GradientRampCache& cache = p->gradientRampTable->ramps();
    auto* raster = dynamic_cast<RasterPlayer*>(list.window()->host());
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(raster->gradientRamps().get(), &cache);

    const GradientRecord g = twoStops(0xFF000000, 0xFFFFFFFF);
    const uint32_t* pad = p->acquireGradientRamp(g, 0, 0);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad[0], 0xFF000000u);
    EXPECT_EQ(pad[256], 0xFFFFFFFFu);
    EXPECT_EQ(p->acquireGradientRamp(g, 0, 0), pad);
    EXPECT_EQ(cache.uses(pad), 2);
    const uint32_t* reflect = p->acquireGradientRamp(g, 0, 1);
    EXPECT_NE(reflect, pad);
    EXPECT_EQ(cache.size(), 2u);
    p->releaseGradientRamp(pad);
    EXPECT_EQ(cache.size(), 2u);
    p->releaseGradientRamp(pad);
    EXPECT_EQ(cache.size(), 1u);
    p->releaseGradientRamp(reflect);
    EXPECT_EQ(cache.size(), 0u);
    // A released key builds a new ramp next time.
    pad = p->acquireGradientRamp(g, 0, 0);
    EXPECT_EQ(cache.uses(pad), 1);
    p->releaseGradientRamp(pad);
  });
  p->closeProtected();
}

// Shared objects as the collector callbacks reach them.
class ObservedSharedObjects : public SharedObjectList {
 public:
  explicit ObservedSharedObjects(EventLog& log, CorePlayer* player) : log_(log), player_(player) {}
  void releaseUnreachable(QZgc::GC*) override {
    log_.push_back("presweep after " + std::to_string(player_->collectionCount));
  }

 private:
  EventLog& log_;
  CorePlayer* player_;
};

TEST(PlayerCollectorCallbacksTest, EachCollectionSweepsNamesAndSharedObjectsThenCounts) {
  TestPlayerWorld world;
  TestPlayer* p = world.makePlayer();
  p->enter([&] {
    p->sharedObjects = std::make_unique<ObservedSharedObjects>(world.log, p);
    world.log.clear();
    const int32_t before = p->collectionCount;
    p->gc->collect();
    EXPECT_EQ(p->collectionCount, before + 1);
    EXPECT_EQ(world.log, (EventLog{"presweep after " + std::to_string(before)}));
    p->gc->collect();
    EXPECT_EQ(p->collectionCount, before + 2);
  });
  p->closeProtected();
}

}  // namespace
}  // namespace tarro::testing

namespace tarro::testing {
namespace {

TEST(PlayerUrlsTest, UrlsDifferAfterDecodingATrailingSlashAndTheDefaultPort) {
  struct Case {
    const char* a;
    const char* b;
    bool differ;
  };
  const Case cases[] = {
      {"http://www.example.org:80/", "http://www.example.org", false},
      {"https://example.org:443/a/b", "https://example.org/a/b/", false},
      {"http://example.org/a%20b", "http://example.org/a b", false},
      {"http://example.org:8080/", "http://example.org/", true},
      {"https://example.org:80/", "https://example.org/", true},  // not https's default port
      {"http://example.org/a", "http://example.org/b", true},
      {"http://example.org//", "http://example.org", true},    // one trailing "/" only
      {"http://example.org/%", "http://example.org/", false},  // a bad escape is dropped
  };
  for (const Case& c : cases) EXPECT_EQ(CorePlayer::urlsDiffer(c.a, c.b), c.differ) << c.a << " | " << c.b;
}

TEST(PlayerRenderHoldTest, TheHoldNeverGoesBelowZero) {
  TestPlayerWorld world;
  TestPlayer* p = world.makePlayer();
  for (int32_t flag : {0, 0, 1, 1, 1}) p->changeRenderHold(flag);
  EXPECT_EQ(p->renderHoldCount, 0);
  p->changeRenderHold(0);
  EXPECT_EQ(p->renderHoldCount, 1);
  p->closeProtected();
}

}  // namespace
}  // namespace tarro::testing
