#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/vm/lib/stream_fixture.h"
#include "vm/lib/bytearray_buffer.h"

namespace korvex::testing {
namespace {

class ByteArrayCompressTest : public StreamTest {
 protected:
  static Bytes sample() {
    std::string s;
    for (int i = 0; i < 300; i++) s += "The quick brown fox " + std::to_string(i % 17) + ". ";
    return Bytes(s.begin(), s.end());
  }
  static Bytes hex(const char* h) {
    Bytes out;
    for (size_t i = 0; h[i] && h[i + 1]; i += 2)
      out.push_back(static_cast<uint8_t>(std::stoi(std::string(h + i, 2), nullptr, 16)));
    return out;
  }
  // Runs f, which must raise the error, and checks the array kept bytes, length and position.
  void expectUnchangedAfter(ByteArray& a, const std::function<void()>& f, StreamErrorClass cls, int32_t id) {
    Bytes before = contents(a);
    uint32_t position = a.position();
    EXPECT_TRUE(throwsError(f, cls, id));
    EXPECT_EQ(contents(a), before);
    EXPECT_EQ(a.position(), position);
  }
};

TEST_F(ByteArrayCompressTest, EveryAlgorithmRoundTrips) {
  for (CompressionAlgorithm alg :
       {CompressionAlgorithm::kZlib, CompressionAlgorithm::kDeflate, CompressionAlgorithm::kLzma}) {
    auto a = newArray(sample());
    a->setPosition(7);
    a->compress(alg);
    EXPECT_LT(a->length(), sample().size());
    EXPECT_EQ(a->position(), a->length());
    a->uncompress(alg);
    EXPECT_EQ(contents(*a), sample());
    EXPECT_EQ(a->position(), 0u);
  }
}

TEST_F(ByteArrayCompressTest, ZlibInteroperatesWithTheReferenceLibrary) {
  // Made by Python's zlib.compress(b"The quick brown fox jumps over the lazy dog. The quick brown fox.").
  auto a =
      newArray(hex("789c0bc94855282ccd4cce56482aca2fcf5348cbaf50c82acd2d2856c82f4b2d5228014ae72456552aa4e4"
                   "a7eb2984602ad603000ba61769"));
  a->uncompress(CompressionAlgorithm::kZlib);
  const char* expected = "The quick brown fox jumps over the lazy dog. The quick brown fox.";
  EXPECT_EQ(contents(*a), Bytes(expected, expected + std::strlen(expected)));

  auto b = newArray(sample());
  b->compress(CompressionAlgorithm::kZlib);
  Bytes out(sample().size());
  uLongf outLength = out.size();
  ASSERT_EQ(::uncompress(out.data(), &outLength, b->bytes(), b->length()), Z_OK);
  EXPECT_EQ(outLength, sample().size());
  EXPECT_EQ(out, sample());
  // Trailing bytes after the end of the stream are ignored.
  b->setPosition(b->length());
  b->writeInt(0x12345678);
  b->uncompress(CompressionAlgorithm::kZlib);
  EXPECT_EQ(contents(*b), sample());
}

TEST_F(ByteArrayCompressTest, LzmaHeaderCarriesTheLength) {
  auto a = newArray({'a', 'b', 'c'});
  a->compress(CompressionAlgorithm::kLzma);
  ASSERT_GT(a->length(), 13u);
  const uint8_t* p = a->bytes();
  EXPECT_EQ(p[0], 0x5D);  // lc 3, lp 0, pb 2
  EXPECT_EQ(Bytes(p + 5, p + 13), (Bytes{3, 0, 0, 0, 0, 0, 0, 0}));
  a->uncompress(CompressionAlgorithm::kLzma);
  EXPECT_EQ(contents(*a), (Bytes{'a', 'b', 'c'}));
}

TEST_F(ByteArrayCompressTest, ShortLzmaInputIsLeftAlone) {
  auto a = newArray(Bytes(12, 0x5D));
  a->setPosition(4);
  a->uncompress(CompressionAlgorithm::kLzma);
  EXPECT_EQ(contents(*a), Bytes(12, 0x5D));
  EXPECT_EQ(a->position(), 4u);
}

TEST_F(ByteArrayCompressTest, CorruptInputRestoresTheArray) {
  auto notZlib = newArray({1, 2, 3, 4, 5, 6, 7, 8});
  notZlib->setPosition(2);
  for (CompressionAlgorithm alg : {CompressionAlgorithm::kZlib, CompressionAlgorithm::kDeflate}) {
    expectUnchangedAfter(
        *notZlib, [&] { notZlib->uncompress(alg); }, StreamErrorClass::kIOError, kStreamDecompression);
  }

  auto truncated = newArray(sample());
  truncated->compress(CompressionAlgorithm::kZlib);
  truncated->setLength(truncated->length() / 2);
  expectUnchangedAfter(
      *truncated, [&] { truncated->uncompress(CompressionAlgorithm::kZlib); }, StreamErrorClass::kIOError,
      kStreamDecompression);

  auto lzma = newArray(sample());
  lzma->compress(CompressionAlgorithm::kLzma);
  lzma->setLength(lzma->length() - 20);
  expectUnchangedAfter(
      *lzma, [&] { lzma->uncompress(CompressionAlgorithm::kLzma); }, StreamErrorClass::kIOError,
      kStreamDecompression);

  // Bad properties.
  auto props = newArray(hex("ff00001000030000000000000000"));
  expectUnchangedAfter(
      *props, [&] { props->uncompress(CompressionAlgorithm::kLzma); }, StreamErrorClass::kIOError,
      kStreamDecompression);
}

TEST_F(ByteArrayCompressTest, LzmaSizesFromTheInputAreCheckedBeforeAllocating) {
  // An upper size word that is not zero: 4 GiB or more.
  auto huge = newArray(hex("5d0000100003000000010000000000"));
  expectUnchangedAfter(
      *huge, [&] { huge->uncompress(CompressionAlgorithm::kLzma); }, StreamErrorClass::kMemoryError,
      kStreamOutOfMemory);
  // A claimed size beyond what a byte array can hold fails through the may-fail path.
  auto tooLarge = newArray(hex("5d0000100000f0ffff0000000000"));
  expectUnchangedAfter(
      *tooLarge, [&] { tooLarge->uncompress(CompressionAlgorithm::kLzma); }, StreamErrorClass::kMemoryError,
      kStreamOutOfMemory);
}

TEST_F(ByteArrayCompressTest, SharedOrViewedArraysAreRefused) {
  auto a = newArray(sample());
  a->markShareable();
  RootedArray other(toplevel.get(), gc.get(), static_cast<const ByteArray&>(*a));
  expectUnchangedAfter(
      *a, [&] { a->compress(CompressionAlgorithm::kZlib); }, StreamErrorClass::kArgumentError,
      kStreamSharedRefused);
  expectUnchangedAfter(
      *a, [&] { a->uncompress(CompressionAlgorithm::kZlib); }, StreamErrorClass::kArgumentError,
      kStreamSharedRefused);
}

TEST_F(ByteArrayCompressTest, BorrowedBytesAreNeverWritten) {
  Bytes external = sample();
  Bytes original = external;
  auto a = newArray();
  a->setCopyOnWriteData(nullptr, external.data(), static_cast<uint32_t>(external.size()));
  a->compress(CompressionAlgorithm::kDeflate);
  EXPECT_EQ(external, original);
  a->uncompress(CompressionAlgorithm::kDeflate);
  EXPECT_EQ(contents(*a), original);
  EXPECT_EQ(a->copyOnWriteOwner(), nullptr);
}

TEST_F(ByteArrayCompressTest, EmptyArraysStayEmpty) {
  for (CompressionAlgorithm alg :
       {CompressionAlgorithm::kZlib, CompressionAlgorithm::kDeflate, CompressionAlgorithm::kLzma}) {
    auto a = newArray();
    a->compress(alg);
    a->uncompress(alg);
    EXPECT_EQ(a->length(), 0u);
  }
}

}  // namespace
}  // namespace korvex::testing
