// The VP6 raw reader, the boolean decoder and the frame header: raw fields of short frames, the range-256
// state of the size fields, resizing, the fields each profile reads, the partition offset and the headers
// that are refused.
#include <gtest/gtest.h>

#include "media/codecs/vp6/vp6_context.h"
#include "tests/support/vp6_writer.h"  // the boolean encoder
#include "vp6_test_context.h"

namespace {

using namespace coreplayer::vcodec::vp6;
using testvp6::BoolEncoder;

using testvp6::ContextPtr;
using testvp6::newContext;

int32_t parseHeader(VP6DecoderContext& c, const std::vector<uint8_t>& frame) {
  bitReaderInit(c.raw, frame.data(), uint32_t(frame.size()));
  return vp6ParseFrameHeader(c);
}

// A key frame header: raw fields, the partition offset (pointing at the end) when there is one, the sizes,
// and for a profile filter mode 0 and, from version 8, filter selection 0; then the Huffman flag.
std::vector<uint8_t> keyHeader(int version, int profile, int columns = 1, int rows = 1,
                               bool separated = false) {
  std::vector<uint8_t> frame = {uint8_t(20 << 1 | (separated ? 1 : 0)), uint8_t(version << 3 | profile << 1)};
  const bool offset = separated || profile == 0;
  if (offset) frame.insert(frame.end(), {0, 0});
  BoolEncoder e;
  e.writeBits(uint32_t(rows), 8);
  e.writeBits(uint32_t(columns), 8);
  e.writeBits(uint32_t(rows), 8);
  e.writeBits(uint32_t(columns), 8);
  e.writeBits(0, 2);
  if (profile != 0) {
    e.write(0, 128);
    e.write(0, 128);
    if (version >= 8) e.writeBits(0, 4);
  }
  e.write(0, 128);
  const std::vector<uint8_t> rest = e.finish();
  frame.insert(frame.end(), rest.begin(), rest.end());
  if (offset) {
    frame[2] = uint8_t(frame.size() >> 8);
    frame[3] = uint8_t(frame.size());
  }
  return frame;
}

TEST(Vp6BitReader, ShortInputReadsZerosPastItsEnd) {
  const uint8_t byte = 0xA5;
  VP6BitReader r;
  bitReaderInit(r, &byte, 1);
  EXPECT_EQ(bitReaderRead(r, 3), 0x5u);
  EXPECT_EQ(bitReaderRead(r, 5), 0x05u);
  EXPECT_EQ(bitReaderRead(r, 16), 0u);
  EXPECT_EQ(r.bitsLeft, 8);
}

TEST(Vp6BoolDecoder, ReadsPastTheEndAsZeros) {
  const uint8_t bytes[2] = {0xFF, 0xFF};
  VP6BoolDecoder d;
  boolDecoderInit(d, bytes, bytes + 2);
  EXPECT_EQ(d.value, 0xFFFF0000u);
  for (int i = 0; i < 200; i++) boolDecoderRead(d, 200);  // far past the two bytes, only zeros come in
  EXPECT_GE(d.range, 128u);
  EXPECT_LE(d.range, 255u);
}

TEST(Vp6BoolDecoder, EncoderRoundTripOfMixedReads) {
  BoolEncoder e;
  std::vector<std::pair<int, int>> symbols;  // (bit, probability; 0 for an equiprobable read)
  uint32_t seed = 1;
  for (int i = 0; i < 2000; i++) {
    seed = seed * 1103515245 + 12345;
    const int p = i % 5 == 0 ? 0 : int(1 + (seed >> 16) % 255);
    const int bit = int((seed >> 8) & 1);
    symbols.push_back({bit, p});
    if (p)
      e.write(bit, uint32_t(p));
    else
      e.writeHalf(bit);
  }
  const std::vector<uint8_t> bytes = e.finish();
  VP6BoolDecoder d;
  boolDecoderInit(d, bytes.data(), bytes.data() + bytes.size());
  for (size_t i = 0; i < symbols.size(); i++) {
    const auto [bit, p] = symbols[i];
    ASSERT_EQ(p ? boolDecoderRead(d, uint32_t(p)) : boolDecoderReadHalf(d), bit) << "symbol " << i;
  }
}

TEST(Vp6Header, KeyFrameShorterThanTwoBytesParsesItsRawFieldsWithZeros) {
  auto c = newContext();
  // Key frame, quantiser 31, no separated coefficients; version, profile and interlace are missing (zeros),
  // so profile 0 reads a partition offset (zero) and the sizes (zero) make the header invalid.
  EXPECT_EQ(parseHeader(*c, {0x3E}), 0);
  EXPECT_EQ(c->quantiser, 31);
  EXPECT_EQ(c->version, 0);
  EXPECT_EQ(c->profile, 0);
  EXPECT_TRUE(c->hasPartitionOffset);
  EXPECT_EQ(c->partitionOffset, 0u);
}

TEST(Vp6Header, FirstSizeHalfBitZeroKeepsRange256UntilTheFirstFlag) {
  const std::vector<uint8_t> frame = keyHeader(7, 1, 3, 2);
  VP6BoolDecoder d;
  boolDecoderInit(d, frame.data() + 2, frame.data() + frame.size());
  for (int i = 0; i < 34; i++) {
    boolDecoderReadHalf(d);
    ASSERT_EQ(d.range, 256u) << "half-bit " << i;
  }
  boolDecoderRead(d, 128);
  EXPECT_EQ(d.range, 128u);
}

TEST(Vp6Header, KeyFrameOfTheCurrentSizeDoesNotResize) {
  auto c = newContext();
  ASSERT_EQ(parseHeader(*c, keyHeader(7, 1, 3, 2)), 1);
  EXPECT_EQ(c->width, 48);
  EXPECT_EQ(c->height, 32);
  const uint8_t* storage = c->frames[0].storage;
  const uint8_t* types = c->mbTypes;
  ASSERT_EQ(parseHeader(*c, keyHeader(6, 0, 3, 2)), 1);
  EXPECT_EQ(c->frames[0].storage, storage);
  EXPECT_EQ(c->mbTypes, types);
  ASSERT_EQ(parseHeader(*c, keyHeader(6, 0, 2, 2)), 1);
  EXPECT_EQ(c->width, 32);
  EXPECT_EQ(c->blockColumns, 4);
  EXPECT_EQ(c->mbColumnsBordered, 8);
}

// An inter frame of profile 0 reads the golden flag and the Huffman flag, nothing between them.
TEST(Vp6Header, InterFrameWithProfileZeroNeverReadsTheLoopFilterFlag) {
  auto c = newContext();
  ASSERT_EQ(parseHeader(*c, keyHeader(7, 0)), 1);
  BoolEncoder e;
  e.write(0, 128);                                        // golden refresh
  e.write(1, 128);                                        // Huffman
  std::vector<uint8_t> frame = {0x80 | (20 << 1), 0, 0};  // inter, quantiser 20, offset patched below
  const std::vector<uint8_t> modes = e.finish();
  frame.insert(frame.end(), modes.begin(), modes.end());
  frame[2] = uint8_t(frame.size());
  c->loopFilter = false;
  ASSERT_EQ(parseHeader(*c, frame), 1);
  EXPECT_FALSE(c->goldenRefresh);
  EXPECT_TRUE(c->huffman);
  EXPECT_FALSE(c->loopFilter);
  EXPECT_EQ(c->quantiser, 20);
}

// Version 8: loop filter with its second flag, then new filter information (threshold never scaled).
TEST(Vp6Header, InterFrameOfAProfileReadsTheFilterFields) {
  auto c = newContext();
  ASSERT_EQ(parseHeader(*c, keyHeader(8, 1)), 1);
  BoolEncoder e;
  e.write(1, 128);  // golden refresh
  e.write(1, 128);  // loop filter
  e.write(0, 128);  // its second flag
  e.write(1, 128);  // filter information follows
  e.write(1, 128);  // filter mode 2
  e.writeBits(3, 5);
  e.writeBits(5, 3);
  e.writeBits(11, 4);
  e.write(0, 128);  // Huffman
  std::vector<uint8_t> frame = {0x80 | (20 << 1)};
  const std::vector<uint8_t> modes = e.finish();
  frame.insert(frame.end(), modes.begin(), modes.end());
  ASSERT_EQ(parseHeader(*c, frame), 1);
  EXPECT_TRUE(c->goldenRefresh);
  EXPECT_TRUE(c->loopFilter);
  EXPECT_EQ(c->filterMode, 2);
  EXPECT_EQ(c->varianceThreshold, 3);
  EXPECT_EQ(c->maxVectorCode, 5);
  EXPECT_EQ(c->filterSelection, 11);
  EXPECT_FALSE(c->huffman);
}

TEST(Vp6Header, KeyFrameThresholdIsScaledBelowVersion8) {
  for (const int version : {7, 8}) {
    std::vector<uint8_t> frame = {20 << 1, uint8_t(version << 3 | 1 << 1)};
    BoolEncoder e;
    e.writeBits(1, 8);
    e.writeBits(1, 8);
    e.writeBits(1, 8);
    e.writeBits(1, 8);
    e.writeBits(0, 2);
    e.write(1, 128);  // filter mode 2
    e.writeBits(3, 5);
    e.writeBits(1, 3);
    if (version >= 8) e.writeBits(4, 4);
    e.write(0, 128);
    const std::vector<uint8_t> rest = e.finish();
    frame.insert(frame.end(), rest.begin(), rest.end());
    auto c = newContext();
    ASSERT_EQ(parseHeader(*c, frame), 1);
    EXPECT_EQ(c->varianceThreshold, version < 8 ? 3 << 5 : 3) << "version " << version;
    EXPECT_EQ(c->maxVectorCode, 1);
    EXPECT_EQ(c->filterSelection, version < 8 ? 16 : 4) << "version " << version;
  }
}

TEST(Vp6Header, PartitionOffsetOnlyWithSeparatedCoefficientsOrProfileZero) {
  struct Case {
    int profile;
    bool separated;
    bool offset;
  };
  for (const Case k :
       {Case{1, false, false}, Case{1, true, true}, Case{0, false, true}, Case{3, true, true}}) {
    auto c = newContext();
    const std::vector<uint8_t> frame = keyHeader(7, k.profile, 1, 1, k.separated);
    ASSERT_EQ(parseHeader(*c, frame), 1);
    EXPECT_EQ(c->hasPartitionOffset, k.offset) << "profile " << k.profile << " separated " << k.separated;
    EXPECT_EQ(c->main.start, frame.data() + (k.offset ? 4 : 2));
    vp6SetupPartitions(*c);
    EXPECT_EQ(c->tokensFromMain, !k.offset);
    if (k.offset) {
      EXPECT_EQ(c->partitionOffset, uint32_t(frame[2] << 8 | frame[3]));
      EXPECT_EQ(c->coefficientDecoder.start, frame.data() + c->partitionOffset);
    }
  }
}

TEST(Vp6Header, RefusedHeaders) {
  struct Case {
    const char* name;
    std::vector<uint8_t> frame;
    bool keyFirst;
  };
  std::vector<uint8_t> version9 = keyHeader(7, 1);
  version9[1] = uint8_t(9 << 3 | 1 << 1);
  std::vector<uint8_t> interlaced = keyHeader(7, 1);
  interlaced[1] |= 1;
  std::vector<uint8_t> zeroRows = keyHeader(7, 1, 2, 0);
  std::vector<uint8_t> zeroColumns = keyHeader(7, 1, 0, 2);
  std::vector<uint8_t> offsetPastEnd = keyHeader(7, 0);
  offsetPastEnd[2] = 0x7F;
  const std::vector<Case> cases = {
      {"version above 8", version9, false},
      {"interlace", interlaced, false},
      {"zero rows", zeroRows, false},
      {"zero columns", zeroColumns, false},
      {"inter frame before any key frame", {0x80 | (20 << 1), 0, 0, 0}, false},
      {"partition offset past the frame", offsetPastEnd, true},
  };
  for (const Case& k : cases) {
    auto c = newContext();
    if (k.keyFirst) ASSERT_EQ(parseHeader(*c, keyHeader(7, 1, 2, 2)), 1);
    EXPECT_EQ(parseHeader(*c, k.frame), 0) << k.name;
  }
}

}  // namespace
