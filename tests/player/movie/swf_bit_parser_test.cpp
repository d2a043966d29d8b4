#include "player/movie/swf/swf_bit_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vm/gc/fixed_malloc.h"

namespace coreplayer {
namespace {

// A parser over a byte list; the vector must outlive it.
SwfBitParser over(const std::vector<uint8_t>& bytes, int32_t length = -2) {
  SwfBitParser p;
  p.attach(bytes.data(), 0, length == -2 ? static_cast<int32_t>(bytes.size()) : length);
  return p;
}

TEST(SwfBitParserBytes, LittleEndianReadsAndTheStickyError) {
  std::vector<uint8_t> bytes{0x01, 0x02, 0x03, 0x04, 0xFE, 0xFF, 0x7F};
  SwfBitParser p = over(bytes);
  EXPECT_EQ(p.readU32(), 0x04030201u);
  EXPECT_EQ(p.readS16(), -2);
  EXPECT_FALSE(p.error);
  EXPECT_EQ(p.readU16(), 0);  // one byte left
  EXPECT_TRUE(p.error);
  EXPECT_EQ(p.position, 6);
  EXPECT_EQ(p.readByte(), 0);  // the flag is sticky even though a byte is present
  EXPECT_EQ(p.position, 6);
}

TEST(SwfBitParserBytes, ReadBytesIsBoundedByEndAndPresentBytes) {
  std::vector<uint8_t> bytes{1, 2, 3, 4, 5, 6};
  SwfBitParser p = over(bytes);
  p.end = 4;
  uint8_t out[8] = {};
  EXPECT_EQ(p.readBytes(out, 8), 4);
  EXPECT_EQ(out[3], 4);
  EXPECT_EQ(p.readBytes(out, 8), 0);  // at the end: nothing, no error
  EXPECT_FALSE(p.error);
  p.end = 100;  // an end beyond the received bytes
  EXPECT_EQ(p.readBytes(out, 8), 0);
  EXPECT_TRUE(p.error);
}

TEST(SwfBitParserBytes, SkipAndStrings) {
  std::vector<uint8_t> bytes{'h', 'i', 0, 'a', 'b'};
  SwfBitParser p = over(bytes);
  EXPECT_STREQ(p.readString(), "hi");
  EXPECT_EQ(p.position, 3);
  EXPECT_EQ(p.readString(), nullptr);  // a, b and no NUL before the end of the bytes
  EXPECT_TRUE(p.error);
  // No bytes at all (an empty list has no data): no string, and nothing is searched.
  const std::vector<uint8_t> none;
  SwfBitParser e = over(none);
  EXPECT_EQ(e.readString(), nullptr);
  EXPECT_TRUE(e.error);

  SwfBitParser q = over(bytes);
  char* copy = q.readStringCopy();
  EXPECT_STREQ(copy, "hi");
  QZgc::systemFree(copy);
  q.skip(2);
  EXPECT_FALSE(q.error);
  q.skip(1);
  EXPECT_TRUE(q.error);
}

TEST(SwfBitParserBytes, EncodedU32) {
  const struct {
    std::vector<uint8_t> bytes;
    uint32_t value;
    int32_t consumed;
    bool error;
  } cases[] = {
      {{0x05}, 5, 1, false},
      {{0x80, 0x01}, 128, 2, false},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0xFFFFFFFF, 5, false},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 0xFFFFFFFF, 5, false},  // the fifth byte ends the value
      {{0x80, 0x80}, 0, 0, true},
  };
  for (const auto& c : cases) {
    SwfBitParser p = over(c.bytes);
    EXPECT_EQ(p.readEncodedU32(), c.value);
    EXPECT_EQ(p.position, c.consumed);
    EXPECT_EQ(p.error, c.error);
  }
}

TEST(SwfBitParserBits, SignedFieldsAndAlignment) {
  std::vector<uint8_t> ones{0b11000000};
  SwfBitParser p = over(ones);
  EXPECT_EQ(p.getSBits(3), -2);  // 110
  std::vector<uint8_t> three{0b01100000};
  SwfBitParser q = over(three);
  EXPECT_EQ(q.getSBits(3), 3);  // 011

  std::vector<uint8_t> record{0xA8, 0x42, 0x43, 0x44, 0x45};
  SwfBitParser r = over(record);
  r.resetBits();
  EXPECT_EQ(r.getUBits(5), 0b10101u);
  EXPECT_EQ(r.bitCount, 27);
  r.alignToByte();
  EXPECT_EQ(r.position, 1);
  EXPECT_EQ(r.readByte(), 0x42);  // the second byte of the record
}

TEST(SwfBitParserBits, FieldsAcrossTheRefillAndPastTheData) {
  std::vector<uint8_t> bytes{0x12, 0x34, 0x56, 0x78, 0x9A};
  SwfBitParser p = over(bytes);
  EXPECT_EQ(p.getUBits(28), 0x1234567u);
  EXPECT_EQ(p.getUBits(8), 0x89u);  // 4 bits left, 4 from the refill
  EXPECT_FALSE(p.error);            // the refill began at the last byte
  EXPECT_EQ(p.getUBits(32), 0xA0000000u);
  EXPECT_TRUE(p.error);  // the next refill began past the bytes present
  EXPECT_EQ(p.getBits(0), 0u);
  EXPECT_EQ(p.getSBits(-1), 0);

  SwfBitParser none;
  EXPECT_EQ(none.getUBits(32), 0u);  // no data: zero bits
  EXPECT_EQ(none.getUBits(1), 0u);
  EXPECT_TRUE(none.error);
}

TEST(SwfBitParserTags, ShortAndLongHeaders) {
  const struct {
    std::vector<uint8_t> bytes;
    int32_t limit;
    int32_t code;
    int32_t length;
    int32_t position;
  } cases[] = {
      {{0x43, 0x02, 1, 2, 3}, 5, 9, 3, 2},                   // code 9, short length 3
      {{0x3F, 0x01, 0, 0}, 4, -1, -1, 0},                    // long form with only 4 bytes
      {{0x3F, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}, 6, -2, -1, 6},  // negative long length
      {{0x3F, 0x01, 2, 0, 0, 0, 7, 8}, 8, 4, 2, 6},          // code 4, long length 2
      {{0x43, 0x02, 1}, 3, -1, -1, 0},                       // body not complete within the limit
      {{0x43}, 1, -1, -1, 0},                                // fewer than two bytes
  };
  for (const auto& c : cases) {
    SwfBitParser p = over(c.bytes);
    int32_t length = -1;
    EXPECT_EQ(p.readTagHeader(c.limit, &length), c.code);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(p.position, c.position);
    if (c.code >= 0) {
      EXPECT_EQ(p.end, c.position + c.length);
    }
  }
}

TEST(SwfBitParserTags, InvalidPositionIsRefused) {
  std::vector<uint8_t> bytes{0x43, 0x02};
  SwfBitParser p = over(bytes);
  p.position = 3;
  EXPECT_EQ(p.readTagHeader(10, nullptr), -2);
  EXPECT_TRUE(p.error);
}

TEST(SwfBitParserOffsets, TableAndOffsetsMustLieInsideTheData) {
  std::vector<uint8_t> table16{4, 0, 6, 0, 0xAA, 0xBB, 0xCC, 0xDD};
  SwfBitParser ok = over(table16);
  EXPECT_TRUE(ok.checkOffsetTable(2, 0));
  EXPECT_EQ(ok.position, 0);
  std::vector<uint8_t> beyond{4, 0, 9, 0, 0xAA, 0xBB, 0xCC, 0xDD};
  SwfBitParser bad = over(beyond);
  EXPECT_FALSE(bad.checkOffsetTable(2, 0));
  EXPECT_TRUE(bad.error);
  std::vector<uint8_t> table32{8, 0, 0, 0, 20, 0, 0, 0, 0xAA};
  SwfBitParser wide = over(table32);
  EXPECT_FALSE(wide.checkOffsetTable(2, 0x08));  // the second offset points past the data
  SwfBitParser first = over(table32);
  EXPECT_TRUE(first.checkOffsetTable(1, 0x08));
  SwfBitParser tooMany = over(table16);
  EXPECT_FALSE(tooMany.checkOffsetTable(0x40000000, 0x08));
}

TEST(SwfDataRef, NegativeLengthsAreNeverUnbounded) {
  std::vector<uint8_t> bytes{1, 2, 3};
  SwfBitParser p;
  p.attach(bytes.data(), 0, -1);  // data of unknown size attaches nothing
  EXPECT_EQ(p.dataRef(), nullptr);
  EXPECT_EQ(p.readByte(), 0);
  EXPECT_TRUE(p.error);

  SwfDataRef* block = nullptr;
  SwfDataRef::create(&block, bytes.data(), 3);
  block->length = -1;  // even a block whose count went wrong offers no bytes
  SwfBitParser q;
  q.attachShared(block, 0, -1);
  EXPECT_EQ(q.end, 0);
  EXPECT_EQ(q.readByte(), 0);
  EXPECT_TRUE(q.error);
  EXPECT_EQ(q.readString(), nullptr);
  SwfDataRef::release(block);
}

TEST(SwfDataRef, SharedBlocksAreCountedAndEndsLoweredToThePresentBytes) {
  std::vector<uint8_t> bytes{1, 2, 3, 4};
  SwfDataRef* block = nullptr;
  SwfDataRef::create(&block, bytes.data(), 4);
  {
    SwfBitParser p;
    p.attachShared(block, 1, 100);
    EXPECT_EQ(block->refCount, 2);
    EXPECT_EQ(p.end, 4);
    SwfBitParser copy = p;
    EXPECT_EQ(block->refCount, 3);
    EXPECT_EQ(copy.readByte(), 2);
  }
  EXPECT_EQ(block->refCount, 1);
  SwfDataRef* same = block;
  SwfDataRef::create(&block, bytes.data(), -5);  // refused: the slot keeps its block
  EXPECT_EQ(block, same);
  SwfDataRef::release(block);
}

TEST(SwfDataRef, OwnedDataGoesWithTheLastReference) {
  // Leak checking in the sanitizer build catches a block or its owned bytes left behind.
  auto* owned = static_cast<uint8_t*>(QZgc::systemAlloc(16, 1));
  SwfDataRef* block = nullptr;
  SwfDataRef::create(&block, owned, 16);
  block->ownsData = true;
  SwfBitParser p;
  p.attachShared(block, 0, 16);
  SwfDataRef::release(block);
  EXPECT_EQ(p.readU32(), 0u);
  EXPECT_FALSE(p.error);
  std::vector<uint8_t> other{9};
  p.attach(other.data(), 0, 1);  // replaces and frees the owned block
  EXPECT_EQ(p.readByte(), 9);
}

}  // namespace
}  // namespace coreplayer
