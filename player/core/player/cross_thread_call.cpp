#include "player/core/player/cross_thread_call.h"

#include "platform/host/thread_util.h"

namespace coreplayer {

void CrossThreadCall::post(Request request, int32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Requests other than the replies are only a nudge for the waiting player; a full mailbox keeps the
  // oldest so that a flood from another thread stays bounded.
  if (requests_.size() >= 64) return;
  requests_.push_back({request, value});
}

bool CrossThreadCall::ownedByCurrentThread() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_ && owner_ == host::currentThreadId();
}

bool CrossThreadCall::takeReply(bool* resumed) {
  std::lock_guard<std::mutex> lock(mutex_);
  while (!requests_.empty()) {
    Posted next = requests_.front();
    requests_.pop_front();
    if (next.request == kResume || next.request == kStop) {
      *resumed = next.request == kResume;
      return true;
    }
  }
  return false;
}

bool CrossThreadCall::wait(const std::function<bool()>& pass) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiting_) return false;
    waiting_ = true;
    owner_ = host::currentThreadId();
    // A reply left from an earlier wait belongs to that wait.
    requests_.clear();
  }
  bool resumed = false;
  for (;;) {
    if (takeReply(&resumed)) break;
    if (!pass()) break;
    if (takeReply(&resumed)) break;
    host::sleepMilliseconds(1);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  waiting_ = false;
  owner_ = 0;
  return resumed;
}

}  // namespace coreplayer
