// The Spark encoder: headers and picture types, the intra refresh, quantiser limits, escapes, frame dropping,
// statuses; its reconstruction against our decoder's pictures of its stream, and its stream through
// libavcodec's decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "av_decode.h"
#include "media/codecs/spark_decoder.h"
#include "media/codecs/spark_encoder.h"
#include "media/codecs/spark_encoder_context.h"
#include "media/codecs/spark_reconstruction.h"
#include "media/codecs/spark_tables.h"

namespace coreplayer::vcodec {
namespace {

using Bytes = std::vector<uint8_t>;

// A camera picture: a gradient background with a textured square moving across it, 32-bit or 24-bit.
struct Camera {
  int32_t width, height, bytes;
  Bytes pixels;
  Camera(int32_t w, int32_t h, int32_t format = 3) : width(w), height(h), bytes(format == 3 ? 4 : 3) {
    pixels.resize(size_t(w) * h * bytes);
  }
  RgbSurface frame(int32_t n) {
    for (int32_t y = 0; y < height; y++)
      for (int32_t x = 0; x < width; x++) {
        uint8_t* p = &pixels[(size_t(y) * width + x) * bytes];
        const int32_t sx = x - (20 + 3 * n) % width, sy = y - (10 + n) % height;
        const bool square = sx >= 0 && sx < 40 && sy >= 0 && sy < 32;
        p[0] = uint8_t(square ? 40 + ((sx * 7) ^ (sy * 5)) % 90 : x * 255 / width);
        p[1] = uint8_t(square ? 200 - (sx + sy) : (x + y) * 128 / (width + height) + 40);
        p[2] = uint8_t(square ? 60 + sy * 4 : y * 255 / height);
      }
    return {bytes == 4 ? 3 : 2, width, height, false, width * bytes, pixels.data()};
  }
};

struct Encoder {
  VideoCodecHandle* h;
  Bytes out = Bytes(200000);
  Encoder(int32_t w, int32_t ht, SparkEncoderParams params = {}) : h(sparkEncoderCreate(w, ht)) {
    sparkEncoderSetParams(h, params);
  }
  ~Encoder() { sparkEncoderDestroy(h); }
  // One picture: its packet (empty when dropped), its type and status.
  Bytes encode(const RgbSurface& s, bool key, int32_t targetBytes, int32_t* type = nullptr,
               int32_t* status = nullptr, int32_t quality = 50) {
    int32_t size = int32_t(out.size()), t = -1;
    const int32_t st = sparkEncodeFrame(h, s, key, targetBytes, quality, out.data(), &size, nullptr, 30, &t);
    if (type) *type = t;
    if (status) *status = st;
    return st == kCodecOk ? Bytes(out.begin(), out.begin() + size) : Bytes();
  }
};

uint32_t bitsAt(const Bytes& b, int32_t from, int32_t n) {
  uint32_t v = 0;
  for (int32_t i = from; i < from + n; i++) v = v << 1 | ((b[size_t(i / 8)] >> (7 - i % 8)) & 1);
  return v;
}

// The quantiser field of a header (after the size fields of its size code).
uint32_t headerQuantiser(const Bytes& b) {
  const uint32_t code = bitsAt(b, 30, 3);
  const int32_t sizeBits = code == 0 ? 16 : code == 1 ? 32 : 0;
  return bitsAt(b, 33 + sizeBits + 3, 5);
}

TEST(SparkEncoder, SizeCodesAndHeaders) {
  struct Case {
    int32_t width, height;
    uint32_t code;
    int32_t sizeBits;
  };
  for (const Case& c : {Case{176, 144, 3, 0}, Case{200, 100, 0, 8}, Case{640, 480, 1, 16}}) {
    Encoder e(c.width, c.height);
    Camera cam(c.width, c.height);
    const Bytes packet = e.encode(cam.frame(0), true, 0);
    ASSERT_FALSE(packet.empty());
    EXPECT_EQ(bitsAt(packet, 0, 22), 33u);  // the start code and version 1
    EXPECT_EQ(bitsAt(packet, 30, 3), c.code) << c.width;
    if (c.sizeBits) {
      EXPECT_EQ(bitsAt(packet, 33, c.sizeBits), uint32_t(c.width));
      EXPECT_EQ(bitsAt(packet, 33 + c.sizeBits, c.sizeBits), uint32_t(c.height));
    }
    VideoCodecHandle* d = sparkDecoderCreate(c.width, c.height);
    int32_t type = -1, w = 0, h = 0;
    EXPECT_EQ(sparkPeekHeaderSize(d, packet.data(), uint32_t(packet.size()), &type, &w, &h), kCodecOk);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(type, 0);
    sparkDecoderDestroy(d);
  }
}

TEST(SparkEncoder, DisposablePictureTypes) {
  SparkEncoderParams params;
  params.disposableInterval = 2;
  Encoder e(64, 48, params);
  Camera cam(64, 48);
  int32_t type = -1;
  e.encode(cam.frame(0), true, 0, &type);
  EXPECT_EQ(type, 0);
  std::vector<int32_t> types;
  for (int32_t n = 1; n <= 6; n++) {
    e.encode(cam.frame(n), false, 0, &type);
    types.push_back(type);
  }
  EXPECT_EQ(types, (std::vector<int32_t>{2, 2, 1, 2, 2, 1}));
  SparkEncoderParams back;
  ASSERT_EQ(sparkEncoderGetParams(e.h, &back), kCodecOk);
  EXPECT_EQ(back.disposableInterval, 2);
}

// Whether the one macroblock of a 16 x 16 P picture is intra coded: COD 0, then an intra MCBPC code.
bool intraMacroblock(const Bytes& packet) {
  const int32_t at = 58;  // after the header of 8-bit sizes
  if (bitsAt(packet, at, 1) != 0) return false;
  for (int32_t v = 12; v < 20; v++) {
    const spark::VlcCode c = spark::kInterMcbpc[v];
    if (int32_t(packet.size()) * 8 >= at + 1 + c.length && bitsAt(packet, at + 1, c.length) == c.bits)
      return true;
  }
  return false;
}

TEST(SparkEncoder, EveryMacroblockIsRefreshedWithin132Pictures) {
  // One macroblock of a still picture; the refresh codes it intra at least once every 132 P pictures (and,
  // coding all of the picture intra, draws its counter afresh).
  Encoder e(16, 16);
  Camera cam(16, 16);
  const RgbSurface still = cam.frame(0);
  ASSERT_FALSE(e.encode(still, true, 0).empty());
  std::vector<int32_t> refreshes;
  for (int32_t n = 0; n < 400; n++) {
    const Bytes packet = e.encode(still, false, 0);
    ASSERT_FALSE(packet.empty());
    if (intraMacroblock(packet)) refreshes.push_back(n);
  }
  ASSERT_GE(refreshes.size(), 3u);
  EXPECT_LT(refreshes[0], 132);
  for (size_t i = 1; i < refreshes.size(); i++) EXPECT_LE(refreshes[i] - refreshes[i - 1], 132);
  EXPECT_GE(400 - refreshes.back(), 1);
  EXPECT_LE(400 - 1 - refreshes.back(), 132);
}

TEST(SparkEncoder, QualityLimitsTheQuantiser) {
  Camera cam(64, 48);
  struct Case {
    int32_t quality;
    int32_t target;
    uint32_t quantiser;
  };
  for (const Case& c : {Case{100, 20, 1}, Case{0, 0, 31}, Case{50, 0, 16}}) {
    SparkEncoderParams params;
    params.frameDropping = 1;
    params.quality = c.quality;
    Encoder e(64, 48, params);
    const Bytes packet = e.encode(cam.frame(0), true, c.target, nullptr, nullptr, c.quality);
    ASSERT_FALSE(packet.empty());
    EXPECT_EQ(headerQuantiser(packet), c.quantiser) << c.quality;
  }
}

TEST(SparkEncoder, EscapedLevels) {
  struct Case {
    int32_t level;
    uint32_t selector;
    int32_t bits;
  };
  for (const Case& c : {Case{64, 1, 11}, Case{-64, 0, 7}, Case{63, 0, 7}, Case{-65, 1, 11}, Case{13, 0, 7}}) {
    int32_t levels[64] = {};
    levels[0] = c.level;
    Bytes buffer(16);
    SparkBitstream w;
    w.attachWriter(buffer.data(), uint32_t(buffer.size()));
    spark::writeCoefficientEvents(w, levels, 0);
    const int32_t expected = 7 + 1 + 1 + 6 + c.bits;
    ASSERT_EQ(int32_t(w.end), expected) << c.level;
    EXPECT_EQ(bitsAt(buffer, 0, 7), 3u);  // the escape code
    EXPECT_EQ(bitsAt(buffer, 7, 1), c.selector);
    EXPECT_EQ(bitsAt(buffer, 8, 1), 1u);  // last
    EXPECT_EQ(bitsAt(buffer, 9, 6), 0u);  // run
    const uint32_t raw = bitsAt(buffer, 15, c.bits);
    EXPECT_EQ(int32_t(raw << (32 - c.bits)) >> (32 - c.bits), c.level);
  }
  // A pair the table holds is its code and a sign bit.
  int32_t levels[64] = {};
  levels[1] = -1;
  Bytes buffer(16);
  SparkBitstream w;
  w.attachWriter(buffer.data(), uint32_t(buffer.size()));
  spark::writeCoefficientEvents(w, levels, 0);
  EXPECT_EQ(w.end, 7u);  // LAST 1, RUN 1, LEVEL 1: its 6-bit code, then the sign
  EXPECT_EQ(bitsAt(buffer, 0, 7), uint32_t(spark::kTcoef[61].bits) << 1 | 1);
}

TEST(SparkEncoder, FrameDroppingKeepsTheBalance) {
  SparkEncoderParams params;
  params.frameDropping = 1;
  params.quality = 60;
  Encoder e(176, 144, params);
  Camera cam(176, 144);
  const int32_t targetBytes = 200;
  const int64_t target = targetBytes * 8;
  int64_t balance = 0;
  int32_t drops = 0;
  for (int32_t n = 0; n < 20; n++) {
    int32_t status = -1;
    const Bytes packet = e.encode(cam.frame(n * 4), n == 0, targetBytes, nullptr, &status, 60);
    ASSERT_EQ(status, kCodecOk);
    if (balance < -(target / 2)) {
      EXPECT_TRUE(packet.empty()) << n;
      balance += target;
      drops++;
    } else {
      ASSERT_FALSE(packet.empty()) << n;
      balance += target - int64_t(packet.size()) * 8;
    }
  }
  EXPECT_GT(drops, 0);
}

TEST(SparkEncoder, ActivityFollowsTheLargestStillDifference) {
  Encoder e(32, 32);
  Camera cam(32, 32);
  const RgbSurface still = cam.frame(0);
  int32_t size = int32_t(e.out.size()), activity = -1;
  ASSERT_EQ(sparkEncodeFrame(e.h, still, true, 0, 50, e.out.data(), &size, &activity, 30, nullptr), kCodecOk);
  EXPECT_EQ(activity, -1);  // a first key frame has nothing to compare with
  for (int i = 0; i < 3; i++) {
    size = int32_t(e.out.size());
    ASSERT_EQ(sparkEncodeFrame(e.h, still, false, 0, 50, e.out.data(), &size, &activity, 30, nullptr),
              kCodecOk);
  }
  EXPECT_GE(activity, 95);
  // Every sample turned over: the largest difference is near its scale, so the score is low.
  Bytes inverted = cam.pixels;
  for (uint8_t& b : inverted) b = uint8_t(255 - b);
  const RgbSurface turned{3, 32, 32, false, 128, inverted.data()};
  size = int32_t(e.out.size());
  ASSERT_EQ(sparkEncodeFrame(e.h, turned, false, 0, 50, e.out.data(), &size, &activity, 30, nullptr),
            kCodecOk);
  EXPECT_LT(activity, 60);
}

TEST(SparkEncoder, StatusesAndTheGenerator) {
  Camera cam(32, 32);
  Encoder e(32, 32);
  RgbSurface bad = cam.frame(0);
  bad.format = 4;
  int32_t status = -1;
  e.encode(bad, true, 0, nullptr, &status);
  EXPECT_EQ(status, kCodecBadSourceFormat);
  SparkEncoderParams wrong;
  wrong.tag = 47;
  EXPECT_EQ(sparkEncoderSetParams(e.h, wrong), kCodecUnknownOption);
  EXPECT_EQ(sparkEncoderGetParams(e.h, &wrong), kCodecUnknownOption);
  uint8_t tiny[8];
  int32_t size = 8;
  EXPECT_EQ(sparkEncodeFrame(e.h, cam.frame(0), true, 0, 50, tiny, &size, nullptr, 30, nullptr),
            kCodecWriterFull);
  VideoCodecHandle* none = sparkEncoderCreate(0, 0);
  EXPECT_EQ(sparkEncoderSetParams(none, {}), kCodecNoContext);
  size = 8;
  EXPECT_EQ(sparkEncodeFrame(none, cam.frame(0), true, 0, 50, tiny, &size, nullptr, 30, nullptr),
            kCodecNoContext);
  sparkEncoderDestroy(none);
  SparkRandom ours;
  ours.seed(0);
  std::srand(0);
  for (int i = 0; i < 1000; i++) ASSERT_EQ(ours.next(), std::rand()) << i;
}

// Copies the coded area of a handle's published planes.
struct Planes {
  Bytes y, u, v;
};
Planes published(const VideoCodecHandle* h, int32_t width16, int32_t height16) {
  Planes p;
  for (int32_t r = 0; r < height16; r++)
    p.y.insert(p.y.end(), h->planes->y + r * h->lumaStride, h->planes->y + r * h->lumaStride + width16);
  for (int32_t r = 0; r < height16 / 2; r++) {
    p.u.insert(p.u.end(), h->planes->u + r * h->chromaStride,
               h->planes->u + r * h->chromaStride + width16 / 2);
    p.v.insert(p.v.end(), h->planes->v + r * h->chromaStride,
               h->planes->v + r * h->chromaStride + width16 / 2);
  }
  return p;
}

TEST(SparkEncoderStream, ReconstructionEqualsTheDecodersPicturesAndThePeerDecodesIt) {
  struct Case {
    int32_t width, height, format, targetBytes, disposable, motionOff;
  };
  for (const Case& c :
       {Case{176, 144, 3, 1500, 0, 0}, Case{200, 100, 2, 0, 2, 0}, Case{96, 64, 3, 400, 0, 1}}) {
    SparkEncoderParams params;
    params.disposableInterval = c.disposable;
    params.motionSearchOff = c.motionOff;
    Encoder e(c.width, c.height, params);
    VideoCodecHandle* d = sparkDecoderCreate(c.width, c.height);
    sparkSetOption(d, {kSparkOptionDeblocking, 1});
    Camera cam(c.width, c.height, c.format);
    const int32_t w16 = (c.width + 15) & ~15, h16 = (c.height + 15) & ~15;
    std::vector<Bytes> packets;
    std::vector<Planes> reconstructions;
    // The library's decoder shows no disposable picture before it holds a second reference picture.
    std::vector<size_t> shown;
    int32_t references = 0;
    for (int32_t n = 0; n < 40; n++) {
      int32_t status = -1, type = -1;
      const Bytes packet = e.encode(cam.frame(n), n % 20 == 0, c.targetBytes, &type, &status);
      ASSERT_EQ(status, kCodecOk) << n;
      ASSERT_FALSE(packet.empty());
      if (type != 2) references++;
      if (type != 2 || references >= 2) shown.push_back(size_t(n));
      sparkDequantTableAcquire();
      ASSERT_EQ(sparkDecodeFrame(d, packet.data(), uint32_t(packet.size()), nullptr), kCodecOk)
          << c.width << " " << n;
      sparkDequantTableRelease();
      const Planes mine = published(e.h, w16, h16), decoded = published(d, w16, h16);
      ASSERT_EQ(mine.y, decoded.y) << c.width << " picture " << n;
      ASSERT_EQ(mine.u, decoded.u) << c.width << " picture " << n;
      ASSERT_EQ(mine.v, decoded.v) << c.width << " picture " << n;
      packets.push_back(packet);
      reconstructions.push_back(mine);
    }
    sparkDecoderDestroy(d);
    const testvideo::PeerResult peer = testvideo::peerDecode(AV_CODEC_ID_FLV1, packets);
    EXPECT_EQ(peer.errors, 0);
    ASSERT_EQ(peer.pictures.size(), shown.size());
    for (size_t i = 0; i < shown.size(); i++) {
      const testvideo::PeerPicture& p = peer.pictures[i];
      const Planes& r = reconstructions[shown[i]];
      ASSERT_EQ(p.width, c.width);
      Bytes y;
      for (int32_t row = 0; row < c.height; row++)
        y.insert(y.end(), r.y.begin() + row * w16, r.y.begin() + row * w16 + c.width);
      EXPECT_GE(testvideo::psnr(y.data(), p.y.data(), y.size()), 40.0) << c.width << " picture " << shown[i];
    }
  }
}

}  // namespace
}  // namespace coreplayer::vcodec
