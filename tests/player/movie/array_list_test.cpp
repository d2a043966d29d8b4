// The player's pointer array and the counted movie handle.
#include <gtest/gtest.h>

#include "player/movie/timeline/array_list.h"
#include "tests/support/movie_test_env.h"

namespace coreplayer {
namespace {

int items[64];

TEST(ArrayListTest, GrowthInsertionAndRemoval) {
  ArrayList list;
  EXPECT_EQ(list.capacity(), 24);
  EXPECT_EQ(list.indexOf(&items[0]), -1);
  for (int i = 0; i < 24; i++) EXPECT_EQ(list.add(&items[i]), i);
  EXPECT_EQ(list.capacity(), 24);
  list.add(&items[24]);
  EXPECT_EQ(list.capacity(), 48) << "24 * 7 / 4 + 8, rounded down to a multiple of 8";
  EXPECT_EQ(list.get(24), &items[24]);

  list.add(&items[3]);
  EXPECT_EQ(list.indexOf(&items[3]), 3) << "the first position";
  EXPECT_EQ(list.insertAt(0, &items[40]), 1);
  EXPECT_EQ(list.get(0), &items[40]);
  EXPECT_EQ(list.get(1), &items[0]);
  EXPECT_EQ(list.insertAt(list.size() + 1, &items[41]), 0);
  EXPECT_EQ(list.set(-1, &items[42]), nullptr);
  EXPECT_EQ(list.set(0, &items[43]), &items[40]);

  int32_t n = list.size();
  EXPECT_EQ(list.removeAt(n), nullptr) << "removing at count";
  EXPECT_EQ(list.removeAt(n - 1), &items[3]);
  EXPECT_EQ(list.size(), n - 1);
  EXPECT_EQ(list.get(n - 2), &items[24]) << "the others stay in place";
  EXPECT_EQ(list.removeAt(0), &items[43]);
  EXPECT_EQ(list.get(0), &items[0]);
  EXPECT_EQ(list.get(-1), nullptr);
}

TEST(ArrayListTest, HandleOutlivesItsMovie) {
  tarro::testing::RecordingHost host;
  tarro::testing::MovieTestEnv env;
  ScriptPlayer* movie = env.movie(&host);
  ScriptPlayerHandle* handle = movie->getHandle();
  EXPECT_EQ(movie->getHandle(), handle);
  EXPECT_EQ(handle->movie, movie);
  handle->retain();  // a request's reference
  EXPECT_EQ(handle->count, 2);
  movie->teardown();
  EXPECT_EQ(handle->movie, nullptr);
  EXPECT_EQ(handle->count, 1);
  EXPECT_EQ(ScriptPlayerHandle::release(handle), nullptr) << "the last release frees it";
}

}  // namespace
}  // namespace coreplayer
