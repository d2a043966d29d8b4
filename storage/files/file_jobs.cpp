#include "storage/files/file_jobs.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "natives/events/event_dispatch.h"
#include "platform/host/files/file_manager.h"
#include "platform/host/threads/safe_thread.h"
#include "player/core/avm/held_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_constant_strings.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_parts.h"
#include "storage/files/file_objects.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

namespace {

constexpr int32_t kOperationPending = 2037;
constexpr int kJobThreadKind = 97;

class JobCompletion final : public NetworkASyncMessageImpl {
 public:
  void handle(NetworkASync* request) override { static_cast<FileJob*>(request)->complete(); }
};

// The player's background thread for file jobs. Its file manager is made, on first use, from the
// player's: the same documents directory and free-space rule.
class FileJobQueue final : public PlayerPart {
 public:
  explicit FileJobQueue(CorePlayer* player) : template_(player->fileManager()->makeThreadManager()) {}
  ~FileJobQueue() override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    // A job that is running (a long copy) finishes first: the thread uses this object until it ends.
    while (!thread_.stop(host::TSafeThread::kDestructorStopMs)) {
    }
    // Jobs that never ran are over as well: the registry may delete them once they are cancelled.
    for (FileJob* job : jobs_) job->threadDone.store(true);
  }

  static FileJobQueue& of(CorePlayer* player) {
    if (!player->fileJobs) player->fileJobs = std::make_unique<FileJobQueue>(player);
    return static_cast<FileJobQueue&>(*player->fileJobs);
  }

  void enqueue(FileJob* job) {
    job->threadDone.store(false);
    {
      std::lock_guard<std::mutex> hold(lock_);
      jobs_.push_back(job);
    }
    wake_.notify_all();
    if (!thread_.isRunning()) thread_.start(&entry, this, 0, "file jobs");
  }

 private:
  static void entry(void* self) { static_cast<FileJobQueue*>(self)->loop(); }

  void loop() {
    for (;;) {
      FileJob* job;
      {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [&] { return stop_ || !jobs_.empty(); });
        if (stop_) return;
        job = jobs_.front();
        jobs_.pop_front();
      }
      if (!job->detached.load() && !job->aborted.load()) {
        if (!files_) files_ = template_->makeThreadManager();
        job->result = job->run(*files_->prepareForThread());
      }
      job->postMessage(new JobCompletion);
      // Last: from here on the registry may delete the job.
      job->threadDone.store(true);
    }
  }

  std::unique_ptr<host::CTFileManager> template_;
  std::unique_ptr<host::CTFileManager> files_;  // the thread's
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<FileJob*> jobs_;
  bool stop_ = false;
  host::TSafeThread thread_{kJobThreadKind};
};

}  // namespace

FileJob::FileJob(CorePlayer* player, FileObject* file)
    : NetworkASync(player), source(file->path()), file_(file) {}

FileJob::~FileJob() = default;

void FileJob::start(FileJob* job) {
  FileObject* file = job->file_;
  if (file->pendingOperation) {
    job->file_ = nullptr;
    job->cancelAndRelease();
    file->toplevel()->throwIllegalOperationError(kOperationPending);
  }
  file->pendingOperation = job;
  job->held_ = std::make_unique<HeldObject>(file);
  FileJobQueue::of(job->player.load()).enqueue(job);
}

void FileJob::succeed(FileObject* file) {
  dispatchSimpleEvent(file, playerCoreOf(file)->constantString(kConstComplete), false, false);
}

void FileJob::complete() {
  FileObject* file = file_;
  if (!file) return;
  // Detached first, so that the event's listeners may start another operation; the local keeps the File.
  detach();
  if (result == 0) {
    succeed(file);
  } else {
    file->dispatchIOErrorEvent(playerCoreOf(file)->constantString(kConstIOError), false, false, result,
                               nullptr);
  }
}

void FileJob::detach() {
  detached.store(true);
  if (FileObject* file = file_) {
    file_ = nullptr;
    if (file->pendingOperation == this) file->pendingOperation = nullptr;
  }
  held_.reset();
  if (!cancelled.load()) cancelAndRelease();
}

FileObject::~FileObject() {
  if (pendingOperation) pendingOperation->detach();
}

}  // namespace coreplayer
