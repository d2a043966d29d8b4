// The bits as the GPU renderer and the video code see them, with a fake device: the texture falls back to
// the first level the device accepts, the capability flags, the view of a canvas (never purged, no levels),
// the band plan of a frame conversion and the copy of a decoded picture (reallocated only for a new size).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/bitmap_cache.h"
#include "media/codecs/yuv_convert.h"
#include "platform/host/threads/background_threads.h"
#include "tests/media/codecs/test_host.h"

namespace coreplayer {
namespace {

using testing::TestHost;

// A device that takes textures up to `maxSide` pixels a side.
class FakeContext;
class FakeTexture final : public DeviceTexture {
 public:
  explicit FakeTexture(FakeContext* owner) : owner_(owner) {}
  void pixelsChanged() override { current = false; }
  void syncPixels(TextureContext*) override {}
  bool isCurrent(TextureContext*) override { return current; }
  bool use(TextureContext*, int32_t, int32_t) override { return true; }
  bool allocate(TextureContext*, int32_t w, int32_t h, int32_t format) override;
  bool upload(TextureContext*, int32_t, int32_t, int32_t w, int32_t, const uint8_t* pixels, int32_t, int32_t,
              const uint32_t*) override {
    current = pixels != nullptr;
    uploadedWidth = w;
    return current;
  }
  bool current = false;
  int32_t uploadedWidth = 0;

 private:
  FakeContext* owner_;
};

class FakeContext final : public TextureContext {
 public:
  DeviceTexture* createTexture(BitmapBits*) override { return new FakeTexture(this); }
  void registerBits(BitmapBits*, int32_t, int32_t, int32_t) override { registered++; }
  void unregisterBits(BitmapBits*) override { registered--; }
  uint32_t formatCapabilities(int32_t, int32_t, int32_t) override { return 0x01; }
  ImageHost* player() override { return &host; }
  int32_t maxSide = 512;
  int registered = 0;
  TestHost host;
};

bool FakeTexture::allocate(TextureContext*, int32_t w, int32_t h, int32_t) {
  return w <= owner_->maxSide && h <= owner_->maxSide;
}

TEST(BitmapDeviceTest, ATextureTooLargeForTheDeviceFallsBackToTheFirstLevelItAccepts) {
  FakeContext device;
  BitmapBits bits;
  ASSERT_TRUE(bits.allocBits(bm32Bit, 1024, 1024, nullptr, false, false));
  ASSERT_TRUE(bits.prepareTexture(&device, 0, 0, 0));
  BitmapBits* half = bits.mipChild();
  ASSERT_NE(half, nullptr);
  auto* used = static_cast<FakeTexture*>(half->deviceTexture());
  ASSERT_NE(used, nullptr);
  EXPECT_EQ(used->uploadedWidth, 512);
  EXPECT_FALSE(static_cast<FakeTexture*>(bits.deviceTexture())->current) << "the full size was refused";
  EXPECT_EQ(half->mipChild(), nullptr) << "no smaller level was needed";
  EXPECT_EQ(device.registered, 2);
  device.maxSide = 0;
  BitmapBits small;
  ASSERT_TRUE(small.allocBits(bm32Bit, 4, 4, nullptr, false, false));
  EXPECT_FALSE(small.prepareTexture(&device, 0, 0, 0)) << "no level at all";
}

TEST(BitmapDeviceTest, TextureFlagsAddMipLevelsForEvenSizesAndAlpha) {
  FakeContext device;
  struct Case {
    int32_t w, h;
    bool noMip, alpha;
    uint32_t flags;
  } const cases[] = {
      {4, 4, false, false, 0x21}, {5, 4, false, false, 0x01}, {4, 4, true, false, 0x01},
      {4, 6, false, true, 0x25},  {3, 3, true, true, 0x05},
  };
  for (const Case& c : cases) {
    BitmapBits bits;
    ASSERT_TRUE(bits.allocBits(bm32Bit, c.w, c.h, nullptr, false, c.noMip));
    bits.setHasAlpha(c.alpha);
    EXPECT_EQ(bits.textureFlags(&device, 0, 0), c.flags) << c.w << "x" << c.h;
  }
  EXPECT_EQ(BitmapBits::deviceFormatOf(bm16Bit), 7);
  EXPECT_EQ(BitmapBits::deviceFormatOf(bmExternal), 11);
}

TEST(BitmapDeviceTest, ACanvasViewIsNeverPurgedAndNeverHasLevels) {
  TestHost host;
  FakeContext device;
  BitmapBits bits;
  ASSERT_TRUE(bits.allocBits(bm32Bit, 4, 4, nullptr, false, false));
  ASSERT_TRUE(bits.uploadTexture(&device, 0, 0, 11));
  std::vector<uint32_t> canvas(16, 0x80402010);
  CanvasPixels view{bm32Bit, reinterpret_cast<uint8_t*>(canvas.data()), 16, true};
  bits.attachCanvas(&view, 4, 4);
  EXPECT_EQ(device.registered, 0) << "the texture went and the context let go";
  EXPECT_EQ(bits.deviceTexture(), nullptr);
  EXPECT_TRUE(bits.borrowed());
  EXPECT_EQ(bits.lockCount(), 1);
  EXPECT_EQ(bits.getPixel(3, 3), 0x80402010u);
  EXPECT_TRUE(bits.hasAlphaFlag());
  EXPECT_EQ(bits.getMipChild(&host), nullptr);
  EXPECT_EQ(bits.cacheItem(), nullptr);
  host.cache.purgeOlderThan(BitmapCache::kEverything);
  EXPECT_EQ(bits.pixels(), reinterpret_cast<uint8_t*>(canvas.data()));
  bits.attachCanvas(nullptr, 0, 0);
  EXPECT_EQ(bits.pixels(), nullptr);
  EXPECT_EQ(bits.getPixel(0, 0), 0xFF000000u) << "a view of nothing reads the empty fetch";
}

TEST(BitmapDeviceTest, FrameConversionBandsAreAtLeast64RowsAndTheCallerTakesTheRest) {
  struct Case {
    int32_t height, workers, bands, rows;
  } const cases[] = {
      {100, 3, 1, 64},  {50, 3, 0, 64},   {1000, 3, 3, 250},
      {100, 0, 0, 100}, {200, 15, 3, 64}, {640, 20, 9, 64},
  };
  for (const Case& c : cases) {
    int32_t rows = 0;
    EXPECT_EQ(planVideoBands(c.height, c.workers, &rows), c.bands) << c.height << " rows, " << c.workers;
    EXPECT_EQ(rows, c.rows) << c.height << " rows, " << c.workers;
  }
}

TEST(BitmapDeviceTest, AFrameOfANewSizeReallocatesAndOneOfTheSameSizeReusesThePixels) {
  const YuvConverter converter(0, false);
  auto picture = [&](int32_t w, int32_t h, std::vector<uint8_t>* planes) {
    planes->assign(size_t(w) * h * 2, 0);
    for (size_t i = 0; i < size_t(w) * h; i++) (*planes)[i] = uint8_t(i * 7);
    for (size_t i = size_t(w) * h; i < planes->size(); i++) (*planes)[i] = 128;
    VideoPicture p;
    p.y = planes->data();
    p.u = p.v = planes->data() + size_t(w) * h;
    p.yStride = size_t(w);
    p.uvStride = size_t(w) / 2;
    p.width = w;
    p.height = h;
    p.converter = &converter;
    return p;
  };
  host::BackgroundThreadManager workers(4);
  std::vector<uint8_t> planes;
  const VideoPicture first = picture(32, 100, &planes);
  BitmapBits bits;
  ASSERT_TRUE(bits.copyVideoFrame(first, &workers));
  EXPECT_TRUE(bits.reallocated());
  // The same rows as a conversion of the whole picture on this thread.
  std::vector<uint32_t> expected(32 * 100);
  converter.convertRows({first.y, first.u, first.v, first.yStride, first.uvStride, 32, 100}, expected.data(),
                        32 * 4, 0, 100);
  EXPECT_EQ(std::memcmp(bits.pixels(), expected.data(), expected.size() * 4), 0);
  const uint8_t* pixels = bits.pixels();
  bits.clearReallocated();
  ASSERT_TRUE(bits.copyVideoFrame(first, &workers));
  EXPECT_FALSE(bits.reallocated());
  EXPECT_EQ(bits.pixels(), pixels);
  std::vector<uint8_t> other;
  ASSERT_TRUE(bits.copyVideoFrame(picture(64, 40, &other), nullptr));
  EXPECT_TRUE(bits.reallocated());
  EXPECT_EQ(bits.getWidth(), 64);
}

}  // namespace
}  // namespace coreplayer
