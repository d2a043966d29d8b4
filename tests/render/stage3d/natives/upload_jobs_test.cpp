// The upload jobs and their queue: the copies a job owns, first in first out, the capacity rule and its
// limit (a refused job stays with the caller), draining, and a worker that waits on an empty queue while
// the main thread pushes (also run under ThreadSanitizer).
#include "render/stage3d/natives/upload_jobs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "render/soft/bitmap_core.h"

namespace coreplayer {
namespace {

std::unique_ptr<UploadJob> byteJob(uint8_t value) {
  return UploadJob::ofBytes(&value, 1);
}

TEST(UploadJobs, AJobOwnsItsCopies) {
  std::vector<uint8_t> source = {1, 2, 3, 4, 5};
  std::unique_ptr<UploadJob> bytes = UploadJob::ofBytes(source.data() + 2, 3);
  ASSERT_TRUE(bytes);
  source.assign(5, 0);
  EXPECT_EQ(bytes->kind, UploadJob::kBytesJob);
  EXPECT_EQ(bytes->state, UploadJob::kJobPending);
  EXPECT_EQ(bytes->mipLevel, 0);
  ASSERT_EQ(bytes->length, 3);
  EXPECT_EQ(std::vector<uint8_t>(bytes->bytes.get(), bytes->bytes.get() + 3),
            (std::vector<uint8_t>{3, 4, 5}));
  std::unique_ptr<UploadJob> empty = UploadJob::ofBytes(nullptr, 0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->length, 0);
  std::unique_ptr<UploadJob> bitmap = UploadJob::ofBitmap(nullptr, 0, 0, 0, false);
  EXPECT_EQ(bitmap->kind, UploadJob::kBitmapJob);
  EXPECT_FALSE(bitmap->bytes);
  // A bitmap's rows are copied whole, with the form they are read in.
  const uint32_t pixels[6] = {1, 2, 0, 4, 5, 0};
  std::unique_ptr<UploadJob> rows =
      UploadJob::ofBitmap(reinterpret_cast<const uint8_t*>(pixels), 12, 2, 2, true);
  ASSERT_TRUE(rows && rows->bytes);
  EXPECT_EQ(rows->length, 24);
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(rows->bytes.get())[4], 5u);
  EXPECT_EQ(rows->sourceFormat, 1u);
  EXPECT_TRUE(rows->inverted);
  // Rows narrower than the width are no readable bitmap.
  EXPECT_FALSE(UploadJob::ofBitmap(reinterpret_cast<const uint8_t*>(pixels), 4, 2, 2, false)->bytes);
}

TEST(UploadJobs, TheQueueIsFirstInFirstOut) {
  UploadJobQueue queue;
  EXPECT_TRUE(queue.isEmpty());
  for (uint8_t v = 0; v < 20; v++) {
    std::unique_ptr<UploadJob> job = byteJob(v);
    ASSERT_TRUE(queue.push(job));
    EXPECT_FALSE(job);
  }
  for (uint8_t v = 0; v < 20; v++) EXPECT_EQ(queue.pop()->bytes.get()[0], v);
  EXPECT_TRUE(queue.isEmpty());
  std::unique_ptr<UploadJob> none;
  EXPECT_FALSE(queue.push(none));
  EXPECT_TRUE(queue.isEmpty());
}

TEST(UploadJobs, CapacityDoublesUpToItsLimitThenRefuses) {
  UploadJobQueue queue;
  EXPECT_EQ(queue.capacity(), 8u);
  const std::vector<std::pair<uint32_t, uint32_t>> table = {
      {8, 8}, {9, 16}, {16, 16}, {17, 32}, {33, 64}, {1000, 1024}, {65537, 131072}, {131072, 131072}};
  uint32_t pushed = 0;
  for (const auto& [count, capacity] : table) {
    while (pushed < count) {
      std::unique_ptr<UploadJob> job = UploadJob::ofBitmap(nullptr, 0, 0, 0, false);
      ASSERT_TRUE(queue.push(job)) << pushed;
      pushed++;
    }
    EXPECT_EQ(queue.count(), count);
    EXPECT_EQ(queue.capacity(), capacity) << count;
  }
  std::unique_ptr<UploadJob> beyond = byteJob(7);
  EXPECT_FALSE(queue.push(beyond));
  ASSERT_TRUE(beyond) << "a refused job stays with the caller";
  EXPECT_EQ(queue.count(), 131072u);
  EXPECT_EQ(queue.capacity(), 131072u);
  queue.drain();
  EXPECT_TRUE(queue.isEmpty());
  EXPECT_TRUE(queue.push(beyond)) << "room again after draining";
}

// The destructor frees what is still queued (the leak checker would report it otherwise).
TEST(UploadJobs, AQueueDestroyedWithJobsFreesThem) {
  auto queue = std::make_unique<UploadJobQueue>();
  for (uint8_t v = 0; v < 3; v++) {
    std::unique_ptr<UploadJob> job = UploadJob::ofBytes(std::vector<uint8_t>(4096, v).data(), 4096);
    ASSERT_TRUE(queue->push(job));
  }
  queue.reset();
}

TEST(UploadJobs, AWorkerWaitsOnTheEmptyQueueForEachPush) {
  UploadJobQueue queue;
  constexpr int32_t kJobs = 200;
  std::vector<int32_t> seen;
  std::thread worker([&] {
    for (int32_t i = 0; i < kJobs; i++) {
      std::unique_ptr<UploadJob> job = queue.pop();
      job->state = UploadJob::kJobDone;
      seen.push_back(job->bytes.get()[0]);
    }
  });
  for (int32_t i = 0; i < kJobs; i++) {
    std::unique_ptr<UploadJob> job = byteJob(uint8_t(i));
    ASSERT_TRUE(queue.push(job));
    if (i % 16 == 0) std::this_thread::yield();
  }
  worker.join();
  ASSERT_EQ(seen.size(), size_t(kJobs));
  for (int32_t i = 0; i < kJobs; i++) EXPECT_EQ(seen[size_t(i)], uint8_t(i));
  EXPECT_TRUE(queue.isEmpty());
}

}  // namespace
}  // namespace coreplayer
