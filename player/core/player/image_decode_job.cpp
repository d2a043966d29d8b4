// The background work queue over the project's serial worker queue, and the image decode job.
#include "player/core/player/image_decode_job.h"

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/image_builder.h"
#include "platform/host/clock.h"
#include "platform/host/threads/serial_queue.h"

namespace coreplayer {

namespace {

// Runs the item's completion on the player's thread.
class CompletionMessage final : public NetworkASyncMessageImpl {
 public:
  void handle(NetworkASync* request) override {
    auto* item = static_cast<BackgroundWorkItem*>(request);
    item->complete();
    // Done: the registry deletes the item at its next purge.
    item->cancelAndRelease();
  }
};

}  // namespace

struct BackgroundWorkManager::Queue {
  host::SerialQueue worker{"BackgroundWork"};
};

BackgroundWorkManager::BackgroundWorkManager() : queue_(std::make_unique<Queue>()) {}

BackgroundWorkManager& BackgroundWorkManager::instance() {
  // Never destroyed: the worker may still be handing back items of players that close at exit.
  static BackgroundWorkManager* manager = new BackgroundWorkManager;
  return *manager;
}

void BackgroundWorkManager::post(BackgroundWorkItem* item) {
  item->threadDone.store(false);
  // A run on the virtual clock waits for the work and its completion's post before time moves on, so that
  // the completion comes before the same frame on every run, however long the worker takes.
  host::VirtualClock::holdTime();
  queue_->worker.async([item] {
    // A request cancelled before its turn (its player closing) is dropped unrun. The item stays alive until
    // threadDone is set: the registry deletes only items whose worker is done.
    if (item->cancelled.load()) {
      item->abandon();
    } else {
      item->run();
      item->postMessage(new CompletionMessage);
    }
    host::VirtualClock::releaseTime();
    item->threadDone.store(true);
  });
}

ImageDecodeJob* ImageDecodeJob::start(CorePlayer* player, BitmapBits* bits, ImageHost* host,
                                      JpegDecoder* tables, std::unique_ptr<ImageDecodeListener> listener) {
  if (!player || !bits || !bits->sourceRecord() || !bits->markDecodePending()) return nullptr;
  // The tag header, the decoder's choice and the cache item on this thread; the decoder on the worker.
  auto builder = std::make_unique<ImageBuilder>(bits, host, tables);
  builder->begin(false);
  auto* job = new ImageDecodeJob(player, bits, std::move(builder), std::move(listener));
  BackgroundWorkManager::instance().post(job);
  return job;
}

ImageDecodeJob::ImageDecodeJob(CorePlayer* player, BitmapBits* bits, std::unique_ptr<ImageBuilder> builder,
                               std::unique_ptr<ImageDecodeListener> listener)
    : BackgroundWorkItem(player), bits_(bits), builder_(std::move(builder)), listener_(std::move(listener)) {}

ImageDecodeJob::~ImageDecodeJob() = default;

ImageDecodeJob* ImageDecodeJob::find(int64_t id) {
  return id ? dynamic_cast<ImageDecodeJob*>(asyncRegistry().findById(id)) : nullptr;
}

void ImageDecodeJob::cancel() {
  markCancelled();
  // The worker sets its decoding flag before it looks at the state: either it sees the state and skips
  // the decode, or this sees the flag and waits for the decode's end.
  bits_->waitWhileDecoding();
  builder_->finish();
  cancelAndRelease();
}

void ImageDecodeJob::run() {
  bits_->beginWorkerDecode();
  if (state_.load() != kCancelled) builder_->step();
  // The last touch of the bits: once the flags are clear, their owner may delete them.
  bits_->endWorkerDecode();
}

void ImageDecodeJob::complete() {
  if (state_.load() == kCancelled) return;
  // Deferred purges and refreshes, the cache's account, then the listener. The listener leaves the job
  // first: what it runs (script handlers) may end the job's request.
  builder_->finish();
  if (std::unique_ptr<ImageDecodeListener> listener = std::move(listener_)) listener->imageDecodeDone();
}

void ImageDecodeJob::abandon() {
  bits_->abandonDecode();
}

}  // namespace coreplayer
