// GIFs written by an independent encoder (the giflib tools of the Debian package giflib-tools) must decode to
// the pixels that the same tools read back. The files are made at run time: gif2rgb quantises an RGB
// picture into a GIF, giftool -i 1 rewrites it interlaced, and gif2rgb -1 reads a GIF back as RGB.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/core/util/gif_decoder.h"
#include "tests/player/core/gif_test_support.h"

namespace coreplayer {
namespace {

constexpr const char* kGif2Rgb = "/usr/bin/gif2rgb";
constexpr const char* kGifTool = "/usr/bin/giftool";

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class GifInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kGif2Rgb, X_OK) != 0 || access(kGifTool, X_OK) != 0)
      GTEST_SKIP() << "giflib-tools not installed";
    char pattern[] = "/tmp/gif_interop_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

  std::string dir_;
};

struct InteropCase {
  int width, height, colorBits;
  bool interlaced;
};

TEST_F(GifInterop, ToolWrittenFilesDecodeToTheToolsOwnReadback) {
  const InteropCase cases[] = {
      {13, 10, 8, false}, {13, 10, 1, false}, {37, 21, 4, true}, {10, 10, 8, true}, {211, 157, 8, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " colour bits " +
                 std::to_string(c.colorBits) + (c.interlaced ? " interlaced" : ""));
    std::vector<uint8_t> rgb;
    for (int y = 0; y < c.height; y++) {
      for (int x = 0; x < c.width; x++) {
        rgb.push_back(static_cast<uint8_t>(x * 19 + y * 7));
        rgb.push_back(static_cast<uint8_t>((x * y * 5) ^ (x << 3)));
        rgb.push_back(static_cast<uint8_t>((x + y * 3) % 4 * 60));
      }
    }
    std::ofstream(dir_ + "/in.rgb", std::ios::binary)
        .write(reinterpret_cast<const char*>(rgb.data()), rgb.size());
    std::string gif = dir_ + "/a.gif";
    ASSERT_TRUE(run(std::string(kGif2Rgb) + " -c " + std::to_string(c.colorBits) + " -s " +
                    std::to_string(c.width) + " " + std::to_string(c.height) + " < " + dir_ + "/in.rgb > " +
                    gif));
    if (c.interlaced) {
      ASSERT_TRUE(run(std::string(kGifTool) + " -i 1 < " + gif + " > " + dir_ + "/i.gif"));
      gif = dir_ + "/i.gif";
    }
    ASSERT_TRUE(run(std::string(kGif2Rgb) + " -1 < " + gif + " > " + dir_ + "/back.rgb"));
    std::vector<uint8_t> file = readFile(gif);
    std::vector<uint8_t> back = readFile(dir_ + "/back.rgb");
    ASSERT_EQ(back.size(), rgb.size());
    if (c.interlaced) {
      ASSERT_TRUE(file[13 + 3 * (2 << (file[10] & 7)) + 9] & 0x40) << "not interlaced";
    }

    testing::TestBitmap bitmap;
    GifDecoder decoder(file.data(), static_cast<int32_t>(file.size()), &bitmap);
    ASSERT_TRUE(decoder.readHeader());
    ASSERT_TRUE(decoder.readFirstImage());
    ASSERT_EQ(bitmap.width(), c.width);
    ASSERT_EQ(bitmap.height(), c.height);
    int mismatches = 0;
    for (size_t i = 0; i < bitmap.pixels.size(); i++) {
      uint32_t argb = bitmap.palette.entries[bitmap.pixels[i]];
      uint8_t r = argb >> 16, g = argb >> 8, b = argb;
      if (r != back[3 * i] || g != back[3 * i + 1] || b != back[3 * i + 2]) mismatches++;
    }
    EXPECT_EQ(mismatches, 0);
  }
}

}  // namespace
}  // namespace coreplayer
