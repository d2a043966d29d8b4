// The container reader: header checks, the output image, the face and level walk, raw planes, and the limits
// that keep damaged containers from allocating or reading beyond their bounds.
#include "render/stage3d/atf/atf_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/render/stage3d/atf/support/atf_writer.h"

namespace atf_testing {
namespace {

using namespace coreplayer;

constexpr uint64_t kLimit = 64u << 20;
constexpr int32_t kPlayer = 78;

uint32_t blocksOf(uint32_t side) {
  return std::max(side / 4, 1u);
}
uint32_t pvrBlocksOf(uint32_t side) {
  return std::max(side, 8u) / 4;
}

// A raw block container (format 3 or 5) whose every section holds random blocks; `expected[t][face][level]`
// is what target t must produce.
struct RawContainer {
  Bytes bytes;
  std::vector<std::vector<Bytes>> expected[4];
};

RawContainer rawContainer(uint8_t formatByte, uint32_t lw, uint32_t lh, uint32_t levels,
                          uint8_t version = 3) {
  const bool alpha = (formatByte & 0x7F) != 3;
  const uint32_t faces = formatByte & 0x80 ? 6 : 1;
  AtfWriter w(formatByte, lw, lh, levels, true, version);
  RawContainer c;
  for (auto& e : c.expected) e.resize(faces);
  uint32_t seed = 1;
  for (uint32_t f = 0; f < faces; ++f)
    for (uint32_t l = 0; l < levels; ++l) {
      const uint32_t W = std::max(1u, (1u << lw) >> l), H = std::max(1u, (1u << lh) >> l);
      const size_t blocks = size_t(blocksOf(W)) * blocksOf(H);
      const size_t sizes[4] = {blocks * (alpha ? 16 : 8), size_t(pvrBlocksOf(W)) * pvrBlocksOf(H) * 8,
                               blocks * (alpha ? 16 : 8), blocks * (alpha ? 16 : 8)};
      for (int t = 0; t < (version >= 3 ? 4 : 3); ++t) {
        Bytes b = randomBytes(sizes[t], seed++);
        w.plane(b);
        c.expected[t][f].push_back(b);
      }
    }
  c.bytes = w.finish();
  return c;
}

// One block-format container with every plane of every section empty.
Bytes emptyBlockContainer(uint8_t formatByte, uint32_t lw, uint32_t lh, uint32_t levels, uint8_t version,
                          int planesPerLevel) {
  AtfWriter w(formatByte, lw, lh, levels, true, version);
  const uint32_t faces = formatByte & 0x80 ? 6 : 1;
  for (uint32_t i = 0; i < faces * levels; ++i) w.emptyPlanes(planesPerLevel);
  return w.finish();
}

uint32_t le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

struct HeaderCase {
  const char* name;
  std::function<Bytes()> bytes;
  int32_t player;
  uint8_t constructedVersion;
  bool acceptAlpha;
  uint32_t target;
  bool ok;
};

TEST(AtfHeader, ChecksAsTheFormatRequires) {
  auto raw = [](uint8_t fmt, uint32_t lw, uint32_t lh, uint32_t levels, uint8_t v) {
    return [=] { return rawContainer(fmt, lw, lh, levels, v).bytes; };
  };
  const HeaderCase cases[] = {
      {"six bytes", [] { return Bytes{'A', 'T', 'F', 0, 0, 0}; }, kPlayer, 0, true, 0, false},
      {"not ATF",
       [] {
         Bytes b = rawContainer(3, 3, 3, 1).bytes;
         b[2] = 'G';
         return b;
       },
       kPlayer, 0, true, 0, false},
      {"long form under 29", raw(3, 3, 3, 1, 2), 29, 0, true, 0, false},
      {"long form under 30", raw(3, 3, 3, 1, 2), 30, 0, true, 0, true},
      {"version 3 under 45", raw(3, 3, 3, 1, 3), 45, 0, true, 0, false},
      {"version 3 under 46", raw(3, 3, 3, 1, 3), 46, 0, true, 0, true},
      {"short form, 32-bit lengths from the constructor",
       [] {
         AtfWriter w(3, 2, 2, 1, false, 1);
         for (int i = 0; i < 3; ++i) w.plane(randomBytes(8, i));
         return w.finish();
       },
       kPlayer, 1, true, 0, true},
      {"short form, 32-bit lengths read as 24",
       [] {
         AtfWriter w(3, 2, 2, 1, false, 1);
         for (int i = 0; i < 3; ++i) w.plane(randomBytes(8, i));
         return w.finish();
       },
       kPlayer, 0, true, 0, false},
      {"level count 0", [] { return emptyBlockContainer(3, 3, 3, 0, 2, 3); }, kPlayer, 0, true, 0, false},
      {"level count 14", [] { return emptyBlockContainer(3, 12, 12, 14, 2, 3); }, kPlayer, 0, true, 0, false},
      {"4 levels of a 4 x 4 texture", [] { return emptyBlockContainer(3, 2, 2, 4, 2, 3); }, kPlayer, 0, true,
       0, false},
      {"3 levels of a 4 x 4 texture", [] { return emptyBlockContainer(3, 2, 2, 3, 2, 3); }, kPlayer, 0, true,
       0, true},
      {"2048 x 2048 blocks, one level", [] { return emptyBlockContainer(3, 11, 11, 1, 2, 3); }, kPlayer, 0,
       true, 0, false},
      {"2048 x 2048 blocks, two levels", [] { return emptyBlockContainer(3, 11, 11, 2, 2, 3); }, kPlayer, 0,
       true, 0, true},
      {"format 12 in version 2", [] { return emptyBlockContainer(12, 3, 3, 1, 2, 8); }, kPlayer, 0, true, 0,
       false},
      {"format 13 in version 3", [] { return emptyBlockContainer(13, 3, 3, 1, 3, 17); }, kPlayer, 0, true, 0,
       true},
      {"target 3 on version 2", raw(3, 3, 3, 1, 2), kPlayer, 0, true, 3, false},
      {"target 2 on version 2", raw(3, 3, 3, 1, 2), kPlayer, 0, true, 2, true},
      {"format 4 refused", [] { return emptyBlockContainer(4, 3, 3, 1, 3, 17); }, kPlayer, 0, false, 0,
       false},
      {"format 4 accepted", [] { return emptyBlockContainer(4, 3, 3, 1, 3, 17); }, kPlayer, 0, true, 0, true},
      {"format 5 refused", raw(5, 3, 3, 1, 3), kPlayer, 0, false, 0, false},
      {"format 5 accepted", raw(5, 3, 3, 1, 3), kPlayer, 0, true, 0, true},
      {"format 13 needs no flag", [] { return emptyBlockContainer(13, 3, 3, 1, 3, 17); }, kPlayer, 0, false,
       0, true},
      {"log2 width 13", [] { return emptyBlockContainer(3, 13, 3, 2, 3, 4); }, kPlayer, 0, true, 0, false},
      {"format 14", [] { return emptyBlockContainer(14, 3, 3, 1, 3, 4); }, kPlayer, 0, true, 0, false},
      {"data length beyond the data",
       [] {
         Bytes b = rawContainer(3, 3, 3, 1).bytes;
         b[11] += 1;
         return b;
       },
       kPlayer, 0, true, 0, false},
      {"target 8", raw(3, 3, 3, 1, 3), kPlayer, 0, true, 8, false},
  };
  for (const HeaderCase& c : cases) {
    const Bytes b = c.bytes();
    if (std::string(c.name).find("short form") == 0) ASSERT_NE(b[6], 0xFF) << c.name;
    AtfReader r(c.player, b.data(), b.size(), c.acceptAlpha, c.constructedVersion);
    EXPECT_EQ(r.decode(c.target, kLimit), c.ok) << c.name;
  }
}

struct PvrCase {
  uint8_t format;
  uint32_t target;
  uint32_t flags;  // pixel code and flag bits
  uint32_t bpp;
  uint32_t masks[4];
};

TEST(AtfOutputImage, PvrHeaderByCase) {
  constexpr uint32_t F = 0xFFFFFFFF;
  const PvrCase cases[] = {
      {0, 0, 0x15, 32, {0xFF, 0xFF, 0xFF, 0}},
      {1, 0, 0x12, 32, {0xFF, 0xFF, 0xFF, 0xFF}},
      {6, 0, 0x10 | kPvrFlipped, 16, {0xF, 0xF, 0xF, 0xF}},
      {7, 0, 0x10 | kPvrFlipped, 16, {0xF, 0xF, 0xF, 0xF}},
      {8, 0, 0x13 | kPvrFlipped, 16, {0x1F, 0x3F, 0x1F, 0}},
      {9, 0, 0x13 | kPvrFlipped, 16, {0x1F, 0x3F, 0x1F, 0}},
      {3, 0, 0x20, 4, {F, F, F, 0}},
      {5, 0, 0x24, 8, {F, F, F, F}},
      {3, 1, 0x19 | kPvrTwiddled | kPvrFlipped, 4, {F, F, F, 0}},
      {5, 1, 0x19 | kPvrTwiddled | kPvrFlipped, 4, {F, F, F, F}},
      {3, 2, 0x36 | kPvrFlipped, 4, {F, F, F, 0}},
      {5, 2, 0x36 | kPvrFlipped, 8, {F, F, F, F}},
      {3, 3, 0x37 | kPvrFlipped, 4, {F, F, F, 0}},
      {5, 3, 0x38 | kPvrFlipped, 8, {F, F, F, F}},
      {3, 4, 0x15, 32, {0xFF, 0xFF, 0xFF, 0}},
      {5, 7, 0x15, 32, {0xFF, 0xFF, 0xFF, 0}},
      {11, 0, 0x24 | kPvrYCoCg, 8, {F, F, F, F}},
      {11, 5, 0x15 | kPvrYCoCg, 32, {0xFF, 0xFF, 0xFF, 0}},
  };
  for (const PvrCase& c : cases) {
    for (uint32_t levels : {1u, 3u}) {
      for (uint8_t cube : {uint8_t(0), kAtfCubeBit}) {
        Bytes b;
        if (isAtfBlockFormat(c.format)) {
          b = rawContainer(uint8_t(c.format | cube), 3, 2, levels).bytes;
        } else {
          AtfWriter w(uint8_t(c.format | cube), 3, 2, levels);
          for (uint32_t i = 0; i < levels * (cube ? 6 : 1); ++i) w.length(0);
          b = w.finish();
        }
        AtfReader r(kPlayer, b.data(), b.size(), true, 0);
        const std::string what = "format " + std::to_string(c.format) + " target " +
                                 std::to_string(c.target) + " levels " + std::to_string(levels) + " cube " +
                                 std::to_string(cube != 0);
        ASSERT_TRUE(r.decode(c.target, kLimit)) << what;
        const uint8_t* h = r.output();
        EXPECT_EQ(le32(h), 52u) << what;
        EXPECT_EQ(le32(h + 4), 4u) << what;
        EXPECT_EQ(le32(h + 8), 8u) << what;
        EXPECT_EQ(le32(h + 12), levels - 1) << what;
        const uint32_t flags = c.flags | (levels > 1 ? kPvrMipmapped : 0) | (cube ? kPvrCubeMap : 0);
        EXPECT_EQ(le32(h + 16), flags) << what;
        EXPECT_EQ(le32(h + 20), r.outputSize() - 52) << what;
        EXPECT_EQ(le32(h + 24), c.bpp) << what;
        for (int m = 0; m < 4; ++m) EXPECT_EQ(le32(h + 28 + 4 * m), c.masks[m]) << what << " mask " << m;
        EXPECT_EQ(std::memcmp(h + 44, "PVR!", 4), 0) << what;
        EXPECT_EQ(le32(h + 48), 1u) << what;
      }
    }
  }
}

// Raw sections of every family come back byte-equal for their own target, on 2D and cube containers; the
// levels sit where levelData says, and a cube holds six times its 2D twin's data.
TEST(AtfOutputImage, RawSectionsComeBackForTheirTarget) {
  for (uint8_t format : {uint8_t(3), uint8_t(5)}) {
    for (uint8_t cube : {uint8_t(0), kAtfCubeBit}) {
      const RawContainer c = rawContainer(uint8_t(format | cube), 4, 3, 5);
      for (uint32_t t = 0; t < 4; ++t) {
        AtfReader r(kPlayer, c.bytes.data(), c.bytes.size(), true, 0);
        ASSERT_TRUE(r.decode(t, kLimit)) << int(format) << " " << t;
        uint64_t total = 52;
        for (uint32_t f = 0; f < r.faceCount(); ++f)
          for (uint32_t l = 0; l < 5; ++l) {
            const Bytes& e = c.expected[t][f][l];
            ASSERT_EQ(r.levelSize(l), e.size());
            const uint8_t* got = r.levelData(l, f);
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(got, r.output() + total);
            EXPECT_EQ(Bytes(got, got + e.size()), e)
                << "format " << int(format) << " target " << t << " face " << f << " level " << l;
            EXPECT_FALSE(r.isLevelEmpty(l));
            total += e.size();
          }
        EXPECT_EQ(r.outputSize(), total);
        EXPECT_EQ(r.levelData(0, r.faceCount()), nullptr);
        EXPECT_EQ(r.levelData(5, 0), nullptr);
        if (cube) {
          const RawContainer flat = rawContainer(format, 4, 3, 5);
          AtfReader f(kPlayer, flat.bytes.data(), flat.bytes.size(), true, 0);
          ASSERT_TRUE(f.decode(t, kLimit));
          EXPECT_EQ(r.outputSize() - 52, 6 * (f.outputSize() - 52));
          EXPECT_EQ(r.levelData(0, 5), r.output() + 52 + 5 * (f.outputSize() - 52));
        }
      }
    }
  }
}

TEST(AtfOutputImage, LevelDataStopsAtTheLevelCount) {
  const Bytes b = emptyBlockContainer(3, 12, 12, 13, 3, 4);
  AtfReader r(kPlayer, b.data(), b.size(), true, 0);
  ASSERT_TRUE(r.decode(0, kLimit));
  EXPECT_NE(r.levelData(12, 0), nullptr);
  EXPECT_EQ(r.levelData(13, 0), nullptr);
}

TEST(AtfOutputImage, PvrtcLevelsNeverGoBelowTwoByTwoBlocks) {
  const RawContainer c = rawContainer(3, 3, 3, 4);
  AtfReader r(kPlayer, c.bytes.data(), c.bytes.size(), true, 0);
  ASSERT_TRUE(r.decode(kAtfTargetPvrtc, kLimit));
  EXPECT_EQ(r.outputSize(), 52u + 4 * 32);
  for (uint32_t l = 0; l < 4; ++l) {
    EXPECT_EQ(r.levelSize(l), 32u);
    EXPECT_EQ(Bytes(r.levelData(l, 0), r.levelData(l, 0) + 32), c.expected[1][0][l]);
  }
}

TEST(AtfOutputImage, EmptySectionMarksTheLevelAndLeavesZeros) {
  // Level 0's DXT section empty, level 1's not.
  AtfWriter w(3, 3, 3, 2);
  w.length(0).plane(randomBytes(32, 1)).plane(randomBytes(32, 2)).plane(randomBytes(32, 3));
  const Bytes level1 = randomBytes(8, 4);
  w.plane(level1).plane(randomBytes(32, 5)).plane(randomBytes(8, 6)).plane(randomBytes(8, 7));
  const Bytes b = w.finish();
  AtfReader r(kPlayer, b.data(), b.size(), true, 0);
  ASSERT_TRUE(r.decode(0, kLimit));
  EXPECT_TRUE(r.isLevelEmpty(0));
  EXPECT_FALSE(r.isLevelEmpty(1));
  EXPECT_EQ(Bytes(r.levelData(0, 0), r.levelData(0, 0) + 32), Bytes(32, 0));
  EXPECT_EQ(Bytes(r.levelData(1, 0), r.levelData(1, 0) + 8), level1);
  // For target 1 the same level 0 is not empty.
  ASSERT_TRUE(r.decode(1, kLimit));
  EXPECT_FALSE(r.isLevelEmpty(0));
}

TEST(AtfOutputImage, SkippedSectionsReadOnlyTheirLengths) {
  // The PVRTC section's length runs past the end: only a later section that is read notices.
  AtfWriter w(3, 2, 2, 1);
  const Bytes dxt = randomBytes(8, 1);
  w.plane(dxt).length(1000).bytes(randomBytes(8, 2)).plane(randomBytes(8, 3)).plane(randomBytes(8, 4));
  const Bytes b = w.finish();
  AtfReader r(kPlayer, b.data(), b.size(), true, 0);
  ASSERT_TRUE(r.decode(0, kLimit));
  EXPECT_EQ(Bytes(r.levelData(0, 0), r.levelData(0, 0) + 8), dxt);
  EXPECT_FALSE(r.decode(1, kLimit));
  EXPECT_FALSE(r.decode(2, kLimit));
  EXPECT_FALSE(r.decode(3, kLimit));
}

TEST(AtfOutputImage, RawPlanesMustHaveTheirExactSize) {
  for (size_t n : {size_t(7), size_t(9)}) {
    AtfWriter w(3, 2, 2, 1);
    w.plane(randomBytes(n, 1)).emptyPlanes(3);
    const Bytes b = w.finish();
    AtfReader r(kPlayer, b.data(), b.size(), true, 0);
    EXPECT_FALSE(r.decode(0, kLimit)) << n;
  }
  // The 16-bit raw formats: 0 or exactly W x H x 2.
  for (size_t n : {size_t(0), size_t(31), size_t(32), size_t(33)}) {
    AtfWriter w(7, 2, 2, 1);
    w.plane(randomBytes(n, 2));
    const Bytes b = w.finish();
    AtfReader r(kPlayer, b.data(), b.size(), true, 0);
    EXPECT_EQ(r.decode(0, kLimit), n == 0 || n == 32) << n;
    if (n == 32) EXPECT_EQ(Bytes(r.levelData(0, 0), r.levelData(0, 0) + 32), randomBytes(32, 2));
  }
}

// The output is sized from the header alone: a 12-byte-long container may ask for a 4096 x 4096 cube of
// pixels, which the caller's limit refuses before anything is allocated.
TEST(AtfOutputImage, OutputLimitRefusesBeforeAllocating) {
  const Bytes b = emptyBlockContainer(uint8_t(3 | kAtfCubeBit), 12, 12, 2, 3, 0);
  AtfReader r(kPlayer, b.data(), b.size(), true, 0);
  EXPECT_FALSE(r.decode(kAtfTargetPixels, 2048u * 2048 * 4));
  EXPECT_EQ(r.output(), nullptr);
  const Bytes small = rawContainer(3, 3, 3, 1).bytes;
  AtfReader s(kPlayer, small.data(), small.size(), true, 0);
  EXPECT_FALSE(s.decode(kAtfTargetPixels, 52 + 8 * 8 * 4 - 1));
  EXPECT_TRUE(s.decode(kAtfTargetPixels, 52 + 8 * 8 * 4));
}

// The Y/Co/Cg formats' PVRTC images have no settled layout: what would read them is refused.
TEST(AtfOutputImage, YCoCgPvrtcIsRefused) {
  const RawContainer c = rawContainer(11, 3, 3, 1);
  AtfReader r(kPlayer, c.bytes.data(), c.bytes.size(), true, 0);
  EXPECT_FALSE(r.decode(kAtfTargetPvrtc, kLimit));
  EXPECT_FALSE(r.decode(kAtfTargetPvrtcPixels, kLimit));
  EXPECT_TRUE(r.decode(kAtfTargetDxtPixels, kLimit));
  // Target 4 with an empty DXT section reaches the PVRTC one first.
  AtfWriter w(11, 3, 3, 1);
  w.length(0).plane(randomBytes(32, 1)).plane(randomBytes(64, 2)).plane(randomBytes(64, 3));
  const Bytes b = w.finish();
  AtfReader p(kPlayer, b.data(), b.size(), true, 0);
  EXPECT_FALSE(p.decode(kAtfTargetPixels, kLimit));
  EXPECT_TRUE(p.decode(kAtfTargetEtc1Pixels, kLimit));
}

}  // namespace
}  // namespace atf_testing
