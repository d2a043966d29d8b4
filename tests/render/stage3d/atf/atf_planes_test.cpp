// LZMA planes: each kind merges its bytes into the right bytes of every block, a damaged or short plane fails
// its section, and the DXT1 index plane gives the same blocks on a background worker as inline.
#include "render/stage3d/atf/atf_planes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/host/threads/background_threads.h"
#include "render/stage3d/atf/atf_reader.h"
#include "tests/render/stage3d/atf/support/atf_writer.h"

namespace atf_testing {
namespace {

using namespace coreplayer;

constexpr uint64_t kPlaneLimit = 16u << 20;
constexpr size_t kBlocks = 4;  // an 8 x 8 level

// An 8 x 8 one-level container whose planes (in file order) are LZMA streams of the given bytes, or empty.
Bytes lzmaContainer(uint8_t format, const std::vector<Bytes>& planes) {
  AtfWriter w(format, 3, 3, 1);
  for (const Bytes& p : planes) p.empty() ? w.length(0) : w.lzmaPlane(p);
  return w.finish();
}

Bytes decodeLevel(const Bytes& c, uint32_t target, host::BackgroundThreadManager* workers = nullptr,
                  bool* ok = nullptr) {
  AtfReader r(78, c.data(), c.size(), true, 0, workers);
  const bool done = r.decode(target, kPlaneLimit);
  if (ok) *ok = done;
  if (!done) return {};
  return Bytes(r.levelData(0, 0), r.levelData(0, 0) + r.levelSize(0));
}

TEST(AtfPlanes, RgbSectionsMergeTheirPlanes) {
  const Bytes dxtIndices = randomBytes(kBlocks * 4, 1);
  const Bytes pvrBits = randomBytes(kBlocks, 2), pvrModulation = randomBytes(kBlocks * 4, 3);
  const Bytes etcBits = randomBytes(kBlocks, 4), etcIndices = randomBytes(kBlocks * 4, 5);
  const Bytes etc2Bits = randomBytes(kBlocks, 6), etc2Indices = randomBytes(kBlocks * 4, 7);
  const Bytes c = lzmaContainer(
      2, {dxtIndices, {}, pvrBits, pvrModulation, {}, etcBits, etcIndices, {}, etc2Bits, etc2Indices, {}});
  Bytes want[4];
  for (auto& w : want) w.assign(kBlocks * 8, 0);
  for (size_t i = 0; i < kBlocks; ++i) {
    std::memcpy(&want[0][i * 8 + 4], &dxtIndices[i * 4], 4);
    std::memcpy(&want[1][i * 8], &pvrModulation[i * 4], 4);
    want[1][i * 8 + 4] = pvrBits[i] & 1;
    want[1][i * 8 + 5] = uint8_t((pvrBits[i] >> 1 & 1) << 7);
    want[1][i * 8 + 7] = uint8_t((pvrBits[i] >> 2 & 1) << 7);
    want[2][i * 8 + 3] = etcBits[i];
    std::memcpy(&want[2][i * 8 + 4], &etcIndices[i * 4], 4);
    want[3][i * 8 + 3] = etc2Bits[i];
    std::memcpy(&want[3][i * 8 + 4], &etc2Indices[i * 4], 4);
  }
  for (uint32_t t = 0; t < 4; ++t) EXPECT_EQ(decodeLevel(c, t), want[t]) << "target " << t;
}

// The mode plane puts each block's mode in B7 for the colour image; the index plane read before it is applied
// after, so B4..B7 end as the indices. The output reserves a quarter byte a block more.
TEST(AtfPlanes, ModePlaneSectionLeavesTheIndices) {
  const Bytes bits = randomBytes(kBlocks, 8), mode = {0xE4}, indices = randomBytes(kBlocks * 4, 9);
  const Bytes c = lzmaContainer(12, {{}, {}, {}, {}, {}, {}, {}, {}, bits, mode, indices, {}});
  const Bytes got = decodeLevel(c, kAtfTargetEtc2);
  ASSERT_EQ(got.size(), kBlocks * 8 + kBlocks / 4);
  for (size_t i = 0; i < kBlocks; ++i) {
    EXPECT_EQ(got[i * 8 + 3], bits[i]);
    EXPECT_EQ(Bytes(got.begin() + i * 8 + 4, got.begin() + i * 8 + 8),
              Bytes(&indices[i * 4], &indices[i * 4 + 4]));
  }
  EXPECT_EQ(got.back(), 0);
}

TEST(AtfPlanes, AlphaSectionsMergeTheirPlanes) {
  const Bytes alphaIdx = randomBytes(kBlocks * 6, 11), colourIdx = randomBytes(kBlocks * 4, 12);
  const Bytes etcBits = randomBytes(kBlocks * 2, 13), etcIndices = randomBytes(kBlocks * 2 * 4, 14);
  const Bytes eacTable = randomBytes(kBlocks, 15), eacIdx = randomBytes(kBlocks * 6, 16);
  const Bytes colourTable = randomBytes(kBlocks, 17), etc2Idx = randomBytes(kBlocks * 4, 18);
  const Bytes c = lzmaContainer(4, {alphaIdx,
                                    {},
                                    colourIdx,
                                    {},
                                    {},
                                    {},
                                    {},
                                    etcBits,
                                    etcIndices,
                                    {},
                                    eacTable,
                                    eacIdx,
                                    {},
                                    colourTable,
                                    etc2Idx,
                                    {}});
  Bytes dxt(kBlocks * 16, 0), etc1(kBlocks * 16, 0), etc2(kBlocks * 16, 0);
  for (size_t i = 0; i < kBlocks; ++i) {
    std::memcpy(&dxt[i * 16 + 2], &alphaIdx[i * 6], 6);
    std::memcpy(&dxt[i * 16 + 12], &colourIdx[i * 4], 4);
    etc2[i * 16 + 1] = eacTable[i];
    std::memcpy(&etc2[i * 16 + 2], &eacIdx[i * 6], 6);
    etc2[i * 16 + 11] = colourTable[i];
    std::memcpy(&etc2[i * 16 + 12], &etc2Idx[i * 4], 4);
  }
  // ETC1 with alpha: colour blocks, then as many alpha blocks, all of 8 bytes.
  for (size_t i = 0; i < kBlocks * 2; ++i) {
    etc1[i * 8 + 3] = etcBits[i];
    std::memcpy(&etc1[i * 8 + 4], &etcIndices[i * 4], 4);
  }
  EXPECT_EQ(decodeLevel(c, kAtfTargetDxt), dxt);
  EXPECT_EQ(decodeLevel(c, kAtfTargetEtc1), etc1);
  EXPECT_EQ(decodeLevel(c, kAtfTargetEtc2), etc2);
}

// Every plane must produce exactly its size: a short stream would leave blocks to whatever else is there.
TEST(AtfPlanes, DamagedPlanesFailTheirSection) {
  const Bytes indices = randomBytes(kBlocks * 4, 20);
  struct Case {
    const char* name;
    Bytes plane;
  } cases[] = {
      {"shorter than the properties", {0x5D, 0, 0, 1}},
      {"decompresses short", AtfWriter::lzma(Bytes(indices.begin(), indices.end() - 1))},
      {"garbage", randomBytes(40, 21)},
  };
  for (const Case& k : cases) {
    AtfWriter w(2, 3, 3, 1);
    w.plane(k.plane).emptyPlanes(10);
    const Bytes c = w.finish();
    bool ok = true;
    decodeLevel(c, kAtfTargetDxt, nullptr, &ok);
    EXPECT_FALSE(ok) << k.name;
    // Skipped, the same plane costs nothing.
    decodeLevel(c, kAtfTargetEtc1, nullptr, &ok);
    EXPECT_TRUE(ok) << k.name;
  }
  // A plane length beyond the data.
  AtfWriter w(2, 3, 3, 1);
  w.length(100).bytes(randomBytes(10, 22));
  const Bytes c = w.finish();
  bool ok = true;
  decodeLevel(c, kAtfTargetDxt, nullptr, &ok);
  EXPECT_FALSE(ok);
}

TEST(AtfPlanes, IndexPlaneOnAWorkerGivesTheSameBlocks) {
  const Bytes indices = randomBytes(64 * 64 / 16 * 4, 30);
  AtfWriter w(2, 6, 6, 1);
  w.lzmaPlane(indices).emptyPlanes(10);
  const Bytes c = w.finish();
  const Bytes inline_ = decodeLevel(c, kAtfTargetDxt);
  for (int n : {1, 8}) {
    host::BackgroundThreadManager workers(n);
    EXPECT_EQ(decodeLevel(c, kAtfTargetDxt, &workers), inline_) << n << " workers";
  }
  // A damaged index plane fails on the worker as well.
  AtfWriter d(2, 6, 6, 1);
  d.lzmaPlane(Bytes(indices.begin(), indices.end() - 4)).emptyPlanes(10);
  const Bytes damaged = d.finish();
  host::BackgroundThreadManager workers(8);
  bool ok = true;
  decodeLevel(damaged, kAtfTargetDxt, &workers, &ok);
  EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace atf_testing
