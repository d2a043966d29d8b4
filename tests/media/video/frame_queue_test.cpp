#include "media/video/decode/frame_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace VexilVideo {
namespace {

// The engine's part in the queue: it takes frames back, and the test reads the times it was given.
class ReleasingOwner : public MediaComponent {
 public:
  void addRef() override {}
  void release() override {}
  int32_t getCapabilities(ComponentProvider*, MediaCapabilities*) override { return 0; }
  int32_t open(const MediaStreamFormat&, MediaOutputInfo*) override { return 0; }
  int32_t submitPacket(MediaSample*, int32_t) override { return 0; }
  void endOfInput() override {}
  int32_t setDecodeOption(int32_t) override { return 0; }
  void seek(int32_t) override {}
  int32_t getFrame(int32_t, DecodedFrame*, bool) override { return 0; }
  void releaseFrame(DecodedFrame* record) override {
    if (record->width != 0) released.push_back(record->time);
  }
  int32_t getDescription(coreplayer::VexilString*) override { return 0; }

  std::vector<int64_t> released;
};

DecodedFrame frameAt(int64_t time) {
  DecodedFrame frame;
  frame.time = time;
  frame.width = 16;  // marks a real frame for the owner
  frame.height = 16;
  return frame;
}

struct FrameQueueTest : ::testing::Test {
  ReleasingOwner owner;
  DecodedFrameQueue queue{&owner, 8};

  void ready(std::initializer_list<int64_t> times) {
    for (int64_t t : times) ASSERT_TRUE(queue.insert(frameAt(t), 0));
  }
};

TEST_F(FrameQueueTest, ATakeDropsTheFramesItHasOvertaken) {
  ready({0, 40, 80});
  DecodedFrame out;
  ASSERT_TRUE(queue.take(50, out, false));
  EXPECT_EQ(out.time, 40);
  EXPECT_EQ(queue.droppedCount(), 1);
  EXPECT_EQ(owner.released, (std::vector<int64_t>{0}));
  EXPECT_EQ(queue.readyCount(), 1);
}

TEST_F(FrameQueueTest, TheNextFrameIsDueAtTheMidpointFromTheLastShown) {
  ready({40, 80});
  DecodedFrame out;
  ASSERT_TRUE(queue.take(40, out, false));
  EXPECT_EQ(out.time, 40);
  EXPECT_FALSE(queue.take(59, out, false));
  ASSERT_TRUE(queue.take(60, out, false));
  EXPECT_EQ(out.time, 80);
  EXPECT_EQ(queue.droppedCount(), 0);
}

TEST_F(FrameQueueTest, ForceHandsOutTheFirstFrameBeforeItIsDue) {
  ready({40, 80});
  DecodedFrame out;
  ASSERT_TRUE(queue.take(40, out, false));
  ASSERT_TRUE(queue.take(41, out, true));
  EXPECT_EQ(out.time, 80);
}

TEST_F(FrameQueueTest, AnEarlierFrameIsPlacedInOrderAndDropsNothing) {
  ready({0, 80});
  // Inserted at a time that would supersede frame 0, but an out-of-order insert never drops.
  ASSERT_TRUE(queue.insert(frameAt(40), 100));
  ASSERT_TRUE(queue.insert(frameAt(-10), 100));
  EXPECT_EQ(queue.droppedCount(), 0);
  DecodedFrame out;
  std::vector<int64_t> order;
  while (queue.take(DecodedFrameQueue::kOldestFrame, out, false)) order.push_back(out.time);
  EXPECT_EQ(order, (std::vector<int64_t>{-10, 0, 40, 80}));
}

TEST_F(FrameQueueTest, AnInOrderInsertDropsForItsTime) {
  ready({0, 40});
  ASSERT_TRUE(queue.insert(frameAt(80), 50));
  EXPECT_EQ(queue.droppedCount(), 1);
  EXPECT_EQ(owner.released, (std::vector<int64_t>{0}));
}

TEST_F(FrameQueueTest, TheOldestTimeTakesAFrameThatIsNotDue) {
  ready({1000, 2000});
  DecodedFrame out;
  EXPECT_FALSE(queue.take(0, out, false));
  ASSERT_TRUE(queue.take(DecodedFrameQueue::kOldestFrame, out, false));
  EXPECT_EQ(out.time, 1000);
  EXPECT_EQ(queue.droppedCount(), 0);
}

TEST_F(FrameQueueTest, ResetGivesEveryReadyFrameBackNewestFirst) {
  ready({0, 40, 80});
  DecodedFrame out;
  ASSERT_TRUE(queue.take(0, out, false));
  queue.reset();
  EXPECT_EQ(owner.released, (std::vector<int64_t>{80, 40}));
  EXPECT_EQ(queue.readyCount(), 0);
  // The last shown time is back at 0: a frame at 100 is not due at 49, due at 50.
  ready({100});
  EXPECT_FALSE(queue.take(49, out, false));
  EXPECT_TRUE(queue.take(50, out, false));
}

TEST(FrameQueue, InsertIsRefusedWhenNoRecordIsFree) {
  ReleasingOwner owner;
  DecodedFrameQueue queue(&owner, 1);
  EXPECT_TRUE(queue.insert(frameAt(0), 0));
  EXPECT_FALSE(queue.insert(frameAt(40), 0));
  DecodedFrameQueue ownerless(nullptr, 4);
  EXPECT_FALSE(ownerless.insert(frameAt(0), 0));
}

TEST(FrameQueue, TheDestructorGivesBackTheFramesStillReady) {
  ReleasingOwner owner;
  {
    DecodedFrameQueue queue(&owner, 4);
    queue.insert(frameAt(0), 0);
    queue.insert(frameAt(40), 0);
  }
  EXPECT_EQ(owner.released.size(), 2u);
}

// The video worker inserts while the display path takes; the drop hands frames back outside the lock.
TEST(FrameQueueThreads, AWorkerInsertsWhileTheDisplayTakes) {
  struct CountingOwner : ReleasingOwner {
    void releaseFrame(DecodedFrame* record) override {
      if (record->width != 0) releasedCount++;
    }
    std::atomic<int> releasedCount{0};
  } owner;
  constexpr int kFrames = 2000;
  int taken = 0;
  {
    DecodedFrameQueue queue(&owner, 4);
    std::atomic<bool> inserted{false};
    std::thread worker([&] {
      for (int i = 0; i < kFrames;) {
        if (queue.insert(frameAt(i * 10), 0)) {
          ++i;
        } else {
          std::this_thread::yield();
        }
      }
      inserted = true;
    });
    // The clock stops at the last frame's time, so the display keeps taking until the worker is through.
    DecodedFrame out;
    int64_t last = -1;
    for (int32_t now = 0; !inserted || queue.readyCount() > 0; now = std::min(now + 7, kFrames * 10)) {
      if (queue.take(now, out, false)) {
        EXPECT_GT(out.time, last);
        last = out.time;
        ++taken;
      }
    }
    worker.join();
    EXPECT_EQ(taken + queue.droppedCount(), kFrames);
  }
  EXPECT_EQ(owner.releasedCount.load(), kFrames - taken);
}

// ---- PCM pool ----

struct FormatListener : MediaComponentListener {
  void audioFormatChanged(int32_t time, const PcmFormat& format) override {
    changes.push_back({time, format.sampleRate});
  }
  std::vector<std::pair<int32_t, int32_t>> changes;
};

struct PcmPoolTest : ::testing::Test {
  FormatListener listener;
  PcmBufferPool pool{&listener, 4096, 10};

  void data(int32_t time, int32_t length, uint8_t fill) {
    PcmRequest request;
    ASSERT_GE(pool.acquire(request), length);
    std::memset(request.data, fill, static_cast<size_t>(length));
    pool.commit(time, length);
  }
  void gap(int32_t time) {
    PcmRequest request;
    ASSERT_GT(pool.acquire(request), 0);
    pool.markGap(time);
  }
  void format(int32_t time, int32_t rate, uint8_t channels, uint8_t bytes) {
    PcmRequest request;
    ASSERT_GT(pool.acquire(request), 0);
    PcmFormat f;
    f.sampleRate = rate;
    f.channels = channels;
    f.bytesPerSample = bytes;
    pool.markFormat(time, f);
  }
};

TEST(PcmPool, AcquireLendsOnlyWhileTwoBuffersAreFree) {
  PcmBufferPool pool(nullptr, 100, 2);
  EXPECT_EQ(pool.freeSpace(), 100);
  PcmRequest request;
  EXPECT_EQ(pool.acquire(request), 100);
  ASSERT_NE(request.data, nullptr);
  PcmRequest again;
  EXPECT_EQ(pool.acquire(again), 0);  // still lent
  pool.commit(0, 10);
  EXPECT_EQ(pool.freeSpace(), 0);
  EXPECT_EQ(pool.acquire(request), 0);
  EXPECT_EQ(request.data, nullptr);
}

TEST(PcmPool, ACommitLongerThanTheLentSpaceIsIgnoredAndTheBufferStaysLent) {
  PcmBufferPool pool(nullptr, 100, 4);
  PcmRequest request;
  ASSERT_EQ(pool.acquire(request), 100);
  pool.commit(0, 101);
  EXPECT_EQ(pool.bufferedBytes(), 0);
  EXPECT_EQ(pool.acquire(request), 0);
  pool.commit(0, 0);  // a zero commit ends the lending and keeps the buffer
  EXPECT_EQ(pool.acquire(request), 100);
}

TEST_F(PcmPoolTest, AGapReadsAsSilenceUntilTheNextData) {
  gap(1000);
  data(1500, 100, 7);
  std::vector<uint8_t> out(4000, 0xFF);
  int64_t zeros = 0;
  int32_t expectedTime = 1000;
  int64_t offset = 0;
  for (;;) {
    int32_t time = -1;
    int32_t n = pool.read(out.data(), static_cast<int32_t>(out.size()), time);
    ASSERT_GT(n, 0);
    if (out[0] == 7) {
      EXPECT_EQ(zeros, 88200);
      EXPECT_EQ(time, 1500);
      EXPECT_EQ(n, 100);
      break;
    }
    for (int32_t i = 0; i < n; ++i) ASSERT_EQ(out[i], 0);
    expectedTime = 1000 + static_cast<int32_t>(offset * 1000 / 176400);
    EXPECT_EQ(time, expectedTime);
    zeros += n;
    offset += n;
  }
  EXPECT_EQ(pool.bufferedBytes(), 0);
}

TEST_F(PcmPoolTest, AGapLongerThanThirtyTwoBitsOfBytesStillEnds) {
  // 20 s at 176400 bytes a second: (next − gap) × rate exceeds 32 bits.
  gap(0);
  data(20000, 10, 7);
  std::vector<uint8_t> out(1 << 20);
  int64_t zeros = 0;
  int32_t time = 0;
  for (int i = 0; i < 100; ++i) {
    int32_t n = pool.read(out.data(), static_cast<int32_t>(out.size()), time);
    if (out[0] == 7) break;
    zeros += n;
  }
  EXPECT_EQ(zeros, int64_t{20} * 176400);
  EXPECT_EQ(time, 20000);
}

TEST_F(PcmPoolTest, AFormatMarkerIsReportedOnceAndSetsTheRateOfTheFollowingTimes) {
  format(500, 8000, 1, 2);  // 16000 bytes a second
  data(500, 3200, 1);
  uint8_t out[1600];
  int32_t time = -1;
  EXPECT_EQ(pool.read(out, sizeof out, time), 0);
  EXPECT_EQ(listener.changes, (std::vector<std::pair<int32_t, int32_t>>{{500, 8000}}));
  EXPECT_EQ(pool.byteRate(), 16000);
  EXPECT_EQ(pool.read(out, sizeof out, time), 1600);
  EXPECT_EQ(time, 500);
  EXPECT_EQ(pool.read(out, sizeof out, time), 1600);
  EXPECT_EQ(time, 600);  // 1600 bytes at 16000 a second
  EXPECT_EQ(listener.changes.size(), 1u);
}

TEST_F(PcmPoolTest, DataBeforeAMarkerIsReadWithoutIt) {
  data(0, 100, 1);
  format(10, 8000, 1, 2);
  uint8_t out[400];
  int32_t time = -1;
  EXPECT_EQ(pool.read(out, sizeof out, time), 100);
  EXPECT_TRUE(listener.changes.empty());
  EXPECT_EQ(pool.read(out, sizeof out, time), 0);
  EXPECT_EQ(listener.changes.size(), 1u);
}

TEST_F(PcmPoolTest, ResetKeepsOnlyTheNewestFormatMarker) {
  format(0, 8000, 1, 2);
  data(0, 100, 1);
  format(100, 22050, 2, 2);
  data(100, 100, 2);
  int32_t freeBefore = pool.freeSpace();
  pool.reset();
  EXPECT_EQ(pool.bufferedBytes(), 0);
  EXPECT_EQ(pool.freeSpace(), freeBefore + 3 * 4096);
  uint8_t out[100];
  int32_t time = -1;
  EXPECT_EQ(pool.read(out, sizeof out, time), 0);
  EXPECT_EQ(listener.changes, (std::vector<std::pair<int32_t, int32_t>>{{100, 22050}}));
  EXPECT_EQ(pool.read(out, sizeof out, time), 0);  // nothing else was kept
  EXPECT_EQ(listener.changes.size(), 1u);
}

TEST_F(PcmPoolTest, AReadSpansBuffersAndNamesTheTimeOfItsFirstByte) {
  data(0, 1764, 1);   // 10 ms
  data(10, 1764, 2);  // 10 ms
  std::vector<uint8_t> out(3000);
  int32_t time = -1;
  EXPECT_EQ(pool.read(out.data(), 1000, time), 1000);
  EXPECT_EQ(time, 0);
  EXPECT_EQ(pool.read(out.data(), 3000, time), 2528);
  EXPECT_EQ(time, 5);  // 1000 bytes into the first buffer
  EXPECT_EQ(out[763], 1);
  EXPECT_EQ(out[764], 2);
  EXPECT_EQ(pool.freeSpace(), 9 * 4096);
}

// The audio worker writes while the output reads; the bytes come out whole and in order.
TEST(PcmPoolThreads, OneWriterAndOneReaderShareThePool) {
  PcmBufferPool pool(nullptr, 256, 4);
  constexpr int kBuffers = 2000;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < kBuffers;) {
      PcmRequest request;
      int32_t space = pool.acquire(request);
      if (space < 256) {
        if (request.data) pool.commit(0, 0);
        std::this_thread::yield();
        continue;
      }
      std::memset(request.data, i & 0xFF, 256);
      pool.commit(i, 256);
      ++i;
    }
    done = true;
  });
  int64_t read = 0;
  uint8_t out[100];
  while (read < int64_t{kBuffers} * 256) {
    int32_t time = 0;
    int32_t n = pool.read(out, sizeof out, time);
    for (int32_t k = 0; k < n; ++k) ASSERT_EQ(out[k], static_cast<uint8_t>((read + k) / 256));
    read += n;
    if (n == 0) std::this_thread::yield();
  }
  writer.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(pool.bufferedBytes(), 0);
}

}  // namespace
}  // namespace VexilVideo
