// VideoSurfaceProvider: where a stream's decoder gets the pictures it decodes into. Here every decoder draws
// into memory (there is no platform plane or GPU surface a decoder renders to), so the provider hands out
// YUV images and 32-bit bitmaps and takes them back, and remembers whether it handed any out (a context
// rebuild then rebuilds the decoder).
#pragma once

#include <atomic>
#include <cstdint>

#include "media/video/decode/media_component.h"

namespace coreplayer {

class VideoSurfaceProvider final : public VexilVideo::PictureAllocator {
 public:
  BitmapBits* createImage(int32_t width, int32_t height) override;
  VexilVideo::YuvImage* createYuvImage(int32_t width, int32_t height) override;
  void takeBack(VexilVideo::DecodedFrame& frame) override;
  // Cleared by a reset of the provider (detach, rebuild, destruction).
  bool used() const { return used_.load(); }
  void reset() { used_.store(false); }
  bool hardware = false;

 private:
  std::atomic<bool> used_{false};
};

}  // namespace coreplayer
