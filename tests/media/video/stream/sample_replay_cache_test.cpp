// The replay cache: trimmed to start at a keyframe not after the playhead, bounded near 3 MiB, replayed in
// the order a new decoder needs.
#include "media/video/stream/sample_replay_cache.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarro::testing {
namespace {

using coreplayer::SampleReplayCache;
using VexilVideo::MediaSample;

class SampleReplayCacheTest : public ::testing::Test {
 protected:
  ~SampleReplayCacheTest() override {
    cache.clear();
    for (MediaSample* s : made) s->release();
  }
  MediaSample* sample(int32_t kind, int64_t time, uint32_t size, int32_t frameClass) {
    auto* s = new MediaSample();
    s->kind = kind;
    s->time = time;
    s->size = size;
    s->frameClass = frameClass;
    made.push_back(s);
    return s;
  }
  void add(int32_t kind, int64_t time, uint32_t size, int32_t frameClass) {
    cache.add(sample(kind, time, size, frameClass), false);
  }
  static std::vector<int64_t> times(const std::vector<MediaSample*>& samples) {
    std::vector<int64_t> out;
    for (const MediaSample* s : samples) out.push_back(s->time);
    return out;
  }

  SampleReplayCache cache;
  std::vector<MediaSample*> made;
};

constexpr uint32_t kMiB = 1 << 20;

TEST_F(SampleReplayCacheTest, TrimmingStartsTheVideoAtTheKeyframeBeforeThePlayhead) {
  for (int64_t t = 0; t < 8000; t += 500) add(9, t, 100, t % 2000 == 0 ? 1 : 2);
  for (int64_t t = 0; t < 8000; t += 130) add(8, t, 10, 0);
  cache.trimBefore(7000);
  EXPECT_EQ(times(cache.video()).front(), 6000);
  EXPECT_EQ(cache.keyframes(), (std::vector<uint32_t>{0}));
  EXPECT_EQ(times(cache.audio()).front(), 6890) << "the last audio sample at or before 7 s";
  EXPECT_EQ(cache.firstTime(), 6890);
  uint32_t total = 0;
  for (auto* s : cache.video()) total += s->size;
  for (auto* s : cache.audio()) total += s->size;
  EXPECT_EQ(cache.totalBytes(), total);
}

TEST_F(SampleReplayCacheTest, KeyframesPastTheLimitKeepOnlyTheNewestOn) {
  for (int64_t t = 0; t < 5000; t += 1000) add(9, t, 3 * kMiB + kMiB / 2, 1);
  EXPECT_EQ(times(cache.video()), (std::vector<int64_t>{4000}));
  EXPECT_EQ(cache.totalBytes(), 3 * kMiB + kMiB / 2);
}

TEST_F(SampleReplayCacheTest, OverTheLimitWithOneKeyframeInterFramesAreRefusedAndAKeyframeStartsOver) {
  add(9, 0, 2 * kMiB, 1);
  add(9, 40, 3 * kMiB / 2, 2);
  add(9, 80, 1000, 2);
  EXPECT_EQ(times(cache.video()), (std::vector<int64_t>{0, 40})) << "the inter frame is not cached";
  add(8, 80, 1000, 0);
  EXPECT_EQ(cache.audio().size(), 1u) << "audio is, below 4 MiB";
  add(9, 120, 1000, 3);
  EXPECT_EQ(cache.video().size(), 2u);
  add(9, 160, 5000, 1);
  EXPECT_EQ(times(cache.video()), (std::vector<int64_t>{160})) << "a keyframe clears the video part";
  EXPECT_EQ(cache.keyframes(), (std::vector<uint32_t>{0}));
  EXPECT_EQ(cache.totalBytes(), 6000u);
}

TEST_F(SampleReplayCacheTest, ReplayGivesTheHeldConfigurationThenVideoThenAudio) {
  std::vector<MediaSample*> pending;
  cache.replayInto(pending);
  EXPECT_TRUE(pending.empty()) << "an empty cache adds nothing";
  add(9, 0, 40, 4);  // the configuration
  add(9, 0, 100, 1);
  add(9, 40, 100, 3);
  add(9, 80, 100, 2);
  add(8, 0, 10, 0);
  add(9, 2000, 100, 1);
  add(9, 2040, 100, 2);
  add(8, 2000, 10, 0);
  cache.trimBefore(2010);
  ASSERT_NE(cache.heldConfiguration(), nullptr) << "the trimmed configuration is held";
  EXPECT_EQ(times(cache.video()), (std::vector<int64_t>{2000, 2040}));
  cache.replayInto(pending);
  std::vector<int32_t> classes;
  for (MediaSample* s : pending) classes.push_back(s->frameClass);
  EXPECT_EQ(classes, (std::vector<int32_t>{4, 1, 2, 0}));
  EXPECT_EQ(times(pending), (std::vector<int64_t>{0, 2000, 2040, 2000}));
  for (MediaSample* s : pending) s->release();
}

TEST_F(SampleReplayCacheTest, DisposableFramesBeforeThePlayheadGo) {
  add(9, 0, 100, 1);
  add(9, 40, 100, 3);
  add(9, 80, 100, 2);
  add(9, 120, 100, 3);
  add(9, 160, 100, 1);
  cache.trimBefore(100);
  EXPECT_EQ(times(cache.video()), (std::vector<int64_t>{0, 80, 120, 160}));
  EXPECT_EQ(cache.keyframes(), (std::vector<uint32_t>{0, 3}));
}

}  // namespace
}  // namespace tarro::testing
