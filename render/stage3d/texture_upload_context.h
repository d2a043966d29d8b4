// The platform's shared context for texture uploads on worker threads: a worker enters it on its own thread
// (a render context of the device's share group becomes current there, or entering fails), uploads, and
// leaves it again. Bitmap workers register in its thread list while they run.
#pragma once

namespace host {
class ThreadList;
}  // namespace host

namespace coreplayer {

class TextureUploadContext {
 public:
  virtual ~TextureUploadContext() = default;
  // Told on the main thread before a worker that will enter is started.
  virtual void beginBackgroundUpload() {}
  // On the worker: false when no render context can be made current on this thread.
  virtual bool enter() = 0;
  // On the worker, after enter (whatever it answered): waits for the uploads to finish in the GL, so that
  // the main context's next draw sees them whole, and makes no context current on the thread.
  virtual void leave() = 0;
  virtual host::ThreadList* threadList() = 0;
};

}  // namespace coreplayer
