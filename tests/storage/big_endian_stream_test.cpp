// The big-endian stream: the writer's growth rule, tag headers in both forms, and reads past the end that
// answer zero and stay overrun.
#include "net/rtmp/big_endian_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace coreplayer {
namespace {

TEST(BigEndianStreamTest, WriterGrowsByItsRule) {
  // One byte at a time, the capacity at each used mark equals the mark; the next byte grows it.
  const struct Case {
    int32_t used;
    int32_t after;
  } steps[] = {{0, 256}, {256, 512}, {65536, 131072}, {131072, 196608}};
  BigEndianStream s;
  s.initWriter();
  for (const Case& c : steps) {
    while (s.position < c.used) s.writeU8(uint8_t(s.position));
    if (c.used) ASSERT_EQ(s.size, c.used);
    s.writeU8(0xCD);
    EXPECT_EQ(s.size, c.after) << "at " << c.used;
    EXPECT_EQ(s.data[c.used], 0xCD);
    if (c.used) EXPECT_EQ(s.data[c.used - 1], uint8_t(c.used - 1)) << "old bytes survive the growth";
  }
  // Whole blocks: 300 bytes into 256 give 512; 2000 into an empty writer give 2000 + 1024.
  const struct Block {
    int32_t room;
    int32_t bytes;
    int32_t after;
  } blocks[] = {{256, 300, 512}, {0, 2000, 3024}};
  for (const Block& b : blocks) {
    BigEndianStream w;
    w.initWriter();
    if (b.room) ASSERT_TRUE(w.ensureRoom(1));
    ASSERT_EQ(w.size, b.room);
    std::vector<uint8_t> bytes(size_t(b.bytes), 1);
    w.writeBytes(bytes.data(), bytes.size());
    EXPECT_EQ(w.size, b.after) << b.bytes;
  }
}

TEST(BigEndianStreamTest, NumbersStringsAndTagHeaders) {
  BigEndianStream w;
  w.initWriter();
  w.writeU8(0x01);
  w.writeU16(0x0203);
  w.writeU32(0x04050607);
  w.writeDouble(1.0);
  w.writeString("ab", kStringShort);
  w.writeString("c", kStringLong);
  w.writeString("ignored", 7);
  const std::vector<uint8_t> expected = {1, 2, 3, 4, 5, 6,   7,   0x3F, 0xF0, 0, 0, 0,
                                         0, 0, 0, 0, 2, 'a', 'b', 0,    0,    0, 1, 'c'};
  ASSERT_EQ(std::vector<uint8_t>(w.data, w.data + w.position), expected);

  BigEndianStream r;
  r.initReader(w.data, w.position);
  EXPECT_EQ(r.readU8(), 1);
  EXPECT_EQ(r.readU16(), 0x0203);
  EXPECT_EQ(r.readU32(), 0x04050607u);
  EXPECT_EQ(r.readDouble(), 1.0);
  EXPECT_EQ(r.readString(kStringShort), "ab");
  EXPECT_EQ(r.readString(kStringLong), "c");
  EXPECT_FALSE(r.overrun);

  // Short form: code 2 with a 10-byte body is the word 0x008A.
  BigEndianStream t;
  t.initWriter();
  t.beginTagHeader(2, false);
  for (int i = 0; i < 10; ++i) t.writeU8(0);
  t.endTagHeader();
  EXPECT_EQ(t.data[0], 0x00);
  EXPECT_EQ(t.data[1], 0x8A);
  EXPECT_EQ(t.tagCode, 0);
  BigEndianStream back;
  back.initReader(t.data, t.position);
  uint32_t length = 0;
  EXPECT_EQ(back.readTagHeader(&length), 2);
  EXPECT_EQ(length, 10u);

  // Long form: 00 BF and the u32 length.
  BigEndianStream l;
  l.initWriter();
  l.beginTagHeader(2, true);
  for (int i = 0; i < 100; ++i) l.writeU8(0);
  l.endTagHeader();
  EXPECT_EQ(std::vector<uint8_t>(l.data, l.data + 6), (std::vector<uint8_t>{0x00, 0xBF, 0, 0, 0, 0x64}));
  EXPECT_EQ(l.position, 106);
  back.initReader(l.data, l.position);
  EXPECT_EQ(back.readTagHeader(&length), 2);
  EXPECT_EQ(length, 100u);
  // A header that does not fit answers -1.
  back.initReader(l.data, 3);
  EXPECT_EQ(back.readTagHeader(&length), -1);
}

TEST(BigEndianStreamTest, ReadsPastTheEndAnswerZeroAndStayOverrun) {
  const uint8_t text[] = {0x00, 0x03, 0x61, 0x62};
  BigEndianStream r;
  r.initReader(text, sizeof text);
  EXPECT_EQ(r.readString(kStringShort), "");
  EXPECT_TRUE(r.overrun);

  const uint8_t two[] = {0x12, 0x34};
  r.initReader(two, sizeof two);
  EXPECT_EQ(r.readU32(), 0u);
  EXPECT_TRUE(r.overrun);
  EXPECT_GT(r.position, r.size);
  EXPECT_EQ(r.readU8(), 0);
  EXPECT_EQ(r.readU16(), 0);
  EXPECT_EQ(r.readDouble(), 0.0);
  uint32_t length = 0;
  EXPECT_EQ(r.readTagHeader(&length), -1);

  // Once overrun, bytes that are there still read as zero.
  r.initReader(two, sizeof two);
  r.overrun = true;
  EXPECT_EQ(r.readU8(), 0);

  // A u32 length that reads as negative, and one past the end.
  const uint8_t negative[] = {0x80, 0, 0, 0, 'x'};
  r.initReader(negative, sizeof negative);
  EXPECT_EQ(r.readString(kStringLong), "");
  EXPECT_TRUE(r.overrun);
  const uint8_t huge[] = {0x7F, 0xFF, 0xFF, 0xFF, 'x'};
  r.initReader(huge, sizeof huge);
  EXPECT_EQ(r.readString(kStringLong), "");
  EXPECT_TRUE(r.overrun);
}

TEST(BigEndianStreamTest, PatchBeyondTheEndOverruns) {
  BigEndianStream w;
  w.initWriter();
  w.writeU32(0);
  w.patchU32(0, 0x01020304);
  EXPECT_EQ(w.data[3], 4);
  EXPECT_FALSE(w.overrun);
  w.patchU32(2, 1);
  EXPECT_TRUE(w.overrun);
}

TEST(BigEndianStreamDeathTest, SizeReachingTwoGigabytesAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        BigEndianStream w;
        w.initWriter();
        // Pretend 2^31 - 16 bytes are written: the next growth would read as negative.
        w.position = 0x7FFFFFF0;
        w.size = 0x7FFFFFF0;
        w.ensureRoom(64);
      },
      "Implementation limit exceeded: attempting to allocate too-large object");
}

}  // namespace
}  // namespace coreplayer
