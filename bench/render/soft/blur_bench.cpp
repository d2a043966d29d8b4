// Blurs over a 1024 x 1024 premultiplied image against a plain separable box blur with a running sum and a
// division per channel, the floor any blur should reach: a radius-8 blur (17-pixel box, one pass each way)
// through the filters' box blur (blurCanvasRect) and through the blur filter, and a drop shadow and a glow
// (alpha blurred, coloured, offset for the shadow, and the source drawn over it) against the same floor run
// on the alpha alone plus a plain colouring and source-over pass. The filters are timed on one thread and
// with the band workers of a two-core machine (ratio, ratio_2core).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bench/compare.h"
#include "bench/render/soft/band_workers.h"
#include "bench/render/soft/plain_box_blur.h"
#include "render/soft/blur.h"
#include "render/soft/filter_blur.h"
#include "render/soft/filter_shadow.h"

namespace {

using tarro::bench::plainAlphaPass;
using tarro::bench::plainBoxPass;

constexpr int kSize = 1024;
constexpr int kRadius = 8;

void randomImage(coreplayer::MemoryCanvas& src) {
  std::mt19937 random(5);
  for (int y = 0; y < kSize; y++) {
    for (int x = 0; x < kSize; x++) {
      uint32_t a = random() & 0xFF;
      *src.pixel32(x, y) = a << 24 | (a / 2) << 16 | (a / 3) << 8 | (a / 4);
    }
  }
}

void BM_BlurRadius8(benchmark::State& state) {
  coreplayer::MemoryCanvas src(kSize, kSize, coreplayer::kPixelArgb32);
  coreplayer::MemoryCanvas dst(kSize, kSize, coreplayer::kPixelArgb32);
  randomImage(src);
  std::vector<uint32_t> temp(size_t(kSize) * kSize), out(size_t(kSize) * kSize);
  coreplayer::BlurSettings blur{2.0 * kRadius + 1, 2.0 * kRadius + 1, 1};
  tarro::bench::compareWithPeer(
      state,
      [&] {
        coreplayer::blurCanvasRect(blur, src, {0, kSize, 0, kSize}, dst, 0, 0, {}, nullptr);
        benchmark::DoNotOptimize(dst.pixels());
      },
      [&] {
        plainBoxPass(src.pixel32(0, 0), temp.data(), kSize, kSize, kRadius);
        plainBoxPass(temp.data(), out.data(), kSize, kSize, kRadius);
        benchmark::DoNotOptimize(out.data());
      });
}
BENCHMARK(BM_BlurRadius8)->UseManualTime()->Unit(benchmark::kMillisecond);

// The blur filter over the whole image into a destination of the grown size (the temporary path).
void BM_BlurFilter(benchmark::State& state) {
  coreplayer::MemoryCanvas src(kSize, kSize, coreplayer::kPixelArgb32);
  randomImage(src);
  coreplayer::MemoryCanvasFactory factory;
  coreplayer::BlurFilterCore f;
  f.blurX = f.blurY = 2.0 * kRadius + 1;
  f.environment.factory = &factory;
  tarro::bench::TwoCoreWorkers workers;
  auto banded = f.clone();
  banded->environment.pool = &workers;
  const coreplayer::SRECT content{0, kSize, 0, kSize};
  coreplayer::SRECT grown;
  f.growBounds(content, content, &grown, 1, {});
  coreplayer::MemoryCanvas dst(grown.width(), grown.height(), coreplayer::kPixelArgb32);
  std::vector<uint32_t> temp(size_t(kSize) * kSize), out(size_t(kSize) * kSize);
  tarro::bench::compareSingleAndBanded(
      state,
      [&] {
        f.apply(&src, content, &dst, grown, content, {});
        benchmark::DoNotOptimize(dst.pixels());
      },
      [&] {
        banded->apply(&src, content, &dst, grown, content, {});
        benchmark::DoNotOptimize(dst.pixels());
      },
      [&] {
        plainBoxPass(src.pixel32(0, 0), temp.data(), kSize, kSize, kRadius);
        plainBoxPass(temp.data(), out.data(), kSize, kSize, kRadius);
        benchmark::DoNotOptimize(out.data());
      });
}
BENCHMARK(BM_BlurFilter)->UseManualTime()->Unit(benchmark::kMillisecond);

// A filter of the drop-shadow family over the image, on one thread and with the workers, against the alpha
// floor: the alpha blurred, moved by `offset` pixels on both axes and laid under the source.
void runShadowFamily(benchmark::State& state, coreplayer::DropShadowFilterCore& f, int offset) {
  coreplayer::MemoryCanvas src(kSize, kSize, coreplayer::kPixelArgb32);
  randomImage(src);
  coreplayer::MemoryCanvasFactory factory;
  f.blurX = f.blurY = 2.0 * kRadius + 1;
  f.environment.factory = &factory;
  const coreplayer::SRECT content{0, kSize, 0, kSize};
  coreplayer::SRECT grown;
  f.growBounds(content, content, &grown, 1, {});
  coreplayer::MemoryCanvas dst(grown.width(), grown.height(), coreplayer::kPixelArgb32);
  std::vector<uint8_t> alpha(size_t(kSize) * kSize), temp(alpha.size()), blurred(alpha.size());
  std::vector<uint32_t> out(size_t(kSize) * kSize);
  tarro::bench::TwoCoreWorkers workers;
  auto banded = f.clone();
  banded->environment.pool = &workers;
  tarro::bench::compareSingleAndBanded(
      state,
      [&] {
        f.apply(&src, content, &dst, grown, content, {});
        benchmark::DoNotOptimize(dst.pixels());
      },
      [&] {
        banded->apply(&src, content, &dst, grown, content, {});
        benchmark::DoNotOptimize(dst.pixels());
      },
      [&] {
        for (int y = 0; y < kSize; y++) {
          for (int x = 0; x < kSize; x++) alpha[(size_t)y * kSize + x] = (uint8_t)(*src.pixel32(x, y) >> 24);
        }
        plainAlphaPass(alpha.data(), temp.data(), kSize, kSize, kRadius);
        plainAlphaPass(temp.data(), blurred.data(), kSize, kSize, kRadius);
        for (int y = 0; y < kSize; y++) {
          for (int x = 0; x < kSize; x++) {
            int sx = x - offset < 0 ? 0 : x - offset, sy = y - offset < 0 ? 0 : y - offset;
            uint32_t shadow = (uint32_t)blurred[(size_t)sy * kSize + sx] << 24;
            uint32_t s = *src.pixel32(x, y), k = 256 - (s >> 24);
            out[(size_t)y * kSize + x] = s + ((((shadow >> 24) * k) >> 8) << 24);
          }
        }
        benchmark::DoNotOptimize(out.data());
      });
}

// A drop shadow of the same blur size at distance 4 and 45 degrees.
void BM_DropShadow(benchmark::State& state) {
  coreplayer::DropShadowFilterCore f;
  runShadowFamily(state, f, 3);
}
BENCHMARK(BM_DropShadow)->UseManualTime()->Unit(benchmark::kMillisecond);

// An outer glow of the same blur size.
void BM_Glow(benchmark::State& state) {
  coreplayer::GlowFilterCore f;
  runShadowFamily(state, f, 0);
}
BENCHMARK(BM_Glow)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
