// The safepoint protocol: registration of entries, the safe blocking steps, and running a job while every
// other isolate's registered thread is safe.
#include "vm/lib/safepoint.h"

#include <sched.h>

#include "vm/core/avm_core.h"
#include "vm/core/platform_services.h"

namespace korvex {

namespace {
thread_local SafepointEntry* tCurrentEntry = nullptr;

void setCurrentEntry(SafepointEntry* e) {
  tCurrentEntry = e;
  // The core's interrupt handling answers safepoint requests through the thread's record.
  SafepointThread::setCurrent(e);
}
}  // namespace

SafepointEntry* SafepointEntry::current() {
  return tCurrentEntry;
}

void SafepointEntry::announceAtSafepoint() {
  blockSafely([] {});
}

namespace detail {

void markSafe(SafepointEntry* entry, const void* savedRegisters) {
  entry->savedContext_ = savedRegisters;
  std::atomic_thread_fence(std::memory_order_seq_cst);
  entry->setStatus(SafepointEntry::kSafe);
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

void leaveSafe(SafepointEntry* entry) {
  // Taking the coordinator's mutex waits for a job in progress: its requester holds it for the whole job.
  RecursiveMonitor& m = entry->coordinator()->monitor();
  m.lock();
  entry->setStatus(SafepointEntry::kRunning);
  m.notifyAll();
  m.unlock();
}

void spillRegistersAndCall(void (*fn)(void* registers, void* context), void* context) {
  withRegistersOnStack(fn, context);
}

}  // namespace detail

void lockSafely(pthread_mutex_t* mutex) {
  if (pthread_mutex_trylock(mutex) == 0) return;
  SafepointEntry* entry = SafepointEntry::current();
  if (!entry || !entry->coordinator() || entry->status() != SafepointEntry::kRunning) {
    pthread_mutex_lock(mutex);
    return;
  }
  blockSafely([mutex] { pthread_mutex_lock(mutex); });
}

// ---- the coordinator

SafepointCoordinator::SafepointCoordinator() : processorCount_(hardwareConcurrency()) {}

bool SafepointCoordinator::isRequester(pthread_t thread) const {
  pthread_t r = requester_.load(std::memory_order_acquire);
  return r != 0 && pthread_equal(r, thread);
}

void SafepointCoordinator::addEntry(SafepointEntry* entry) {
  if (SafepointEntry* outer = SafepointEntry::current()) {
    // The enclosing registration stays safe while the inner one runs: only the innermost entry of a thread
    // runs script code.
    outer->savedContext_ = entry;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    outer->setStatus(SafepointEntry::kSafe);
    entry->enclosing_ = outer;
  }
  monitor_.lock();
  entry->prev_ = nullptr;
  entry->next_ = head_;
  if (head_) head_->prev_ = entry;
  head_ = entry;
  entry->coordinator_ = this;
  monitor_.notifyAll();
  monitor_.unlock();
  setCurrentEntry(entry);
}

void SafepointCoordinator::removeEntry(SafepointEntry* entry) {
  lockSafely(monitor_.mutex());
  if (entry->prev_) entry->prev_->next_ = entry->next_;
  if (entry->next_) entry->next_->prev_ = entry->prev_;
  if (head_ == entry) head_ = entry->next_;
  entry->prev_ = entry->next_ = nullptr;
  entry->coordinator_ = nullptr;
  monitor_.notifyAll();
  monitor_.unlock();
  SafepointEntry* outer = entry->enclosing_;
  entry->enclosing_ = nullptr;
  setCurrentEntry(outer);
  if (outer) {
    RecursiveMonitor& m = outer->coordinator_->monitor();
    m.lock();
    outer->setStatus(SafepointEntry::kRunning);
    m.notifyAll();
    m.unlock();
  }
}

bool SafepointCoordinator::flagRunningEntries(SafepointEntry* own) {
  for (SafepointEntry* e = head_; e; e = e->next_) {
    if (own && e->isolateId_ == own->isolateId_) continue;
    if (e->status() != SafepointEntry::kRunning || !e->interruptWord_) continue;
    int32_t expected = kNoInterrupt;
    if (!e->interruptWord_->compare_exchange_strong(expected, kSafepoint, std::memory_order_seq_cst) &&
        expected != kSafepoint) {
      return false;
    }
  }
  return true;
}

void SafepointCoordinator::waitUntilAllSafe(SafepointEntry* own) {
  // The requester's own isolate is neither flagged nor waited for.
  auto allSafe = [this, own] {
    for (SafepointEntry* e = head_; e; e = e->next_) {
      if (own && e->isolateId_ == own->isolateId_) continue;
      if (e->status() == SafepointEntry::kRunning) return false;
    }
    return true;
  };
  uint32_t polls = 0;
  while (!allSafe()) {
    if (processorCount_ < 2 || ++polls % 127 == 0) sched_yield();
  }
}

void SafepointCoordinator::runJob(SafepointJob* job) {
  lockSafely(monitor_.mutex());
  SafepointEntry* own = SafepointEntry::current();
  if (own && own->coordinator_ != this) own = nullptr;
  for (;;) {
    if (own) own->setStatus(SafepointEntry::kSafe);
    requester_.store(pthread_self(), std::memory_order_release);
    if (flagRunningEntries(own)) break;
    // Another interrupt is pending on a core: withdraw, let that core act on it, and try again.
    if (own) own->setStatus(SafepointEntry::kRunning);
    requester_.store(0, std::memory_order_release);
    monitor_.wait();
  }
  waitUntilAllSafe(own);
  if (own && own->interruptWord_) own->interruptWord_->store(kNoInterrupt, std::memory_order_release);
  job->run();
  if (own) own->setStatus(SafepointEntry::kRunning);
  requester_.store(0, std::memory_order_release);
  monitor_.unlock();
}

// ---- the scope

SafepointScope::SafepointScope(SafepointCoordinator* coordinator, std::atomic<int32_t>* interruptWord,
                               int32_t isolateId)
    : coordinator_(coordinator) {
  if (!coordinator_) return;
  entry_.interruptWord_ = interruptWord;
  entry_.isolateId_ = isolateId;
  coordinator_->addEntry(&entry_);
}

void SafepointScope::leave() {
  if (!coordinator_) return;
  coordinator_->removeEntry(&entry_);
  coordinator_ = nullptr;
  entry_.interruptWord_ = nullptr;
  entry_.isolateId_ = 0;
}

}  // namespace korvex
