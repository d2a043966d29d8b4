// A critical section held for a scope when there is one: the form for code whose lock may be absent (a
// player without a sound mixer, a sound without one).
#pragma once

#include "platform/host/threads/critical_section.h"

namespace host {

class OptionalCriticalSectionLock {
 public:
  explicit OptionalCriticalSectionLock(CriticalSection* section) : section_(section) {
    if (section_) section_->lock();
  }
  ~OptionalCriticalSectionLock() {
    if (section_) section_->unlock();
  }
  OptionalCriticalSectionLock(const OptionalCriticalSectionLock&) = delete;
  OptionalCriticalSectionLock& operator=(const OptionalCriticalSectionLock&) = delete;

 private:
  CriticalSection* section_;
};

}  // namespace host
