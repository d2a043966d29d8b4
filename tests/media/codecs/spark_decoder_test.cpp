// The Spark decoder: statuses of bad packets and sizes, the arithmetic rules on small pictures written bit by
// bit here, and whole streams of ffmpeg's encoder against libavcodec's decoder of the same packets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "av_decode.h"
#include "media/codecs/spark_decoder.h"
#include "media/codecs/spark_reconstruction.h"
#include "media/codecs/spark_tables.h"
#include "video_fixtures.h"

namespace coreplayer::vcodec {
namespace {

using Bytes = std::vector<uint8_t>;

// Bits most significant first, as the format writes them.
class BitWriter {
 public:
  BitWriter& put(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; i--) bits_.push_back(i < 32 ? (value >> i) & 1 : 0);
    return *this;
  }
  BitWriter& code(const spark::VlcCode& c) { return put(c.bits, c.length); }
  BitWriter& mvd(int32_t v) {
    const int32_t m = v < 0 ? -v : v;
    code(spark::kMvdMagnitude[m]);
    if (m) put(v < 0 ? 1 : 0, 1);
    return *this;
  }
  size_t size() const { return bits_.size(); }
  Bytes bytes() const {
    Bytes out((bits_.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits_.size(); i++)
      if (bits_[i]) out[i / 8] |= uint8_t(0x80 >> (i % 8));
    return out;
  }

 private:
  std::vector<int> bits_;
};

struct Header {
  int version = 0;
  int sizeCode = 0;
  int width = 16, height = 16;
  int type = 0;
  int deblock = 0;
  int quant = 4;
};

BitWriter header(const Header& h) {
  BitWriter w;
  w.put(1, 17).put(uint32_t(h.version), 5).put(0, 8).put(uint32_t(h.sizeCode), 3);
  if (h.sizeCode == 0) w.put(uint32_t(h.width), 8).put(uint32_t(h.height), 8);
  if (h.sizeCode == 1) w.put(uint32_t(h.width), 16).put(uint32_t(h.height), 16);
  w.put(uint32_t(h.type), 2).put(uint32_t(h.deblock), 1).put(uint32_t(h.quant), 5).put(0, 1);
  return w;
}

// An intra macroblock without coefficients: six DC values (luma top-left .. bottom-right, Cb, Cr).
void flatIntraMacroblock(BitWriter& w, const int (&dc)[6], bool inP) {
  if (inP)
    w.put(0, 1).code(spark::kInterMcbpc[12]);  // COD 0, type 3 with no chroma pattern
  else
    w.code(spark::kIntraMcbpc[0]);
  w.code(spark::kCbpy[0]);
  for (int v : dc) w.put(uint32_t(v), 8);
}

Bytes flatIntraPicture(int mbs, const int (&dc)[6], const Header& h = {}) {
  BitWriter w = header(h);
  for (int i = 0; i < mbs; i++) flatIntraMacroblock(w, dc, false);
  return w.bytes();
}

Header wide(int type = 0) {
  Header h;
  h.width = 32, h.type = type;
  return h;
}

Bytes skippedPicture(int mbs, const Header& h) {
  BitWriter w = header(h);
  w.put(0xFFFFFFFF >> (32 - mbs), mbs);
  return w.bytes();
}

struct Decoder {
  VideoCodecHandle* h;
  Decoder(int w, int ht) : h(sparkDecoderCreate(w, ht)) { sparkDequantTableAcquire(); }
  ~Decoder() {
    sparkDecoderDestroy(h);
    sparkDequantTableRelease();
  }
  int32_t decode(const Bytes& b) { return sparkDecodeFrame(h, b.data(), uint32_t(b.size()), nullptr); }
  uint8_t y(int x, int r) const { return h->planes->y[r * h->lumaStride + x]; }
  uint8_t u(int x, int r) const { return h->planes->u[r * h->chromaStride + x]; }
  // The published picture's luma rows, width x height.
  Bytes luma() const {
    Bytes out;
    for (int r = 0; r < h->height; r++)
      out.insert(out.end(), h->planes->y + r * h->lumaStride, h->planes->y + r * h->lumaStride + h->width);
    return out;
  }
};

TEST(SparkDecoderStatus, PacketsAndHeadersThatAreRefused) {
  struct Case {
    const char* what;
    Bytes packet;
    int32_t status;
  };
  Header v2;
  v2.version = 2;
  Header zeroWidth;
  zeroWidth.width = 0;
  Header code7;
  code7.sizeCode = 7;
  Header huge;
  huge.sizeCode = 1, huge.width = 8192, huge.height = 4096;
  Header type3;
  type3.type = 3;
  const Case cases[] = {
      {"16 bits", Bytes{0x00, 0x00}, kCodecInvalidData},
      {"no start code", BitWriter().put(3, 17).put(0, 40).bytes(), kCodecInvalidData},
      {"version 2", header(v2).put(0, 16).bytes(), kCodecInvalidData},
      {"zero width", header(zeroWidth).bytes(), kCodecInvalidData},
      {"size code 7", header(code7).bytes(), kCodecInvalidData},
      {"area beyond 2^24", header(huge).bytes(), kCodecInvalidData},
      {"picture type 3", header(type3).put(0, 16).bytes(), kCodecInvalidData},
      {"header cut short", Bytes{0x00, 0x00, 0x80, 0x00}, kCodecReadPastEnd},
  };
  for (const Case& c : cases) {
    Decoder d(16, 16);
    EXPECT_EQ(d.decode(c.packet), c.status) << c.what;
    int32_t type = -1, w = -1, h = -1;
    EXPECT_EQ(sparkPeekHeaderSize(d.h, c.packet.data(), uint32_t(c.packet.size()), &type, &w, &h), c.status)
        << c.what;
  }
}

TEST(SparkDecoderStatus, SizesContextsAndOptions) {
  Decoder qcif(176, 144);
  Header cif;
  cif.sizeCode = 2;
  const Bytes packet = header(cif).put(0, 64).bytes();
  int32_t type = -1, w = 0, h = 0;
  ASSERT_EQ(sparkPeekHeaderSize(qcif.h, packet.data(), uint32_t(packet.size()), &type, &w, &h), kCodecOk);
  EXPECT_EQ(w, 352);
  EXPECT_EQ(h, 288);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(qcif.decode(packet), kCodecSizeChanged);
  EXPECT_EQ(sparkPeekHeaderSize(qcif.h, packet.data(), uint32_t(packet.size()), nullptr, nullptr, nullptr),
            kCodecOk);

  Decoder empty(0, 0);
  EXPECT_EQ(empty.decode(flatIntraPicture(1, {1, 2, 3, 4, 5, 6})), kCodecNoContext);
  EXPECT_EQ(sparkDecodeFrame(nullptr, packet.data(), uint32_t(packet.size()), nullptr), kCodecNoContext);
  EXPECT_EQ(sparkPeekHeaderSize(nullptr, packet.data(), uint32_t(packet.size()), nullptr, nullptr, nullptr),
            kCodecNoContext);
  EXPECT_EQ(sparkSetOption(nullptr, {kSparkOptionDeblocking, 1}), kCodecNoContext);
  EXPECT_EQ(sparkSetOption(qcif.h, {7, 1}), kCodecUnknownOption);
  EXPECT_EQ(sparkSetOption(qcif.h, {kSparkOptionDeblocking, 2}), kCodecOk);
}

TEST(SparkDecoderStatus, QuantiserZeroInAPPicture) {
  Decoder d(16, 16);
  ASSERT_EQ(d.decode(flatIntraPicture(1, {50, 50, 50, 50, 128, 128})), kCodecOk);
  Header p;
  p.type = 1, p.quant = 0;
  // Type 0 without a quantiser change keeps the header's 0.
  BitWriter w = header(p);
  w.put(0, 1).code(spark::kInterMcbpc[0]).code(spark::kCbpy[15]).mvd(0).mvd(0);
  EXPECT_EQ(d.decode(w.bytes()), kCodecBadQuantiser);
  // With a change (type 1) the quantiser is limited to 1 and the picture decodes.
  BitWriter q = header(p);
  q.put(0, 1).code(spark::kInterMcbpc[4]).code(spark::kCbpy[15]).put(3, 2).mvd(0).mvd(0);
  EXPECT_EQ(d.decode(q.bytes()), kCodecOk);
}

TEST(SparkDecoderState, AFailedPictureKeepsTheReference) {
  Decoder d(32, 16);
  ASSERT_EQ(d.decode(flatIntraPicture(2, {50, 60, 70, 80, 128, 128}, wide())), kCodecOk);
  const Bytes before = d.luma();
  const uint8_t* published = d.h->planes->y;
  const Header p = wide(1);
  // A P picture whose second macroblock's codes run past the packet.
  BitWriter cut = header(p);
  cut.put(1, 1).put(0, 1).code(spark::kInterMcbpc[12]).code(spark::kCbpy[15]);
  EXPECT_EQ(d.decode(cut.bytes()), kCodecReadPastEnd);
  EXPECT_EQ(d.h->planes->y, published);
  ASSERT_EQ(d.decode(skippedPicture(2, p)), kCodecOk);
  EXPECT_EQ(d.luma(), before);
  EXPECT_NE(d.h->planes->y, published);  // the buffers swapped once, for the good picture only
}

TEST(SparkDecoderState, FirstPDisposableAndReferencePictures) {
  Header p;
  p.type = 1;
  {
    Decoder fresh(16, 16);
    ASSERT_EQ(fresh.decode(skippedPicture(1, p)), kCodecOk);
    EXPECT_EQ(fresh.y(0, 0), 127);
    EXPECT_EQ(fresh.u(7, 7), 127);
  }
  Decoder d(16, 16);
  ASSERT_EQ(d.decode(flatIntraPicture(1, {50, 50, 50, 50, 128, 128})), kCodecOk);
  Header disposable;
  disposable.type = 2;
  BitWriter w = header(disposable);
  flatIntraMacroblock(w, {200, 200, 200, 200, 128, 128}, true);
  ASSERT_EQ(d.decode(w.bytes()), kCodecOk);
  EXPECT_EQ(d.y(3, 3), 200);  // published
  ASSERT_EQ(d.decode(skippedPicture(1, p)), kCodecOk);
  EXPECT_EQ(d.y(3, 3), 50);  // but the reference is still the picture before it
}

TEST(SparkDecoderState, StuffingConsumesNoMacroblock) {
  const int dc[6] = {10, 20, 30, 40, 100, 150};
  Decoder plain(32, 16), stuffed(32, 16);
  ASSERT_EQ(plain.decode(flatIntraPicture(2, dc, wide())), kCodecOk);
  Header h;
  h.width = 32;
  BitWriter wide = header(h);
  wide.code(spark::kIntraMcbpc[8]);
  flatIntraMacroblock(wide, dc, false);
  wide.code(spark::kIntraMcbpc[8]).code(spark::kIntraMcbpc[8]);
  flatIntraMacroblock(wide, dc, false);
  ASSERT_EQ(stuffed.decode(wide.bytes()), kCodecOk);
  EXPECT_EQ(stuffed.luma(), plain.luma());
  // In a P picture the stuffing code restarts the macroblock from its COD bit.
  Header p;
  p.type = 1, p.width = 32;
  BitWriter inter = header(p);
  inter.put(0, 1).code(spark::kInterMcbpc[20]).put(1, 1).put(1, 1);
  ASSERT_EQ(stuffed.decode(inter.bytes()), kCodecOk);
  EXPECT_EQ(stuffed.luma(), plain.luma());
}

TEST(SparkDecoderArithmetic, DequantisationAndIntraDc) {
  sparkDequantTableAcquire();
  struct Case {
    int32_t q, level, value;
  };
  for (const Case& c : {Case{4, 1, 11}, Case{5, -1, -15}, Case{31, 100, 2047}, Case{31, -100, -2048},
                        Case{7, 0, 0}, Case{2, 3, 13}})
    EXPECT_EQ(spark::dequantise(spark::dequantRow(c.q), c.level), c.value) << c.q << " " << c.level;
  int32_t coefficients[64] = {};
  coefficients[0] = 128 * 8;
  uint8_t block[64];
  spark::inverseTransformIntra(coefficients, block, 8);
  for (uint8_t v : block) ASSERT_EQ(v, 128);
  sparkDequantTableRelease();
  // DC 255 stands for 128 in a stream.
  Decoder d(16, 16);
  ASSERT_EQ(d.decode(flatIntraPicture(1, {255, 1, 254, 128, 255, 255})), kCodecOk);
  EXPECT_EQ(d.y(0, 0), 128);
  EXPECT_EQ(d.y(15, 0), 1);
  EXPECT_EQ(d.y(0, 15), 254);
  EXPECT_EQ(d.u(4, 4), 128);
}

TEST(SparkDecoderArithmetic, ChromaVectorsAndWrapAround) {
  struct Case {
    int32_t in, out;
  };
  for (const Case& c : {Case{7, 1}, Case{-30, -4}, Case{0, 0}, Case{16, 2}, Case{3, 1}, Case{-3, -1}})
    EXPECT_EQ(spark::chromaVectorFour(c.in), c.out) << c.in;
  for (const Case& c : {Case{3, 1}, Case{1, 1}, Case{2, 1}, Case{4, 2}, Case{6, 3}, Case{-5, -3}, Case{0, 0}})
    EXPECT_EQ(spark::chromaVectorOne(c.in), c.out) << c.in;
  for (const Case& c : {Case{33, -31}, Case{32, -32}, Case{31, 31}, Case{-32, -32}, Case{-33, 31}})
    EXPECT_EQ(spark::wrapVector(c.in), c.out) << c.in;
}

TEST(SparkDecoderArithmetic, AVectorOffTheLeftEdgeReadsTheBorder) {
  Decoder d(32, 16);
  ASSERT_EQ(d.decode(flatIntraPicture(2, {40, 200, 90, 220, 60, 70}, wide())), kCodecOk);
  Header p;
  p.type = 1, p.width = 32;
  BitWriter w = header(p);
  w.put(0, 1).code(spark::kInterMcbpc[0]).code(spark::kCbpy[15]).mvd(-32).mvd(0);  // 16 pixels left
  w.put(1, 1);
  ASSERT_EQ(d.decode(w.bytes()), kCodecOk);
  for (int x = 0; x < 16; x++) {
    EXPECT_EQ(d.y(x, 0), 40) << x;
    EXPECT_EQ(d.y(x, 15), 90) << x;
  }
  EXPECT_EQ(d.y(16, 0), 40);  // the skipped one
  EXPECT_EQ(d.y(24, 0), 200);
}

TEST(SparkDecoderArithmetic, HalfSampleAndFourVectorPrediction) {
  Decoder d(32, 16);
  ASSERT_EQ(d.decode(flatIntraPicture(2, {40, 200, 90, 220, 60, 70}, wide())), kCodecOk);
  Header p;
  p.type = 1, p.width = 32;
  // The left macroblock is skipped; the right one has four vectors, each against its own prediction. Block 0
  // at (-1, 0) half pixels straddles the left macroblock's 200 and its own 40.
  BitWriter w = header(p);
  w.put(1, 1);
  w.put(0, 1).code(spark::kInterMcbpc[8]).code(spark::kCbpy[15]);
  w.mvd(-1).mvd(0);  // block 0: prediction 0 (the left macroblock was skipped)
  w.mvd(1).mvd(0);   // block 1: prediction -1 (left = block 0), so 0
  w.mvd(1).mvd(0);   // block 2: median(left 0, above -1, above-right 0) = 0, so 1
  w.mvd(0).mvd(0);   // block 3: median(left 1, above 0, above-left -1) = 0
  ASSERT_EQ(d.decode(w.bytes()), kCodecOk);
  EXPECT_EQ(d.y(16, 0), (200 + 40 + 1) >> 1);
  EXPECT_EQ(d.y(17, 0), 40);
  EXPECT_EQ(d.y(24, 0), 200);                  // block 1: no motion
  EXPECT_EQ(d.y(16, 8), 90);                   // block 2: (+1, 0) inside the 90 block ...
  EXPECT_EQ(d.y(23, 8), (90 + 220 + 1) >> 1);  // ... up to its right edge
  EXPECT_EQ(d.y(24, 8), 220);
}

TEST(SparkDecoderArithmetic, AnAbandonedInterBlockAddsNothing) {
  Decoder d(32, 16);
  ASSERT_EQ(d.decode(flatIntraPicture(2, {50, 50, 50, 50, 128, 128}, wide())), kCodecOk);
  // Two inter macroblocks with only their top-left block coded (the inverted pattern 8): the first adds a
  // residual of 10 (a DC level of 10 at quantiser 4), the second's events run past position 63.
  auto escape = [](BitWriter& w, int last, int run, int level) {
    w.code(spark::kTcoef[spark::kTcoefEscape])
        .put(uint32_t(last), 1)
        .put(uint32_t(run), 6)
        .put(uint32_t(level) & 0xFF, 8);
  };
  BitWriter w = header(wide(1));
  w.put(0, 1).code(spark::kInterMcbpc[0]).code(spark::kCbpy[7]).mvd(0).mvd(0);
  escape(w, 1, 0, 10);
  w.put(0, 1).code(spark::kInterMcbpc[0]).code(spark::kCbpy[7]).mvd(0).mvd(0);
  escape(w, 0, 40, 1);
  escape(w, 1, 30, 1);
  ASSERT_EQ(d.decode(w.bytes()), kCodecOk);
  EXPECT_EQ(d.y(0, 0), 60);
  EXPECT_EQ(d.y(7, 7), 60);
  EXPECT_EQ(d.y(8, 0), 50);
  EXPECT_EQ(d.y(16, 0), 50);  // not the 10 the first macroblock left in the scratch
  EXPECT_EQ(d.y(23, 7), 50);
}

TEST(SparkDecoderState, TrimmingTheTablesFreesNothing) {
  Decoder d(16, 16);
  int32_t left = sparkTrimTables();
  while (left > 0) left = sparkTrimTables();
  EXPECT_EQ(sparkTrimTables(), 0);
  EXPECT_EQ(d.decode(flatIntraPicture(1, {30, 40, 50, 60, 128, 128})), kCodecOk);
  EXPECT_EQ(d.y(15, 15), 60);
}

TEST(SparkDecoderArithmetic, EscapesOfBothVersions) {
  // One macroblock whose top-left block carries a DC and one escaped event: last, run 0, level 300 in
  // version 1 (11 bits); version 0 reads the same bits as an 8-bit escape and the rest shifts.
  auto picture = [](int version) {
    Header h;
    h.version = version;
    BitWriter w = header(h);
    w.code(spark::kIntraMcbpc[0]).code(spark::kCbpy[8]);
    w.put(100, 8).code(spark::kTcoef[spark::kTcoefEscape]).put(1, 1).put(1, 1).put(0, 6).put(300, 11);
    for (int i = 0; i < 5; i++) w.put(128, 8);
    return w.bytes();
  };
  Decoder v1(16, 16), v0(16, 16);
  ASSERT_EQ(v1.decode(picture(1)), kCodecOk);
  sparkDequantTableAcquire();
  int32_t coefficients[64] = {};
  coefficients[0] = 800;
  coefficients[1] = spark::dequantise(spark::dequantRow(4), 300);
  uint8_t block[64];
  spark::inverseTransformIntra(coefficients, block, 8);
  sparkDequantTableRelease();
  for (int r = 0; r < 8; r++)
    for (int x = 0; x < 8; x++) ASSERT_EQ(v1.y(x, r), block[r * 8 + x]) << x << "," << r;
  EXPECT_EQ(v1.y(8, 0), 128);
  ASSERT_EQ(v0.decode(picture(0)), kCodecOk);
  EXPECT_NE(v0.y(0, 0), v1.y(0, 0));
  EXPECT_NE(v0.y(8, 0), 128);
}

TEST(SparkDecoderArithmetic, DeblockingModesAndTheKeptReference) {
  // Steps small enough for the filter at quantiser 20 (strength 9).
  const int dc[6] = {40, 50, 50, 60, 60, 70};
  Header p;
  p.type = 1, p.width = 32;
  Header i;
  i.width = 32, i.quant = 20;
  {
    Decoder off(32, 16);
    sparkSetOption(off.h, {kSparkOptionDeblocking, 1});
    Header flagged = i;
    flagged.deblock = 1;
    ASSERT_EQ(off.decode(flatIntraPicture(2, dc, flagged)), kCodecOk);
    EXPECT_EQ(off.y(7, 0), 40);
    EXPECT_EQ(off.y(8, 0), 50);
  }
  Decoder plain(32, 16), always(32, 16);
  sparkSetOption(always.h, {kSparkOptionDeblocking, 2});
  ASSERT_EQ(plain.decode(flatIntraPicture(2, dc, i)), kCodecOk);
  ASSERT_EQ(always.decode(flatIntraPicture(2, dc, i)), kCodecOk);
  EXPECT_NE(always.luma(), plain.luma());
  EXPECT_GT(always.y(7, 0), 40);
  EXPECT_LT(always.y(8, 0), 50);
  EXPECT_EQ(always.y(0, 0), 40);  // far from every edge
  // The reference is the unfiltered picture: a skipped picture without filtering shows it.
  sparkSetOption(always.h, {kSparkOptionDeblocking, 1});
  ASSERT_EQ(always.decode(skippedPicture(2, p)), kCodecOk);
  EXPECT_EQ(always.luma(), plain.luma());
}

TEST(SparkDecoderArithmetic, EdgeFilter) {
  struct Case {
    uint8_t in[4];
    int32_t strength;
    uint8_t out[4];
  };
  const Case cases[] = {
      {{90, 90, 90, 90}, 12, {90, 90, 90, 90}},
      {{40, 40, 200, 200}, 0, {40, 40, 200, 200}},
      // d = (40 - 160 + 800 - 200) / 8 = 60 > 2S, so no change; at S 12 only small steps are smoothed.
      {{40, 40, 200, 200}, 12, {40, 40, 200, 200}},
      // d = (100 - 400 + 440 - 110) / 8 = 3; d1 = 3; d2 = sign(-10) * min(1, 2) = -1.
      {{100, 100, 110, 110}, 4, {101, 103, 107, 109}},
  };
  for (const Case& c : cases) {
    uint8_t p[4];
    std::memcpy(p, c.in, 4);
    spark::filterEdge(p + 2, 1, c.strength);
    for (int k = 0; k < 4; k++) EXPECT_EQ(p[k], c.out[k]) << int(c.in[1]) << " S " << c.strength << " @" << k;
  }
}

// Every picture of an ffmpeg stream through our decoder and libavcodec's.
void compareWithPeer(const std::string& fixture, int width, int height, double* worst) {
  const auto bodies = testvideo::fixtureVideo(fixture);
  ASSERT_EQ(bodies.size(), 300u) << fixture;
  std::vector<Bytes> packets;
  for (const auto& b : bodies) packets.emplace_back(b.begin() + 1, b.end());
  const testvideo::PeerResult peer = testvideo::peerDecode(AV_CODEC_ID_FLV1, packets);
  ASSERT_EQ(peer.errors, 0);
  ASSERT_EQ(peer.pictures.size(), packets.size());
  Decoder ours(width, height);
  *worst = INFINITY;
  for (size_t n = 0; n < packets.size(); n++) {
    ASSERT_EQ(ours.decode(packets[n]), kCodecOk) << "picture " << n;
    const testvideo::PeerPicture& p = peer.pictures[n];
    const VideoCodecHandle& h = *ours.h;
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    Bytes y, u, v;
    for (int r = 0; r < height; r++)
      y.insert(y.end(), h.planes->y + r * h.lumaStride, h.planes->y + r * h.lumaStride + width);
    for (int r = 0; r < ch; r++) {
      u.insert(u.end(), h.planes->u + r * h.chromaStride, h.planes->u + r * h.chromaStride + cw);
      v.insert(v.end(), h.planes->v + r * h.chromaStride, h.planes->v + r * h.chromaStride + cw);
    }
    for (const auto& [mine, theirs] : {std::pair{&y, &p.y}, std::pair{&u, &p.u}, std::pair{&v, &p.v}}) {
      const double db = testvideo::psnr(mine->data(), theirs->data(), mine->size());
      if (db < *worst) *worst = db;
      ASSERT_GE(db, 40.0) << fixture << " picture " << n;
    }
  }
}

TEST(SparkDecoderPeer, StreamsOfTheLibraryEncoderDecodeAsItsDecoderDoes) {
  ASSERT_FALSE(testvideo::fixtureDir().empty()) << "the fixture script failed";
  struct Case {
    const char* fixture;
    int width, height;
  };
  for (const Case& c : {Case{"spark_qcif.flv", 176, 144}, Case{"spark_vga.flv", 640, 480}}) {
    double worst = 0;
    compareWithPeer(c.fixture, c.width, c.height, &worst);
    RecordProperty(std::string(c.fixture) + "_worst_psnr", std::to_string(worst));
  }
}

}  // namespace
}  // namespace coreplayer::vcodec
