// The player's bitmap memory account: the bytes the renderer and the bitmap code hold, in total and in 17
// categories (numbered 1 to 17: images, bitmap data, filters, the display, the cache, script, sources), with
// the count of items accounted in each. Telemetry reports it as the bitmap memory metrics.
#pragma once

#include <cstdint>

namespace coreplayer {

struct BitmapMemoryAccount {
  static constexpr int32_t kCategories = 17;
  enum Category : int32_t {
    kBitmapData = 3,
    kFilter = 5,
    kDisplay = 11,
    kCache = 12,
    kScript = 15,
    kSource = 17
  };

  // An item of `bytes` starts or stops being accounted under `category` (other numbers are ignored).
  void add(int32_t category, uint64_t bytes) {
    if (category < 1 || category > kCategories) return;
    total += bytes;
    this->bytes[category] += bytes;
    counts[category]++;
  }
  void remove(int32_t category, uint64_t bytes) {
    if (category < 1 || category > kCategories || counts[category] == 0) return;
    uint64_t held = bytes < this->bytes[category] ? bytes : this->bytes[category];
    total -= held;
    this->bytes[category] -= held;
    counts[category]--;
  }

  uint64_t total = 0;
  // Indexed by category; entry 0 is unused.
  uint64_t bytes[kCategories + 1] = {};
  uint32_t counts[kCategories + 1] = {};
};

}  // namespace coreplayer
