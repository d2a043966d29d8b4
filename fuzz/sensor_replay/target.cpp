// Sensor replay parser on arbitrary bytes: a replay parses within its caps (times in order and in range,
// finite values, known kinds) or fails with a line-numbered message and keeps nothing; never a crash, a
// hang or unbounded memory.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/host/devices/sensor_replay.h"

using host::ReplayLine;
using host::SensorReplay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SensorReplay replay;
  std::string error;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!replay.parse(text, &error)) {
    if (error.rfind("sensors line ", 0) != 0 || !replay.lines().empty()) std::abort();
    return 0;
  }
  if (replay.lines().size() > SensorReplay::kMaxLines) std::abort();
  int64_t last = 0;
  for (const ReplayLine& line : replay.lines()) {
    if (line.timeMs < last || line.timeMs > SensorReplay::kMaxTimeMs) std::abort();
    last = line.timeMs;
    for (double v : line.v)
      if (!std::isfinite(v)) std::abort();
  }
  return 0;
}
