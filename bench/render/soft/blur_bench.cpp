// A radius-8 blur (17-pixel box, one pass each way) over a 1024 x 1024 premultiplied image: the filters'
// box blur (blurCanvasRect) against a plain separable box blur with a running sum and a division per
// channel, the floor any blur should reach.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bench/compare.h"
#include "render/soft/blur.h"

namespace {

constexpr int kSize = 1024;
constexpr int kRadius = 8;

// One direction of a box blur of 2r + 1 taps with clamped ends, reading rows and writing columns.
void plainBoxPass(const uint32_t* src, uint32_t* dst, int width, int height, int r) {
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

void BM_BlurRadius8(benchmark::State& state) {
  coreplayer::MemoryCanvas src(kSize, kSize, coreplayer::kPixelFormatPremultiplied);
  coreplayer::MemoryCanvas dst(kSize, kSize, coreplayer::kPixelFormatPremultiplied);
  std::mt19937 random(5);
  for (int y = 0; y < kSize; y++) {
    for (int x = 0; x < kSize; x++) {
      uint32_t a = random() & 0xFF;
      *src.pixel32(x, y) = a << 24 | (a / 2) << 16 | (a / 3) << 8 | (a / 4);
    }
  }
  std::vector<uint32_t> temp(size_t(kSize) * kSize), out(size_t(kSize) * kSize);
  coreplayer::BlurSettings blur{2.0 * kRadius + 1, 2.0 * kRadius + 1, 1};
  tarro::bench::compareWithPeer(
      state,
      [&] {
        coreplayer::blurCanvasRect(blur, src, {0, kSize, 0, kSize}, dst, 0, 0, {}, nullptr);
        benchmark::DoNotOptimize(dst.baseAddress());
      },
      [&] {
        plainBoxPass(src.pixel32(0, 0), temp.data(), kSize, kSize, kRadius);
        plainBoxPass(temp.data(), out.data(), kSize, kSize, kRadius);
        benchmark::DoNotOptimize(out.data());
      });
}
BENCHMARK(BM_BlurRadius8)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
