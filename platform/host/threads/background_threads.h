// The pool of background workers to which the renderer, the video path, Stage3D and the VM hand numbered
// jobs: one worker per processor, at most 16, none on a one-processor machine. A caller acquires workers,
// posts a job to each, does its own share and waits for each to be done.
#pragma once

#include <array>
#include <atomic>
#include <memory>

#include "platform/host/spin_lock.h"
#include "platform/host/threads/condition.h"
#include "platform/host/threads/safe_thread.h"

namespace host {

// Job kinds. Kind 2 is run here: its data is a BackgroundWork whose work() is called. The others are run by
// the handler their subsystem registers; a kind without a handler runs nothing (done is still signalled).
enum BackgroundJobKind : int {
  kJobRenderBand = 1,
  kJobWork = 2,
  kJobRender3 = 3,
  kJobRender4 = 4,
  kJobVideoConvert = 6,
  kJobTexture7 = 7,
  kJobTexture8 = 8,
  kJobTexture9 = 9,
  kJobLibrary = 10,
};
constexpr int kMaxBackgroundJobKind = 10;

class BackgroundWork {
 public:
  virtual ~BackgroundWork() = default;
  virtual void work() = 0;
};

using BackgroundJobHandler = void (*)(void* data);
// Registers the routine of a job kind (1 to 10 except 2); returns false for a kind that cannot be registered.
bool setBackgroundJobHandler(int kind, BackgroundJobHandler handler);

class BackgroundThread {
 public:
  static constexpr int kThreadKind = 98;
  BackgroundThread();
  ~BackgroundThread();
  BackgroundThread(const BackgroundThread&) = delete;
  BackgroundThread& operator=(const BackgroundThread&) = delete;

  // Hands a job to the worker; it must have been acquired (busy) first.
  void post(int kind, void* data);
  // Waits until the posted job is done (or the worker is gone), then makes the worker available again.
  void waitDone();

  bool busy() const { return busy_.load(); }
  bool available() const { return available_.load(); }
  bool isRunning() const { return thread_.isRunning(); }

 private:
  friend class BackgroundThreadManager;
  static void loop(void* self);

  std::atomic<int> kind_{0};
  std::atomic<void*> data_{nullptr};
  std::atomic<bool> stop_{false};
  PlatformCondition workReady_;
  PlatformCondition workDone_;
  std::atomic<bool> busy_{false};
  std::atomic<bool> available_{true};
  // Last: destroyed first, so the loop never outlives the fields it reads.
  TSafeThread thread_{kThreadKind};
};

class BackgroundThreadManager {
 public:
  static constexpr int kMaxWorkers = 16;
  // `processors` < 1 means the machine's count.
  explicit BackgroundThreadManager(int processors = 0);
  ~BackgroundThreadManager();

  // Takes up to `wanted` idle, available workers (all but the last one when !includeLast), marks them busy
  // and stores them in `out` (when given); returns how many were taken.
  int acquire(int wanted, BackgroundThread** out, bool includeLast);
  int count() const { return count_; }
  bool disabled() const { return disabled_; }
  BackgroundThread* worker(int index) const { return workers_[index].get(); }

 private:
  std::array<std::unique_ptr<BackgroundThread>, kMaxWorkers> workers_;
  int count_ = 0;
  bool disabled_ = true;
  SpinLock lock_;
};

}  // namespace host
