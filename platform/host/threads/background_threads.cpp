// Background workers: each waits for its work-ready event, runs the job and signals work-done.
#include "platform/host/threads/background_threads.h"

#include <algorithm>

#include "platform/host/thread_util.h"

namespace host {
namespace {

std::atomic<BackgroundJobHandler> gHandlers[kMaxBackgroundJobKind + 1];

void runJob(int kind, void* data) {
  if (kind == kJobWork) {
    if (data) static_cast<BackgroundWork*>(data)->work();
    return;
  }
  if (kind < 1 || kind > kMaxBackgroundJobKind) return;
  if (BackgroundJobHandler handler = gHandlers[kind].load()) handler(data);
}

}  // namespace

bool setBackgroundJobHandler(int kind, BackgroundJobHandler handler) {
  if (kind < 1 || kind > kMaxBackgroundJobKind || kind == kJobWork) return false;
  gHandlers[kind].store(handler);
  return true;
}

BackgroundThread::BackgroundThread() : workReady_(&thread_), workDone_(&thread_) {
  thread_.start(&BackgroundThread::loop, this, 0, "BackgroundThread");
}

BackgroundThread::~BackgroundThread() {
  stop_.store(true);
  workReady_.signal();
  thread_.stop(TSafeThread::kDestructorStopMs);
}

void BackgroundThread::loop(void* self) {
  auto* worker = static_cast<BackgroundThread*>(self);
  if (worker->thread_.isStopRequested()) return;
  while (!worker->stop_.load()) {
    worker->workReady_.wait(PlatformCondition::kWaitForever);
    worker->busy_.store(true);
    if (!worker->stop_.load()) runJob(worker->kind_.load(), worker->data_.load());
    worker->busy_.store(false);
    worker->workDone_.signal();
    if (worker->thread_.isStopRequested()) break;
  }
}

void BackgroundThread::post(int kind, void* data) {
  kind_.store(kind);
  data_.store(data);
  workDone_.reset();
  workReady_.signal();
}

void BackgroundThread::waitDone() {
  while (thread_.isRunning() && busy_.load()) workDone_.wait(100);
  available_.store(true);
}

BackgroundThreadManager::BackgroundThreadManager(int processors) {
  if (processors < 1) processors = getCpuCount();
  if (processors < 2) return;
  count_ = std::min(processors, kMaxWorkers);
  for (int i = 0; i < count_; ++i) workers_[i] = std::make_unique<BackgroundThread>();
  disabled_ = false;
}

BackgroundThreadManager::~BackgroundThreadManager() = default;

int BackgroundThreadManager::acquire(int wanted, BackgroundThread** out, bool includeLast) {
  if (disabled_) return 0;
  SpinLockHolder hold(lock_);
  int limit = std::min(wanted, count_);
  int candidates = includeLast ? count_ : count_ - 1;
  int taken = 0;
  for (int i = 0; i < candidates && taken < limit; ++i) {
    BackgroundThread* worker = workers_[i].get();
    if (worker->busy_.load() || !worker->available_.load()) continue;
    if (out) {
      worker->busy_.store(true);
      worker->available_.store(false);
      out[taken] = worker;
    }
    ++taken;
  }
  return taken;
}

}  // namespace host
