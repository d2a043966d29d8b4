// Decoding a loaded image off the player's thread. `BackgroundWorkManager` is the background work queue:
// an item posted to it runs on the queue's worker, then completes on the player's thread through the
// player's message queue (the asynchronous requests of async_messages.h), and is deleted by the request
// registry afterwards; an item whose request was cancelled before the worker reached it (its player closing,
// its owner cancelling) is abandoned instead of run. `ImageDecodeJob` is the one such item: the image
// builder's header work runs on the player's thread when the job is made, its decoder on the worker, its
// finish and the listener's notice back on the player's thread. While the job is pending, code that needs
// the pixels waits for it (BitmapBits::waitForDecode) instead of decoding a second time.
#pragma once

#include <atomic>
#include <memory>

#include "player/core/player/async_messages.h"

namespace coreplayer {

class BitmapBits;
class ImageBuilder;
class ImageHost;
class JpegDecoder;

class BackgroundWorkItem : public NetworkASync {
 public:
  explicit BackgroundWorkItem(CorePlayer* player) : NetworkASync(player) {}
  // On the worker.
  virtual void run() = 0;
  // On the player's thread, after run, unless the request was cancelled meanwhile.
  virtual void complete() = 0;
  // Instead of run, when the request was cancelled before the worker reached it (any thread).
  virtual void abandon() = 0;
  // A closing player waits, polling threadDone, until the worker is done with the item: the worker's last
  // touch of the item is that store, after which the registry may delete it.
};

class BackgroundWorkManager {
 public:
  // The process's queue (one worker, made on first use).
  static BackgroundWorkManager& instance();
  // Hands the item to the worker; from then on the registry owns it.
  void post(BackgroundWorkItem* item);

 private:
  BackgroundWorkManager();
  struct Queue;
  std::unique_ptr<Queue> queue_;
};

// What the job tells when its decode ended (the Loader's side).
class ImageDecodeListener {
 public:
  virtual ~ImageDecodeListener() = default;
  // The decode ran and finished (successfully or not); the player's thread, inside the entry guard.
  virtual void imageDecodeDone() = 0;
};

class ImageDecodeJob final : public BackgroundWorkItem {
 public:
  enum State : int32_t { kRunning = 0, kCancelled = 1 };

  // The job for `bits`, posted, or null: no bits, no source, or a decode already pending for them. The
  // listener (owned by the job from here on) hears of the end, unless the job is cancelled first.
  static ImageDecodeJob* start(CorePlayer* player, BitmapBits* bits, ImageHost* host, JpegDecoder* tables,
                               std::unique_ptr<ImageDecodeListener> listener);
  ~ImageDecodeJob() override;

  // The live job registered under `id` (the id its owner kept); null when it completed or was cancelled.
  static ImageDecodeJob* find(int64_t id);

  // The decode is skipped when it has not begun, and no completion is heard. The bits' pending flag is
  // still cleared by the worker.
  void markCancelled() { state_.store(kCancelled); }
  State state() const { return State(state_.load()); }
  // The owner goes (the Loader closes, unloads or loads again), on the player's thread: marked cancelled, a
  // decode the worker is running is waited for, then the builder's finish runs (the purges deferred during
  // the decode, the cache's account of pixels it made) and the listener is let go. The worker still clears
  // the pending flag of a job it never began.
  void cancel();

  void run() override;
  void complete() override;
  void abandon() override;
  // The request is cancelled (by cancel, after the completion, or by the player closing): the listener and
  // what it holds go, on the player's thread.
  void onCancel() override { listener_.reset(); }

 private:
  ImageDecodeJob(CorePlayer* player, BitmapBits* bits, std::unique_ptr<ImageBuilder> builder,
                 std::unique_ptr<ImageDecodeListener> listener);

  BitmapBits* bits_;
  std::unique_ptr<ImageBuilder> builder_;
  std::unique_ptr<ImageDecodeListener> listener_;
  std::atomic<int32_t> state_{kRunning};
};

}  // namespace coreplayer
