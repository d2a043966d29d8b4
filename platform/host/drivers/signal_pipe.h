// SIGINT, SIGTERM and SIGUSR1 through a self-pipe: the handler only writes the signal's number to a pipe,
// whose read end is a file-descriptor source of a run loop, so the callback runs on that loop's thread as an
// ordinary turn. One pipe is installed at a time; the handlers it replaced come back when it is destroyed.
#pragma once

#include <functional>

#include "platform/host/runloop/run_loop.h"

namespace host::drivers {

class SignalPipe {
 public:
  SignalPipe(RunLoop& loop, std::function<void(int signal)> onSignal);
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  // False when the pipe or the handlers could not be set up (another pipe is installed, or the system
  // refused).
  bool installed() const { return installed_; }

 private:
  void drain();

  RunLoop& loop_;
  std::function<void(int)> onSignal_;
  int fds_[2] = {-1, -1};
  SourceId source_ = 0;
  bool installed_ = false;
};

}  // namespace host::drivers
