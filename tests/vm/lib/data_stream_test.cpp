#include "vm/lib/data_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/vm/lib/stream_fixture.h"
#include "vm/lib/vm_string.h"

namespace korvex::testing {
namespace {

class DataStreamTest : public StreamTest {};

TEST_F(DataStreamTest, TypedReadsFollowTheByteOrder) {
  struct Case {
    Bytes bytes;
    uint32_t endian;
    uint32_t u16;
    uint32_t u32;
  };
  const Case cases[] = {
      {{0x01, 0x02, 0x03, 0x04}, DataIOBase::kBigEndian, 0x0102, 0x01020304},
      {{0x01, 0x02, 0x03, 0x04}, DataIOBase::kLittleEndian, 0x0201, 0x04030201},
      {{0xFF, 0xFE, 0x00, 0x00}, DataIOBase::kBigEndian, 65534, 0xFFFE0000},
  };
  for (const Case& c : cases) {
    auto a = newArray(c.bytes);
    a->setEndian(c.endian);
    EXPECT_EQ(a->readUnsignedShort(), c.u16);
    a->setPosition(0);
    EXPECT_EQ(a->readUnsignedInt(), c.u32);
  }
  auto a = newArray({0xFF, 0xFE});
  EXPECT_EQ(static_cast<int16_t>(a->readUnsignedShort()), -2);
}

TEST_F(DataStreamTest, TypedWritesRoundTripInBothOrders) {
  auto a = newArray();
  a->writeInt(1);
  EXPECT_EQ(contents(*a), (Bytes{0, 0, 0, 1}));
  a->setEndian(DataIOBase::kLittleEndian);
  a->writeInt(1);
  a->writeShort(0x10203);  // the low 16 bits
  EXPECT_EQ(contents(*a), (Bytes{0, 0, 0, 1, 1, 0, 0, 0, 0x03, 0x02}));

  for (uint32_t endian : {DataIOBase::kBigEndian, DataIOBase::kLittleEndian}) {
    auto b = newArray();
    b->setEndian(endian);
    b->writeDouble(-1.5e300);
    b->writeFloat(3.25f);
    b->writeBoolean(true);
    b->writeByte(-1);
    b->setPosition(0);
    EXPECT_EQ(b->readDouble(), -1.5e300);
    EXPECT_EQ(b->readFloat(), 3.25f);
    EXPECT_TRUE(b->readBoolean());
    EXPECT_EQ(b->readUnsignedByte(), 255);
    EXPECT_TRUE(throwsError([&] { b->readUnsignedByte(); }, StreamErrorClass::kEOFError, kStreamEndOfFile));
  }
  auto c = newArray();
  c->writeDouble(1.0);
  EXPECT_EQ(contents(*c), (Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(DataStreamTest, UtfBytesSkipTheMarkAndEndAtZero) {
  struct Case {
    Bytes bytes;
    uint32_t count;
    const char* text;
  };
  const Case cases[] = {
      {{0x61, 0x00, 0x62}, 3, "a"},
      {{0xEF, 0xBB, 0xBF, 0x41, 0x00, 0x42}, 6, "A"},
      {{0xC3, 0xA9, 0x7A}, 3, "\xC3\xA9z"},
  };
  for (const Case& c : cases) {
    auto a = newArray(c.bytes);
    String* s = a->readUTFBytes(c.count);
    EXPECT_EQ(text(s), c.text);
    EXPECT_EQ(a->position(), c.count);
  }
  auto b = newArray({0x00, 0x03, 0xEF, 0xBB, 0xBF, 0x00, 0x02, 0x68, 0x69});
  EXPECT_EQ(text(b->readUTF()), "");
  EXPECT_EQ(text(b->readUTF()), "hi");
  EXPECT_TRUE(throwsError([&] { b->readUTFBytes(1); }, StreamErrorClass::kEOFError, kStreamEndOfFile));
}

TEST_F(DataStreamTest, WriteUtfRefusesMoreThan65535Bytes) {
  auto a = newArray();
  std::string big(70000, 'x');
  String* s = core->newStringLatin1(big.c_str());
  EXPECT_TRUE(throwsError([&] { a->writeUTF(s); }, StreamErrorClass::kRangeError, kStreamIndexOutOfBounds));
  EXPECT_EQ(a->length(), 0u);

  String* edge = core->newStringLatin1(std::string(65535, 'y').c_str());
  a->writeUTF(edge);
  EXPECT_EQ(a->length(), 65537u);
  EXPECT_EQ(a->bytes()[0], 0xFF);
  EXPECT_EQ(a->bytes()[1], 0xFF);

  auto b = newArray();
  b->writeUTF(core->newStringUTF8Cstr("\xC3\xA9"));
  b->writeUTFBytes(core->newStringLatin1("ok"));
  EXPECT_EQ(contents(*b), (Bytes{0x00, 0x02, 0xC3, 0xA9, 'o', 'k'}));
}

TEST_F(DataStreamTest, ReadBytesGrowsTheTargetAndCopiesFromThePosition) {
  auto source = newArray({1, 2, 3, 4, 5});
  source->setPosition(1);
  auto target = newArray({9});
  source->readBytes(*target, 3, 0);  // every available byte, at offset 3
  EXPECT_EQ(contents(*target), (Bytes{9, 0, 0, 2, 3, 4, 5}));
  EXPECT_EQ(target->position(), 0u);
  EXPECT_EQ(source->position(), 5u);

  source->setPosition(3);
  EXPECT_TRUE(
      throwsError([&] { source->readBytes(*target, 0, 3); }, StreamErrorClass::kEOFError, kStreamEndOfFile));
  EXPECT_TRUE(throwsError([&] { source->readBytes(*target, UINT32_MAX, 2); }, StreamErrorClass::kRangeError,
                          kStreamIndexOutOfBounds));
  EXPECT_EQ(source->position(), 3u);

  // Into itself, past its own end.
  source->setPosition(0);
  source->readBytes(*source, 4, 3);
  EXPECT_EQ(contents(*source), (Bytes{1, 2, 3, 4, 1, 2, 3}));
}

TEST_F(DataStreamTest, WriteBytesClampsTheOffsetAndChecksTheLength) {
  auto source = newArray({1, 2, 3, 4});
  auto out = newArray();
  out->writeBytes(*source, 9, 0);  // offset beyond the end: nothing
  EXPECT_EQ(out->length(), 0u);
  out->writeBytes(*source, 1, 2);
  out->writeBytes(*source, 3, 0);
  EXPECT_EQ(contents(*out), (Bytes{2, 3, 4}));
  EXPECT_TRUE(throwsError([&] { out->writeBytes(*source, 2, 3); }, StreamErrorClass::kRangeError,
                          kStreamIndexOutOfBounds));

  // From itself while it grows: the old block stays readable until the copy is done.
  Bytes full(4096, 0x33);
  auto self = newArray(full);
  self->setPosition(4096);
  self->writeBytes(*self, 0, 0);
  EXPECT_EQ(self->length(), 8192u);
  EXPECT_EQ(contents(*self), Bytes(8192, 0x33));
}

TEST_F(DataStreamTest, BaseToplevelRefusesOldEncodingsAndKnowsNoCharset) {
  auto a = newArray({1, 2, 3});
  a->setObjectEncoding(0);
  EXPECT_TRUE(
      throwsError([&] { a->readObject(); }, StreamErrorClass::kArgumentError, kStreamInvalidArgument));
  EXPECT_TRUE(throwsError([&] { a->writeObject(kUndefinedAtom); }, StreamErrorClass::kArgumentError,
                          kStreamInvalidArgument));
  String* charset = core->newStringLatin1("iso-8859-1");
  EXPECT_EQ(text(a->readMultiByte(2, charset)), "");
  EXPECT_EQ(a->position(), 0u);
  EXPECT_TRUE(
      throwsError([&] { a->readMultiByte(4, charset); }, StreamErrorClass::kEOFError, kStreamEndOfFile));
  a->writeMultiByte(core->newStringLatin1("abc"), charset);
  EXPECT_EQ(a->length(), 3u);
}

}  // namespace
}  // namespace korvex::testing
