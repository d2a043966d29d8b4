// The running application's API version, as the platform answers it, for the device services whose answers
// depend on it (sensor permissions, game input). The shell installs its source; without one every rule of
// the newest applications holds.
#pragma once

#include <cstdint>
#include <limits>

namespace coreplayer {

inline constexpr int32_t kNewestApiVersion = std::numeric_limits<int32_t>::max();

int32_t runningApiVersion();
// Null restores the newest.
void setRunningApiVersionSource(int32_t (*source)());

}  // namespace coreplayer
