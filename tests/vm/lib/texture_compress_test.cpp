#include "vm/lib/texture_compress.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "vm/gc/fixed_malloc.h"

namespace korvex {
namespace {

using Pixels = std::vector<uint32_t>;

uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

std::vector<uint8_t> compress(const Pixels& p, int32_t w, int32_t h, int32_t format,
                              BackgroundThreadManager* manager = nullptr, int32_t stride = 0) {
  uint8_t* out = nullptr;
  size_t length = 0;
  EXPECT_TRUE(compressTextureBlocks(p.data(), w, h, stride ? stride : 4 * w, format, &out, &length, manager));
  std::vector<uint8_t> result(out, out + length);
  QZgc::systemFree(out);
  return result;
}

uint64_t word(const std::vector<uint8_t>& blocks, size_t index) {
  uint64_t w;
  std::memcpy(&w, blocks.data() + index * 8, 8);
  return w;
}

// Background threads on plain std::threads, one per claimed job.
class ThreadManager : public BackgroundThreadManager {
 public:
  explicit ThreadManager(int32_t idle) : idle_(idle) {}
  int32_t idleThreadCount() override { return idle_; }
  int32_t claimThreads(int32_t count) override {
    claimed_ = std::min(count, idle_);
    return claimed_;
  }
  void postJob(int32_t index, int32_t jobKind, void (*fn)(void*), void* arg) override {
    EXPECT_LT(index, claimed_);
    EXPECT_EQ(jobKind, kTextureJob);
    threads_.emplace_back(fn, arg);
    posted++;
  }
  void waitForClaimed() override {
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }
  int32_t posted = 0;

 private:
  int32_t idle_;
  int32_t claimed_ = 0;
  std::vector<std::thread> threads_;
};

TEST(TextureCompressTest, OnePixelBecomesOneUniformBlock) {
  Pixels p{argb(0x80, 0xFF, 0x80, 0x10)};
  auto dxt1 = compress(p, 1, 1, 1);
  ASSERT_EQ(dxt1.size(), 8u);
  uint32_t c565 = (0xFF >> 3) << 11 | (0x80 >> 2) << 5 | (0x10 >> 3);
  EXPECT_EQ(word(dxt1, 0), c565);
  auto dxt5 = compress(p, 1, 1, 5);
  ASSERT_EQ(dxt5.size(), 16u);
  EXPECT_EQ(word(dxt5, 0), 0x8080u);  // alpha 0 = alpha 1 = 0x80, indices 0
  EXPECT_EQ(word(dxt5, 1), c565);
}

TEST(TextureCompressTest, UnalignedImagesArePaddedByRepetition) {
  // 6 x 5 pixels against the same image padded by hand to 8 x 8: columns 6, 7 repeat column 5, rows 5..7
  // repeat row 4.
  std::mt19937 rng(7);
  Pixels small(6 * 5), padded(8 * 8);
  for (uint32_t& v : small) v = rng();
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) padded[y * 8 + x] = small[std::min(y, 4) * 6 + std::min(x, 5)];
  for (int32_t format : {1, 5}) {
    auto a = compress(small, 6, 5, format);
    EXPECT_EQ(a.size(), 4u * (format == 5 ? 16 : 8));
    EXPECT_EQ(a, compress(padded, 8, 8, format));
  }
  // A bottom-up image (negative stride) encodes like the flipped one.
  Pixels flipped(8 * 8);
  for (int y = 0; y < 8; y++) std::memcpy(&flipped[y * 8], &padded[(7 - y) * 8], 32);
  uint8_t* out = nullptr;
  size_t length = 0;
  ASSERT_TRUE(compressTextureBlocks(reinterpret_cast<const uint8_t*>(flipped.data()) + 7 * 32, 8, 8, -32, 1,
                                    &out, &length, nullptr));
  EXPECT_EQ(std::vector<uint8_t>(out, out + length), compress(padded, 8, 8, 1));
  QZgc::systemFree(out);
}

TEST(TextureCompressTest, ColourBlockEndpointRules) {
  // Pixels that differ below the 5:6:5 resolution give equal endpoints: indices 0.
  Pixels near(16, argb(255, 100, 100, 100));
  near[5] = argb(255, 101, 101, 102);
  uint64_t w = encodeColorBlock(reinterpret_cast<const uint8_t*>(near.data()), 16);
  EXPECT_EQ(w >> 16, 0u);

  // Black and white: colour 0 white, colour 1 black, white pixels index 0, black ones index 1.
  Pixels bw(16);
  for (int i = 0; i < 16; i++) bw[i] = i % 2 ? argb(255, 255, 255, 255) : argb(255, 0, 0, 0);
  w = encodeColorBlock(reinterpret_cast<const uint8_t*>(bw.data()), 16);
  EXPECT_EQ(w & 0xFFFF, 0xFFFFu);
  EXPECT_EQ((w >> 16) & 0xFFFF, 0u);
  EXPECT_EQ(w >> 32, 0x11111111u);

  // A four-step ramp of blue (range below 65: low minimum and high maximum as endpoints) uses all four
  // colours, in order from colour 1 to colour 0.
  Pixels ramp(16);
  for (int i = 0; i < 16; i++) ramp[i] = argb(255, 0, 0, static_cast<uint32_t>(8 + 16 * (i % 4)));
  w = encodeColorBlock(reinterpret_cast<const uint8_t*>(ramp.data()), 16);
  EXPECT_EQ(w & 0xFFFF, 56u >> 3);
  EXPECT_EQ((w >> 16) & 0xFFFF, 8u >> 3);
  EXPECT_EQ((w >> 32) & 0xFF, 0b00'10'11'01u);  // positions 0..3 stored as 1, 3, 2, 0
}

TEST(TextureCompressTest, AlphaBlockSpreadsEightLevels) {
  Pixels p(16);
  for (int i = 0; i < 16; i++) p[i] = argb(static_cast<uint32_t>(i < 8 ? 0 : 255), 0, 0, 0);
  uint64_t w = encodeAlphaBlock(reinterpret_cast<const uint8_t*>(p.data()), 16);
  EXPECT_EQ(w & 0xFF, 255u);
  EXPECT_EQ((w >> 8) & 0xFF, 0u);
  uint64_t indices = w >> 16;
  for (int i = 0; i < 16; i++) EXPECT_EQ((indices >> (3 * i)) & 7, i < 8 ? 1u : 0u) << i;
}

TEST(TextureCompressTest, RefusedArgumentsAllocateNothing) {
  Pixels p(16, 0);
  uint8_t* out = reinterpret_cast<uint8_t*>(1);
  size_t length = 77;
  EXPECT_FALSE(compressTextureBlocks(p.data(), 4, 4, 16, 3, &out, &length, nullptr));
  EXPECT_FALSE(compressTextureBlocks(p.data(), 4, 4, 12, 1, &out, &length, nullptr));
  EXPECT_FALSE(compressTextureBlocks(p.data(), 0, 4, 16, 1, &out, &length, nullptr));
  EXPECT_FALSE(compressTextureBlocks(nullptr, 4, 4, 16, 1, &out, &length, nullptr));
  EXPECT_FALSE(compressTextureBlocks(p.data(), 4, 4, 16, 1, nullptr, &length, nullptr));
  EXPECT_EQ(out, reinterpret_cast<uint8_t*>(1));
  EXPECT_EQ(length, 77u);
}

TEST(TextureCompressTest, ThreadedOutputEqualsSingleThreaded) {
  std::mt19937 rng(11);
  const int32_t w = 70, h = 61;  // 18 x 16 blocks, unaligned
  Pixels p(size_t(w) * h);
  for (uint32_t& v : p) v = rng();
  for (int32_t format : {1, 5}) {
    auto single = compress(p, w, h, format);
    for (int32_t idle : {1, 3, 15}) {
      ThreadManager manager(idle);
      EXPECT_EQ(compress(p, w, h, format, &manager), single) << idle;
      EXPECT_GT(manager.posted, 0);
    }
  }
}

}  // namespace
}  // namespace korvex
