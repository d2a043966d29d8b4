// PNG encoding of a 2048 x 2048 translucent canvas, normal (level 9, the least-sum filter per row) and fast
// (level 1, no filter), against libpng's writer at the same zlib settings (memory level 9, window 15,
// default strategy; every filter or none). Our side un-premultiplies the canvas as part of its work; libpng
// gets the un-premultiplied rows made beforehand. The ratio is our time / libpng's time.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/compare.h"
#include "media/codecs/png_encoder.h"

namespace {

using namespace coreplayer;
using Bytes = std::vector<uint8_t>;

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

// The canvas as straight RGBA rows, as a libpng caller would pass them.
std::vector<Bytes> straightRows(const BenchCanvas& c) {
  std::vector<Bytes> rows(kSide, Bytes(size_t{kSide} * 4));
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const uint32_t p = c.pixels[size_t(y) * kSide + x];
      const uint32_t a = p >> 24;
      auto un = [a](uint32_t v) { return a == 0 || a == 255 ? v : std::min<uint32_t>(255, v * 256 / a); };
      uint8_t* o = &rows[y][size_t(x) * 4];
      o[0] = uint8_t(un(p >> 16 & 255));
      o[1] = uint8_t(un(p >> 8 & 255));
      o[2] = uint8_t(un(p & 255));
      o[3] = uint8_t(a);
    }
  return rows;
}

void append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

size_t libpngEncode(const std::vector<png_bytep>& rows, bool fast) {
  Bytes out;
  out.reserve(size_t{1} << 24);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, append, nullptr);
  png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, 0, fast ? PNG_FILTER_NONE : PNG_ALL_FILTERS);
  png_set_compression_level(png, fast ? 1 : 9);
  png_set_compression_mem_level(png, 9);
  png_set_compression_window_bits(png, 15);
  png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out.size();
}

void encodeAgainstLibpng(benchmark::State& state, bool fast) {
  BenchCanvas canvas;
  const std::vector<Bytes> rows = straightRows(canvas);
  std::vector<png_bytep> pointers;
  for (const Bytes& r : rows) pointers.push_back(const_cast<png_bytep>(r.data()));
  size_t ours = 0, peer = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        PngBufferOutput out;
        out.bytes.reserve(size_t{1} << 24);
        ours = static_cast<size_t>(PngEncoder::encode(canvas, {0, kSide, 0, kSide}, out, fast));
        benchmark::DoNotOptimize(out.bytes.data());
      },
      [&] { peer = libpngEncode(pointers, fast); });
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
