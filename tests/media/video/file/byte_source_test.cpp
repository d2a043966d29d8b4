// The byte sources: the memory buffer's positions and lengths, the file sources over the platform's file
// layer with and without a file, and the saved position shared between two users.
#include "media/video/file/byte_source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/files/file_manager.h"

namespace coreplayer {
namespace {

std::vector<uint8_t> iota(size_t n, uint8_t first = 0) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

TEST(MemoryChunkSource, ReadsStopAtTheLength) {
  MemoryChunkSource source;
  const std::vector<uint8_t> ten = iota(10);
  ASSERT_TRUE(source.write(ten.data(), 10));
  int64_t at = 0;
  ASSERT_TRUE(source.seek(5, MediaByteSource::kFromStart, &at));
  EXPECT_EQ(at, 5);
  std::vector<uint8_t> out(100, 0xEE);
  uint32_t got = 0;
  EXPECT_TRUE(source.read(out.data(), 100, &got));
  EXPECT_EQ(got, 5u);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 5), std::vector<uint8_t>({5, 6, 7, 8, 9}));
  EXPECT_EQ(out[5], 0xEE);
  EXPECT_TRUE(source.read(out.data(), 100, &got));
  EXPECT_EQ(got, 0u);
}

TEST(MemoryChunkSource, AWriteInTheMiddleEndsTheBytes) {
  MemoryChunkSource source;
  const std::vector<uint8_t> ten = iota(10);
  ASSERT_TRUE(source.write(ten.data(), 10));
  int64_t at = 0;
  source.seek(2, MediaByteSource::kFromStart, &at);
  const uint8_t three[] = {0xA0, 0xA1, 0xA2};
  ASSERT_TRUE(source.write(three, 3));
  int64_t length = 0;
  EXPECT_TRUE(source.length(&length));
  EXPECT_EQ(length, 5);
  source.position(&at);
  EXPECT_EQ(at, 5);
  source.seek(0, MediaByteSource::kFromStart, &at);
  uint8_t out[8] = {};
  uint32_t got = 0;
  source.read(out, 8, &got);
  EXPECT_EQ(std::vector<uint8_t>(out, out + got), std::vector<uint8_t>({0, 1, 0xA0, 0xA1, 0xA2}));
}

TEST(MemoryChunkSource, SeeksAreCappedAtTheLength) {
  MemoryChunkSource source;
  const std::vector<uint8_t> ten = iota(10);
  source.write(ten.data(), 10);
  struct Case {
    int64_t from;
    int64_t offset;
    int whence;
    int64_t expected;
  } cases[] = {
      {3, 0, MediaByteSource::kFromEnd, 10},
      {3, 4, MediaByteSource::kFromEnd, 10},
      {3, -4, MediaByteSource::kFromEnd, 6},
      {3, 2, MediaByteSource::kFromCurrent, 5},
      {3, 50, MediaByteSource::kFromCurrent, 10},
      {3, 50, MediaByteSource::kFromStart, 10},
      {3, 7, 9, 3},
      {3, -5, MediaByteSource::kFromCurrent, -2},
      {3, INT64_MAX, MediaByteSource::kFromCurrent, 10},
      {3, INT64_MIN, MediaByteSource::kFromEnd, 10 + INT64_MIN},
  };
  for (const Case& c : cases) {
    int64_t at = 0;
    source.seek(c.from, MediaByteSource::kFromStart, &at);
    EXPECT_TRUE(source.seek(c.offset, c.whence, &at));
    EXPECT_EQ(at, c.expected) << c.offset << " whence " << c.whence;
  }
}

TEST(MemoryChunkSource, NothingHappensAtANegativePosition) {
  MemoryChunkSource source;
  const std::vector<uint8_t> ten = iota(10);
  source.write(ten.data(), 10);
  int64_t at = 0;
  source.seek(-3, MediaByteSource::kFromStart, &at);
  EXPECT_FALSE(source.position(&at));
  EXPECT_EQ(at, -3);
  uint8_t out[4] = {};
  uint32_t got = 7;
  EXPECT_TRUE(source.read(out, 4, &got));
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(source.write(ten.data(), 4));
  int64_t length = 0;
  source.length(&length);
  EXPECT_EQ(length, 10);
}

// Bytes across chunk boundaries come back as written; a write that would pass the 4 GiB table is refused
// whole, before a byte is copied.
TEST(MemoryChunkSource, ChunksJoinAndTheTableHasAnEnd) {
  MemoryChunkSource source;
  const size_t n = static_cast<size_t>(MemoryChunkSource::kChunkSize) * 2 + 1000;
  const std::vector<uint8_t> bytes = iota(n, 7);
  ASSERT_TRUE(source.write(bytes.data(), static_cast<int64_t>(n)));
  int64_t at = 0;
  source.seek(MemoryChunkSource::kChunkSize - 10, MediaByteSource::kFromStart, &at);
  std::vector<uint8_t> out(MemoryChunkSource::kChunkSize + 20);
  uint32_t got = 0;
  ASSERT_TRUE(source.read(out.data(), static_cast<int64_t>(out.size()), &got));
  ASSERT_EQ(got, out.size());
  EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + (MemoryChunkSource::kChunkSize - 10)));

  EXPECT_FALSE(source.write(bytes.data(), MemoryChunkSource::kCapacity));
  int64_t length = 0;
  source.length(&length);
  EXPECT_EQ(length, static_cast<int64_t>(n));
  source.position(&at);
  EXPECT_EQ(at, 2 * MemoryChunkSource::kChunkSize + 10);
}

// The reader and the box parser share a source: each continues where the other's release(true) left it.
TEST(MemoryChunkSource, AcquireRestoresTheSavedPosition) {
  MemoryChunkSource source;
  const std::vector<uint8_t> ten = iota(10);
  source.write(ten.data(), 10);
  int64_t at = 0;
  source.seek(4, MediaByteSource::kFromStart, &at);
  source.acquire(true);  // the first restoring acquire records the position
  EXPECT_EQ(source.savedPosition(), 4);
  source.seek(7, MediaByteSource::kFromStart, &at);
  source.release(true);
  EXPECT_EQ(source.savedPosition(), 7);

  std::thread other([&] {
    source.acquire(false);
    int64_t moved = 0;
    source.seek(1, MediaByteSource::kFromStart, &moved);
    source.release(false);
  });
  other.join();
  source.acquire(true);
  source.position(&at);
  EXPECT_EQ(at, 7);
  source.release(false);
}

class FileSources : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system(("rm -rf '" + root_ + "'").c_str()), 0);
    ASSERT_TRUE(files_.createDirectory(root_ + "/Documents"));
  }
  std::string root_ = ::testing::TempDir() + "byte_sources_" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name();
  host::CTFileManager files_{root_ + "/Documents"};
};

TEST_F(FileSources, AMissingFileAnswersNothing) {
  FileSource source(files_, root_ + "/missing.flv");
  EXPECT_FALSE(source.open());
  EXPECT_FALSE(source.isOpen());
  int64_t value = 5;
  EXPECT_FALSE(source.seek(0, MediaByteSource::kFromStart, &value));
  EXPECT_EQ(value, -1);
  EXPECT_FALSE(source.position(&value));
  EXPECT_EQ(value, -1);
  EXPECT_FALSE(source.length(&value));
  EXPECT_EQ(value, 0);
  uint8_t out[4];
  uint32_t got = 9;
  EXPECT_FALSE(source.read(out, 4, &got));
  EXPECT_EQ(got, 0u);
  EXPECT_FALSE(source.write(out, 4));
  EXPECT_FALSE(source.isView());
}

TEST_F(FileSources, AFileIsReadAndNeverWritten) {
  const std::string path = root_ + "/clip.flv";
  std::ofstream(path, std::ios::binary) << "FLV\x01\x05tail";
  FileSource source(files_, path);
  ASSERT_TRUE(source.open());
  int64_t value = 0;
  EXPECT_TRUE(source.length(&value));
  EXPECT_EQ(value, 9);
  EXPECT_TRUE(source.seek(-4, MediaByteSource::kFromEnd, &value));
  EXPECT_EQ(value, 5);
  char out[16] = {};
  uint32_t got = 0;
  EXPECT_TRUE(source.read(out, 16, &got));
  EXPECT_EQ(std::string(out, got), "tail");
  EXPECT_TRUE(source.seek(100, MediaByteSource::kFromStart, &value));
  EXPECT_EQ(value, 9);
  EXPECT_FALSE(source.write("x", 1));
  EXPECT_TRUE(source.length(&value));
  EXPECT_EQ(value, 9);
}

TEST_F(FileSources, ACacheFileHoldsADownloadAndStartsOver) {
  CacheFileSource source(files_);
  EXPECT_TRUE(source.reopen());  // nothing open yet
  EXPECT_FALSE(source.write("x", 1));
  ASSERT_TRUE(source.open());
  files_.setMinimumFreeBytesForWrites(0);
  ASSERT_TRUE(source.write("abcdef", 6));
  int64_t value = 0;
  EXPECT_TRUE(source.seek(2, MediaByteSource::kFromStart, &value));
  char out[8] = {};
  uint32_t got = 0;
  EXPECT_TRUE(source.read(out, 8, &got));
  EXPECT_EQ(std::string(out, got), "cdef");

  ASSERT_TRUE(source.reopen());
  EXPECT_TRUE(source.isOpen());
  EXPECT_TRUE(source.length(&value));
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(source.position(&value));
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(source.read(out, 8, &got));
  EXPECT_EQ(got, 0u);
}

// A volume without room refuses the download's bytes instead of filling the disk.
TEST_F(FileSources, ACacheFileRefusesWritesOnAFullVolume) {
  CacheFileSource source(files_);
  ASSERT_TRUE(source.open());
  files_.setMinimumFreeBytesForWrites(1e30);
  EXPECT_FALSE(source.write("abc", 3));
  int64_t value = 0;
  source.length(&value);
  EXPECT_EQ(value, 0);
}

}  // namespace
}  // namespace coreplayer
