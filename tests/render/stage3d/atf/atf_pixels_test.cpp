// Decoding a container's blocks to pixels: which section a pixel target reads, which decoder runs, and what a
// level without data gives.
#include <gtest/gtest.h>

#include "render/stage3d/atf/atf_reader.h"
#include "render/stage3d/atf/block_decoders.h"
#include "tests/render/stage3d/atf/support/atf_writer.h"

namespace atf_testing {
namespace {

using namespace coreplayer;

constexpr uint64_t kPixelLimit = 16u << 20;

// One 8 x 8 level of a raw container: the four sections' blocks, any of them left empty.
struct Sections {
  Bytes dxt, pvrtc, etc1, etc2;
};

Sections randomSections(bool alpha, uint32_t seed) {
  const size_t b = alpha ? 64 : 32;
  return {randomBytes(b, seed), randomBytes(32, seed + 1), randomBytes(b, seed + 2),
          randomBytes(b, seed + 3)};
}

Bytes container(uint8_t format, const Sections& s, uint8_t version = 3) {
  AtfWriter w(format, 3, 3, 1, true, version);
  w.plane(s.dxt).plane(s.pvrtc).plane(s.etc1);
  if (version >= 3) w.plane(s.etc2);
  return w.finish();
}

Bytes pixelsOf(const Bytes& c, uint32_t target, bool* ok, bool* empty = nullptr) {
  AtfReader r(78, c.data(), c.size(), true, 0);
  *ok = r.decode(target, kPixelLimit);
  if (!*ok) return {};
  if (empty) *empty = r.isLevelEmpty(0);
  return Bytes(r.levelData(0, 0), r.levelData(0, 0) + 8 * 8 * 4);
}

// What each family's decoder gives for the sections.
Bytes expected(int family, bool alpha, const Sections& s) {
  Bytes px(8 * 8 * 4, 0);
  switch (family) {
    case 0:
      alpha ? decodeDxt5Blocks(s.dxt.data(), px.data(), 8, 8)
            : decodeDxt1Blocks(s.dxt.data(), px.data(), 8, 8);
      break;
    case 1:
      decodePvrtc4Blocks(s.pvrtc.data(), px.data(), 8, 8, 0, s.pvrtc.size());
      break;
    case 2:
      decodeEtc1Blocks(s.etc1.data(), px.data(), 8, 8, 0);
      if (alpha) decodeEtc1Blocks(s.etc1.data() + 32, px.data(), 8, 8, 1);
      break;
    case 3:
      decodeEtc2Blocks(s.etc2.data(), px.data(), 8, 8, alpha);
      break;
  }
  return px;
}

TEST(AtfPixels, FirstTargetTakesTheFirstSectionPresent) {
  for (uint8_t format : {uint8_t(3), uint8_t(5)}) {
    const bool alpha = format == 5;
    for (int first = 0; first < 4; ++first) {
      Sections s = randomSections(alpha, 10 + first);
      if (first > 0) s.dxt.clear();
      if (first > 1) s.pvrtc.clear();
      if (first > 2) s.etc1.clear();
      bool ok = false, empty = true;
      const Bytes got = pixelsOf(container(format, s), kAtfTargetPixels, &ok, &empty);
      ASSERT_TRUE(ok) << int(format) << " " << first;
      EXPECT_FALSE(empty);
      EXPECT_EQ(got, expected(first, alpha, s)) << "format " << int(format) << " first section " << first;
    }
    // Before version 3 there is no ETC2 section to fall back on.
    Sections none = randomSections(alpha, 30);
    none.dxt.clear(), none.pvrtc.clear(), none.etc1.clear();
    bool ok = false, empty = false;
    EXPECT_EQ(pixelsOf(container(format, none, 2), kAtfTargetPixels, &ok, &empty), Bytes(256, 0));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(empty);
  }
}

TEST(AtfPixels, FamilyTargetsReadOnlyTheirSection) {
  for (uint8_t format : {uint8_t(3), uint8_t(5)}) {
    const bool alpha = format == 5;
    const Sections s = randomSections(alpha, 40);
    for (uint32_t target = 5; target <= 7; ++target) {
      // Every other section is damaged (a raw plane of the wrong size): a section that is only skipped
      // never notices.
      Sections damaged = s;
      for (int f = 0; f < 4; ++f)
        if (f != int(target) - 5)
          (f == 0 ? damaged.dxt : f == 1 ? damaged.pvrtc : f == 2 ? damaged.etc1 : damaged.etc2).push_back(0);
      bool ok = false;
      EXPECT_EQ(pixelsOf(container(format, damaged), target, &ok), expected(int(target) - 5, alpha, s))
          << int(format) << " " << target;
      EXPECT_TRUE(ok);
      // The same section's own damage fails.
      Sections own = s;
      (target == 5 ? own.dxt : target == 6 ? own.pvrtc : own.etc1).push_back(0);
      pixelsOf(container(format, own), target, &ok);
      EXPECT_FALSE(ok) << int(format) << " " << target;
    }
  }
}

TEST(AtfPixels, YCoCgFormatsConvertTheirPixels) {
  const Sections s = randomSections(true, 50);
  for (uint32_t target : {kAtfTargetPixels, kAtfTargetDxtPixels, kAtfTargetEtc1Pixels}) {
    Bytes want = expected(target == kAtfTargetEtc1Pixels ? 2 : 0, true, s);
    ycocgToBgra(want.data(), 8, 8);
    bool ok = false;
    EXPECT_EQ(pixelsOf(container(11, s), target, &ok), want) << target;
    EXPECT_TRUE(ok);
  }
}

TEST(AtfPixels, LevelWithoutSectionStaysZero) {
  AtfWriter w(3, 3, 3, 2);
  w.emptyPlanes(4);
  const Bytes dxt = randomBytes(8, 60);
  w.plane(dxt).emptyPlanes(3);
  const Bytes c = w.finish();
  AtfReader r(78, c.data(), c.size(), true, 0);
  ASSERT_TRUE(r.decode(kAtfTargetPixels, kPixelLimit));
  EXPECT_TRUE(r.isLevelEmpty(0));
  EXPECT_FALSE(r.isLevelEmpty(1));
  EXPECT_EQ(Bytes(r.levelData(0, 0), r.levelData(0, 0) + 256), Bytes(256, 0));
  Bytes want(64, 0);
  decodeDxt1Blocks(dxt.data(), want.data(), 4, 4);
  EXPECT_EQ(Bytes(r.levelData(1, 0), r.levelData(1, 0) + 64), want);
}

}  // namespace
}  // namespace atf_testing
