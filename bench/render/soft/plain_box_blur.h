// The plain separable box blur the renderer's blurs are compared with: a running sum and a division per
// channel, one direction per pass (rows read, columns written), the floor any blur should reach.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarro::bench {

// One direction of a box blur of 2r + 1 taps with clamped ends, reading rows and writing columns.
inline void plainBoxPass(const uint32_t* src, uint32_t* dst, int width, int height, int r) {
  const int taps = 2 * r + 1;
  for (int y = 0; y < height; y++) {
    const uint32_t* line = src + (size_t)y * width;
    uint32_t sum[4] = {0, 0, 0, 0};
    for (int j = -r; j <= r; j++) {
      uint32_t p = line[j < 0 ? 0 : (j >= width ? width - 1 : j)];
      for (int c = 0; c < 4; c++) sum[c] += (p >> (8 * c)) & 0xFF;
    }
    for (int x = 0; x < width; x++) {
      dst[(size_t)x * height + y] =
          (sum[3] / taps) << 24 | (sum[2] / taps) << 16 | (sum[1] / taps) << 8 | (sum[0] / taps);
      int in = x + r + 1, out = x - r;
      uint32_t pin = line[in >= width ? width - 1 : in], pout = line[out < 0 ? 0 : out];
      for (int c = 0; c < 4; c++) sum[c] += ((pin >> (8 * c)) & 0xFF) - ((pout >> (8 * c)) & 0xFF);
    }
  }
}

// The same pass over 8-bit samples.
inline void plainAlphaPass(const uint8_t* src, uint8_t* dst, int width, int height, int r) {
  const int taps = 2 * r + 1;
  for (int y = 0; y < height; y++) {
    const uint8_t* line = src + (size_t)y * width;
    uint32_t sum = 0;
    for (int j = -r; j <= r; j++) sum += line[j < 0 ? 0 : (j >= width ? width - 1 : j)];
    for (int x = 0; x < width; x++) {
      dst[(size_t)x * height + y] = (uint8_t)(sum / taps);
      int in = x + r + 1, out = x - r;
      sum += line[in >= width ? width - 1 : in] - line[out < 0 ? 0 : out];
    }
  }
}

}  // namespace tarro::bench
