// PNG decoding of 2048 x 2048 images: RGBA written with the Paeth filter only, an 8-bit palette image and an
// interlaced RGBA image, the player's own decoder into fresh bits against libspng's spng_decode_image to
// RGBA8 with transparency. The ratio is our time / libspng's time.
#include <png.h>
#include <spng.h>

#include <cstdint>
#include <vector>

#include "bench/compare.h"
#include "media/codecs/bitmap_bits.h"
#include "media/codecs/png_decoder.h"

namespace {

using namespace coreplayer;
using Bytes = std::vector<uint8_t>;

constexpr int kSide = 2048;

void append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// A picture with smooth gradients and some texture, so that every filter has work.
Bytes writePng(int colorType, int filters, bool interlaced) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, append, nullptr);
  png_set_IHDR(png, info, kSide, kSide, 8, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, 0, filters);
  png_set_compression_level(png, 6);
  std::vector<png_color> palette(256);
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < 256; i++) palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
    png_set_PLTE(png, info, palette.data(), 256);
  }
  png_write_info(png, info);
  const int channels = colorType == PNG_COLOR_TYPE_PALETTE ? 1 : 4;
  std::vector<Bytes> rows(kSide, Bytes(size_t(kSide) * channels));
  std::vector<png_bytep> pointers;
  uint32_t seed = 7;
  for (int y = 0; y < kSide; y++) {
    for (int x = 0; x < kSide * channels; x++) {
      seed = seed * 1664525 + 1013904223;
      rows[y][x] = uint8_t((x / channels + y) / 8 + (x % channels) * 40 + (seed >> 29));
    }
    pointers.push_back(rows[y].data());
  }
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void comparePng(benchmark::State& state, const Bytes& file) {
  BitmapBits bits;
  Bytes rgba;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        bits.purgeBits(false);
        PngDecoder decoder(file.data(), file.size(), &bits, nullptr);
        benchmark::DoNotOptimize(decoder.decode());
      },
      [&] {
        spng_ctx* ctx = spng_ctx_new(0);
        spng_set_png_buffer(ctx, file.data(), file.size());
        size_t size = 0;
        spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
        rgba.resize(size);
        benchmark::DoNotOptimize(spng_decode_image(ctx, rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS));
        spng_ctx_free(ctx);
      });
}

void BM_PngRgbaPaeth(benchmark::State& state) {
  static const Bytes file = writePng(PNG_COLOR_TYPE_RGBA, PNG_FILTER_PAETH, false);
  comparePng(state, file);
}
BENCHMARK(BM_PngRgbaPaeth)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PngPalette(benchmark::State& state) {
  static const Bytes file = writePng(PNG_COLOR_TYPE_PALETTE, PNG_ALL_FILTERS, false);
  comparePng(state, file);
}
BENCHMARK(BM_PngPalette)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PngRgbaInterlaced(benchmark::State& state) {
  static const Bytes file = writePng(PNG_COLOR_TYPE_RGBA, PNG_ALL_FILTERS, true);
  comparePng(state, file);
}
BENCHMARK(BM_PngRgbaInterlaced)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
