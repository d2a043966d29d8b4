// PNG encoding of a 2048 x 2048 translucent canvas, normal (level 9, the least-sum filter per row) and fast
// (level 1, no filter), against libpng's writer at the same zlib settings (memory level 9, window 15,
// default strategy; every filter or none). Our side un-premultiplies the canvas as part of its work; libpng
// gets the un-premultiplied rows made beforehand. The ratio is our time / libpng's time.
#include <cstdint>
#include <vector>

#include "bench/compare.h"
#include "bench/media/codecs/libpng_writer.h"
#include "media/codecs/png_encoder.h"

namespace {

using namespace coreplayer;

constexpr int kSide = 2048;

class BenchCanvas : public PngCanvas {
 public:
  BenchCanvas() : pixels(size_t{kSide} * kSide) {
    uint32_t seed = 11;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        seed = seed * 1664525u + 1013904223u;
        // Smooth gradients with a few bits of noise in every channel, like a photograph: deflate finds
        // short matches, and the filters have work.
        const uint32_t a = 160 + ((x + y) / 32 & 63) + (seed >> 30);
        const uint32_t r = ((x / 8 + (seed >> 27 & 7)) & 255) * a / 255;
        const uint32_t g = ((y / 8 + (seed >> 24 & 7)) & 255) * a / 255;
        const uint32_t b = (((x + y) / 16 + (seed >> 21 & 7)) & 255) * a / 255;
        pixels[size_t(y) * kSide + x] = a << 24 | r << 16 | g << 8 | b;
      }
  }
  int32_t width() const override { return kSide; }
  int32_t height() const override { return kSide; }
  uint32_t format() const override { return kAlpha; }
  bool lock() override { return true; }
  void unlock() override {}
  const uint8_t* rectPixels(const PngRect& r, int32_t* rowBytes) override {
    *rowBytes = 4 * kSide;
    return reinterpret_cast<const uint8_t*>(&pixels[size_t(r.ymin) * kSide + r.xmin]);
  }
  std::vector<uint32_t> pixels;
};

void encodeAgainstLibpng(benchmark::State& state, bool fast) {
  BenchCanvas canvas;
  const tarro::bench::StraightRows rows(canvas.pixels.data(), kSide, kSide, kSide);
  size_t ours = 0, peer = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        PngBufferOutput out;
        out.bytes.reserve(size_t{1} << 24);
        ours = static_cast<size_t>(PngEncoder::encode(canvas, {0, kSide, 0, kSide}, out, fast));
        benchmark::DoNotOptimize(out.bytes.data());
      },
      [&] { peer = tarro::bench::libpngEncode(rows, fast); });
  state.counters["bytes"] = double(ours);
  state.counters["peer_bytes"] = double(peer);
}

void BM_PngEncode(benchmark::State& state) {
  encodeAgainstLibpng(state, false);
}
void BM_PngEncodeFast(benchmark::State& state) {
  encodeAgainstLibpng(state, true);
}

}  // namespace

BENCHMARK(BM_PngEncode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PngEncodeFast)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
