// The neighbours of the video decoders in their tests and fuzz target: the engine's picture allocator and
// owner, the player as the display decoders see it (a 550 x 400 stage, no GPU), and the pixels of the
// node's bits and of a codec picture converted by the colour conversion, for comparing.
#pragma once

#include <cstdint>
#include <vector>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/video_codec_handle.h"
#include "media/video/decode/media_component.h"
#include "media/video/decode/video_host.h"
#include "media/video/decode/yuv_image.h"
#include "platform/host/threads/critical_section.h"

namespace testdecode {

class TestAllocator : public VexilVideo::PictureAllocator {
 public:
  coreplayer::BitmapBits* createImage(int32_t width, int32_t height) override {
    auto* bits = new coreplayer::BitmapBits;
    if (!bits->allocBits(coreplayer::bm32Bit, width, height, nullptr, false, true)) {
      delete bits;
      return nullptr;
    }
    return bits;
  }
  VexilVideo::YuvImage* createYuvImage(int32_t, int32_t) override { return new VexilVideo::YuvImage; }
  void takeBack(VexilVideo::DecodedFrame& frame) override {
    delete frame.yuvImage;
    delete frame.image;
    frame = {};
    takenBack++;
  }
  int takenBack = 0;
};

class TestOwner : public VexilVideo::MediaOwner {
 public:
  host::CriticalSection& codecTableLock() override { return lock.section; }
  host::TMutex lock;
};

class TestVideoHost : public coreplayer::VideoHost {
 public:
  bool isGpuRendering() override { return false; }
  bool stageSize(int32_t* width, int32_t* height) override {
    *width = stageWidth;
    *height = stageHeight;
    return true;
  }
  host::CriticalSection& globalCriticalSection() override { return lock.section; }
  int processorCount() override { return 4; }
  void videoActivityChanged(bool started) override { activeVideos += started ? 1 : -1; }
  host::BackgroundThreadManager* backgroundWorkers() override { return workers; }
  host::TMutex lock;
  int32_t stageWidth = 550;
  int32_t stageHeight = 400;
  int32_t activeVideos = 0;
  host::BackgroundThreadManager* workers = nullptr;
};

inline std::vector<uint32_t> bitsPixels(coreplayer::BitmapBits* bits) {
  std::vector<uint32_t> out;
  if (!bits) return out;
  bits->lockBits(false);
  for (int32_t y = 0; y < bits->getHeight(); y++)
    for (int32_t x = 0; x < bits->getWidth(); x++) out.push_back(bits->getPixel(x, y));
  bits->unlockBits();
  return out;
}

// The codec's published picture (width x height) through the colour conversion; empty when it refuses.
inline std::vector<uint32_t> converted(const coreplayer::vcodec::VideoCodecHandle* handle, int32_t width,
                                       int32_t height) {
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  coreplayer::vcodec::RgbSurface surface;
  surface.width = width;
  surface.height = height;
  surface.rowBytes = width * 4;
  surface.pixels = reinterpret_cast<uint8_t*>(pixels.data());
  if (coreplayer::vcodec::videoHandleToRgb(handle, &surface) != 0) pixels.clear();
  return pixels;
}

}  // namespace testdecode
