// Support operations the player hands the drawing and bitmap code: bitmap size limits by content version
// and the sorted key map.
#include <gtest/gtest.h>

#include "player/core/player/heap_sorted_map.h"
#include "player/movie/stream/synth_movie.h"
#include "render/soft/bitmap_size.h"

namespace coreplayer {
namespace {

TEST(PlayerSupport, BitmapLimitsByVersion) {
  const struct {
    int32_t version, w, h;
    bool allowed;
  } cases[] = {
      {9, 2881, 10, false},    {10, 2881, 10, true},   {12, 8192, 1, false},
      {12, 8191, 2049, false}, {12, 8191, 2048, true}, {13, 46341, 46341, false},  // 2^31 pixels, no wrap
  };
  for (const auto& c : cases)
    EXPECT_EQ(isBitmapSizeAllowed(c.version, c.w, c.h), c.allowed) << c.w << "x" << c.h;
  EXPECT_EQ(maxBitmapSide(9), 2880);
  EXPECT_EQ(maxBitmapSide(11), 8191);
}

TEST(PlayerSupport, SortedMapFindsOrTheInsertPosition) {
  korvex::HeapSortedMap<int> map;
  for (int32_t k : {7, 1, 3}) map.put(k, k * 10);
  EXPECT_EQ(map.find(5), ~int64_t{2});
  EXPECT_EQ(map.find(0), ~int64_t{0});
  EXPECT_EQ(map.find(9), ~int64_t{3});
  ASSERT_EQ(map.find(3), 1);
  EXPECT_EQ(map.valueAt(1), 30);
  map.put(3, 33);
  EXPECT_EQ(map.size(), 3u);
  EXPECT_TRUE(map.remove(1));
  EXPECT_FALSE(map.remove(1));
  EXPECT_EQ(map.keyAt(0), 3);
  EXPECT_EQ(map.valueAt(0), 33);
}

}  // namespace
}  // namespace coreplayer
