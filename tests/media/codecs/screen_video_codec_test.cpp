// The screen-video decoder and its block table: the grid's layout and release, frames of both codec versions
// written here with zlib (unchanged, palette, hybrid-colour, changed-row and primed blocks; refused frames),
// and ffmpeg's streams of both codecs against libavcodec's decoders, picture for picture.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "av_decode.h"
#include "media/codecs/bitmap_bits.h"
#include "media/codecs/screen_video_codec.h"
#include "video_fixtures.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer::screentest {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes deflate(const Bytes& raw) {
  uLongf n = compressBound(uLong(raw.size()));
  Bytes out(n);
  compress(out.data(), &n, raw.data(), uLong(raw.size()));
  out.resize(n);
  return out;
}

// A raw deflate stream of `raw` whose matches may reach into `dictionary` (a primed block's data).
Bytes deflatePrimed(const Bytes& raw, const Bytes& dictionary) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  deflateSetDictionary(&z, dictionary.data(), uInt(dictionary.size()));
  Bytes out(raw.size() + 64);
  z.next_in = const_cast<Bytef*>(raw.data());
  z.avail_in = uInt(raw.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct Frame {
  Bytes bytes;
  Frame(int codec, int frameType, int width, int height, int blockSize) {
    const int nibble = blockSize / 16 - 1;
    bytes = {uint8_t(frameType << 4 | codec), uint8_t(nibble << 4 | width >> 8), uint8_t(width),
             uint8_t(nibble << 4 | height >> 8), uint8_t(height)};
  }
  Frame& byte(uint8_t b) {
    bytes.push_back(b);
    return *this;
  }
  Frame& sized(const Bytes& data) {
    bytes.push_back(uint8_t(data.size() >> 8));
    bytes.push_back(uint8_t(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
  }
  Frame& unchanged() { return sized({}); }
  // A version-2 block: flags, the changed rows when bit 2 is set, the zlib data.
  Frame& block2(uint8_t flags, const Bytes& data, int firstRow = 0, int rows = 0) {
    Bytes b{flags};
    if (flags & 4) b.push_back(uint8_t(firstRow)), b.push_back(uint8_t(rows));
    b.insert(b.end(), data.begin(), data.end());
    return sized(b);
  }
};

Bytes solid(int pixels, uint8_t blue, uint8_t green, uint8_t red) {
  Bytes b;
  for (int i = 0; i < pixels; i++) b.push_back(blue), b.push_back(green), b.push_back(red);
  return b;
}

bool decode(ScreenVideoCodec& codec, const Frame& f) {
  return codec.decodeFrame(f.bytes.data(), int32_t(f.bytes.size()));
}

// The picture as copied into 32-bit bits.
std::vector<uint32_t> picture(ScreenVideoCodec& codec) {
  BitmapBits bits;
  EXPECT_TRUE(bits.allocBits(bm32Bit, codec.imageWidth, codec.imageHeight, nullptr, false, true));
  codec.copyToBits(&bits);
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < codec.imageHeight; y++) {
    const auto* row = reinterpret_cast<const uint32_t*>(bits.pixels() + size_t(y) * bits.rowBytes());
    out.insert(out.end(), row, row + codec.imageWidth);
  }
  return out;
}

TEST(ScreenVideoBlockTable, LayoutDivisionAndRelease) {
  ScreenVideoCodec codec;
  ASSERT_TRUE(codec.configure(100, 50, 32, 32));
  EXPECT_EQ(codec.columns, 4);
  EXPECT_EQ(codec.rows, 2);
  EXPECT_EQ(codec.block(0, 3)->width, 4);
  EXPECT_EQ(codec.block(0, 0)->width, 32);
  EXPECT_EQ(codec.block(1, 0)->height, 18);
  EXPECT_EQ(codec.block(0, 0)->height, 32);
  EXPECT_EQ(codec.block(1, 2)->offset, (32 * 100 + 64) * 3);
  EXPECT_EQ(codec.block(1, 2)->rowBytes, 300);
  EXPECT_EQ(codec.scratchSize, 3248);  // 32 x 32 x 3.12 + 64, a multiple of 16
  ScreenVideoBlock* kept = codec.block(0, 0);
  EXPECT_TRUE(codec.configure(100, 50, 32, 32));
  EXPECT_EQ(codec.block(0, 0), kept);
  struct Case {
    int32_t a, b, quotient, remainder;
  };
  for (const Case& c : {Case{640, 64, 10, 0}, Case{650, 64, 11, 10}, Case{0, 16, 0, 0}}) {
    int32_t r = -1;
    EXPECT_EQ(ScreenVideoCodec::blockCount(c.a, c.b, &r), c.quotient);
    EXPECT_EQ(r, c.remainder);
  }
  {
    ScreenVideoBlockTable empty;  // destroyed at once: nothing to free
    EXPECT_EQ(empty.blockWidth, 64);
    uint32_t n = 4;
    uint8_t out[4];
    EXPECT_FALSE(empty.decompress(out, &n, out, 4));
  }
  ScreenVideoBlockTable table;
  table.columns = 3, table.rows = 2;
  table.blocks = static_cast<ScreenVideoBlock**>(QZgc::systemAlloc(6 * sizeof(ScreenVideoBlock*), 1));
  for (int i : {0, 2, 5}) {
    table.blocks[i] = new (QZgc::systemAlloc(sizeof(ScreenVideoBlock), 1)) ScreenVideoBlock();
    table.blocks[i]->pixels.data = static_cast<uint8_t*>(QZgc::systemAlloc(16));
  }
  table.releaseBlocks();
  EXPECT_EQ(table.blocks, nullptr);
}

TEST(ScreenVideoCodecV1, BlocksUnchangedBlocksAndRefusedFrames) {
  ScreenVideoCodec codec;
  // 20 x 20 in blocks of 16: bottom row (16 high) first, then the top row (4 high).
  Frame key(3, 1, 20, 20, 16);
  key.sized(deflate(solid(256, 0, 0, 255))).sized(deflate(solid(64, 255, 0, 0)));
  key.sized(deflate(solid(64, 0, 255, 0))).sized(deflate(solid(16, 9, 9, 9)));
  ASSERT_TRUE(decode(codec, key));
  std::vector<uint32_t> p = picture(codec);
  EXPECT_EQ(p[19 * 20 + 0], 0xFFFF0000u);  // the bottom-left block is red
  EXPECT_EQ(p[19 * 20 + 16], 0xFF0000FFu);
  EXPECT_EQ(p[0], 0xFF00FF00u);
  EXPECT_EQ(p[19], 0xFF090909u);
  Frame next(3, 2, 20, 20, 16);
  next.unchanged().sized(deflate(solid(64, 1, 2, 3))).unchanged().unchanged();
  ASSERT_TRUE(decode(codec, next));
  p = picture(codec);
  EXPECT_EQ(p[19 * 20 + 0], 0xFFFF0000u);
  EXPECT_EQ(p[19 * 20 + 16], 0xFF030201u);
  // A block that inflates short is completed with zeros, never with what was there.
  Frame shortBlock(3, 2, 20, 20, 16);
  shortBlock.sized(deflate(solid(128, 50, 50, 50))).unchanged().unchanged().unchanged();
  ASSERT_TRUE(decode(codec, shortBlock));
  p = picture(codec);
  EXPECT_EQ(p[19 * 20 + 0], 0xFF323232u);
  EXPECT_EQ(p[4 * 20 + 0], 0xFF000000u);  // row 15 of the block from the bottom
  Frame typeZero = key;
  typeZero.bytes[0] = 0x03;
  EXPECT_FALSE(decode(codec, typeZero));
  Frame cut = key;
  cut.bytes.resize(cut.bytes.size() - 3);
  EXPECT_FALSE(decode(codec, cut));
  Frame garbage(3, 1, 20, 20, 16);
  garbage.sized({1, 2, 3}).unchanged().unchanged().unchanged();
  EXPECT_FALSE(decode(codec, garbage));
  EXPECT_FALSE(codec.decodeFrame(key.bytes.data(), 6));
  EXPECT_TRUE(ScreenVideoCodec::isKeyFrame(key.bytes.data(), 5));
  EXPECT_FALSE(ScreenVideoCodec::isKeyFrame(next.bytes.data(), 5));
  EXPECT_EQ(ScreenVideoCodec::codecForIndex(1), 6);
  EXPECT_EQ(ScreenVideoCodec::codecForIndex(2), -1);
}

TEST(ScreenVideoCodecV2, PalettesAndHybridColours) {
  ScreenVideoCodec codec;
  // Hybrid bytes: 0x85 0x21 is the 15-bit colour red 1, green 9, blue 1; index 5 of the default palette is
  // white.
  Bytes hybrid;
  for (int i = 0; i < 128; i++) hybrid.push_back(0x85), hybrid.push_back(0x21);
  for (int i = 0; i < 128; i++) hybrid.push_back(5);
  Frame f(6, 1, 16, 16, 16);
  f.byte(0).block2(0x10, deflate(hybrid));
  ASSERT_TRUE(decode(codec, f));
  std::vector<uint32_t> p = picture(codec);
  EXPECT_EQ(p[15 * 16], 0xFF084808u);  // the first pixel of the bottom row
  EXPECT_EQ(p[0], 0xFFFFFFFFu);
  // A frame with its own palette: the first block starts right after the palette's bytes.
  Bytes palette(384, 0);
  palette[3 * 5] = 0x10, palette[3 * 5 + 1] = 0x20, palette[3 * 5 + 2] = 0x30;
  Frame g(6, 1, 16, 16, 16);
  g.byte(1).sized(deflate(palette)).block2(0x10, deflate(Bytes(256, 5)));
  ASSERT_TRUE(decode(codec, g));
  EXPECT_EQ(picture(codec)[0], 0xFF102030u);
  EXPECT_EQ(codec.palette[5], 0x102030u);
  // A palette that does not inflate to 384 bytes is ignored.
  Frame h(6, 1, 16, 16, 16);
  h.byte(1).sized(deflate(Bytes(100, 1))).block2(0x10, deflate(Bytes(256, 5)));
  ASSERT_TRUE(decode(codec, h));
  EXPECT_EQ(codec.palette[5], 0x102030u);
}

TEST(ScreenVideoCodecV2, ChangedRowsAndPrimedBlocks) {
  ScreenVideoCodec codec;
  Frame primedFirst(6, 1, 16, 16, 16);
  primedFirst.byte(0).block2(0x01, deflatePrimed(solid(256, 1, 1, 1), {}));
  EXPECT_FALSE(decode(codec, primedFirst));  // nothing to prime from yet

  Bytes base;
  for (int r = 0; r < 16; r++) {
    const Bytes row = solid(16, uint8_t(r), uint8_t(10 * r), 200);
    base.insert(base.end(), row.begin(), row.end());
  }
  Frame key(6, 1, 16, 16, 16);
  key.byte(0).block2(0, deflate(base));
  ASSERT_TRUE(decode(codec, key));
  const std::vector<uint32_t> before = picture(codec);
  // Rows 4..6 (from the bottom) replaced; the others come from the previous pixels.
  Frame band(6, 2, 16, 16, 16);
  band.byte(0).block2(0x04, deflate(solid(48, 7, 7, 7)), 4, 3);
  ASSERT_TRUE(decode(codec, band));
  std::vector<uint32_t> p = picture(codec);
  for (int y = 0; y < 16; y++) {
    const int fromBottom = 15 - y;
    const bool changed = fromBottom >= 4 && fromBottom < 7;
    EXPECT_EQ(p[y * 16 + 3], changed ? 0xFF070707u : before[y * 16 + 3]) << y;
  }
  // A primed block whose raw stream refers back into the block's prime copy: the pixels of its last whole
  // decode (the key frame's, not the changed rows').
  Bytes changed = base;
  changed[0] = 99;
  Frame primed(6, 2, 16, 16, 16);
  primed.byte(0).block2(0x01, deflatePrimed(changed, base));
  ASSERT_TRUE(decode(codec, primed));
  p = picture(codec);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      const uint8_t* px = &changed[size_t((15 - y) * 16 + x) * 3];
      ASSERT_EQ(p[y * 16 + x], 0xFF000000u | uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | px[0])
          << x << "," << y;
    }
  EXPECT_EQ(p[15 * 16], 0xFFC80063u);  // blue 99 on the changed first pixel
  // Changed rows past the block are refused.
  Frame beyond(6, 2, 16, 16, 16);
  beyond.byte(0).block2(0x04, deflate(solid(48, 7, 7, 7)), 15, 3);
  EXPECT_FALSE(decode(codec, beyond));
}

// Every picture of an ffmpeg screen-video stream, ours (copied into bits) against libavcodec's.
void compareScreenStream(const char* fixture, AVCodecID id, int64_t* fifteenBitPixels) {
  const auto bodies = testvideo::fixtureVideo(fixture);
  ASSERT_EQ(bodies.size(), 12u) << fixture;
  std::vector<Bytes> packets;
  std::vector<bool> keys;
  for (const auto& b : bodies) packets.emplace_back(b.begin() + 1, b.end()), keys.push_back(b[0] >> 4 == 1);
  const testvideo::PeerResult peer = testvideo::peerDecode(id, packets, keys);
  ASSERT_EQ(peer.errors, 0);
  ASSERT_EQ(peer.pictures.size(), bodies.size());
  ScreenVideoCodec codec;
  for (size_t n = 0; n < bodies.size(); n++) {
    ASSERT_TRUE(codec.decodeFrame(bodies[n].data(), int32_t(bodies[n].size()))) << fixture << " frame " << n;
    const testvideo::PeerPicture& theirs = peer.pictures[n];
    ASSERT_EQ(codec.imageWidth, theirs.width);
    ASSERT_EQ(codec.imageHeight, theirs.height);
    const std::vector<uint32_t> mine = picture(codec);
    for (size_t i = 0; i < mine.size(); i++) {
      const uint32_t want = 0xFF000000u | uint32_t(theirs.packed[3 * i + 2]) << 16 |
                            uint32_t(theirs.packed[3 * i + 1]) << 8 | theirs.packed[3 * i];
      if (mine[i] == want) continue;
      // A 15-bit colour: ours has each 5-bit channel in the top of its byte, the library repeats the top
      // bits below them. Exactly that and nothing else may differ.
      const bool fifteenBit = (mine[i] & 0x070707u) == 0;
      const uint32_t repeated = mine[i] | (mine[i] >> 5 & 0x070707u);
      ASSERT_TRUE(fifteenBit && repeated == want) << fixture << " frame " << n << " pixel " << i << ": "
                                                  << std::hex << mine[i] << " against " << want;
      (*fifteenBitPixels)++;
    }
  }
}

TEST(ScreenVideoPeer, StreamsOfBothCodecsMatchTheLibraryDecoders) {
  ASSERT_FALSE(testvideo::fixtureDir().empty()) << "the fixture script failed";
  int64_t fifteenBit = 0;
  compareScreenStream("screen_v1.flv", testvideo::codecDescribedAs(" Screen Video v1"), &fifteenBit);
  EXPECT_EQ(fifteenBit, 0);
  compareScreenStream("screen_v2.flv", testvideo::codecDescribedAs(" Screen Video v2"), &fifteenBit);
  EXPECT_GT(fifteenBit, 0);  // the library's encoder does write hybrid-colour blocks
}

}  // namespace
}  // namespace coreplayer::screentest
