// The processor count, the recursive monitor and the numbered worker thread. Timed waits measure their
// deadline on the monotonic clock, so a change of the wall clock neither shortens nor stretches them.
#include "vm/lib/thread_primitives.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "vm/gc/fixed_malloc.h"
#include "vm/lib/safepoint.h"

namespace korvex {

namespace {

std::atomic<int32_t> gThreadCounter{0};
thread_local WorkerThread* tCurrentWorkerThread = nullptr;

}  // namespace

int32_t normalizeProcessorCount(int64_t reported) {
  if (reported < 2) return 1;
  return reported > INT32_MAX ? INT32_MAX : static_cast<int32_t>(reported);
}

int32_t hardwareConcurrency() {
  static const int32_t count = normalizeProcessorCount(sysconf(_SC_NPROCESSORS_ONLN));
  return count;
}

// ---- RecursiveMonitor

RecursiveMonitor::RecursiveMonitor() {
  // A mutex whose recursive attribute cannot be set still gets initialised, with the default attributes,
  // rather than being left as the failed attribute calls left it.
  pthread_mutexattr_t attr;
  bool haveAttr = pthread_mutexattr_init(&attr) == 0;
  if (haveAttr && pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0) {
    pthread_mutex_init(&mutex_, &attr);
  } else {
    pthread_mutex_init(&mutex_, nullptr);
  }
  if (haveAttr) pthread_mutexattr_destroy(&attr);

  pthread_condattr_t condAttr;
  if (pthread_condattr_init(&condAttr) == 0) {
    pthread_condattr_setclock(&condAttr, CLOCK_MONOTONIC);
    pthread_cond_init(&condition_, &condAttr);
    pthread_condattr_destroy(&condAttr);
  } else {
    pthread_cond_init(&condition_, nullptr);
  }
}

RecursiveMonitor::~RecursiveMonitor() {
  pthread_cond_destroy(&condition_);
  pthread_mutex_destroy(&mutex_);
}

bool RecursiveMonitor::timedWaitPlain(int64_t milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
  deadline.tv_nsec += static_cast<long>((milliseconds % 1000) * 1000000);
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return pthread_cond_timedwait(&condition_, &mutex_, &deadline) == ETIMEDOUT;
}

void RecursiveMonitor::wait() {
  blockSafely([this] { waitPlain(); });
}

bool RecursiveMonitor::timedWait(int64_t milliseconds) {
  return blockSafely([this, milliseconds] { return timedWaitPlain(milliseconds); });
}

MonitorLocker::MonitorLocker(RecursiveMonitor& m) : monitor_(m) {
  lockSafely(m.mutex());
}

// ---- WorkerThread

WorkerThread::WorkerThread(ThreadBody* body) : body_(body) {
  setName(gThreadCounter.fetch_add(1, std::memory_order_acq_rel) + 1);
}

WorkerThread::~WorkerThread() {
  {
    MonitorLocker lock(monitor_);
    if (runState_ != kNotStarted) {
      while (runState_ == kStarted || joiners_ > 0) monitor_.wait();
    }
  }
  QZgc::systemFree(name_);
}

void WorkerThread::setName(int32_t number) {
  number_ = number;
  char text[32];
  int n = std::snprintf(text, sizeof text, "Thread-%d", number);
  name_ = static_cast<char*>(QZgc::systemAlloc(static_cast<size_t>(n) + 1));
  std::memcpy(name_, text, static_cast<size_t>(n) + 1);
}

bool WorkerThread::start() {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  if (pthread_attr_setstacksize(&attr, kStackSize) != 0) {
    pthread_attr_destroy(&attr);
    return false;
  }
  bool started = false;
  {
    // The new thread waits for this lock before it runs the body, so the state is 1 when it does.
    MonitorLocker lock(monitor_);
    if (runState_ == kNotStarted && pthread_create(&thread_, &attr, &WorkerThread::threadMain, this) == 0) {
      runState_ = kStarted;
      started = true;
    }
  }
  pthread_attr_destroy(&attr);
  return started;
}

void* WorkerThread::threadMain(void* self) {
  auto* t = static_cast<WorkerThread*>(self);
  tCurrentWorkerThread = t;
  t->monitor_.lock();
  t->monitor_.unlock();
  t->body_->run();
  t->monitor_.lock();
  pthread_detach(t->thread_);
  t->runState_ = kFinished;
  t->monitor_.notifyAll();
  t->monitor_.unlock();
  return nullptr;
}

void WorkerThread::join() {
  MonitorLocker lock(monitor_);
  // A thread that never started has nothing to wait for (waiting would never end).
  if (runState_ != kStarted) return;
  joiners_++;
  while (runState_ != kFinished) monitor_.wait();
  joiners_--;
  monitor_.notifyAll();
}

int32_t WorkerThread::runState() {
  MonitorLocker lock(monitor_);
  return runState_;
}

WorkerThread* WorkerThread::current() {
  return tCurrentWorkerThread;
}

}  // namespace korvex
