// The network as the game's tests see it: every URL connection of the process is answered in process by
// the URL loading's stand-in, with the status chosen here or a failure, and the URLs asked for are kept;
// the loopback-only switch stays on meanwhile, so nothing reaches an outside address. The pages the game
// opens outside itself (navigateToURL) are kept too, in place of the platform's logging opener.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/host/net/url_connection.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/ui/url_opening.h"

namespace tarro::testing {

class FakeConnection {
 public:
  FakeConnection() {
    host::net::setLoopbackOnly(true);
    host::net::setStandIn([this](const host::net::URLRequest& request) {
      std::lock_guard<std::mutex> hold(mutex_);
      requested_.push_back(request.url);
      return answer_;
    });
    host::ui::setURLOpener([this](const std::string& url) {
      std::lock_guard<std::mutex> hold(mutex_);
      opened_.push_back(url);
      return true;
    });
  }
  ~FakeConnection() {
    host::net::setStandIn(nullptr);
    host::ui::setURLOpener(nullptr);
    host::net::setLoopbackOnly(false);
  }
  FakeConnection(const FakeConnection&) = delete;
  FakeConnection& operator=(const FakeConnection&) = delete;

  // Every later request gets a response of this status (an empty body follows).
  void answerStatus(int32_t status) {
    std::lock_guard<std::mutex> hold(mutex_);
    answer_ = host::net::StandInAnswer{status, 0};
  }
  // Every later request fails with this platform URL error.
  void failWith(int32_t code) {
    std::lock_guard<std::mutex> hold(mutex_);
    answer_ = host::net::StandInAnswer{0, code};
  }
  std::vector<std::string> requested() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return requested_;
  }
  std::vector<std::string> opened() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return opened_;
  }
  // Delivers what the stand-in and the other run-loop sources have posted, without moving the clock.
  static void deliver() { host::RunLoop::current().runFor(0); }

 private:
  mutable std::mutex mutex_;
  host::net::StandInAnswer answer_;
  std::vector<std::string> requested_;
  std::vector<std::string> opened_;
};

}  // namespace tarro::testing
