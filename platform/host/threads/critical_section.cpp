// Recursive pthread mutexes with the per-entry-record bookkeeping that lets an aborted entry release them.
#include "platform/host/threads/critical_section.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace host {
namespace {

thread_local AbortUnwindList* tCurrentList = nullptr;

[[noreturn]] void fatal(const char* what, int error) {
  std::fprintf(stderr, "fatal: %s (error %d)\n", what, error);
  std::abort();
}

}  // namespace

AbortUnwindObject::~AbortUnwindObject() {
  if (owner_) owner_->remove(this);
}

AbortUnwindList::~AbortUnwindList() {
  while (head_) remove(head_);
}

void AbortUnwindList::add(AbortUnwindObject* object) {
  if (object->owner_ == this) return;
  if (object->owner_) object->owner_->remove(object);
  object->owner_ = this;
  object->prev_ = nullptr;
  object->next_ = head_;
  if (head_) head_->prev_ = object;
  head_ = object;
  ++size_;
}

void AbortUnwindList::remove(AbortUnwindObject* object) {
  if (object->owner_ != this) return;
  if (object->prev_) {
    object->prev_->next_ = object->next_;
  } else {
    head_ = object->next_;
  }
  if (object->next_) object->next_->prev_ = object->prev_;
  object->prev_ = object->next_ = nullptr;
  object->owner_ = nullptr;
  --size_;
}

void AbortUnwindList::unwindAll() {
  while (head_) {
    AbortUnwindObject* object = head_;
    object->abortUnwind();
    remove(object);  // in case the object did not unlink itself
  }
}

AbortUnwindList* currentAbortUnwindList() {
  return tCurrentList;
}

AbortUnwindList* exchangeCurrentAbortUnwindList(AbortUnwindList* list) {
  AbortUnwindList* previous = tCurrentList;
  tCurrentList = list;
  return previous;
}

CriticalSection::~CriticalSection() {
  // The levels still counted are dropped without unlocking: the mutex goes away with the section.
  nesting_ = 0;
  if (abortList()) abortList()->remove(this);
}

void CriticalSection::enterNesting() {
  AbortUnwindList* list = tCurrentList;
  if (!list) return;
  if (nesting_++ == 0) list->add(this);
}

void CriticalSection::leaveNesting() {
  if (nesting_ == 0 || !tCurrentList) return;
  if (--nesting_ == 0 && abortList()) abortList()->remove(this);
}

void CriticalSection::abortUnwind() {
  // Runs on the aborting thread, which holds every counted level; its record may already be off the
  // thread's stack of current lists, so the count is dropped here rather than through leaveNesting.
  while (nesting_ != 0) {
    if (--nesting_ == 0 && abortList()) abortList()->remove(this);
    release();
  }
}

static_assert(sizeof(pthread_mutex_t) <= 48, "PlatformCriticalSection storage too small");
static_assert(alignof(pthread_mutex_t) <= 8, "PlatformCriticalSection storage misaligned");

void* PlatformCriticalSection::mutex() {
  return storage_;
}

PlatformCriticalSection::~PlatformCriticalSection() {
  if (state_ == State::kReady) destroy();
}

std::unique_ptr<PlatformCriticalSection> PlatformCriticalSection::create(int* error) {
  auto section = std::make_unique<PlatformCriticalSection>();
  int result = section->init();
  if (error) *error = result;
  if (result != 0) return nullptr;
  return section;
}

int PlatformCriticalSection::init() {
  if (state_ == State::kReady) return 0;
  pthread_mutexattr_t attr;
  int error = pthread_mutexattr_init(&attr);
  if (error == 0) {
    error = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    if (error == 0) error = pthread_mutex_init(new (storage_) pthread_mutex_t, &attr);
    pthread_mutexattr_destroy(&attr);
  }
  state_ = error == 0 ? State::kReady : State::kFailed;
  return error;
}

int PlatformCriticalSection::destroy() {
  if (state_ != State::kReady) return 0;
  auto* m = static_cast<pthread_mutex_t*>(mutex());
  int error = pthread_mutex_trylock(m);
  if (error == 0) {
    error = pthread_mutex_unlock(m);
    // When this very thread still holds it (the trylock only added a level), destroy refuses with EBUSY and
    // the mutex stays alive, like one held by another thread.
    if (error == 0) error = pthread_mutex_destroy(m);
  }
  state_ = State::kDestroyed;
  return error;
}

bool PlatformCriticalSection::tryLock() {
  if (state_ != State::kReady) return false;
  if (pthread_mutex_trylock(static_cast<pthread_mutex_t*>(mutex())) != 0) return false;
  enterNesting();
  return true;
}

void PlatformCriticalSection::acquire() {
  if (state_ == State::kReady) {
    int error = pthread_mutex_lock(static_cast<pthread_mutex_t*>(mutex()));
    if (error != 0) fatal("pthread_mutex_lock", error);
    return;
  }
  if (state_ != State::kDestroyed) fatal("lock of a critical section that was not initialised", 0);
}

void PlatformCriticalSection::release() {
  if (state_ == State::kReady) pthread_mutex_unlock(static_cast<pthread_mutex_t*>(mutex()));
}

TMutex::TMutex() {
  int error = section.init();
  if (error != 0) fatal("cannot create a mutex", error);
}

TMutex::~TMutex() {
  section.destroy();
}

}  // namespace host
