// File's asynchronous operations: each is a job with copies of the paths it needs, run on the player's one
// background thread for file work (first in, first out, with a file manager of the thread's own) and
// completed on the player thread through the player's message queue: "complete" (or "directoryListing")
// on success, "ioError" with the failure's id otherwise. A File has at most one pending job; detaching it
// (the completion, `cancel`, the File's end, the player's close) means no event follows, and a job detached
// before its run does nothing at all. The job holds its File while it is pending.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "player/core/player/async_messages.h"

namespace host {
class CTFileManager;
}

namespace coreplayer {

class FileObject;
class HeldObject;

class FileJob : public NetworkASync {
 public:
  FileJob(CorePlayer* player, FileObject* file);
  ~FileJob() override;

  // Makes the job the File's pending one (2037 when it has one) and queues it.
  static void start(FileJob* job);
  // The operation on the background thread, with its file manager: 0 or the failure's id.
  virtual int32_t run(host::CTFileManager& files) = 0;
  // The success event on the player thread; "complete" unless the job has its own.
  virtual void succeed(FileObject* file);
  // Player thread: the run step is over.
  void complete();
  // Player thread: the File and the job let go of each other; no event follows.
  void detach();

  void onCancel() override { detach(); }
  void abort() override { aborted.store(true); }

  const std::string source;
  int32_t result = 0;
  std::atomic<bool> detached{false};
  std::atomic<bool> aborted{false};

 private:
  FileObject* file_;
  std::unique_ptr<HeldObject> held_;
};

}  // namespace coreplayer
