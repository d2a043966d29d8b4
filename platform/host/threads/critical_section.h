// The locks used outside the collector. `CriticalSection` is the abstract lock; `PlatformCriticalSection` is
// a recursive mutex that, when locked by a thread inside an entry record, registers itself with that record's
// abort-unwind list, so that an aborted entry (out of memory) releases every level it still holds. `TMutex`
// wraps one section; `CriticalSectionLock` holds one for a scope.
//
// The entry records themselves belong to the collector: it owns an `AbortUnwindList` per record and makes it
// the thread's current list while the record is pushed (`ScopedAbortUnwindList`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace host {

class AbortUnwindList;

// An object that an aborting entry record must release: linked into at most one list at a time.
class AbortUnwindObject {
 public:
  AbortUnwindObject() = default;
  AbortUnwindObject(const AbortUnwindObject&) = delete;
  AbortUnwindObject& operator=(const AbortUnwindObject&) = delete;
  virtual ~AbortUnwindObject();
  virtual void abortUnwind() = 0;
  AbortUnwindList* abortList() const { return owner_; }

 private:
  friend class AbortUnwindList;
  AbortUnwindObject* prev_ = nullptr;
  AbortUnwindObject* next_ = nullptr;
  AbortUnwindList* owner_ = nullptr;
};

// The abort-unwind list of one entry record.
class AbortUnwindList {
 public:
  AbortUnwindList() = default;
  AbortUnwindList(const AbortUnwindList&) = delete;
  AbortUnwindList& operator=(const AbortUnwindList&) = delete;
  ~AbortUnwindList();
  void add(AbortUnwindObject* object);
  void remove(AbortUnwindObject* object);
  // Calls abortUnwind on every object, newest first; each object removes itself (or is removed afterwards).
  void unwindAll();
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  AbortUnwindObject* head_ = nullptr;
  size_t size_ = 0;
};

// The calling thread's current list (the innermost entry record's), or null outside every record.
AbortUnwindList* currentAbortUnwindList();
// Makes `list` current and returns the previous one.
AbortUnwindList* exchangeCurrentAbortUnwindList(AbortUnwindList* list);

// Makes a list current for a scope; the form the collector's entry record and the thread bodies use.
class ScopedAbortUnwindList {
 public:
  explicit ScopedAbortUnwindList(AbortUnwindList& list) : previous_(exchangeCurrentAbortUnwindList(&list)) {}
  ~ScopedAbortUnwindList() { exchangeCurrentAbortUnwindList(previous_); }
  ScopedAbortUnwindList(const ScopedAbortUnwindList&) = delete;
  ScopedAbortUnwindList& operator=(const ScopedAbortUnwindList&) = delete;

 private:
  AbortUnwindList* previous_;
};

class CriticalSection : public AbortUnwindObject {
 public:
  ~CriticalSection() override;
  // Takes the lock; inside an entry record also counts the level and, at the first level, links the section
  // into the record's abort-unwind list. A thread outside every record locks without bookkeeping.
  void lock() {
    acquire();
    enterNesting();
  }
  // The bookkeeping half first, then the release.
  void unlock() {
    leaveNesting();
    release();
  }
  // Releases every level still held under entry records (an aborted entry).
  void abortUnwind() override;
  // How many times threads inside entry records hold the section.
  uint32_t nestingCount() const { return nesting_; }

 protected:
  virtual void acquire() = 0;
  virtual void release() = 0;
  // Only called by the thread that holds the section, so the count needs no further synchronisation.
  void enterNesting();
  void leaveNesting();

 private:
  uint32_t nesting_ = 0;
};

class PlatformCriticalSection : public CriticalSection {
 public:
  // Only clears the fields; the owner calls init before the first lock.
  PlatformCriticalSection() = default;
  ~PlatformCriticalSection() override;
  // A section that is ready to use, or null when the mutex cannot be made (the error goes to *error).
  static std::unique_ptr<PlatformCriticalSection> create(int* error = nullptr);

  // Makes the recursive mutex; 0 or the first error. A section whose init failed (or was never initialised)
  // must not be used: locking it ends the process rather than run without mutual exclusion.
  int init();
  // Destroys the mutex unless another thread holds it (then it is left alive); afterwards lock and unlock do
  // nothing, for owners that tear down while stragglers still call in.
  int destroy();
  bool initialised() const { return state_ == State::kReady; }
  bool tryLock();

 protected:
  void acquire() override;
  void release() override;

 private:
  enum class State : uint8_t { kNew, kReady, kFailed, kDestroyed };
  void* mutex();
  // Room for the system mutex; the .cpp checks that it fits.
  alignas(8) unsigned char storage_[48] = {};
  State state_ = State::kNew;
};

// One recursive section, initialised at construction (a failure to make it ends the process: it only happens
// when the system is out of resources).
struct TMutex {
  TMutex();
  ~TMutex();
  PlatformCriticalSection section;
};

class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CriticalSection& section) : section_(section) { section_.lock(); }
  explicit CriticalSectionLock(TMutex& mutex) : CriticalSectionLock(mutex.section) {}
  ~CriticalSectionLock() { section_.unlock(); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CriticalSection& section_;
};

}  // namespace host
