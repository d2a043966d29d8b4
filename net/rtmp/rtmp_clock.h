// The millisecond clock the RTMP engine and its queues read: the owner supplies it (the player's own clock,
// which is the virtual clock in headless runs). 32 bits, wrapping; the engine only ever takes differences.
#pragma once

#include <cstdint>

namespace coreplayer {

class RtmpClock {
 public:
  virtual ~RtmpClock() = default;
  virtual uint32_t currentTimeMs() = 0;
};

}  // namespace coreplayer
