// The platform's shared context for texture uploads on worker threads: a worker enters it on its own thread
// (a render context of the device's share group becomes current there, or entering fails), uploads, and
// leaves it again. Bitmap workers register in its thread list while they run.
#pragma once

#include <condition_variable>
#include <mutex>

namespace host {
class ThreadList;
}  // namespace host

namespace coreplayer {

class TextureUploadContext {
 public:
  virtual ~TextureUploadContext() = default;
  // Told on the main thread before a worker that will enter is started. Each is matched by one
  // `endBackgroundUpload`: the worker's last use of the context, or the starter's when the worker did not
  // start. The device waits for them all before it goes (`waitForWorkers`), whatever order its owners are
  // collected in.
  void beginBackgroundUpload() {
    std::lock_guard<std::mutex> hold(mutex_);
    workers_++;
  }
  void endBackgroundUpload() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (workers_ > 0 && --workers_ == 0) done_.notify_all();
  }
  void waitForWorkers() {
    std::unique_lock<std::mutex> hold(mutex_);
    done_.wait(hold, [this] { return workers_ == 0; });
  }
  // On the worker: false when no render context can be made current on this thread.
  virtual bool enter() = 0;
  // On the worker, after enter (whatever it answered): waits for the uploads to finish in the GL, so that
  // the main context's next draw sees them whole, and makes no context current on the thread.
  virtual void leave() = 0;
  virtual host::ThreadList* threadList() = 0;

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  int workers_ = 0;
};

}  // namespace coreplayer
