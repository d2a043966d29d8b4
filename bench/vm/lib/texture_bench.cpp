// The texture block compressor against the S3TC encoder of Debian's squish library (its fastest, range-fit
// mode, the same kind of endpoint choice) on one 2048 x 2048 image, single-threaded on both sides, for
// colour blocks (format 1) and colour with alpha (format 5).
#include <benchmark/benchmark.h>
#include <squish.h>

#include <cstdint>
#include <vector>

#include "bench/compare.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/lib/texture_compress.h"

namespace {

constexpr int kSide = 2048;

// A photograph-like image: smooth gradients with noise and a varying alpha, as 32-bit words (blue, green,
// red, alpha in memory), and the same pixels as red, green, blue, alpha bytes for the peer.
struct Image {
  std::vector<uint32_t> words;
  std::vector<uint8_t> rgba;
  Image() : words(size_t(kSide) * kSide), rgba(size_t(kSide) * kSide * 4) {
    uint32_t seed = 12345;
    for (int y = 0; y < kSide; y++) {
      for (int x = 0; x < kSide; x++) {
        seed = seed * 1664525u + 1013904223u;
        uint32_t noise = (seed >> 24) & 15;
        uint8_t r = uint8_t((x / 8 + noise) & 255), g = uint8_t((y / 8 + noise) & 255);
        uint8_t b = uint8_t(((x + y) / 16) & 255), a = uint8_t((x ^ y) & 255);
        size_t i = size_t(y) * kSide + x;
        words[i] = uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        rgba[i * 4] = r;
        rgba[i * 4 + 1] = g;
        rgba[i * 4 + 2] = b;
        rgba[i * 4 + 3] = a;
      }
    }
  }
};

const Image& image() {
  static Image i;
  return i;
}

void compare(benchmark::State& state, int format, int squishFlags) {
  const Image& img = image();
  std::vector<uint8_t> peerOut(size_t(squish::GetStorageRequirements(kSide, kSide, squishFlags)));
  tarro::bench::compareWithPeer(
      state,
      [&] {
        uint8_t* out = nullptr;
        size_t length = 0;
        bool ok = korvex::compressTextureBlocks(img.words.data(), kSide, kSide, kSide * 4, format, &out,
                                                &length, nullptr);
        if (!ok) state.SkipWithError("compression refused");
        benchmark::DoNotOptimize(out);
        QZgc::systemFree(out);
      },
      [&] {
        squish::CompressImage(img.rgba.data(), kSide, kSide, peerOut.data(),
                              squishFlags | squish::kColourRangeFit);
        benchmark::DoNotOptimize(peerOut.data());
      });
}

void BM_ColourBlocksVsSquish(benchmark::State& state) {
  compare(state, 1, squish::kDxt1);
}
void BM_AlphaBlocksVsSquish(benchmark::State& state) {
  compare(state, 5, squish::kDxt5);
}

BENCHMARK(BM_ColourBlocksVsSquish)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlphaBlocksVsSquish)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
