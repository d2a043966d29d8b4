// The JPEG decoder's deblocking filter as it reads plainly, each line filtered straight into its column of
// the transposed result: the reference the decoder's own filter must match byte for byte, and the peer its
// benchmark measures it against.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tarro::testing {

inline void deblockPlainly(uint8_t* plane, uint8_t* scratch, int32_t width, int32_t height,
                           int32_t strength) {
  const int32_t limit = std::min(strength / 4, 127);
  auto correction = [limit](int32_t x) {
    const int32_t m = x < 0 ? -x : x;
    if (m > 2 * limit) return 0;
    return m < limit ? x : (x < 0 ? -1 : 1) * (2 * limit - m);
  };
  auto clamp = [](int32_t v) { return uint8_t(std::clamp(v, 0, 255)); };
  auto pass = [&](const uint8_t* src, uint8_t* dst, int32_t w, int32_t h) {
    for (int32_t y = 0; y < h; y++) {
      const uint8_t* line = src + size_t(y) * w;
      auto put = [&](int32_t x, int32_t v) { dst[size_t(x) * h + y] = uint8_t(v); };
      for (int32_t x = 0; x < w; x++) put(x, line[x]);
      // The eight pixels around each block edge, s[0] … s[7], the edge between s[3] and s[4].
      for (int32_t edge = 8; edge + 8 <= w; edge += 8) {
        const uint8_t* s = line + edge - 4;
        int runs = 0;
        for (int i = 0; i + 1 < 8; i++) runs += s[i] == s[i + 1] ? 1 : 0;
        if (runs >= 6) {
          // Smooth: each of the eight becomes the mean of its seven neighbours and itself twice.
          for (int i = 0; i < 8; i++) {
            int32_t total = 4 + s[i];
            for (int k = i - 3; k <= i + 3; k++) total += s[k];
            put(edge - 4 + i, total >> 3);
          }
        } else {
          const int32_t d = correction((s[2] - s[5] + 3 * (s[4] - s[3]) + 4) >> 3);
          put(edge - 1, clamp(s[3] + d));
          put(edge, clamp(s[4] - d));
        }
      }
    }
  };
  pass(plane, scratch, width, height);
  pass(scratch, plane, height, width);
}

}  // namespace tarro::testing
