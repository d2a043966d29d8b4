#include "platform/ios/runtime/root_swf_version.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/platform/ios/app/temp_bundle.h"
#include "tests/support/movie_builder.h"

using tarro::testing::TempBundle;

TEST(RootSwfVersion, HeaderVersionByte) {
  struct Case {
    std::string bytes;
    std::optional<int> version;
  } cases[] = {
      {"FWS\x0a", 10},           {"CWS\x2c", 44},           {"ZWS\xff", 255},
      {"FWS\x00", std::nullopt}, {"FWS", std::nullopt},  // three bytes
      {"GWS\x0a", std::nullopt}, {"FXS\x0a", std::nullopt}, {"FWT\x0a", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ios::swfHeaderVersion(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
              c.version)
        << c.bytes;
}

// The stage size from the frame rectangle, in plain, zlib and LZMA movies; nothing from what is not a movie
// or stops before the rectangle ends.
TEST(RootSwfVersion, StageSizeOfAMovieHeader) {
  tarro::testing::MovieBuilder movie;
  movie.frameRect(0, 200 * 20, 0, 150 * 20).frameCount(3).showFrame().end();
  tarro::testing::MovieBuilder odd;
  odd.frameRect(-400, 6400 + 9, 0, 13856).showFrame().end();  // 340.45 x 692.8 pixels
  const std::vector<uint8_t> plain = movie.plain();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::optional<std::pair<int, int>> size;
  } cases[] = {
      {"plain", plain, std::pair{200, 150}},
      {"zlib", movie.zlib(), std::pair{200, 150}},
      {"lzma", movie.lzma(), std::pair{200, 150}},
      {"rounded", odd.plain(), std::pair{340, 693}},
      {"cut in the rectangle", std::vector<uint8_t>(plain.begin(), plain.begin() + 10), std::nullopt},
      {"header only", std::vector<uint8_t>(plain.begin(), plain.begin() + 8), std::nullopt},
      {"not a movie", std::vector<uint8_t>{'G', 'W', 'S', 10, 0, 0, 0, 0, 0x50, 0, 0}, std::nullopt},
      {"zlib noise", std::vector<uint8_t>{'C', 'W', 'S', 10, 40, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8},
       std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<ios::SwfStageSize> size = ios::swfStageSize(c.bytes.data(), c.bytes.size());
    ASSERT_EQ(size.has_value(), c.size.has_value()) << c.what;
    if (size) {
      EXPECT_EQ(size->width, c.size->first) << c.what;
      EXPECT_EQ(size->height, c.size->second) << c.what;
    }
  }
}

TEST(RootSwfVersion, ApiLevelOfAMovieVersion) {
  const std::pair<int, int> cases[] = {{1, 1}, {9, 1}, {10, 9}, {11, 11}, {43, 75}, {44, 77}, {255, 77}};
  for (auto [version, level] : cases) EXPECT_EQ(ios::movieApiLevel(version), level) << version;
}

TEST(RootSwfVersion, CheckAgainstTheMaximum) {
  struct Case {
    std::optional<int> version;
    int max, descriptorApi, before;
    bool passes;
    int after;
  } cases[] = {
      {45, 44, 78, 78, false, 78},           // above the maximum: refused, nothing changes
      {255, 44, 78, 78, true, 77},           // 255 passes whatever the maximum
      {std::nullopt, 44, 78, 78, true, 77},  // no version: the maximum's level
      {10, 44, 78, 78, true, 9},
      {44, 44, 30, 78, true, 30},  // the descriptor's API version is lower
      {44, 44, 78, 20, true, 20},  // the player's API version is already lower
      {50, 50, 78, 78, true, 77},
  };
  for (const Case& c : cases) {
    int api = c.before;
    EXPECT_EQ(ios::checkRootSwfVersion(c.version, c.max, c.descriptorApi, &api), c.passes);
    EXPECT_EQ(api, c.after);
  }
}

TEST(RootSwfVersion, ReadsOnlyAppFilesInsideTheBundle) {
  TempBundle b;
  b.write("Sample.swf", std::string("FWS\x2d rest", 9));
  b.write("short.swf", "FWS");
  TempBundle::writeAt(b.base() + "/outside.swf", "FWS\x0a");
  std::filesystem::create_symlink(b.base() + "/outside.swf", b.bundle() + "/link.swf");
  EXPECT_EQ(ios::readRootSwfVersion(b.bundle(), "app:/Sample.swf"), 45);
  EXPECT_EQ(ios::readRootSwfVersion(b.bundle(), "app:/short.swf"), std::nullopt);
  EXPECT_EQ(ios::readRootSwfVersion(b.bundle(), "app:/missing.swf"), std::nullopt);
  EXPECT_EQ(ios::readRootSwfVersion(b.bundle(), "app:/../outside.swf"), std::nullopt);
  EXPECT_EQ(ios::readRootSwfVersion(b.bundle(), "app:/link.swf"), std::nullopt);
  EXPECT_EQ(ios::readRootSwfVersion(b.bundle(), "http://example.com/Sample.swf"), std::nullopt);
}
