// The status FIFO's link operations.
#include "net/rtmp/connection/status_fifo.h"

namespace coreplayer {

void StatusFifo::push(std::unique_ptr<StatusRecord> record) {
  record->next.reset();
  host::CriticalSectionLock hold(lock_);
  StatusRecord* added = record.get();
  if (tail_ == nullptr) {
    head_ = std::move(record);
  } else {
    tail_->next = std::move(record);
  }
  tail_ = added;
}

std::unique_ptr<StatusRecord> StatusFifo::pop() {
  host::CriticalSectionLock hold(lock_);
  if (!head_) return nullptr;
  std::unique_ptr<StatusRecord> first = std::move(head_);
  head_ = std::move(first->next);
  if (!head_) tail_ = nullptr;
  return first;
}

void StatusFifo::clear() {
  std::unique_ptr<StatusRecord> all;
  {
    host::CriticalSectionLock hold(lock_);
    all = std::move(head_);
    tail_ = nullptr;
  }
  // Freed outside the lock and one by one: a long chain of unique_ptr links would otherwise recurse once
  // per record.
  while (all) all = std::move(all->next);
}

void StatusFifo::forgetGroup(const NetConnectionGroup* group) {
  host::CriticalSectionLock hold(lock_);
  for (StatusRecord* r = head_.get(); r; r = r->next.get())
    if (r->group == group) r->group = nullptr;
}

bool StatusFifo::empty() {
  host::CriticalSectionLock hold(lock_);
  return !head_;
}

}  // namespace coreplayer
