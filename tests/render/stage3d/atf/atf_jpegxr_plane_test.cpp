// JPEG XR planes: block colours carried as the pixels of a lossless image come back exactly, the merge rules
// for the relative colours and ETC2's overflow bits hold, and a plane's image must have the plane's pixel
// format and fit its size.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/threads/background_threads.h"
#include "render/stage3d/atf/atf_jpegxr_plane.h"
#include "render/stage3d/atf/atf_planes.h"
#include "render/stage3d/atf/atf_reader.h"
#include "render/stage3d/atf/block_decoders.h"
#include "render/stage3d/atf/jpegxr_container.h"
#include "tests/render/stage3d/atf/support/atf_writer.h"
#include "tests/render/stage3d/atf/support/jxr_writer.h"

namespace atf_testing {
namespace {

using namespace coreplayer;

constexpr uint64_t kJxrLimit = 16u << 20;

uint16_t word16(const uint8_t* p) {
  return uint16_t(p[0] | p[1] << 8);
}
uint32_t word32(const uint8_t* p) {
  return word16(p) | uint32_t(word16(p + 2)) << 16;
}

// A 16-bit image's native word for samples (red s0, green s1, blue s2).
uint16_t native565(int s0, int s1, int s2) {
  return uint16_t(s0 << 11 | s1 << 5 | s2);
}
uint16_t native555(int s0, int s1, int s2) {
  return uint16_t(s0 << 10 | s1 << 5 | s2);
}

void put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

Bytes levelOf(const Bytes& c, uint32_t target, bool* ok = nullptr,
              host::BackgroundThreadManager* workers = nullptr) {
  AtfReader r(78, c.data(), c.size(), true, 0, workers);
  const bool done = r.decode(target, kJxrLimit);
  if (ok) *ok = done;
  if (!done) return {};
  return Bytes(r.levelData(0, 0), r.levelData(0, 0) + r.levelSize(0));
}

// DXT1 blocks of a 16 x 8 level: indices in an LZMA word plane, both endpoints in a 565 image.
TEST(AtfJpegXrPlanes, Dxt1BlocksComeBack) {
  const uint32_t bw = 4, bh = 2;
  const Bytes blocks = randomBytes(bw * bh * 8, 70);
  Bytes indices, image(bw * bh * 2 * 2, 0);
  for (uint32_t i = 0; i < bw * bh; ++i) {
    indices.insert(indices.end(), blocks.begin() + i * 8 + 4, blocks.begin() + i * 8 + 8);
    for (int half = 0; half < 2; ++half) {
      const uint16_t e = word16(&blocks[i * 8 + 2 * half]);
      const uint32_t x = i % bw, y = i / bw + half * bh;
      put16(image, (y * bw + x) * 2, native565(e & 31, (e >> 5) & 63, e >> 11));
    }
  }
  AtfWriter w(2, 4, 3, 1);
  w.lzmaPlane(indices).plane(jxrEncode(0x0A, bw, bh * 2, image)).emptyPlanes(9);
  EXPECT_EQ(levelOf(w.finish(), kAtfTargetDxt), blocks);
}

// DXT5 blocks of a 16 x 8 level: both index planes in LZMA, the alpha endpoints in a gray image, the colour
// endpoints in a 565 image, each image's upper half the first endpoint and its lower half the second.
TEST(AtfJpegXrPlanes, Dxt5BlocksComeBack) {
  const uint32_t bw = 4, bh = 2;
  const Bytes blocks = randomBytes(bw * bh * 16, 77);
  Bytes alphaIdx, colourIdx, gray(bw * bh * 2, 0), colour(bw * bh * 2 * 2, 0);
  for (uint32_t i = 0; i < bw * bh; ++i) {
    const uint8_t* b = &blocks[i * 16];
    alphaIdx.insert(alphaIdx.end(), b + 2, b + 8);
    colourIdx.insert(colourIdx.end(), b + 12, b + 16);
    const uint32_t x = i % bw, y = i / bw;
    for (int half = 0; half < 2; ++half) {
      gray[(y + half * bh) * bw + x] = b[half];
      const uint16_t e = word16(b + 8 + 2 * half);
      put16(colour, ((y + half * bh) * bw + x) * 2, native565(e & 31, (e >> 5) & 63, e >> 11));
    }
  }
  AtfWriter w(4, 4, 3, 1);
  w.lzmaPlane(alphaIdx).plane(jxrEncode(0x08, bw, bh * 2, gray)).lzmaPlane(colourIdx);
  w.plane(jxrEncode(0x0A, bw, bh * 2, colour)).emptyPlanes(12);
  EXPECT_EQ(levelOf(w.finish(), kAtfTargetDxt), blocks);
}

// PVRTC blocks in Morton order: the modulation in a word plane, the mode and opacity bits in a bit plane,
// both colours in a 555 image addressed by block row and column.
TEST(AtfJpegXrPlanes, PvrtcBlocksComeBack) {
  for (uint8_t format : {uint8_t(2), uint8_t(4)}) {
    const uint32_t bw = 4, bh = 2;  // a 16 x 8 level
    Bytes blocks = randomBytes(bw * bh * 8, 71);
    if (format == 2)
      for (uint32_t i = 0; i < bw * bh; ++i) blocks[i * 8 + 5] |= 0x80, blocks[i * 8 + 7] |= 0x80;
    Bytes bits, modulation, image(bw * bh * 2 * 2, 0);
    for (uint32_t i = 0; i < bw * bh; ++i) {
      const uint8_t* b = &blocks[i * 8];
      modulation.insert(modulation.end(), b, b + 4);
      bits.push_back(uint8_t((b[4] & 1) | (b[5] >> 7) << 1 | (b[7] >> 7) << 2));
    }
    for (uint32_t row = 0; row < bh; ++row)
      for (uint32_t col = 0; col < bw; ++col) {
        const uint32_t w1 = word32(&blocks[pvrtcMortonIndex(bh, bw, row, col) * 8 + 4]);
        put16(image, (row * bw + col) * 2, native555(w1 & 0x1E, (w1 >> 5) & 31, (w1 >> 10) & 31));
        put16(image, ((row + bh) * bw + col) * 2,
              native555((w1 >> 16) & 31, (w1 >> 21) & 31, (w1 >> 26) & 31));
      }
    AtfWriter w(format, 4, 3, 1);
    w.emptyPlanes(format == 2 ? 2 : 4);
    w.lzmaPlane(bits).lzmaPlane(modulation).plane(jxrEncode(0x09, bw, bh * 2, image));
    w.emptyPlanes(format == 2 ? 6 : 9);
    EXPECT_EQ(levelOf(w.finish(), kAtfTargetPvrtc), blocks) << int(format);
  }
}

// ETC1 blocks in both modes (differential ones with their second colour in range): the table, diff and
// flip bits in a bit plane, the indices in a word plane, the colours in a 555 image.
// An ETC1 container of format 2 whose level is bw x bh blocks: table, diff and flip bits in a bit plane,
// the indices in a word plane, both colours in a 555 image of `tileRows` requested tile rows (the second
// colour of differential blocks stored whole, from which the difference is computed). `blocks` gets the
// level's blocks.
Bytes etc1Container(uint32_t log2Size, uint32_t seed, uint32_t tileRows, Bytes* blocks) {
  const uint32_t bw = (1u << log2Size) / 4, bh = bw;
  *blocks = randomBytes(bw * bh * 8, seed);
  Bytes bits, indices, image(bw * bh * 2 * 2, 0);
  for (uint32_t i = 0; i < bw * bh; ++i) {
    uint8_t* b = &(*blocks)[i * 8];
    const bool diff = b[3] & 2;
    int first[3], second[3];
    for (int c = 0; c < 3; ++c) {
      if (diff) {
        // Keep base + difference within 0..31.
        static constexpr int kDiff[8] = {0, 1, 2, 3, -4, -3, -2, -1};
        int base = b[c] >> 3;
        base = std::clamp(base, 4, 27);
        b[c] = uint8_t(base << 3 | (b[c] & 7));
        first[c] = base, second[c] = base + kDiff[b[c] & 7];
      } else {
        first[c] = (b[c] >> 4) << 1, second[c] = (b[c] & 15) << 1;
      }
    }
    bits.push_back(b[3]);
    indices.insert(indices.end(), b + 4, b + 8);
    const uint32_t x = i % bw, y = i / bw;
    // Samples s0, s1, s2 carry blue, green, red of the block (s2 lands in B0, the red byte).
    put16(image, (y * bw + x) * 2, native555(first[2], first[1], first[0]));
    put16(image, ((y + bh) * bw + x) * 2, native555(second[2], second[1], second[0]));
  }
  AtfWriter w(2, log2Size, log2Size, 1);
  w.emptyPlanes(5)
      .lzmaPlane(bits)
      .lzmaPlane(indices)
      .plane(jxrEncode(0x09, bw, bh * 2, image, false, tileRows))
      .emptyPlanes(3);
  return w.finish();
}

TEST(AtfJpegXrPlanes, Etc1BlocksComeBack) {
  Bytes blocks;
  const Bytes c = etc1Container(4, 72, 1, &blocks);
  EXPECT_EQ(levelOf(c, kAtfTargetEtc1), blocks);
}

// ETC2 blocks of the mode-plane format in individual and differential mode: table, diff and flip bits in a
// bit plane, each block's mode in the mode plane, the indices in a word plane applied after the colours, the
// colours in a 24bppBGR image (the second differential colour stored as the whole 5-bit colour).
TEST(AtfJpegXrPlanes, Etc2ModePlaneBlocksComeBack) {
  static constexpr int kDiff[8] = {0, 1, 2, 3, -4, -3, -2, -1};
  const uint32_t bw = 4, bh = 2;
  Bytes blocks = randomBytes(bw * bh * 8, 78);
  Bytes bits, mode((bw * bh + 3) / 4, 0), indices, image(bw * bh * 2 * 3, 0);
  for (uint32_t i = 0; i < bw * bh; ++i) {
    uint8_t* b = &blocks[i * 8];
    const bool diff = b[3] & 2;
    uint8_t first[3], second[3];
    for (int c = 0; c < 3; ++c) {
      if (diff) {
        const int base = std::clamp(b[c] >> 3, 4, 27);
        b[c] = uint8_t(base << 3 | (b[c] & 7));
        first[c] = uint8_t(base << 3), second[c] = uint8_t((base + kDiff[b[c] & 7]) << 3);
      } else {
        first[c] = uint8_t(b[c] & 0xF0), second[c] = uint8_t((b[c] & 15) << 4);
      }
    }
    if (diff) mode[i / 4] |= uint8_t(2 << (i % 4 * 2));
    bits.push_back(b[3]);
    indices.insert(indices.end(), b + 4, b + 8);
    const uint32_t x = i % bw, y = i / bw;
    // 24bppBGR bytes are s2, s1, s0: the block's bytes B0, B1, B2.
    std::memcpy(&image[(y * bw + x) * 3], first, 3);
    std::memcpy(&image[((y + bh) * bw + x) * 3], second, 3);
  }
  AtfWriter w(12, 4, 3, 1);
  w.emptyPlanes(8).lzmaPlane(bits).lzmaPlane(mode).lzmaPlane(indices).plane(
      jxrEncode(0x0C, bw, bh * 2, image));
  Bytes want = blocks;
  want.insert(want.end(), bw * bh / 4, 0);
  EXPECT_EQ(levelOf(w.finish(), kAtfTargetEtc2), want);
}

// One 4 x 4 ETC1 block whose diff bit is set: the second colour is stored as a difference clamped to -4..3.
TEST(AtfJpegXrPlanes, Etc1SecondColourIsAClampedDifference) {
  struct Case {
    int base, second, difference;
  } cases[] = {{28, 31, 3}, {0, 31, 3}, {31, 0, -4}, {10, 8, -2}};
  for (const Case& k : cases) {
    Bytes image(1 * 2 * 2, 0);
    put16(image, 0, native555(0, 0, k.base));
    put16(image, 2, native555(0, 0, k.second));
    AtfWriter w(2, 2, 2, 1);
    w.emptyPlanes(5).lzmaPlane({0x02}).length(0).plane(jxrEncode(0x09, 1, 2, image)).emptyPlanes(3);
    const Bytes got = levelOf(w.finish(), kAtfTargetEtc1);
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[0] >> 3, k.base) << k.base << " " << k.second;
    EXPECT_EQ(got[0] & 7, k.difference & 7) << k.base << " " << k.second;
  }
}

// An ETC2 T-mode block gets the bits that make its red differential overflow: 0xE0 when R1a + R1b >= 4.
TEST(AtfJpegXrPlanes, Etc2TModeOverflowBits) {
  struct Case {
    int r1;
    uint8_t control;
  } cases[] = {{0b0111, 0xE0}, {0b0110, 0x04}};
  for (const Case& k : cases) {
    // 24bppBGR image, 1 x 2: upper pixel the first colour (red sample s2 = R1 << 4, mode bits s2 & 3 = 0).
    Bytes image(1 * 2 * 3, 0);
    image[0] = uint8_t(k.r1 << 4);  // byte 0 of BGR is blue: s2
    AtfWriter w(2, 2, 2, 1);
    w.emptyPlanes(8).lzmaPlane({0x02}).length(0).plane(jxrEncode(0x0C, 1, 2, image));
    const Bytes got = levelOf(w.finish(), kAtfTargetEtc2);
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[0] & 0xE4, k.control) << k.r1;
    EXPECT_EQ(got[0] & 0x1B, ((k.r1 >> 2) & 3) << 3 | (k.r1 & 3)) << k.r1;
  }
}

TEST(AtfJpegXrPlanes, WholePixelFormats) {
  const uint32_t w = 8, h = 4;
  // Format 0: 24bppBGR → B, G, R, 255.
  const Bytes bgr = randomBytes(w * h * 3, 73);
  AtfWriter c0(0, 3, 2, 1);
  c0.plane(jxrEncode(0x0C, w, h, bgr));
  Bytes want0;
  for (size_t i = 0; i < w * h; ++i)
    want0.insert(want0.end(), {bgr[i * 3], bgr[i * 3 + 1], bgr[i * 3 + 2], 255});
  EXPECT_EQ(levelOf(c0.finish(), 0), want0);
  // Format 1: 32bppBGRA as it is, with planar and interleaved alpha.
  const Bytes bgra = randomBytes(w * h * 4, 74);
  for (bool planar : {false, true}) {
    AtfWriter c1(1, 3, 2, 1);
    c1.plane(jxrEncode(0x0F, w, h, bgra, planar));
    EXPECT_EQ(levelOf(c1.finish(), 0), bgra) << planar;
  }
  // Format 8: a 565 image smaller than the level lands in the first rows and columns, rows bottom-up.
  Bytes small(4 * 2 * 2);
  for (size_t i = 0; i < small.size(); ++i) small[i] = uint8_t(i * 37 + 1);
  AtfWriter c8(8, 3, 2, 1);
  c8.plane(jxrEncode(0x0A, 4, 2, small));
  const Bytes got = levelOf(c8.finish(), 0);
  ASSERT_EQ(got.size(), w * h * 2);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint16_t want = 0;
      if (x < 4 && y < 2) {
        const uint16_t n = word16(&small[(y * 4 + x) * 2]);
        want = uint16_t((n & 31) << 11 | ((n >> 5) & 63) << 5 | n >> 11);
      }
      EXPECT_EQ(word16(&got[((y < 2 ? 1 - y : y) * w + x) * 2]), want) << x << " " << y;
    }
}

TEST(AtfJpegXrPlanes, ImageMustMatchThePlane) {
  const Bytes rgb = randomBytes(8 * 4 * 3, 75);
  struct Case {
    const char* name;
    Bytes plane;
    bool ok;
  } cases[] = {
      {"24bppBGR", jxrEncode(0x0C, 8, 4, rgb), true},
      {"24bppRGB where 24bppBGR is expected", jxrEncode(0x0D, 8, 4, rgb), false},
      {"wider than the level", jxrEncode(0x0C, 16, 2, Bytes(16 * 2 * 3, 9)), false},
      {"taller than the level", jxrEncode(0x0C, 4, 8, Bytes(4 * 8 * 3, 9)), false},
      {"not a JPEG XR file", randomBytes(200, 76), false},
  };
  for (const Case& k : cases) {
    AtfWriter w(0, 3, 2, 1);
    w.plane(k.plane);
    bool ok = false;
    levelOf(w.finish(), 0, &ok);
    EXPECT_EQ(ok, k.ok) << k.name;
  }
  // A truncated file: its codestream no longer lies inside the plane.
  Bytes cut = jxrEncode(0x0C, 8, 4, rgb);
  cut.resize(cut.size() - 10);
  AtfWriter w(0, 3, 2, 1);
  w.plane(cut);
  bool ok = true;
  levelOf(w.finish(), 0, &ok);
  EXPECT_FALSE(ok);
}

// The tile rows of a codestream as its header names them.
TEST(AtfJpegXrPlanes, TilingIsReadFromTheHeader) {
  struct Case {
    uint32_t width, height, requested;
    bool tiled;
  } cases[] = {{8, 8, 1, false}, {40, 64, 2, true}, {40, 64, 4, true}, {64, 128, 8, true}, {33, 48, 3, true}};
  for (const Case& k : cases) {
    const Bytes file =
        jxrEncode(0x0C, k.width, k.height, randomBytes(k.width * k.height * 3, k.height), false, k.requested);
    JpegXrContainer c;
    ASSERT_TRUE(parseJpegXrContainer(file.data(), file.size(), &c));
    JpegXrTiling t;
    ASSERT_TRUE(readJpegXrTiling(file.data(), file.size(), c, &t)) << k.height;
    EXPECT_EQ(t.tileColumns, 1u);
    EXPECT_EQ(t.tileRows > 1, k.tiled) << k.height << " " << k.requested;
    EXPECT_LE(t.tileRows, k.requested);
    EXPECT_EQ(t.rowTop[0], 0u);
    for (uint32_t i = 1; i < t.tileRows; ++i) {
      EXPECT_GT(t.rowTop[i], t.rowTop[i - 1]);
      EXPECT_EQ(t.rowTop[i] % 16, 0u);
      EXPECT_LT(t.rowTop[i], k.height);
    }
    // A codestream cut inside its header, or another image size, is not read.
    JpegXrContainer cut = c;
    cut.imageSize = 12;
    EXPECT_FALSE(readJpegXrTiling(file.data(), file.size(), cut, &t));
    JpegXrContainer other = c;
    other.height += 1;
    EXPECT_FALSE(readJpegXrTiling(file.data(), file.size(), other, &t));
  }
}

std::atomic<int> tileRowJobsRun{0};

// A tiled colour image merges its tile rows on the workers when there are some: the blocks equal the inline
// merge's, the ETC1 differences included (their first colours come from the other half of the image).
TEST(AtfJpegXrPlanes, TileRowsMergeOnTheWorkers) {
  registerAtfJobHandlers();
  host::setBackgroundJobHandler(host::kJobTexture7, [](void* d) {
    ++tileRowJobsRun;
    runAtfJpegXrTileRow(static_cast<AtfJpegXrTileJob*>(d));
  });
  Bytes blocks;
  const Bytes c = etc1Container(8, 79, 8, &blocks);
  tileRowJobsRun = 0;
  EXPECT_EQ(levelOf(c, kAtfTargetEtc1), blocks);
  EXPECT_EQ(tileRowJobsRun.load(), 0) << "no workers, no jobs";
  for (int n : {1, 8}) {
    host::BackgroundThreadManager workers(n);
    tileRowJobsRun = 0;
    EXPECT_EQ(levelOf(c, kAtfTargetEtc1, nullptr, &workers), blocks) << n << " workers";
    EXPECT_EQ(tileRowJobsRun.load() > 1, n > 1) << n << " workers";
  }
  // Whole-pixel images have no halves: any rows may run together.
  const Bytes bgr = randomBytes(64 * 64 * 3, 80);
  AtfWriter w(0, 6, 6, 1);
  w.plane(jxrEncode(0x0C, 64, 64, bgr, false, 4));
  Bytes want;
  for (size_t i = 0; i < 64 * 64; ++i)
    want.insert(want.end(), {bgr[i * 3], bgr[i * 3 + 1], bgr[i * 3 + 2], 255});
  host::BackgroundThreadManager workers(8);
  tileRowJobsRun = 0;
  EXPECT_EQ(levelOf(w.finish(), 0, nullptr, &workers), want);
  EXPECT_GT(tileRowJobsRun.load(), 1);
}

// The mode an ETC2 block whose diff bit is set decodes in: T when its differential red overflows 0..31,
// else H when green does, else planar when blue does, else differential.
char etc2DecodedMode(const uint8_t* b) {
  auto overflows = [](uint8_t v) {
    const int d = (v & 7) >= 4 ? (v & 7) - 8 : (v & 7);
    const int sum = (v >> 3) + d;
    return sum < 0 || sum > 31;
  };
  return overflows(b[0]) ? 'T' : overflows(b[1]) ? 'H' : overflows(b[2]) ? 'P' : 'D';
}

// One ETC2 block of any mode built from its fields by the ETC2 bit layout, with the bits its mode leaves
// free clear; `mask` marks the bits of bytes 0-3 that hold fields, `first` and `second` the samples (s0, s1,
// s2) of its two image pixels: the two colours (individual, T, H), the base and the difference or second
// colour (differential), or the origin colour (planar, whose second pixel repeats it when the mode is
// carried in the samples).
struct Etc2TestBlock {
  uint8_t bytes[8] = {};
  uint8_t mask[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  int first[3] = {}, second[3] = {};
  uint8_t modeBits = 0;
  char mode = 0;  // I, D, T, H or P
};

Etc2TestBlock etc2TestBlock(char mode, const uint8_t* r, bool modeInSamples) {
  static constexpr int kDiff[8] = {0, 1, 2, 3, -4, -3, -2, -1};
  Etc2TestBlock k;
  k.mode = mode;
  uint8_t* b = k.bytes;
  std::memcpy(b + 4, r + 8, 4);
  auto set = [](int* v, int s0, int s1, int s2) { v[0] = s0, v[1] = s1, v[2] = s2; };
  auto setMask = [&](uint8_t m0, uint8_t m1, uint8_t m2) { k.mask[0] = m0, k.mask[1] = m1, k.mask[2] = m2; };
  const int r1 = r[0] & 15, g1 = r[1] & 15, b1 = r[2] & 15, r2 = r[3] & 15, g2 = r[4] & 15, b2 = r[5] & 15;
  const int da = r[6] & 3, db = r[7] & 1;
  switch (mode) {
    case 'I':
      b[0] = uint8_t(r1 << 4 | r2), b[1] = uint8_t(g1 << 4 | g2), b[2] = uint8_t(b1 << 4 | b2);
      b[3] = uint8_t(r[6] & ~2);
      set(k.first, b1 << 4, g1 << 4, r1 << 4);
      set(k.second, b2 << 4, g2 << 4, r2 << 4);
      break;
    case 'D': {
      int base[3], d[3];
      for (int c = 0; c < 3; ++c) {
        base[c] = 4 + r[c] % 24, d[c] = r[c + 3] & 7;
        b[c] = uint8_t(base[c] << 3 | d[c]);
      }
      b[3] = uint8_t(r[6] | 2);
      // Red's low bits 2 tell differential in the samples.
      set(k.first, base[2] << 3, base[1] << 3, base[0] << 3 | 2);
      if (modeInSamples)
        set(k.second, d[2] << 5, d[1] << 5, d[0] << 5 | 2);
      else
        set(k.second, (base[2] + kDiff[d[2]]) << 3, (base[1] + kDiff[d[1]]) << 3,
            (base[0] + kDiff[d[0]]) << 3);
      k.modeBits = 2;
      break;
    }
    case 'T':
      b[0] = uint8_t((r1 >> 2) << 3 | (r1 & 3));
      b[1] = uint8_t(g1 << 4 | b1);
      b[2] = uint8_t(r2 << 4 | g2);
      b[3] = uint8_t(b2 << 4 | da << 2 | 2 | db);
      setMask(0x1B, 0xFF, 0xFF);
      set(k.first, b1 << 4, g1 << 4, r1 << 4);
      set(k.second, b2 << 4, g2 << 4, r2 << 4);
      k.modeBits = 0;
      break;
    case 'H':
      b[0] = uint8_t(r1 << 3 | g1 >> 1);
      b[1] = uint8_t((g1 & 1) << 4 | (b1 >> 3) << 3 | ((b1 >> 1) & 3));
      b[2] = uint8_t((b1 & 1) << 7 | r2 << 3 | g2 >> 1);
      b[3] = uint8_t((g2 & 1) << 7 | b2 << 3 | (da & 1) << 2 | 2 | db);
      setMask(0x7F, 0x1B, 0xFF);
      // Red's low bits 1 tell H (or planar) in the samples; blue's low bits 0 keep it from planar.
      set(k.first, b1 << 4, g1 << 4, r1 << 4 | 1);
      set(k.second, b2 << 4, g2 << 4, r2 << 4 | 1);
      k.modeBits = 1;
      break;
    default: {
      const int ro = r[0] & 63, go = r[1] & 127, bo = r[2] & 63, rh = r[3] & 63;
      b[0] = uint8_t(ro << 1 | go >> 6);
      b[1] = uint8_t((go & 63) << 1 | bo >> 5);
      b[2] = uint8_t(((bo >> 3) & 3) << 3 | ((bo >> 1) & 3));
      b[3] = uint8_t((bo & 1) << 7 | (rh >> 1) << 2 | 2 | (rh & 1));
      setMask(0x7F, 0x7F, 0x1B);
      // Red's and blue's low bits 3 tell planar in the samples.
      set(k.first, bo << 2 | 3, go << 1, ro << 2 | 3);
      if (modeInSamples) set(k.second, bo << 2 | 3, go << 1, ro << 2 | 3);
      k.modeBits = 3;
      break;
    }
  }
  return k;
}

// A one-level ETC2 container of format 2, 4, 12 or 13 whose log2Width x log2Height level holds blocks of
// every mode in turn, colour alone or with EAC alpha, the colour image split into `tileRows` tile rows.
struct Etc2Level {
  Bytes container;
  std::vector<Etc2TestBlock> blocks;
  Bytes eac;  // the EAC half of each block (formats 4 and 13)
  uint32_t blockBytes = 8, colourAt = 0;
};

Etc2Level etc2Level(uint8_t format, uint32_t log2Width, uint32_t log2Height, uint32_t tileRows = 1) {
  const uint32_t bw = (1u << log2Width) / 4, bh = (1u << log2Height) / 4, n = bw * bh;
  const bool modeInSamples = format == 2 || format == 4, alpha = format == 4 || format == 13;
  Etc2Level level;
  level.blockBytes = alpha ? 16 : 8;
  level.colourAt = alpha ? 8 : 0;
  const Bytes entropy = randomBytes(n * 12, 81 + format);
  level.eac = randomBytes(n * 8, 91 + format);
  Bytes bits, mode((n + 3) / 4, 0), indices, image(n * 2 * 3, 0);
  Bytes eacTables, eacIndices, eacBases;
  for (uint32_t i = 0; i < n; ++i) {
    const Etc2TestBlock k = etc2TestBlock("IDTHP"[i % 5], &entropy[i * 12], modeInSamples);
    level.blocks.push_back(k);
    bits.push_back(k.bytes[3]);
    mode[i / 4] |= uint8_t(k.modeBits << (i % 4 * 2));
    indices.insert(indices.end(), k.bytes + 4, k.bytes + 8);
    eacBases.push_back(level.eac[i * 8]);
    eacTables.push_back(level.eac[i * 8 + 1]);
    eacIndices.insert(eacIndices.end(), level.eac.begin() + i * 8 + 2, level.eac.begin() + i * 8 + 8);
    const uint32_t x = i % bw, y = i / bw;
    // 24bppBGR bytes are s2, s1, s0.
    for (int c = 0; c < 3; ++c) {
      image[(y * bw + x) * 3 + c] = uint8_t(k.first[2 - c]);
      image[((y + bh) * bw + x) * 3 + c] = uint8_t(k.second[2 - c]);
    }
  }
  AtfWriter w(format, log2Width, log2Height, 1);
  if (alpha) {
    w.emptyPlanes(10).lzmaPlane(eacTables).lzmaPlane(eacIndices).plane(jxrEncode(0x08, bw, bh, eacBases));
    w.lzmaPlane(bits);
  } else {
    w.emptyPlanes(8).lzmaPlane(bits);
  }
  if (!modeInSamples) w.lzmaPlane(mode);
  w.lzmaPlane(indices).plane(jxrEncode(0x0C, bw, bh * 2, image, false, tileRows));
  level.container = w.finish();
  return level;
}

// Every field of every block came back, the bits the mode leaves free make the block decode in its mode,
// and the EAC half came back whole.
void expectEtc2Blocks(const Etc2Level& level, const Bytes& got, const std::string& what) {
  ASSERT_GE(got.size(), level.blocks.size() * level.blockBytes) << what;
  for (size_t i = 0; i < level.blocks.size(); ++i) {
    const Etc2TestBlock& k = level.blocks[i];
    const uint8_t* g = &got[i * level.blockBytes + level.colourAt];
    const std::string at = what + " block " + std::to_string(i) + " " + k.mode;
    for (int j = 0; j < 4; ++j) EXPECT_EQ(g[j] & k.mask[j], k.bytes[j]) << at << " byte " << j;
    EXPECT_EQ(std::memcmp(g + 4, k.bytes + 4, 4), 0) << at;
    if (k.mode != 'I') EXPECT_EQ(etc2DecodedMode(g), k.mode) << at;
    if (level.colourAt)
      EXPECT_EQ(Bytes(&got[i * 16], &got[i * 16 + 8]), Bytes(&level.eac[i * 8], &level.eac[i * 8 + 8])) << at;
  }
}

// ETC2 blocks of every mode through the four ETC2 sections: colour alone or with EAC alpha, the mode carried
// in the samples (formats 2 and 4) or in a mode plane (12 and 13).
TEST(AtfJpegXrPlanes, Etc2BlocksOfEveryModeComeBack) {
  for (uint8_t format : {uint8_t(2), uint8_t(12), uint8_t(4), uint8_t(13)}) {
    const Etc2Level level = etc2Level(format, 5, 4);
    bool ok = false;
    const Bytes got = levelOf(level.container, kAtfTargetEtc2, &ok);
    ASSERT_TRUE(ok) << int(format);
    expectEtc2Blocks(level, got, "format " + std::to_string(format));
  }
}

// The tile-row jobs a decode ran, and whether two ran at once over both halves of a block-colour image
// `imageHeight` rows high.
struct TileRowWatch {
  static inline std::mutex lock;
  static inline std::vector<const AtfJpegXrTileJob*> running;
  static inline uint32_t middle = 0;
  static inline int jobs = 0;
  static inline bool halvesTogether = false;
  static void run(void* d) {
    auto* job = static_cast<AtfJpegXrTileJob*>(d);
    {
      std::lock_guard<std::mutex> hold(lock);
      ++jobs;
      for (const AtfJpegXrTileJob* other : running)
        if ((job->end <= middle) != (other->end <= middle)) halvesTogether = true;
      running.push_back(job);
    }
    // Long enough for the rows posted with this one to start.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    runAtfJpegXrTileRow(job);
    std::lock_guard<std::mutex> hold(lock);
    running.erase(std::find(running.begin(), running.end(), job));
  }
};

// Under a batch limit above the tile rows (format 13), rows of the image's upper and lower halves still never
// merge at once, and the differential second colours, computed from the first, come back.
TEST(AtfJpegXrPlanes, TileRowsOfBothHalvesNeverMergeTogether) {
  registerAtfJobHandlers();
  host::setBackgroundJobHandler(host::kJobTexture7, TileRowWatch::run);
  const Etc2Level level = etc2Level(13, 5, 7, 4);
  TileRowWatch::middle = (1u << 7) / 4;  // the colour image is twice the 32 block rows high
  TileRowWatch::jobs = 0;
  TileRowWatch::halvesTogether = false;
  host::BackgroundThreadManager workers(8);
  bool ok = false;
  const Bytes got = levelOf(level.container, kAtfTargetEtc2, &ok, &workers);
  ASSERT_TRUE(ok);
  EXPECT_GT(TileRowWatch::jobs, 2) << "the rows merged on the workers";
  EXPECT_FALSE(TileRowWatch::halvesTogether);
  expectEtc2Blocks(level, got, "tiled");
}

}  // namespace
}  // namespace atf_testing
