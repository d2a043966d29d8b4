// The codec picture handle's conversions: the per-handle YUV-to-RGB table against the clamped formula worked
// out here from its definition, whole pictures (odd sizes, surfaces, interleaved chroma, premultiplied
// alpha, bottom-up), spans and 16-bit pixels, camera RGB into 4:2:0 planes, the hardware colour matrix and
// the aligned allocations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "media/codecs/video_codec_handle.h"

namespace coreplayer::vcodec {
namespace {

// The conversion as its definition reads, in double precision, independent of the packed table.
struct Formula {
  int32_t luma[256], red[256], greenV[256], greenU[256], blue[256];
  Formula(int32_t matrix, bool fullRange) {
    const double krs[4] = {0.299, 0.2126, 0.212, 0.3}, kbs[4] = {0.114, 0.0722, 0.087, 0.11};
    const int32_t m = matrix >= 0 && matrix <= 3 ? matrix : 0;
    const double kr = krs[m], kb = kbs[m], kg = 1 - kr - kb;
    const double f = fullRange ? 1 : 1.1383928571428572;
    const double crR = (2 - 2 * kr) * f, cbB = (2 - 2 * kb) * f;
    const double crG = kr * (2 - 2 * kr) / kg * f, cbG = kb * (2 - 2 * kb) / kg * f;
    const double scale = fullRange ? 1 : 1.1643835616438356;
    const int32_t offset = fullRange ? 0 : 16;
    for (int i = 0; i < 256; i++) {
      const int y = std::clamp(i, 16, 235);
      const int c = std::clamp(i - 128, -112, 112);
      luma[i] = int32_t(std::floor(std::trunc((y - offset) * scale * 256 + 128) / 256));
      red[i] = int32_t(std::floor(std::trunc(crR * 256 * c + 128) / 256));
      greenV[i] = int32_t(std::floor(std::trunc(128 - crG * 256 * c) / 256));
      greenU[i] = int32_t(std::floor(std::trunc(128 - cbG * 256 * c) / 256));
      blue[i] = int32_t(std::floor(std::trunc(cbB * 256 * c + 128) / 256));
    }
  }
  uint32_t pixel(int y, int u, int v) const {
    const uint32_t r = uint32_t(std::clamp(luma[y] + red[v], 0, 255));
    const uint32_t g = uint32_t(std::clamp(luma[y] + greenU[u] + greenV[v], 0, 255));
    const uint32_t b = uint32_t(std::clamp(luma[y] + blue[u], 0, 255));
    return 0xFF000000u | r << 16 | g << 8 | b;
  }
};

struct TableOwner {
  YuvToRgbTable* table;
  TableOwner(int32_t matrix, bool fullRange) : table(yuvTableCreate(matrix, fullRange)) {}
  ~TableOwner() { yuvTableFree(table); }
};

TEST(YuvTable, PackedEntriesAgreeWithTheClampedFormula) {
  for (int32_t matrix : {0, 1, 2, 3, 9}) {
    for (bool full : {false, true}) {
      TableOwner t(matrix, full);
      ASSERT_NE(t.table, nullptr);
      const Formula f(matrix, full);
      std::vector<int> grid;
      // Steps of 15, plus the chroma limits and their neighbours.
      for (int c = 0; c < 256; c += 15) grid.push_back(c);
      for (int c : {15, 16, 17, 127, 128, 129, 239, 240, 241, 254, 255}) grid.push_back(c);
      for (int y = 0; y < 256; y++)
        for (int u : grid)
          for (int v : grid)
            if (yuvPixel(*t.table, uint8_t(y), uint8_t(u), uint8_t(v)) != f.pixel(y, u, v))
              FAIL() << "matrix " << matrix << " full " << full << " at " << y << "," << u << "," << v;
    }
  }
}

TEST(YuvTable, KnownSamplesAndLimits) {
  TableOwner video(0, false), full(0, true);
  struct Case {
    const YuvToRgbTable* table;
    uint8_t y, u, v;
    uint32_t expected;
  };
  const Case cases[] = {
      {video.table, 16, 128, 128, 0xFF000000u},
      {video.table, 235, 128, 128, 0xFFFFFFFFu},
      {video.table, 128, 128, 128, 0xFF828282u},  // 130 in each channel
  };
  for (const Case& c : cases) EXPECT_EQ(yuvPixel(*c.table, c.y, c.u, c.v), c.expected) << int(c.y);
  // Full range still limits luma to 16..235, and chroma is limited to 16..240 in both ranges.
  for (int y : {0, 5, 15})
    EXPECT_EQ(yuvPixel(*full.table, uint8_t(y), 100, 160), yuvPixel(*full.table, 16, 100, 160));
  for (int y : {236, 250, 255})
    EXPECT_EQ(yuvPixel(*full.table, uint8_t(y), 100, 160), yuvPixel(*full.table, 235, 100, 160));
  for (const YuvToRgbTable* t : {video.table, full.table}) {
    EXPECT_EQ(yuvPixel(*t, 120, 250, 90), yuvPixel(*t, 120, 240, 90));
    EXPECT_EQ(yuvPixel(*t, 120, 90, 250), yuvPixel(*t, 120, 90, 240));
    EXPECT_EQ(yuvPixel(*t, 120, 3, 90), yuvPixel(*t, 120, 16, 90));
  }
  EXPECT_EQ(video.table->matrix, 0);
  EXPECT_EQ(video.table->lumaOffset, 16);
  EXPECT_EQ(video.table->lumaScale128, 149);  // 1.1644 x 128
  EXPECT_EQ(video.table->crToR64, 102);       // 1.402 x 255/224 x 64
  EXPECT_EQ(full.table->lumaOffset, 0);
  EXPECT_EQ(full.table->chromaBias, 128);
}

TEST(YuvTable, SetupRebuildsOnlyForAnotherMatrixOrRange) {
  TableOwner t(0, false);
  const uint32_t before = yuvPixel(*t.table, 100, 60, 200);
  yuvTableSetup(t.table, 1, false);
  EXPECT_EQ(t.table->matrix, 1);
  EXPECT_NE(yuvPixel(*t.table, 100, 60, 200), before);
  yuvTableSetup(t.table, 0, false);
  EXPECT_EQ(yuvPixel(*t.table, 100, 60, 200), before);
}

// A handle over planes kept by the test.
struct Picture {
  int32_t width, height;
  std::vector<uint8_t> y, u, v, a;
  YuvPlanes planes;
  VideoCodecHandle handle;
  TableOwner table{0, false};

  Picture(int32_t w, int32_t h, bool alpha = false) : width(w), height(h) {
    const int32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    y.resize(size_t(w) * h);
    u.resize(size_t(cw) * ch);
    v.resize(size_t(cw) * ch);
    for (size_t i = 0; i < y.size(); i++) y[i] = uint8_t(20 + 23 * i);
    for (size_t i = 0; i < u.size(); i++) u[i] = uint8_t(60 + 41 * i), v[i] = uint8_t(200 - 37 * i);
    if (alpha) a.assign(size_t(w) * h, 255);
    planes = {y.data(), u.data(), v.data(), alpha ? a.data() : nullptr};
    handle.table = table.table;
    handle.width = w, handle.height = h;
    handle.planes = &planes;
    handle.lumaStride = w, handle.chromaStride = cw, handle.alphaStride = alpha ? w : 0;
  }
  uint32_t expected(int32_t x, int32_t r) const {
    const size_t c = size_t(r / 2) * ((width + 1) / 2) + x / 2;
    return yuvPixel(*table.table, y[size_t(r) * width + x], u[c], v[c]);
  }
};

struct Surface {
  std::vector<uint32_t> pixels;
  RgbSurface s;
  Surface(int32_t w, int32_t h, int32_t format = 3, bool bottomUp = false)
      : pixels(size_t(w) * h, 0x12345678u) {
    s = {format, w, h, bottomUp, w * 4, reinterpret_cast<uint8_t*>(pixels.data())};
  }
  uint32_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * s.width + x]; }
};

TEST(VideoHandleToRgb, EveryPixelOfAnOddPictureUsesTheSameArithmetic) {
  Picture p(3, 3);
  Surface out(3, 3);
  ASSERT_EQ(videoHandleToRgb(&p.handle, &out.s), kCodecOk);
  for (int32_t r = 0; r < 3; r++)
    for (int32_t x = 0; x < 3; x++) EXPECT_EQ(out.at(x, r), p.expected(x, r)) << x << "," << r;
  Surface flipped(3, 3, 3, true);
  ASSERT_EQ(videoHandleToRgb(&p.handle, &flipped.s), kCodecOk);
  for (int32_t r = 0; r < 3; r++) EXPECT_EQ(flipped.at(1, 2 - r), p.expected(1, r));
}

TEST(VideoHandleToRgb, SurfacesThatCannotTakeThePicture) {
  Picture p(6, 4);
  Surface shortOne(6, 3), narrow(5, 4), packed(6, 4, 2);
  EXPECT_EQ(videoHandleToRgb(&p.handle, &shortOne.s), kCodecOk);
  EXPECT_EQ(videoHandleToRgb(&p.handle, &narrow.s), kCodecOk);
  for (const Surface* s : {&shortOne, &narrow})
    for (uint32_t px : s->pixels) ASSERT_EQ(px, 0x12345678u);
  EXPECT_EQ(videoHandleToRgb(&p.handle, &packed.s), kCodecBadSurface);
  EXPECT_EQ(videoHandleToRgb(nullptr, &packed.s), kCodecOk);
  // A larger surface takes the picture in its top-left corner.
  Surface big(8, 6);
  ASSERT_EQ(videoHandleToRgb(&p.handle, &big.s), kCodecOk);
  EXPECT_EQ(big.at(5, 3), p.expected(5, 3));
  EXPECT_EQ(big.at(6, 3), 0x12345678u);
  EXPECT_EQ(big.at(0, 4), 0x12345678u);
}

TEST(VideoHandleToRgb, AlphaPlanesGivePremultipliedPixels) {
  Picture p(2, 2, true);
  std::fill(p.y.begin(), p.y.end(), 235);
  p.u[0] = p.v[0] = 128;
  p.a = {0, 128, 255, 40};
  p.planes.a = p.a.data();
  Surface out(2, 2);
  ASSERT_EQ(videoHandleToRgb(&p.handle, &out.s), kCodecOk);
  EXPECT_EQ(out.at(0, 0), 0u);
  EXPECT_EQ(out.at(1, 0), 0x80808080u);
  EXPECT_EQ(out.at(0, 1), 0xFFFFFFFFu);
  EXPECT_EQ(out.at(1, 1), 0x28282828u);
}

TEST(VideoHandleToRgb, InterleavedChromaAndExplicitBands) {
  Picture p(4, 4);
  std::vector<uint8_t> chroma(8);
  for (size_t i = 0; i < 4; i++) chroma[2 * i] = p.u[i], chroma[2 * i + 1] = p.v[i];
  YuvPlanes interleaved{p.y.data(), chroma.data(), chroma.data() + 1, nullptr};
  VideoCodecHandle h = p.handle;
  h.planes = &interleaved;
  h.chromaStride = 4;
  Surface out(4, 4);
  ASSERT_EQ(videoHandleToRgb(&h, &out.s), kCodecOk);
  for (int32_t r = 0; r < 4; r++)
    for (int32_t x = 0; x < 4; x++) EXPECT_EQ(out.at(x, r), p.expected(x, r));
  // The band of rows 2 and 3 through offset planes.
  YuvPlanes band{p.y.data() + 8, p.u.data() + 2, p.v.data() + 2, nullptr};
  Surface rows(4, 2);
  ASSERT_EQ(videoHandlePlanesToArgb(&p.handle, 4, 2, band, 4, 2, 0, &rows.s), kCodecOk);
  for (int32_t x = 0; x < 4; x++) EXPECT_EQ(rows.at(x, 1), p.expected(x, 3));
}

TEST(VideoHandleSpans, InsideOutsideAndSixteenBits) {
  Picture p(5, 3);
  uint32_t span[4];
  ASSERT_EQ(videoHandleSpanToArgb(&p.handle, 1 << 16, 2 << 16, 4, span), kCodecOk);
  for (int32_t i = 0; i < 4; i++) EXPECT_EQ(span[i], p.expected(1 + i, 2));
  struct Outside {
    int32_t x, y, count;
  };
  for (const Outside& o : {Outside{2, 0, 4}, Outside{0, 3, 1}, Outside{-1, 0, 2}}) {
    std::fill(std::begin(span), std::end(span), 7u);
    videoHandleSpanToArgb(&p.handle, o.x << 16, o.y << 16, o.count, span);
    for (int32_t i = 0; i < o.count; i++) EXPECT_EQ(span[i], 0xFF000000u);
    uint16_t s16[4] = {9, 9, 9, 9};
    videoHandleSpanTo16(&p.handle, o.x << 16, o.y << 16, o.count, s16, 5);
    for (int32_t i = 0; i < o.count; i++) EXPECT_EQ(s16[i], 0);
  }
  uint32_t one = 0;
  videoHandlePixelToArgb(&p.handle, 4, 2, &one);
  EXPECT_EQ(one, p.expected(4, 2));
  videoHandlePixelToArgb(&p.handle, 5, 0, &one);
  EXPECT_EQ(one, 0xFF000000u);
  const uint32_t c = p.expected(3, 1);
  const uint32_t r5 = (c >> 19) & 31, g5 = (c >> 11) & 31, b5 = (c >> 3) & 31;
  uint16_t px = 0;
  videoHandlePixelTo16(&p.handle, 3, 1, &px, 4);
  EXPECT_EQ(px, uint16_t(r5 << 10 | g5 << 5 | b5));
  videoHandlePixelTo16(&p.handle, 3, 1, &px, 5);
  EXPECT_EQ(px, uint16_t(r5 << 11 | g5 << 6 | b5));
  YuvPlanes got;
  int32_t ls = 0, cs = 0, as = -1;
  videoHandleGetPlanes(&p.handle, &got, &ls, &cs, &as);
  EXPECT_EQ(got.y, p.y.data());
  EXPECT_EQ(ls, 5);
  EXPECT_EQ(cs, 3);
  EXPECT_EQ(as, 0);
}

TEST(RgbSurfaceToYuv, SamplesEdgesAndPadding) {
  // 3 x 3 source, 24-bit: red at (0,0), the rest grey 100; rounded up to 16 x 16 planes.
  std::vector<uint8_t> src(9 * 3, 100);
  src[0] = 0, src[1] = 0, src[2] = 255;
  const RgbSurface s{2, 3, 3, false, 9, src.data()};
  std::vector<uint8_t> y(256), u(64), v(64);
  ASSERT_EQ(rgbSurfaceToYuv(s, y.data(), u.data(), v.data(), 16, 16), kCodecOk);
  EXPECT_EQ(y[0], 81);
  const uint8_t grey = y[1];
  EXPECT_EQ(grey, ((int32_t(std::trunc(100 * 65.738 + 0.5)) + int32_t(std::trunc(100 * 129.057 + 0.5)) +
                    int32_t(std::trunc(100 * 25.064 + 0.5))) >>
                   8) +
                      16);
  // Column 3 and every column after repeat column 2; the odd last row is copied into row 3, and rows 4..15
  // repeat it.
  for (int32_t x = 3; x < 16; x++) EXPECT_EQ(y[x], y[2]) << x;
  for (int32_t r = 3; r < 16; r++)
    for (int32_t x = 0; x < 16; x++) ASSERT_EQ(y[r * 16 + x], y[2 * 16 + x]) << r;
  // The odd last column's chroma is the two samples doubled: all grey there, so the grey chroma.
  std::vector<uint8_t> greySrc(9 * 3, 100);
  std::vector<uint8_t> gy(256), gu(64), gv(64);
  rgbSurfaceToYuv({2, 3, 3, false, 9, greySrc.data()}, gy.data(), gu.data(), gv.data(), 16, 16);
  EXPECT_EQ(u[1], gu[0]);
  EXPECT_EQ(v[1], gv[0]);
  EXPECT_NE(u[0], gu[0]);  // the red sample takes part in the first block
  for (int32_t i = 2; i < 8; i++) EXPECT_EQ(u[i], u[1]);
  for (int32_t j = 2; j < 8; j++) EXPECT_EQ(u[j * 8 + 3], u[8 + 3]);
  // 32-bit bottom-up sources read their last row as row 0; other formats are refused.
  std::vector<uint8_t> src32(2 * 2 * 4, 100);
  src32[8] = 0, src32[9] = 0, src32[10] = 255;  // the last row's first pixel is red
  std::vector<uint8_t> y2(256), u2(64), v2(64);
  ASSERT_EQ(rgbSurfaceToYuv({3, 2, 2, true, 8, src32.data()}, y2.data(), u2.data(), v2.data(), 16, 16),
            kCodecOk);
  EXPECT_EQ(y2[0], 81);
  EXPECT_EQ(rgbSurfaceToYuv({4, 2, 2, false, 8, src32.data()}, y2.data(), u2.data(), v2.data(), 16, 16),
            kCodecBadSourceFormat);
}

// The matrix product of the definition in double: A x P x X (P skipped outside indices 0..3).
std::vector<double> referenceMatrix(int32_t matrix, bool full) {
  const double krs[4] = {0.299, 0.2126, 0.212, 0.3}, kbs[4] = {0.114, 0.0722, 0.087, 0.11};
  const int32_t m = matrix >= 0 && matrix <= 3 ? matrix : 0;
  const double kr = krs[m], kb = kbs[m], kg = 1 - kr - kb, s = full ? 1 : 1.1643835,
               f = full ? 1 : 1.1383928571428572;
  using M = std::vector<std::vector<double>>;
  M a = {{s, (2 - 2 * kb) * f, 0},
         {s, -kb * (2 - 2 * kb) * f / kg, -kr * (2 - 2 * kr) * f / kg},
         {s, 0, (2 - 2 * kr) * f}};
  const M p[3] = {{{0.4306, 0.3415, 0.1783}, {0.222, 0.7066, 0.0713}, {0.0202, 0.1296, 0.9391}},
                  {{0.4125, 0.3576, 0.1804}, {0.2127, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9503}},
                  {{0.3936, 0.3652, 0.1916}, {0.2124, 0.701, 0.0865}, {0.0187, 0.1119, 0.9582}}};
  const M x = {{3.2405, -1.5371, -0.4985}, {-0.9683, 1.876, 0.0416}, {0.0556, -0.204, 1.0572}};
  auto mul = [](const M& l, const M& r) {
    M o(3, std::vector<double>(3, 0));
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++)
        for (int k = 0; k < 3; k++) o[i][j] += l[i][k] * r[k][j];
    return o;
  };
  if (matrix >= 0 && matrix <= 3) a = mul(a, p[matrix <= 1 ? matrix : 2]);
  a = mul(a, x);
  std::vector<double> out;
  for (auto& row : a) out.insert(out.end(), row.begin(), row.end());
  return out;
}

TEST(YuvColorMatrix, ProductsOfTheMatrixChain) {
  for (int32_t matrix : {0, 1, 2, 3, 7}) {
    for (bool full : {false, true}) {
      float got[9];
      yuvColorMatrix(matrix, full, got);
      const std::vector<double> want = referenceMatrix(matrix, full);
      for (int i = 0; i < 9; i++)
        EXPECT_NEAR(got[i], want[i], 4e-6 * (1 + std::fabs(want[i]))) << matrix << " " << full << " " << i;
    }
  }
  // Index 7: index 0's coefficients without the primaries step.
  float seven[9], zero[9];
  yuvColorMatrix(7, false, seven);
  yuvColorMatrix(0, false, zero);
  EXPECT_GT(std::fabs(seven[0] - zero[0]), 0.01f);
}

TEST(CodecMemory, AlignedBlocksAndTheirRefusals) {
  for (size_t alignment : {4, 16, 32, 64}) {
    void* p = codecAllocAligned(100, alignment);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
    std::memset(p, 0xAB, 100);
    codecFreeAligned(p);
  }
  EXPECT_EQ(codecAllocAligned(100, 6), nullptr);
  EXPECT_EQ(codecAllocAligned(100, 0), nullptr);
  auto* z = static_cast<uint8_t*>(codecAllocZeroed(10, 0x5A));
  ASSERT_NE(z, nullptr);
  for (int i = 0; i < 10; i++) EXPECT_EQ(z[i], 0x5A);
  codecFree(z);
  codecFree(nullptr);
  codecFreeAligned(nullptr);
}

}  // namespace
}  // namespace coreplayer::vcodec
