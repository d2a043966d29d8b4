// `CrossThreadCall`, the player's debugger bridge: a mailbox of numbered requests that any thread may post
// and the wait loop that holds the player at a debugger break. The wait runs on the player's thread; it ends
// on a resume (1027) or stop (1028) request, or as soon as the debugger's own pass says there is no tool to
// wait for. Requests carry no pointers, so a request posted by another thread never outlives what it names.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace coreplayer {

class CrossThreadCall {
 public:
  enum Request : int32_t { kAfterScriptCall = 1026, kResume = 1027, kStop = 1028 };

  // Any thread.
  void post(Request request, int32_t value);
  // The thread that runs the wait (0 while none waits).
  bool ownedByCurrentThread() const;
  bool waiting() const { return waiting_; }

  // Holds the calling thread until a resume or stop request arrives or `pass` answers false. `pass` runs
  // about once a millisecond and lets the debugger serve its tool. True when a resume ended the wait. A
  // wait already running on this bridge is not entered again (false at once).
  bool wait(const std::function<bool()>& pass);

 private:
  struct Posted {
    Request request;
    int32_t value;
  };
  bool takeReply(bool* resumed);

  mutable std::mutex mutex_;
  std::deque<Posted> requests_;
  bool waiting_ = false;
  uint32_t owner_ = 0;
};

}  // namespace coreplayer
