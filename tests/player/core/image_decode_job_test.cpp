// Decoding an image on the background worker: a lock of pending bits waits for the worker and sees its
// pixels, a second start for the same bits is refused, a cancelled job waiting in the queue runs no decoder
// and no completion (and clears the pending flag), and a purge asked for during the decode happens when the
// decode is finished on the player's thread. Also run under ThreadSanitizer (player_core_threads).
#include "player/core/player/image_decode_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/image_builder.h"
#include "tests/media/codecs/image_tags.h"
#include "tests/player/test_player.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using coreplayer::testing::Built;
using coreplayer::testing::Bytes;

struct Done : ImageDecodeListener {
  explicit Done(int* count, bool* gone = nullptr) : count_(count), gone_(gone) {}
  ~Done() override {
    if (gone_) *gone_ = true;
  }
  void imageDecodeDone() override { ++*count_; }
  int* count_;
  bool* gone_;
};

// A gate the worker waits at until the test opens it.
struct Gate {
  std::atomic<bool> open{false};
  std::atomic<bool> reached{false};
  void pass() {
    reached.store(true);
    while (!open.load()) std::this_thread::yield();
  }
  void waitReached() {
    while (!reached.load()) std::this_thread::yield();
  }
};

// Holds the worker until its gate opens, so that the items posted after it wait in the queue.
class Blocker final : public BackgroundWorkItem {
 public:
  Blocker(CorePlayer* p, Gate* gate) : BackgroundWorkItem(p), gate_(gate) {}
  void run() override { gate_->pass(); }
  void complete() override {}
  void abandon() override {}

 private:
  Gate* gate_;
};

// A lossless 256 x 256 opaque image (tag 20, format 5).
Bytes losslessImage() {
  Bytes raw;
  for (int i = 0; i < 256 * 256; i++) raw.insert(raw.end(), {0xFF, uint8_t(i), uint8_t(i >> 8), 0x40});
  return coreplayer::testing::tag(kDefineBitsLossless, coreplayer::testing::lossless(bm32Bit, 256, 256, raw));
}

// The decoder hook of the JPEG XR kind, which the tests own: it allocates the pixels, then waits at the
// gate, inside the worker's decode.
Gate* hookGate = nullptr;
bool gatedDecode(const uint8_t*, size_t, BitmapBits* bits, ImageHost*) {
  if (!bits->allocBits(bm32Bit, 4, 4, nullptr, false, false)) return false;
  hookGate->pass();
  return true;
}

class ImageDecodeJobTest : public ::testing::Test {
 protected:
  void SetUp() override { p = world.makePlayer(); }
  void TearDown() override { world.destroyPlayer(p); }
  // The completions the worker posted, delivered on this thread.
  void deliver() { p->drainAsyncMessages(1000); }
  // The completion a finished decode posts: the worker may still be posting it when the decode's end lets
  // this thread on, so delivery is tried until it came (or five seconds passed).
  void deliverCompletion() {
    for (int i = 0; i < 5000 && done == 0; i++) {
      deliver();
      if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  TestPlayerWorld world;
  TestPlayer* p = nullptr;
  int done = 0;
};

TEST_F(ImageDecodeJobTest, LockingPendingBitsWaitsForTheWorkerAndSeesItsPixels) {
  Built image(losslessImage());
  BitmapBits* bits = image.bits.get();
  ASSERT_NE(ImageDecodeJob::start(p, bits, &image.host, nullptr, std::make_unique<Done>(&done)), nullptr);
  EXPECT_EQ(ImageDecodeJob::start(p, bits, &image.host, nullptr, std::make_unique<Done>(&done)), nullptr)
      << "one decode at a time";
  bits->lockBits(false);
  ASSERT_NE(bits->lockedPixels(), nullptr);
  EXPECT_EQ(bits->getPixel(255, 255), 0xFFFFFF40u);
  bits->unlockBits();
  EXPECT_EQ(image.host.cache.bytes(1), 0u) << "the worker never touches the cache";
  deliverCompletion();
  EXPECT_EQ(done, 1);
  EXPECT_EQ(image.host.cache.bytes(1), 256u * 256 * 4) << "the finish on this thread accounts the pixels";
}

TEST_F(ImageDecodeJobTest, ACancelledJobWaitingInTheQueueDecodesNothingAndCompletesNothing) {
  Gate gate;
  BackgroundWorkManager::instance().post(new Blocker(p, &gate));
  Built image(losslessImage());
  BitmapBits* bits = image.bits.get();
  ImageDecodeJob* job = ImageDecodeJob::start(p, bits, &image.host, nullptr, std::make_unique<Done>(&done));
  ASSERT_NE(job, nullptr);
  job->markCancelled();
  gate.open.store(true);
  bits->waitForDecode();
  {
    host::CriticalSectionLock hold(bits->lock());
    EXPECT_FALSE(bits->decodePending());
  }
  EXPECT_FALSE(bits->hasPixels()) << "no decoder ran";
  deliver();
  EXPECT_EQ(done, 0) << "no completion";
  // The bits decode on their own at the next use.
  bits->lockBits(false);
  EXPECT_NE(bits->lockedPixels(), nullptr);
  bits->unlockBits();
}

TEST_F(ImageDecodeJobTest, APurgeAskedForDuringTheDecodeHappensWhenItIsFinished) {
  Gate gate;
  hookGate = &gate;
  ImageDecoderHooks saved = jpegXrDecoderHooks();
  jpegXrDecoderHooks().decode = gatedDecode;
  Built image(coreplayer::testing::tag(kDefineBitsJpeg2, {0x49, 0x49, 0xBC, 0x01, 0, 0, 0, 0}));
  BitmapBits* bits = image.bits.get();
  ASSERT_NE(ImageDecodeJob::start(p, bits, &image.host, nullptr, std::make_unique<Done>(&done)), nullptr);
  gate.waitReached();
  bits->purgeBits(false);  // the worker is inside its decode: the purge waits for its end
  gate.open.store(true);
  bits->waitForDecode();
  EXPECT_TRUE(bits->hasPixels()) << "not purged under the worker";
  deliverCompletion();
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(bits->hasPixels()) << "the finish ran the deferred purge";
  jpegXrDecoderHooks() = saved;
  hookGate = nullptr;
}

TEST_F(ImageDecodeJobTest, CancellingWaitsForARunningDecodeThenFinishesItAndLetsTheListenerGo) {
  Gate gate;
  hookGate = &gate;
  ImageDecoderHooks saved = jpegXrDecoderHooks();
  jpegXrDecoderHooks().decode = gatedDecode;
  Built image(coreplayer::testing::tag(kDefineBitsJpeg2, {0x49, 0x49, 0xBC, 0x01, 0, 0, 0, 0}));
  BitmapBits* bits = image.bits.get();
  bool gone = false;
  ImageDecodeJob* job =
      ImageDecodeJob::start(p, bits, &image.host, nullptr, std::make_unique<Done>(&done, &gone));
  ASSERT_NE(job, nullptr);
  const int64_t id = job->id;
  gate.waitReached();
  bits->purgeBits(false);  // deferred: the worker is inside its decode
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.open.store(true);
  });
  job->cancel();
  opener.join();
  {
    host::CriticalSectionLock hold(bits->lock());
    EXPECT_FALSE(bits->decoding()) << "the cancel returned only after the decode";
  }
  EXPECT_FALSE(bits->hasPixels()) << "the cancel's finish ran the purge deferred during the decode";
  EXPECT_TRUE(gone) << "the listener and what it holds went with the cancel";
  EXPECT_EQ(ImageDecodeJob::find(id), nullptr);
  for (int i = 0; i < 50; i++) deliver();
  EXPECT_EQ(done, 0) << "no completion";
  jpegXrDecoderHooks() = saved;
  hookGate = nullptr;
}

}  // namespace
}  // namespace tarro::testing
