// Worker threads over std::thread. The state a running thread touches lives in a block shared between the
// object and the thread, so the thread can outlive an owner that gave up waiting for it.
#include "platform/host/threads/safe_thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

#include "platform/host/log.h"
#include "platform/host/thread_util.h"
#include "platform/host/threads/critical_section.h"

namespace host {
namespace {

void defaultBody(void (*entry)(void*), void* argument) {
  AbortUnwindList list;
  ScopedAbortUnwindList scope(list);
  try {
    entry(argument);
  } catch (const std::exception& e) {
    logf(1, "TSafeThread: entry ended by an exception: %s\n", e.what());
    list.unwindAll();
  } catch (...) {
    logf(1, "TSafeThread: entry ended by an exception\n");
    list.unwindAll();
  }
}

std::atomic<ThreadBodyWrapper> gBodyWrapper{&defaultBody};

thread_local const TSafeThread* tCurrentThread = nullptr;

unsigned instanceId(const void* object) {
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(object));
}

}  // namespace

bool ThreadList::add(const TSafeThread* thread) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (count_ >= kCapacity) return false;
  threads_[count_++] = thread;
  return true;
}

void ThreadList::remove(const TSafeThread* thread) {
  std::lock_guard<std::mutex> guard(mutex_);
  for (int i = 0; i < count_; ++i) {
    if (threads_[i] == thread) {
      threads_[i] = threads_[--count_];
      threads_[count_] = nullptr;
      return;
    }
  }
}

int ThreadList::count() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return count_;
}

bool ThreadList::contains(const TSafeThread* thread) const {
  std::lock_guard<std::mutex> guard(mutex_);
  return std::find(threads_, threads_ + count_, thread) != threads_ + count_;
}

// The listed threads are their owners' objects; the list only reaches them while they are registered, and a
// thread leaves the list under the same lock before it is destroyed.
void ThreadList::markAllForSuspend() {
  std::lock_guard<std::mutex> guard(mutex_);
  for (int i = 0; i < count_; ++i) const_cast<TSafeThread*>(threads_[i])->suspend();
}

void ThreadList::resumeAll() {
  std::lock_guard<std::mutex> guard(mutex_);
  for (int i = 0; i < count_; ++i) const_cast<TSafeThread*>(threads_[i])->resume();
}

void setThreadBodyWrapper(ThreadBodyWrapper wrapper) {
  gBodyWrapper.store(wrapper ? wrapper : &defaultBody);
}

struct TSafeThread::State {
  int kind = 0;
  char name[kNameCapacity] = {};

  mutable std::mutex mutex;  // guards stopRequested, running, thread and list
  std::condition_variable finished;
  bool stopRequested = false;
  bool running = false;
  std::thread thread;
  Entry entry = nullptr;
  void* argument = nullptr;
  ThreadList* list = nullptr;

  mutable std::mutex suspendMutex;
  std::condition_variable resumed;
  int suspendRequested = 0;
};

TSafeThread::TSafeThread(int kind) : state_(std::make_shared<State>()) {
  state_->kind = kind;
}

TSafeThread::~TSafeThread() {
  // A thread parked in checkSuspend could never see the stop request.
  resume();
  if (stop(kDestructorStopMs)) return;
  std::lock_guard<std::mutex> guard(state_->mutex);
  if (state_->thread.joinable()) state_->thread.detach();
  logf(1, "TSafeThread %x: still running after %u ms, left to finish on its own\n", instanceId(this),
       static_cast<unsigned>(kDestructorStopMs));
}

bool TSafeThread::start(Entry entry, void* argument, int priority, const char* name, ThreadList* list) {
  std::shared_ptr<State> s = state_;
  std::thread finished;
  std::unique_lock<std::mutex> lock(s->mutex);
  logf(2, "Thread Start: id=%x, instance=%x\n", currentThreadId(), instanceId(this));
  if (s->running || s->stopRequested) return false;
  // The previous run has ended (running is false); collect its thread before starting the next.
  if (s->thread.joinable()) finished = std::move(s->thread);
  s->entry = entry;
  s->argument = argument;
  s->list = nullptr;
  if (list && list->add(this)) s->list = list;
  std::strncpy(s->name, name ? name : "", kNameCapacity - 1);
  s->name[kNameCapacity - 1] = 0;
  if (finished.joinable()) {
    lock.unlock();
    finished.join();
    lock.lock();
  }
  try {
    s->thread = std::thread([s, self = this] {
      setCurrentThreadName(s->name);
      tCurrentThread = self;
      gBodyWrapper.load()(s->entry, s->argument);
      tCurrentThread = nullptr;
      std::lock_guard<std::mutex> guard(s->mutex);
      // Only compared, never dereferenced: the owner may be gone by now.
      if (s->list) s->list->remove(self);
      s->list = nullptr;
      s->running = false;
      s->stopRequested = false;
      s->finished.notify_all();
    });
  } catch (const std::system_error& e) {
    logf(1, "TSafeThread %x: cannot create the thread: %s\n", instanceId(this), e.what());
    if (s->list) s->list->remove(this);
    s->list = nullptr;
    return false;
  }
  (void)priority;
  s->running = true;
  return true;
}

bool TSafeThread::stop(uint32_t timeoutMs) {
  std::shared_ptr<State> s = state_;
  std::unique_lock<std::mutex> lock(s->mutex);
  if (s->running) {
    s->stopRequested = true;
    // Deadlines are capped like every other millisecond deadline; the thread gets at least one period.
    uint32_t waitMs = std::clamp<uint32_t>(timeoutMs, 20, 2147483647u);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    if (!s->finished.wait_until(lock, deadline, [&] { return !s->running; })) return false;
  }
  std::thread ended = std::move(s->thread);
  lock.unlock();
  if (ended.joinable()) ended.join();
  return true;
}

const TSafeThread* TSafeThread::current() {
  return tCurrentThread;
}

bool TSafeThread::isRunning() const {
  std::lock_guard<std::mutex> guard(state_->mutex);
  return state_->running;
}

bool TSafeThread::isStopRequested() const {
  std::lock_guard<std::mutex> guard(state_->mutex);
  return state_->stopRequested;
}

void TSafeThread::suspend() {
  std::lock_guard<std::mutex> guard(state_->suspendMutex);
  logf(2, "Mark thread for suspending: id=%x, instance=%x\n", currentThreadId(), instanceId(this));
  logf(2, "TSafeThread %x: Marked for suspending\n", instanceId(this));
  state_->suspendRequested = 1;
}

void TSafeThread::resume() {
  std::lock_guard<std::mutex> guard(state_->suspendMutex);
  if (state_->suspendRequested)
    logf(2, "Thread Resumed: id=%x, instance=%x\n", currentThreadId(), instanceId(this));
  state_->suspendRequested = 0;
  state_->resumed.notify_all();
}

void TSafeThread::checkSuspend() {
  std::unique_lock<std::mutex> lock(state_->suspendMutex);
  while (state_->suspendRequested) {
    logf(2, "Thread Suspended: id=%x, instance=%x\n", currentThreadId(), instanceId(this));
    state_->resumed.wait(lock);
  }
}

bool TSafeThread::isSuspendRequested() const {
  std::lock_guard<std::mutex> guard(state_->suspendMutex);
  return state_->suspendRequested != 0;
}

int TSafeThread::kind() const {
  return state_->kind;
}

const char* TSafeThread::name() const {
  return state_->name;
}

}  // namespace host
