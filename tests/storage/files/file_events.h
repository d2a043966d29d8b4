// What the file tests share to watch asynchronous work: the player delivers the posted messages until a
// condition holds (or a time limit passes), and the events of a type in the natives' log are counted.
#pragma once

#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

#include "player/core/player/core_player.h"
#include "tests/natives/support/natives_world.h"

namespace natives_testing {

// Lets the player deliver its posted messages until `done` holds; false after 5 seconds.
template <class Done>
bool deliverUntil(coreplayer::CorePlayer* player, Done done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    player->drainAsyncMessages(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A few more rounds of delivery, for what must not come.
inline void deliverAWhile(coreplayer::CorePlayer* player) {
  for (int i = 0; i < 20; i++) {
    player->drainAsyncMessages(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

inline size_t countOf(const std::vector<Delivery>& log, const char* type) {
  size_t n = 0;
  for (const auto& d : log) n += d.type == type;
  return n;
}

}  // namespace natives_testing
