// JPEG decoding of 4000 x 3000 baseline and progressive pictures at scales 1 and 1/8, the player's decoder
// into fresh bits against the library's own tjDecompress2 to BGRA, each into storage of its own made for
// the picture (zeroed as the player's bitmaps are, its pages faulted in by the decode); the decode with
// deblocking against the same work written plainly over the library's decode, and the deblocking filter
// alone against the same filter written plainly. The ratio is our time / the peer's time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The deblocked decode's peer, the same work written plainly over the library's own decode: YCbCr rows into
// three planes padded by 8 samples on each side and to a multiple of 8 with their edge samples, the plain
// filter on each plane at the strengths the decoder derives from the quantisation tables (luma from table 0,
// chroma from table 1 and the luma strength), then the integer conversion to BGRA.
void deblockedDecodePlainly(const Bytes& file, uint32_t strength, uint32_t* out) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr errors{};
  d.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), file.size());
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_YCbCr;
  jpeg_start_decompress(&d);
  const int32_t w = int32_t(d.output_width), h = int32_t(d.output_height);
  const size_t pw = size_t(w + 31) & ~size_t{7}, ph = size_t(h + 31) & ~size_t{7}, plane = pw * ph;
  std::vector<uint8_t> planes(plane * 3), scratch(plane), row(size_t(w) * 3);
  while (d.output_scanline < d.output_height) {
    const size_t y = d.output_scanline;
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&d, rows, 1);
    for (size_t c = 0; c < 3; c++) {
      uint8_t* line = &planes[c * plane + (y + 8) * pw];
      for (size_t x = 0; x < pw; x++) line[x] = row[std::clamp<size_t>(x, 8, size_t(w) + 7) * 3 - 24 + c];
    }
  }
  auto quantSum = [&](int table) {
    int64_t sum = 0;
    for (UINT16 q : d.quant_tbl_ptrs[table]->quantval) sum += q;
    return sum;
  };
  const int64_t luma = (quantSum(0) * strength) >> 14;
  const int64_t chroma = ((luma + quantSum(1)) * strength) >> 14;
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  for (size_t c = 0; c < 3; c++) {
    uint8_t* p = &planes[c * plane];
    for (size_t y = 0; y < ph; y++)
      if (y < 8 || y >= size_t(h) + 8) std::memcpy(p + y * pw, p + std::clamp<size_t>(y, 8, h + 7) * pw, pw);
    tarro::testing::deblockPlainly(p, scratch.data(), int32_t(pw), int32_t(ph), int32_t(c ? chroma : luma));
  }
  for (size_t y = 0; y < size_t(h); y++) {
    for (size_t x = 0; x < size_t(w); x++) {
      const size_t at = (y + 8) * pw + 8 + x;
      const int32_t l = planes[at], u = planes[plane + at] - 128, v = planes[2 * plane + at] - 128;
      const uint32_t r = std::clamp(l + ((v * 91881) >> 16), 0, 255);
      const uint32_t g = std::clamp(l - ((v * 46802 + u * 22554) >> 16), 0, 255);
      const uint32_t b = std::clamp(l + ((u * 116130) >> 16), 0, 255);
      out[y * size_t(w) + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
}

// The decoder with deblocking against its plain peer above, into fresh storage each (as compareJpeg); the
// same pixels out, so the ratio is the speed of the same work.
void BM_JpegBaselineDeblocked(benchmark::State& state) {
  const Bytes& file = baseline();
  BitmapBits bits;
  auto ours = [&] {
    bits.purgeBits(false);
    JpegDecoder decoder;
    decoder.create();
    decoder.setSource(file.data(), file.size());
    bool corrupt = false;
    benchmark::DoNotOptimize(decoder.decode(&bits, &corrupt, 256, 1, nullptr));
    return decoder.strength();
  };
  const uint32_t strength = ours();
  tarro::bench::compareWithPeer(state, ours, [&] {
    auto* pixels = static_cast<uint32_t*>(std::calloc(size_t(kWidth) * kHeight, 4));
    deblockedDecodePlainly(file, strength, pixels);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
  });
  std::vector<uint32_t> theirs(size_t(kWidth) * kHeight);
  deblockedDecodePlainly(file, strength, theirs.data());
  bits.lockBits(true);
  for (int32_t y = 0; y < kHeight; y++) {
    if (std::memcmp(bits.lockedPixels() + int64_t{y} * bits.rowBytes(), &theirs[size_t(y) * kWidth],
                    size_t(kWidth) * 4) != 0) {
      state.SkipWithError("the deblocked pixels differ");
      break;
    }
  }
  bits.unlockBits();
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
