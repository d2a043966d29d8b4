// The VP6 decoder against the peer decoder (libavcodec's vp6f and vp6a, on its C code path, whose integer
// arithmetic is the format's; its SIMD transform wraps differently on coefficients that overflow 16 bits):
// streams of the test writer decode to byte-identical planes. The writer's streams stay where the peer
// and this system's decoder agree: no equiprobable range 256 before another probability, statistics inside
// 0..255, no reordered scan below version 7, and vectors within the replicated border.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/cpu.h>
}

#include "av_decode.h"
#include "tests/support/flv_tags.h"
#include "vp6_fixtures.h"

namespace {

using namespace testvp6;

class Vp6Oracle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { av_force_cpu_flags(0); }
  static void TearDownTestSuite() { av_force_cpu_flags(-1); }
};

std::vector<std::vector<uint8_t>> writeStream(const std::vector<FramePlan>& plans) {
  Vp6Writer writer;
  std::vector<std::vector<uint8_t>> frames;
  for (const auto& plan : plans) {
    frames.push_back(writer.writeFrame(plan));
    EXPECT_EQ(writer.divergences(), 0) << "frame " << frames.size() - 1;
  }
  return frames;
}

void expectSamePictures(const std::vector<std::vector<uint8_t>>& frames, const char* what) {
  const auto ours = decodeOurs(frames);
  const auto peer = testvideo::peerDecode(AV_CODEC_ID_VP6F, frames);
  ASSERT_EQ(peer.errors, 0) << what;
  ASSERT_EQ(ours.size(), frames.size()) << what;
  ASSERT_EQ(peer.pictures.size(), frames.size()) << what;
  for (size_t i = 0; i < frames.size(); i++) {
    ASSERT_EQ(ours[i].width, peer.pictures[i].width) << what;
    ASSERT_EQ(ours[i].height, peer.pictures[i].height) << what;
    EXPECT_EQ(ours[i].y, peer.pictures[i].y) << what << ": frame " << i << " luma";
    EXPECT_EQ(ours[i].u, peer.pictures[i].u) << what << ": frame " << i << " U";
    EXPECT_EQ(ours[i].v, peer.pictures[i].v) << what << ": frame " << i << " V";
  }
}

const std::vector<uint8_t> kEveryType = {0, 2, 3, 4, 1, 5, 6, 7, 8, 9};

// A key frame then inter frames of every macroblock type, for the version and profile; `edit` adjusts each
// inter plan.
template <typename Edit>
std::vector<FramePlan> stream(int version, int profile, int inters, Edit edit, int columns = 5,
                              int rows = 4) {
  std::vector<FramePlan> plans{keyPlan(columns, rows, 3, version, profile)};
  for (int k = 0; k < inters; k++) {
    FramePlan p = interPlan(columns, rows, uint32_t(20 + k), kEveryType, 16);
    edit(p, k);
    plans.push_back(p);
  }
  return plans;
}

TEST_F(Vp6Oracle, KeyAndInterFramesOfEveryType) {
  for (const int version : {6, 7, 8})
    for (const int profile : {0, 1, 3}) {
      const std::string what = "version " + std::to_string(version) + " profile " + std::to_string(profile);
      expectSamePictures(writeStream(stream(version, profile, 3, [](FramePlan&, int) {})), what.c_str());
    }
}

TEST_F(Vp6Oracle, FiltersAndLoopFilter) {
  struct Case {
    const char* name;
    int version, filterMode, vectorCode, threshold;
    bool loopFilter;
    int quantiser;
  };
  const Case cases[] = {
      {"bilinear", 8, 0, 0, 0, false, 30},
      {"four-tap", 8, 1, 0, 0, false, 30},
      {"four-tap by vector length and variance", 8, 2, 2, 3, false, 30},
      {"four-tap by vector length, version 7", 7, 2, 3, 1, false, 30},
      {"loop filter", 7, 0, 0, 0, true, 30},
      {"loop filter, fine quantiser", 8, 1, 0, 0, true, 4},
  };
  for (const Case& k : cases) {
    auto plans = stream(k.version, 1, 3, [&](FramePlan& p, int) {
      p.filterMode = k.filterMode;
      p.maxVectorCode = k.vectorCode;
      p.varianceThreshold = k.threshold;
      p.filterSelection = 9;
      p.loopFilter = k.loopFilter;
      p.quantiser = k.quantiser;
    });
    plans[0].filterMode = k.filterMode;
    plans[0].maxVectorCode = k.vectorCode;
    plans[0].varianceThreshold = k.threshold;
    plans[0].filterSelection = 12;
    expectSamePictures(writeStream(plans), k.name);
  }
}

TEST_F(Vp6Oracle, GoldenRefresh) {
  expectSamePictures(writeStream(stream(8, 1, 4, [](FramePlan& p, int k) { p.goldenRefresh = k == 1; })),
                     "golden refresh");
}

TEST_F(Vp6Oracle, Huffman) {
  auto plans = stream(7, 1, 3, [](FramePlan& p, int k) {
    p.huffman = true;
    p.huffmanDcEob = k == 1;
  });
  plans[0].huffman = true;
  expectSamePictures(writeStream(plans), "Huffman");
  auto mixed = stream(8, 0, 3, [](FramePlan& p, int k) { p.huffman = k % 2 == 0; });
  expectSamePictures(writeStream(mixed), "Huffman and boolean frames");
}

TEST_F(Vp6Oracle, ModelUpdates) {
  auto plans = stream(8, 1, 3, [](FramePlan& p, int k) {
    p.predefinedStats[k % 3] = 3 + k;
    p.statDeltas[(k + 1) % 3] = true;
    p.deltas[(k + 1) % 3][0][0] = 8;
    p.deltas[(k + 1) % 3][3][1] = 12;
    p.deltas[(k + 1) % 3][9][1] = 44;
    p.vectorUpdates = {{0, 100}, {3, 50}, {5, 200}, {30, 12}};
    p.dcUpdates = {{0, 90}, {13, 60}};
    p.acUpdates = {{5, 70}, {100, 40}, {390, 2}};
    p.runUpdates = {{2, 80}, {20, 10}};
    p.bandUpdates = {{3, 0}, {10, 1}, {63, 2}};
  });
  plans[0].dcUpdates = {{3, 30}};
  plans[0].acUpdates = {{7, 10}, {300, 250}};
  plans[0].bandUpdates = {{5, 15}};
  expectSamePictures(writeStream(plans), "model updates");
}

// Vectors reaching 46 pixels past the picture vertically and 44 horizontally: the replicated border.
TEST_F(Vp6Oracle, VectorsNearTheRangeLimit) {
  FramePlan key = keyPlan(3, 2, 5, 8, 1);
  FramePlan inter;
  inter.key = false;
  inter.macroblocks.resize(6);
  const vp6::VP6Vector limits[6] = {{-176, -184}, {0, -184}, {176, -184}, {-176, 60}, {0, 60}, {176, 60}};
  for (int i = 0; i < 6; i++) {
    inter.macroblocks[size_t(i)].type = 2;
    inter.macroblocks[size_t(i)].vector = limits[i];
  }
  FramePlan down = inter;
  for (int i = 0; i < 6; i++) down.macroblocks[size_t(i)].vector.y = int16_t(i < 3 ? -60 : 184 - 1);
  expectSamePictures(writeStream({key, inter, down}), "vectors near the limit");
}

TEST_F(Vp6Oracle, AlphaPair) {
  for (const bool huffmanAlpha : {false, true}) {
    Vp6Writer colour, alpha;
    std::vector<std::vector<uint8_t>> colourFrames, alphaFrames, packets;
    for (int k = 0; k < 4; k++) {
      FramePlan c = k == 0 ? keyPlan(3, 2, 1, 8, 1) : interPlan(3, 2, uint32_t(k), kEveryType, 10);
      FramePlan a = k == 0 ? keyPlan(3, 2, 9, 7, 0) : interPlan(3, 2, uint32_t(k + 40), kEveryType, 10);
      a.huffman = huffmanAlpha;
      colourFrames.push_back(colour.writeFrame(c));
      alphaFrames.push_back(alpha.writeFrame(a));
      ASSERT_EQ(colour.divergences() + alpha.divergences(), 0);
      // The peer takes the tag body after its frame-type and crop bytes: the alpha offset, then the frames.
      const std::vector<uint8_t> body = flvVp6AlphaBody(colourFrames.back(), alphaFrames.back(), k == 0);
      packets.emplace_back(body.begin() + 2, body.end());
    }
    const auto ours = decodeOurs(colourFrames, alphaFrames);
    const auto peer = testvideo::peerDecode(AV_CODEC_ID_VP6A, packets);
    ASSERT_EQ(peer.errors, 0);
    ASSERT_EQ(ours.size(), 4u);
    ASSERT_EQ(peer.pictures.size(), 4u);
    for (size_t i = 0; i < 4; i++) {
      EXPECT_EQ(ours[i].y, peer.pictures[i].y) << i;
      EXPECT_EQ(ours[i].u, peer.pictures[i].u) << i;
      EXPECT_EQ(ours[i].v, peer.pictures[i].v) << i;
      ASSERT_EQ(ours[i].a.size(), size_t(48 * 32)) << i;
      EXPECT_EQ(ours[i].a, peer.pictures[i].a) << i;
    }
  }
}

// The writer's FLV file read back by the tag reader of tests/support: the frames survive the wrapping.
TEST_F(Vp6Oracle, FlvTagsOfTheWriter) {
  const auto frames = writeStream(stream(
      7, 1, 2, [](FramePlan&, int) {}, 2, 2));
  std::vector<std::vector<uint8_t>> bodies;
  for (size_t i = 0; i < frames.size(); i++) bodies.push_back(flvVp6Body(frames[i], i == 0, 0x21));
  const auto tags = testflv::flvVideoBodies(flvFile(bodies));
  ASSERT_EQ(tags.size(), frames.size());
  for (size_t i = 0; i < tags.size(); i++) {
    EXPECT_EQ(tags[i][0], i == 0 ? 0x14 : 0x24);
    EXPECT_EQ(tags[i][1], 0x21);
    EXPECT_EQ(std::vector<uint8_t>(tags[i].begin() + 2, tags[i].end()), frames[i]);
  }
}

}  // namespace
