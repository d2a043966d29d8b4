// The queue lock guards the queue and the wait state only; a job runs with no lock of the worker held, so
// its completion, posted under the registry's lock, can never wait on the queue. The idle notice is decided
// on the player's thread because only there is it known that no new job was submitted meanwhile.
#include "player/core/player/worker_thread.h"

#include "player/core/player/core_player.h"
#include "player/core/util/scoped_lock.h"

namespace coreplayer {

class WorkerThread::Completion final : public NetworkASyncMessageImpl {
 public:
  explicit Completion(WorkerJob* job) : job_(job) {}
  void handle(NetworkASync* request) override {
    static_cast<WorkerThread*>(request)->outstanding_.fetch_sub(1);
    WorkerJob* job = job_;
    job_ = nullptr;
    job->complete();
    job->release();
  }
  void release() override {
    // Deleted unrun: the worker is gone or going, and the job is let go without its completion.
    if (job_ != nullptr) {
      job_->release();
    }
    delete this;
  }

 private:
  WorkerJob* job_;
};

class WorkerThread::IdleNotice final : public NetworkASyncMessageImpl {
 public:
  void handle(NetworkASync* request) override { static_cast<WorkerThread*>(request)->stopIdle(); }
};

WorkerThread::WorkerThread(CorePlayer* player, uint32_t idleWaitMs, int threadKind)
    : NetworkASync(player), idleWaitMs_(idleWaitMs), thread_(threadKind) {
  queueLock_.init();
}

WorkerThread::~WorkerThread() {
  requestStop();
  thread_.stop(host::PlatformCondition::kWaitForever);
}

bool WorkerThread::submit(WorkerJob* job) {
  bool wasEmpty;
  {
    CriticalSectionLock hold(queueLock_);
    if (stopRequested_) {
      job->release();
      return false;
    }
    job->next = nullptr;
    wasEmpty = head_ == nullptr;
    if (tail_ != nullptr) {
      tail_->next = job;
    } else {
      head_ = job;
    }
    tail_ = job;
    lastWaitTimedOut_ = false;
  }
  if (!thread_.isRunning()) {
    threadDone.store(false);
    if (!thread_.start(threadEntry, this, 0, "WorkerThread")) {
      // The thread cannot start (a stop of the old one is still pending): the job stays queued for the
      // next submit, which tries again.
      threadDone.store(true);
      return true;
    }
  }
  if (wasEmpty) {
    wake_.signal();
  }
  return true;
}

void WorkerThread::threadEntry(void* self) {
  auto* worker = static_cast<WorkerThread*>(self);
  worker->loop();
  worker->threadDone.store(true);
}

void WorkerThread::loop() {
  for (;;) {
    WorkerJob* job = nullptr;
    {
      CriticalSectionLock hold(queueLock_);
      if (head_ != nullptr) {
        job = head_;
        head_ = job->next;
        if (head_ == nullptr) {
          tail_ = nullptr;
        }
        job->next = nullptr;
        running_ = job;
      } else if (stopRequested_) {
        return;
      }
    }
    if (job != nullptr) {
      job->run();
      {
        CriticalSectionLock hold(queueLock_);
        running_ = nullptr;
      }
      // Counted before the post: the player's thread may run the completion at once.
      outstanding_.fetch_add(1);
      postMessage(new Completion(job));
      continue;
    }
    idle();
    const bool timedOut = wake_.wait(idleWaitMs_) == 1;
    bool notify = false;
    {
      CriticalSectionLock hold(queueLock_);
      lastWaitTimedOut_ = timedOut && head_ == nullptr;
      notify = lastWaitTimedOut_ && !stopRequested_ && outstanding_.load() == 0;
    }
    if (notify) {
      postMessage(new IdleNotice);
    }
  }
}

bool WorkerThread::stopIdle() {
  {
    CriticalSectionLock hold(queueLock_);
    if (!lastWaitTimedOut_ || head_ != nullptr || stopRequested_) {
      return false;
    }
  }
  stoppedIdle_.store(true);
  stop();
  cancelAndRelease();
  return true;
}

void WorkerThread::requestStop() {
  WorkerJob* drained = nullptr;
  {
    CriticalSectionLock hold(queueLock_);
    stopRequested_ = true;
    if (running_ != nullptr) running_->cancel();
    drained = head_;
    head_ = tail_ = nullptr;
    for (WorkerJob* job = drained; job != nullptr; job = job->next) job->cancel();
  }
  while (drained != nullptr) {
    WorkerJob* next = drained->next;
    drained->release();
    drained = next;
  }
  wake_.signal();
}

void WorkerThread::stop() {
  requestStop();
  thread_.stop(host::PlatformCondition::kWaitForever);
  threadDone.store(true);
}

void WorkerThread::wakeWhenIdle() {
  bool empty;
  {
    CriticalSectionLock hold(queueLock_);
    empty = head_ == nullptr;
  }
  if (empty) {
    wake_.signal();
  }
}

bool WorkerThread::stopRequested() const {
  CriticalSectionLock hold(queueLock_);
  return stopRequested_;
}

void WorkerThread::onCancel() {
  requestStop();
}

void WorkerThread::abort() {
  requestStop();
}

void WorkerThread::waitForCompletion(int32_t remainingMs, int32_t /*timeoutMs*/) {
  thread_.stop(remainingMs > 0 ? static_cast<uint32_t>(remainingMs) : 0);
}

WorkerThread* CorePlayer::sharedWorkQueue() {
  auto* queue = static_cast<WorkerThread*>(asyncRegistry().findById(sharedWorkQueueId_));
  if (queue != nullptr && !queue->stopRequested()) return queue;
  queue = new WorkerThread(this, sharedWorkQueueIdleWaitMs);
  sharedWorkQueueId_ = queue->id;
  return queue;
}

}  // namespace coreplayer
