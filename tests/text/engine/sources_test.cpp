// Font sources over bytes in memory, the sfnt and collection directories, and the two readers' bounds.
#include <gtest/gtest.h>

#include "tests/text/engine/font_builder.h"
#include "text/engine/fontengine/face/byte_source.h"
#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/fontengine/face/memory_font_source.h"
#include "text/engine/fontengine/face/sfnt_directory.h"

namespace fontengine {
namespace {

using fonttest::Bytes;
using fonttest::ByteVector;
using fonttest::Tables;

constexpr uint32_t kHead = fontTag('h', 'e', 'a', 'd');
constexpr uint32_t kTest = fontTag('t', 'e', 's', 't');

struct SourceTest : ::testing::Test {
  EngineError status = 0;
  fonttest::CountingAllocator allocator;
  EngineAllocator* a = &allocator.base;
  ByteVector bytes;
  FontSource* source = nullptr;

  FontSource* open(ByteVector font, uint32_t* faceCount = nullptr) {
    bytes = std::move(font);
    source =
        createMemoryFontSource(a, &status, bytes.data(), static_cast<int64_t>(bytes.size()), 0, faceCount);
    return source;
  }
  ByteSource* table(uint32_t tag, uint32_t face = 0) {
    return source->openTable(a, &status, source, face, tag);
  }
  void TearDown() override {
    releaseFontSource(source);
    EXPECT_EQ(allocator.live, 0);
  }
};

TEST_F(SourceTest, CollectionFacesAreReadThroughTheirDirectoryOffsets) {
  Tables first{{"test", {1, 1}}}, second{{"test", {2, 2, 2}}};
  uint32_t faces = 0;
  ASSERT_TRUE(open(fonttest::collection({first, second}), &faces));
  EXPECT_EQ(faces, 2u);
  EXPECT_EQ(source->isCollection, 1u);
  auto read32 = [](EngineError* s, const FontSource* src, int64_t o) -> uint32_t {
    return o + 4 <= src->length ? (uint32_t{src->data[o]} << 24 | uint32_t{src->data[o + 1]} << 16 |
                                   uint32_t{src->data[o + 2]} << 8 | src->data[o + 3])
                                : 0;
  };
  auto read16 = [](EngineError*, const FontSource* src, int64_t o) -> uint32_t {
    return uint32_t{src->data[o]} << 8 | src->data[o + 1];
  };
  SfntHeader header = readSfntHeader(&status, source, read16, read32, 1);
  EXPECT_EQ(header.directoryOffset, read32(&status, source, 16));
  EXPECT_EQ(header.tableCount, 1u);
  EXPECT_EQ(readSfntHeader(&status, source, read16, read32, 2).directoryOffset, 0u);

  ByteSource* one = table(kTest, 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->readU16(one, &status, 1), 0x0202u);
  EXPECT_EQ(one->length(one), 3);
  releaseByteSource(one);
  // Face 2 does not exist: its directory is read at 0, where the collection header holds no table directory.
  EXPECT_EQ(table(kTest, 2), nullptr);
  EXPECT_EQ(status, 0u);
}

TEST_F(SourceTest, VersionTagsWithAndWithoutTables) {
  Tables font = fonttest::minimalFont();
  ASSERT_TRUE(open(fonttest::sfnt(font, fontTag('t', 'r', 'u', 'e'))));
  FontFace* face = openFontFace(a, &status, source, 0);
  EXPECT_NE(face, nullptr);
  EXPECT_EQ(status, 0u);
  FontFace::close(face);
  releaseFontSource(source);

  ASSERT_TRUE(open(fonttest::sfnt(font, 0x00020000)));
  EXPECT_EQ(openFontFace(a, &status, source, 0), nullptr);
  EXPECT_EQ(status, 0x1040607u);
}

TEST_F(SourceTest, ATableRunningOnePastTheBytesReadsAsZero) {
  ByteVector font = fonttest::sfnt({{"test", {9, 9, 9, 9}}});
  // The table is the last thing in the font: lengthen its record by one byte.
  Bytes patched{font};
  patched.put32(12 + 12, 5);
  ASSERT_TRUE(open(patched.data));
  ByteSource* r = table(kTest);
  ASSERT_TRUE(r);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(r->readU8(r, &status, 0), 0u);
  EXPECT_EQ(status, 0x830A07u);
  EXPECT_EQ(r->readU32(r, &status, 0), 0u);
  releaseByteSource(r);
}

TEST_F(SourceTest, ReadsAreBigEndianAndSignExtended) {
  ASSERT_TRUE(open(fonttest::sfnt({{"test", {0x80, 0x01, 0xFF, 0xFE, 0x12, 0x34}}})));
  ByteSource* r = table(kTest);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->readU16(r, &status, 4), 0x1234u);
  EXPECT_EQ(r->readS16(r, &status, 2), -2);
  EXPECT_EQ(r->readS8(r, &status, 0), -128);
  EXPECT_EQ(r->readU24(r, &status, 0), 0x8001FFu);
  EXPECT_EQ(r->readS32(r, &status, 2), static_cast<int32_t>(0xFFFE1234));
  EXPECT_EQ(status, 0u);
  releaseByteSource(r);
}

TEST_F(SourceTest, PastTheEndCodesPerWidth) {
  ASSERT_TRUE(open(fonttest::sfnt({{"test", {1, 2, 3, 4, 5, 6}}})));
  ByteSource* r = table(kTest);
  ASSERT_TRUE(r);
  struct Case {
    int64_t (*read)(ByteSource*, EngineError*);
    EngineError code;
  } cases[] = {
      {[](ByteSource* b, EngineError* s) -> int64_t { return b->readU16(b, s, 5); }, 0x940206},
      {[](ByteSource* b, EngineError* s) -> int64_t { return b->readS16(b, s, -1); }, 0x940206},
      {[](ByteSource* b, EngineError* s) -> int64_t { return b->readU8(b, s, 6); }, 0x780206},
      {[](ByteSource* b, EngineError* s) -> int64_t { return b->readU24(b, s, 4); }, 0xD00206},
      {[](ByteSource* b, EngineError* s) -> int64_t { return b->readS32(b, s, 3); }, 0xEB0206},
  };
  for (const Case& c : cases) {
    status = 0;
    EXPECT_EQ(c.read(r, &status), 0);
    EXPECT_EQ(status, c.code);
  }
  status = 0;
  EXPECT_EQ(r->readU16(r, &status, 4), 0x0506u);
  EXPECT_EQ(status, 0u);
  releaseByteSource(r);
}

TEST_F(SourceTest, LockSpanGrantsWhatTheTableHolds) {
  ASSERT_TRUE(open(fonttest::sfnt({{"four", ByteVector(4, 1)}, {"thrt", ByteVector(30, 2)}})));
  ByteSource* small = table(fontTag('f', 'o', 'u', 'r'));
  ByteSource* large = table(fontTag('t', 'h', 'r', 't'));
  ByteSpan span{nullptr, -1, 10, nullptr};
  small->lockSpan(small, &status, &span);
  EXPECT_EQ(status, 0x1450206u);
  EXPECT_EQ(span.length, 0);
  EXPECT_EQ(small->locks, 0);
  status = 0;
  span = {nullptr, -1, 10, nullptr};
  large->lockSpan(large, &status, &span);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(span.length, 20);
  EXPECT_EQ(span.bytes[0], 2);
  EXPECT_EQ(large->locks, 1);
  // Locking again through the same span gives up the first lock.
  span.length = 100;
  large->lockSpan(large, &status, &span);
  EXPECT_EQ(span.length, 20);
  EXPECT_EQ(large->locks, 1);
  large->unlockSpan(large, &span);
  EXPECT_EQ(large->locks, 0);
  releaseByteSource(small);
  releaseByteSource(large);
}

TEST_F(SourceTest, AbsentTablesAreNoReaderAndNoError) {
  ASSERT_TRUE(open(fonttest::sfnt({{"test", {1}}})));
  EXPECT_EQ(table(kHead), nullptr);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(source->hasTable(&status, source, 0, kHead), 0);
  EXPECT_EQ(source->tableLength(&status, source, 0, kTest), 1);
}

TEST_F(SourceTest, UnusableBytesGiveNoSource) {
  Bytes empty;
  empty.tag("ttcf").u32(0x00010000).u32(0);
  uint32_t faces = 7;
  EXPECT_EQ(open(empty.data, &faces), nullptr);
  EXPECT_EQ(status, 0xC80A07u);
  EXPECT_EQ(faces, 0u);
  status = 0;
  EXPECT_EQ(open({0, 1}), nullptr);
  EXPECT_EQ(status, 0x460A06u);
  EXPECT_EQ(open(fonttest::sfnt({})), nullptr);  // the status already holds an error
  allocator.failFrom = 0;
  status = 0;
  EXPECT_EQ(open(fonttest::sfnt({})), nullptr);
  EXPECT_EQ(status, 0xAE0A01u);
}

TEST(MemoryByteSource, ReadsItsOwnBytesOnly) {
  EngineError status = 0;
  const uint8_t bytes[] = {0xAB, 0xCD, 0xEF};
  ByteSource* r = openMemoryByteSource(systemEngineAllocator(), &status, bytes, 2);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->readU16(r, &status, 0), 0xABCDu);
  EXPECT_EQ(r->readU24(r, &status, 0), 0u);
  EXPECT_EQ(status, 0xD00206u);
  EXPECT_EQ(r->flush, nullptr);
  EXPECT_EQ(r->length(r), 2);
  releaseByteSource(r);
  status = 0;
  EXPECT_EQ(openMemoryByteSource(systemEngineAllocator(), &status, bytes, -1), nullptr);
  EXPECT_EQ(status, 0x1C70203u);
}

}  // namespace
}  // namespace fontengine
