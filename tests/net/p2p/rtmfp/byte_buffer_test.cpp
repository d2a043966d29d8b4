// Byte buffers, bit sets, VLUs and options: hex text, the hash, the VLU edge values and saturation, option
// encoding, the length limits, and that every failure keeps the length.
#include "net/p2p/rtmfp/byte_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rtmfp_test_support.h"

namespace {

using rtmfp::BitSet;
using rtmfp::ByteBuffer;
using rtmfp_test::toHex;

std::string hexOf(const ByteBuffer& b) {
  return toHex(b.data(), b.length());
}

TEST(ByteBufferTest, HexTextAppendsOrFailsWhole) {
  struct Case {
    const char* text;
    bool ok;
    const char* after;
  } cases[] = {
      {"0A1b", true, "ff0a1b"}, {"0A1", false, "ff"},  {"0G", false, "ff"},
      {"", true, "ff"},         {"zz00", false, "ff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ByteBuffer b("\xff", 1);
    EXPECT_EQ(b.appendHexText(c.text), c.ok);
    EXPECT_EQ(hexOf(b), c.after);
  }
  ByteBuffer b;
  EXPECT_TRUE(b.appendHexText(nullptr));
  EXPECT_TRUE(b.appendHexOf("\x01\xab", 2));
  EXPECT_TRUE(b.appendHexOf(nullptr, 1));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), b.length()), "01ab00");
}

TEST(ByteBufferTest, HashCountsBytesAsSigned) {
  const uint8_t high = 0x80;
  EXPECT_EQ(ByteBuffer::hashBytes(&high, 1), 4294967296u - 128u);
  const uint8_t two[] = {0x01, 0x02};
  EXPECT_EQ(ByteBuffer::hashBytes(two, 2), 65587u + 2u);
  EXPECT_EQ(ByteBuffer().hash(), 0u);
}

TEST(ByteBufferTest, CompareOrdersByBytesThenLength) {
  ByteBuffer ab("ab", 2);
  EXPECT_EQ(ab.compare("ab", 2), 0);
  EXPECT_EQ(ab.compare("abc", 3), -1);
  EXPECT_EQ(ab.compare("a", 1), 1);
  EXPECT_EQ(ab.compare("b", 1), -1);
  EXPECT_EQ(ab.compare(nullptr, 1), 1);
  EXPECT_EQ(ab.compare(static_cast<const ByteBuffer*>(nullptr)), -1);
  EXPECT_FALSE(ab.equals(nullptr));
}

TEST(ByteBufferTest, LengthLimits) {
  ByteBuffer bounded(nullptr, 16, ByteBuffer::kBounded);
  EXPECT_FALSE(bounded.setLength(17));
  EXPECT_EQ(bounded.length(), 16u);
  EXPECT_TRUE(bounded.setLength(3));
  EXPECT_FALSE(bounded.appendBytes(nullptr, 14));
  EXPECT_EQ(bounded.length(), 3u);

  ByteBuffer growable("\x01\x02\x03\x04", 4);
  ASSERT_TRUE(growable.setLength(8));
  EXPECT_EQ(hexOf(growable), "0102030400000000");

  uint8_t memory[4] = {9, 9, 9, 9};
  ByteBuffer wrapped;
  ASSERT_TRUE(wrapped.init(memory, 4, ByteBuffer::kWrap));
  EXPECT_FALSE(wrapped.init(memory, 4, ByteBuffer::kWrap));
  EXPECT_FALSE(wrapped.setLength(5));
  EXPECT_EQ(wrapped.data(), memory);
  EXPECT_FALSE(ByteBuffer().init(nullptr, 4, ByteBuffer::kWrap));

  ByteBuffer big(nullptr, 8);
  EXPECT_FALSE(big.extend(UINT32_MAX));
  EXPECT_EQ(big.length(), 8u);
  EXPECT_FALSE(big.appendBuffer(nullptr));
  ASSERT_TRUE(big.appendBuffer(&big));
  EXPECT_EQ(big.length(), 16u);
}

TEST(VluTest, EncodeAndDecodeTable) {
  struct Case {
    uint64_t value;
    const char* bytes;
  } cases[] = {
      {0, "00"},       {127, "7f"},       {128, "8100"},
      {16383, "ff7f"}, {16384, "818000"}, {UINT64_MAX, "81ffffffffffffffff7f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    uint8_t out[10];
    int n = rtmfp::encodeVlu(c.value, out);
    EXPECT_EQ(toHex(out, static_cast<size_t>(n)), c.bytes);
    EXPECT_EQ(rtmfp::encodeVlu(c.value, nullptr), n);
    uint64_t back = 1;
    EXPECT_EQ(rtmfp::decodeVlu(out, &back, out + n), n);
    EXPECT_EQ(back, c.value);
    // Cut short before its end.
    EXPECT_EQ(rtmfp::decodeVlu(out, &back, out + n - 1), 0);
  }
}

TEST(VluTest, OverlongValuesSaturateAndBadInputFails) {
  std::vector<uint8_t> eleven(10, 0xFF);
  eleven.push_back(0x7F);
  uint64_t v = 0;
  EXPECT_EQ(rtmfp::decodeVlu(eleven.data(), &v, eleven.data() + eleven.size()), 11);
  EXPECT_EQ(v, UINT64_MAX);
  EXPECT_EQ(rtmfp::decodeVlu(eleven.data(), &v, eleven.data() + 10), 0);
  EXPECT_EQ(rtmfp::decodeVlu(nullptr, &v, nullptr), 0);
  EXPECT_EQ(rtmfp::decodeVlu(eleven.data(), &v, eleven.data()), 0);

  const uint8_t withBody[] = {0x03, 'a', 'b', 'c'};
  uint32_t length = 0;
  EXPECT_EQ(rtmfp::decodeVluLength(withBody, &length, withBody + 4), 1);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(rtmfp::decodeVluLength(withBody, &length, withBody + 3), 0);
  const uint8_t tooLong[] = {0x90, 0x80, 0x80, 0x80, 0x00};  // 2^32: wider than a length
  EXPECT_EQ(rtmfp::decodeVluLength(tooLong, &length, nullptr), 0);
}

TEST(VluTest, OptionsAndFailedAppendsKeepTheLength) {
  ByteBuffer b;
  ASSERT_TRUE(rtmfp::appendOption(13, "\x01\x02\x03\x04", 4, &b));
  EXPECT_EQ(hexOf(b), "050d01020304");
  ASSERT_TRUE(rtmfp::appendOption(200, nullptr, 0, &b));
  EXPECT_EQ(hexOf(b), "050d01020304028148");

  ByteBuffer bounded(nullptr, 4, ByteBuffer::kBounded);
  bounded.setLength(1);
  EXPECT_FALSE(rtmfp::appendOption(13, "\x01\x02\x03\x04", 4, &bounded));
  EXPECT_EQ(bounded.length(), 1u);
  EXPECT_FALSE(rtmfp::appendVlu(1, nullptr));
}

TEST(BitSetTest, ResizeKeepsAndClearsTheRightBits) {
  BitSet bits(16);
  for (uint64_t i = 0; i < 16; ++i) bits.setBit(i, true);
  ASSERT_TRUE(bits.resize(10));
  EXPECT_EQ(bits.byteCount(), 2u);
  EXPECT_EQ(bits.data()[1], 0x03);
  EXPECT_TRUE(bits.testBit(8));
  EXPECT_TRUE(bits.testBit(9));
  EXPECT_FALSE(bits.testBit(10));
  EXPECT_FALSE(bits.setBit(10, true));
  ASSERT_TRUE(bits.resize(16));
  EXPECT_FALSE(bits.testBit(12));
  ASSERT_TRUE(bits.resize(40));
  EXPECT_EQ(bits.data()[4], 0);

  const uint8_t bytes[] = {0x05};
  BitSet from(bytes, 1);
  EXPECT_EQ(from.bitCount(), 8u);
  EXPECT_TRUE(from.testBit(0));
  EXPECT_FALSE(from.testBit(1));
  EXPECT_TRUE(from.testBit(2));
  EXPECT_FALSE(from.assign(nullptr, 3));
}

}  // namespace
