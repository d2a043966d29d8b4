// The probe movie (tests/natives/display/probe_movie.h) played with the network: each turn runs the player's
// run loop and message drain and a play tick of 10 virtual milliseconds, with a real 10 ms for the network
// threads; work runs as the movie's code in the root's next enterFrame listener call when the fixture's
// `describe` runs `pending` for that event.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/host/runloop/run_loop.h"
#include "tests/natives/display/probe_movie.h"

namespace natives_testing {

class NetworkProbeMovie : public ProbeMovie {
 protected:
  void turn() {
    host::RunLoop::current().runFor(int64_t{10} * 1'000'000);
    movie.p->processAsyncMessages(1000);
    movie.tick(10);
  }
  bool pumpUntil(const std::function<bool()>& done, int maxMs = 8000) {
    for (int waited = 0; waited < maxMs && !done(); waited += 10) turn();
    return done();
  }
  bool logged(const std::string& line) {
    for (const std::string& e : events)
      if (e == line) return true;
    return false;
  }
  // Runs work as the movie's code in the root's next enterFrame listener call (which the movie's script
  // registered), then ticks until it ran.
  void inMovieCode(const std::function<void()>& work, int maxMs = 200) {
    bool ran = false;
    pending = [&] {
      ran = true;
      EXPECT_EQ(errorOf(work), -1) << text(thrown);
    };
    EXPECT_TRUE(pumpUntil([&] { return ran; }, maxMs));
  }

  std::function<void(const std::string&)> onEvent;
  std::function<void()> pending;
};

}  // namespace natives_testing
