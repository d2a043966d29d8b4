// JPEG decoding of 4000 x 3000 baseline and progressive pictures at scales 1 and 1/8, the player's decoder
// into fresh bits against the library's own tjDecompress2 to BGRA, each into storage of its own made for
// the picture (zeroed as the player's bitmaps are, its pages faulted in by the decode); deblocking (our
// decoder only, the peer decodes plainly) on its own line, and the deblocking filter alone against the same
// filter written plainly. The ratio is our time / the peer's time.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <turbojpeg.h>

#include "bench/compare.h"
#include "media/codecs/bitmap_bits.h"
#include "media/codecs/jpeg_decoder.h"
#include "tests/support/plain_deblock.h"

namespace {

using namespace coreplayer;
using Bytes = std::vector<uint8_t>;

constexpr int kWidth = 4000, kHeight = 3000;

Bytes writeJpeg(bool progressive) {
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = kWidth;
  c.image_height = kHeight;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 80, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(kWidth * 3);
  for (int y = 0; y < kHeight; y++) {
    for (int x = 0; x < kWidth; x++) {
      row[x * 3] = JSAMPLE((x + y) / 16);
      row[x * 3 + 1] = JSAMPLE((x * y) >> 10);
      row[x * 3 + 2] = JSAMPLE(x % 97 + y % 61);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

const Bytes& baseline() {
  static const Bytes file = writeJpeg(false);
  return file;
}
const Bytes& progressive() {
  static const Bytes file = writeJpeg(true);
  return file;
}

void compareJpeg(benchmark::State& state, const Bytes& file, int scale, uint16_t deblocking) {
  tjhandle tj = tjInitDecompress();
  const tjscalingfactor factor{1, scale};
  const int w = TJSCALED(kWidth, factor), h = TJSCALED(kHeight, factor);
  BitmapBits bits;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        bits.purgeBits(false);
        JpegDecoder decoder;
        decoder.create();
        decoder.setSource(file.data(), file.size());
        bool corrupt = false;
        benchmark::DoNotOptimize(decoder.decode(&bits, &corrupt, deblocking, scale, nullptr));
      },
      [&] {
        auto* theirs = static_cast<unsigned char*>(std::calloc(size_t(w) * h, 4));
        benchmark::DoNotOptimize(
            tjDecompress2(tj, file.data(), file.size(), theirs, w, w * 4, h, TJPF_BGRA, 0));
        std::free(theirs);
      });
  tjDestroy(tj);
}

void BM_JpegBaseline(benchmark::State& state) {
  compareJpeg(state, baseline(), int(state.range(0)), 0);
}
BENCHMARK(BM_JpegBaseline)->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_JpegProgressive(benchmark::State& state) {
  compareJpeg(state, progressive(), int(state.range(0)), 0);
}
BENCHMARK(BM_JpegProgressive)->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_JpegBaselineDeblocked(benchmark::State& state) {
  compareJpeg(state, baseline(), 1, 256);
}
BENCHMARK(BM_JpegBaselineDeblocked)->UseManualTime()->Unit(benchmark::kMillisecond);

// The deblocking filter alone on the luma plane of a 4000 x 3000 picture (with the decoder's padding),
// against the same filter written plainly: the same bytes out, so the ratio is the filter's own speed.
void BM_JpegDeblockFilter(benchmark::State& state) {
  const int32_t w = (kWidth + 31) & ~7, h = (kHeight + 31) & ~7;
  std::vector<uint8_t> picture(size_t(w) * h);
  uint32_t seed = 5;
  for (int32_t y = 0; y < h; y++) {
    for (int32_t x = 0; x < w; x++) {
      seed = seed * 1664525u + 1013904223u;
      picture[size_t(y) * w + x] = uint8_t(((x + y) / 16 + (x / 8 % 3) * 9 + (seed >> 29)) & 255);
    }
  }
  Bytes ours = picture, theirs = picture, scratch(picture.size()), peerScratch(picture.size());
  tarro::bench::compareWithPeer(
      state,
      [&] {
        deblockPlane(ours.data(), scratch.data(), w, h, 400);
        benchmark::DoNotOptimize(ours.data());
      },
      [&] {
        tarro::testing::deblockPlainly(theirs.data(), peerScratch.data(), w, h, 400);
        benchmark::DoNotOptimize(theirs.data());
      });
  if (ours != theirs) state.SkipWithError("the filters disagree");
}
BENCHMARK(BM_JpegDeblockFilter)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
