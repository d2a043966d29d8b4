// The signed library cache over a sandbox home of the test's own: the limit from its settings, block
// accounting, the shared flag, eviction down to 60 percent of the limit, foreign files, and lookups that
// miss (no library, a library whose content does not match its digest).
#include "storage/cache/signed_library_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <string>

#include "platform/host/digest.h"
#include "platform/host/files/file_manager.h"

namespace coreplayer {
namespace {

std::string upperHex(const uint8_t* bytes, size_t size) {
  std::string hex = host::hexDigest(bytes, size);
  for (char& c : hex) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return hex;
}

class SignedLibraryCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/library_cache_XXXXXX";
    home = mkdtemp(pattern);
    files = std::make_unique<host::CTFileManager>(home + "/Documents");
    cache = std::make_unique<SignedLibraryCache>(files.get(), [this] { return settings; });
    cache->now = [this] { return clock; };
  }
  void TearDown() override {
    const std::string command = "rm -rf '" + home + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  // A library of `size` bytes in the cache; its digest.
  std::array<uint8_t, 32> library(size_t size, char fill) {
    const std::string bytes(size, fill);
    const std::array<uint8_t, 32> digest = host::sha256(bytes.data(), bytes.size());
    std::ofstream(cache->directory() + "/" + upperHex(digest.data(), 20) + ".swz", std::ios::binary) << bytes;
    return digest;
  }
  std::string record(const std::array<uint8_t, 32>& digest) {
    std::ifstream in(cache->directory() + "/" + upperHex(digest.data(), 20) + ".heu", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  bool exists(const std::string& name) {
    return access((cache->directory() + "/" + name).c_str(), F_OK) == 0;
  }

  std::string home;
  std::unique_ptr<host::CTFileManager> files;
  SignedLibraryCacheSettings settings;
  double clock = 1000;
  std::unique_ptr<SignedLibraryCache> cache;
};

TEST_F(SignedLibraryCacheTest, TheDirectoryIsTheUsersAloneAndFoundAgainOnTheNextStart) {
  ASSERT_FALSE(cache->directory().empty());
  EXPECT_EQ(cache->directory().rfind(home + "/Library/Caches/AssetCache/", 0), 0u);
  EXPECT_EQ(cache->directory().size(), (home + "/Library/Caches/AssetCache/").size() + 8);
  struct stat st {};
  ASSERT_EQ(stat(cache->directory().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  SignedLibraryCache again(files.get(), [this] { return settings; });
  EXPECT_EQ(again.directory(), cache->directory());
}

TEST_F(SignedLibraryCacheTest, TheLimitComesFromTheAdministratorThenThePlayerSetting) {
  EXPECT_EQ(cache->computeLimit(), 20971520);
  settings.secureCrossDomainCacheSizeKiB = 1024;
  EXPECT_EQ(cache->computeLimit(), 1048576);
  settings.assetCacheSizeMiB = 3;
  EXPECT_EQ(cache->computeLimit(), 3 * 1048576);
  settings.localFileReadDisabled = true;
  EXPECT_EQ(cache->computeLimit(), 0);
}

TEST_F(SignedLibraryCacheTest, LibrariesCountInWholeBlocksPlusOneForTheirRecord) {
  EXPECT_EQ(SignedLibraryCache::blocksOf(4096), 8192);
  EXPECT_EQ(SignedLibraryCache::blocksOf(4095), 4096);
  library(4096, 'a');
  EXPECT_EQ(cache->recordedSize(), 8192 + 4096);
  // Counted once, then read from the size file.
  library(10, 'b');
  EXPECT_EQ(cache->recordedSize(), 8192 + 4096);
  EXPECT_EQ(cache->addToRecordedSize(100), 8192 + 4096 + 100);
}

TEST_F(SignedLibraryCacheTest, LookupsFromTwoHostsMakeALibrarySharedForGood) {
  const auto digest = library(100, 'c');
  const std::string name = upperHex(digest.data(), 20);
  auto path = cache->lookup(digest.data(), "a.example");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, cache->directory() + "/" + name + ".swz");
  const std::string hashA = upperHex(host::sha256("a.example", 9).data(), 32);
  EXPECT_EQ(record(digest), std::string("0\0"
                                        "1000\0"
                                        "1\0",
                                        9) +
                                upperHex(digest.data(), 32) + '\0' + hashA + '\0');
  clock = 2000;
  ASSERT_TRUE(cache->lookup(digest.data(), "b.example"));
  EXPECT_EQ(record(digest)[0], '1');
  ASSERT_TRUE(cache->lookup(digest.data(), "a.example"));
  EXPECT_EQ(record(digest)[0], '1');
  EXPECT_NE(record(digest).find(std::string("\0"
                                            "3\0",
                                            3)),
            std::string::npos);
  // A count on disk at the largest value stays there instead of wrapping.
  std::ofstream(cache->directory() + "/" + name + ".heu", std::ios::binary) << std::string(
      "0\0"
      "1\0"
      "99999999999999999999\0",
      25);
  ASSERT_TRUE(cache->lookup(digest.data(), "a.example"));
  EXPECT_NE(record(digest).find(std::string("\0"
                                            "9223372036854775807\0",
                                            21)),
            std::string::npos);
}

TEST_F(SignedLibraryCacheTest, MissesLeaveTheRecordAndAMismatchedLibraryIsDeleted) {
  // No library: null, and a record that stands is not touched.
  std::array<uint8_t, 32> digest{};
  digest[0] = 0xAB;
  const std::string name = upperHex(digest.data(), 20);
  std::ofstream(cache->directory() + "/" + name + ".heu", std::ios::binary) << std::string(
      "0\0"
      "5\0"
      "1\0",
      7);
  EXPECT_FALSE(cache->lookup(digest.data(), "a.example"));
  EXPECT_EQ(record(digest), std::string("0\0"
                                        "5\0"
                                        "1\0",
                                        7));
  // A file under the digest's name whose content has another digest is never served.
  std::ofstream(cache->directory() + "/" + name + ".swz", std::ios::binary) << "not the library";
  EXPECT_FALSE(cache->lookup(digest.data(), "a.example"));
  EXPECT_FALSE(exists(name + ".swz"));
  // The cache off: every lookup misses.
  const auto real = library(50, 'd');
  settings.localFileReadDisabled = true;
  EXPECT_FALSE(cache->lookup(real.data(), nullptr));
}

TEST_F(SignedLibraryCacheTest, EvictionTakesTheOldestUntilSixtyPercentOfTheLimitRemain) {
  // Ten libraries of 100000 bytes: 102400 + 4096 accounted each, 1064960 in all, over a limit of 1000448.
  std::vector<std::array<uint8_t, 32>> digests;
  for (int i = 0; i < 10; ++i) {
    digests.push_back(library(100000, static_cast<char>('a' + i)));
    clock = 1000 + (i * 7 % 10) * 100;  // last uses in a shuffled order
    ASSERT_TRUE(cache->lookup(digests.back().data(), "a.example"));
  }
  settings.secureCrossDomainCacheSizeKiB = 977;
  ASSERT_EQ(cache->recordedSize(), 1064960);
  cache->enforceLimit();
  // 1064960 - 600268 must go: five libraries (532480), the five used longest ago.
  int kept = 0;
  for (int i = 0; i < 10; ++i) {
    const bool old = (i * 7 % 10) < 5;
    const std::string name = upperHex(digests[i].data(), 20);
    EXPECT_EQ(exists(name + ".swz"), !old) << i;
    EXPECT_EQ(exists(name + ".heu"), !old) << i;
    kept += !old;
  }
  EXPECT_EQ(kept, 5);
  EXPECT_EQ(cache->recordedSize(), 5 * 106496);
}

TEST_F(SignedLibraryCacheTest, ForeignFilesGoAndNamesOfTheCachesLengthStay) {
  std::ofstream(cache->directory() + "/x") << "stray";
  const std::string fortyFour = std::string(40, 'A') + ".swz";
  std::ofstream(cache->directory() + "/" + fortyFour) << "kept";
  cache->removeForeignFiles();
  EXPECT_FALSE(exists("x"));
  EXPECT_TRUE(exists(fortyFour));
}

}  // namespace
}  // namespace coreplayer
