// The self-pipe: a signal handler may only call async-signal-safe functions, so it writes one byte (the
// signal's number) to a non-blocking pipe and returns; the run loop reads the byte on its own thread.
#include "platform/host/drivers/signal_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace host::drivers {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGUSR1};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

std::atomic<int> gWriteFd{-1};
struct sigaction gPrevious[kSignalCount];

void onSignal(int signal) {
  int saved = errno;
  int fd = gWriteFd.load();
  if (fd >= 0) {
    unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a pending signal; dropping this one loses nothing.
    (void)!::write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

SignalPipe::SignalPipe(RunLoop& loop, std::function<void(int signal)> onSignalCallback)
    : loop_(loop), onSignal_(std::move(onSignalCallback)) {
  if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) {
    fds_[0] = fds_[1] = -1;
    return;
  }
  int expected = -1;
  if (!gWriteFd.compare_exchange_strong(expected, fds_[1])) {
    // Another pipe owns the handlers.
    ::close(fds_[0]);
    ::close(fds_[1]);
    fds_[0] = fds_[1] = -1;
    return;
  }
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &gPrevious[i]);
  source_ = loop_.addFdSource(fds_[0], kFdReadable, [this](unsigned) { drain(); });
  installed_ = true;
}

SignalPipe::~SignalPipe() {
  if (installed_) {
    for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
    gWriteFd.store(-1);
    loop_.removeFdSource(source_);
  }
  if (fds_[0] >= 0) ::close(fds_[0]);
  if (fds_[1] >= 0) ::close(fds_[1]);
}

void SignalPipe::drain() {
  unsigned char bytes[16];
  ssize_t n;
  while ((n = ::read(fds_[0], bytes, sizeof bytes)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      if (onSignal_) onSignal_(bytes[i]);
    }
  }
}

}  // namespace host::drivers
