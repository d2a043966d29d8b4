#include "media/video/decode/media_sample_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "media/video/decode/media_sample.h"

namespace VexilVideo {
namespace {

// Counts the live samples so that a test sees every release.
std::atomic<int> liveSamples{0};

class CountedSample : public MediaSample {
 public:
  CountedSample() { liveSamples++; }

 protected:
  ~CountedSample() override { liveSamples--; }
};

MediaSample* sample(int64_t time, int32_t frameType, uint32_t size = 10, int32_t kind = 0) {
  auto* s = new CountedSample;
  s->time = time;
  s->frameType = frameType;
  s->size = size;
  s->kind = kind;
  return s;
}

// Samples at 0 (key), 40, 80, 120 (key) and 160.
void fillStream(MediaSampleQueue& queue) {
  const int32_t types[] = {1, 2, 2, 1, 2};
  for (int i = 0; i < 5; i++) queue.append(sample(i * 40, types[i]));
}

TEST(MediaSampleQueue, TakeForTimeStartsAtTheKeyFrameBeforeTheTime) {
  struct Case {
    int64_t time;
    int64_t taken;
    int32_t dropped;
    int64_t left;
  };
  for (const Case& c : {Case{100, 0, 0, 4}, Case{130, 120, 3, 1}, Case{0, 0, 0, 4}, Case{500, 120, 3, 1}}) {
    SCOPED_TRACE(c.time);
    MediaSampleQueue queue;
    fillStream(queue);
    int32_t dropped = -1;
    MediaSample* taken = queue.takeForTime(c.time, &dropped);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->time, c.taken);
    EXPECT_EQ(dropped, c.dropped);
    EXPECT_EQ(queue.totalBytes(), c.left * 10);
    EXPECT_EQ(liveSamples, 5 - c.dropped);
    taken->release();
  }
  EXPECT_EQ(liveSamples, 0);
  MediaSampleQueue empty;
  int32_t dropped = -1;
  EXPECT_EQ(empty.takeForTime(10, &dropped), nullptr);
  EXPECT_EQ(dropped, 0);
}

TEST(MediaSampleQueue, GeneratedKeyFrameIsTakenWhereItStands) {
  MediaSampleQueue queue;
  queue.append(sample(0, 1));
  queue.append(sample(40, 2));
  queue.append(sample(80, 4));
  queue.append(sample(120, 2));
  int32_t dropped = 0;
  MediaSample* taken = queue.takeForTime(130, &dropped);
  EXPECT_EQ(taken->time, 80);
  EXPECT_EQ(dropped, 2);
  taken->release();
}

TEST(MediaSampleQueue, ClearKeepsOneControlSampleOnlyWhenAsked) {
  for (bool keep : {true, false}) {
    MediaSampleQueue queue;
    queue.append(sample(0, 1, 7));
    queue.append(sample(40, 0, 3, MediaSample::kKindVideoCodec));
    queue.append(sample(80, 0, 5, MediaSample::kKindAudioFormat));
    queue.clear(keep);
    if (keep) {
      ASSERT_NE(queue.head(), nullptr);
      EXPECT_EQ(queue.head(), queue.tail());
      EXPECT_EQ(queue.head()->kind, MediaSample::kKindVideoCodec);
      EXPECT_EQ(queue.totalBytes(), 3);
    } else {
      EXPECT_TRUE(queue.empty());
      EXPECT_EQ(queue.totalBytes(), 0);
    }
  }
  EXPECT_EQ(liveSamples, 0);
}

TEST(MediaSampleQueue, SpanTakeFirstAndRelinking) {
  MediaSampleQueue queue;
  EXPECT_EQ(queue.span(), 0);
  queue.append(sample(70, 1));
  EXPECT_EQ(queue.span(), 0);
  queue.append(sample(150, 2));
  EXPECT_EQ(queue.span(), 80);
  for (int64_t expected : {70, 150}) {
    MediaSample* s = queue.takeFirst();
    EXPECT_EQ(s->time, expected);
    s->release();
  }
  EXPECT_EQ(queue.takeFirst(), nullptr);
  EXPECT_EQ(queue.tail(), nullptr);
  MediaSample* next = sample(200, 1);
  queue.append(next);
  EXPECT_EQ(queue.head(), next);
  EXPECT_EQ(queue.tail(), next);
  EXPECT_EQ(queue.totalBytes(), 10);
}

TEST(MediaSampleQueue, ByteTotalUnderAppendsAndTakesFromThreads) {
  MediaSampleQueue queue;
  constexpr int kThreads = 4, kEach = 500;
  std::atomic<int64_t> takenBytes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&queue, &takenBytes, t] {
      for (int i = 0; i < kEach; i++) {
        queue.append(sample(i, 1, uint32_t(t + 1)));
        if (i % 2 == 0) continue;
        if (MediaSample* s = queue.takeFirst()) {
          takenBytes += s->size;
          s->release();
        }
      }
    });
  for (std::thread& t : threads) t.join();
  const int64_t appended = int64_t{kEach} * (1 + 2 + 3 + 4);
  EXPECT_EQ(queue.totalBytes(), appended - takenBytes.load());
  int64_t left = 0;
  while (MediaSample* s = queue.takeFirst()) {
    left += s->size;
    s->release();
  }
  EXPECT_EQ(left, appended - takenBytes.load());
  EXPECT_EQ(queue.totalBytes(), 0);
  EXPECT_EQ(liveSamples, 0);
}

}  // namespace
}  // namespace VexilVideo
