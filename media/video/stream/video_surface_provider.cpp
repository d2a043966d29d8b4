#include "media/video/stream/video_surface_provider.h"

#include "media/codecs/bitmap_bits.h"
#include "media/video/decode/yuv_image.h"

namespace coreplayer {

BitmapBits* VideoSurfaceProvider::createImage(int32_t width, int32_t height) {
  auto* bits = new BitmapBits;
  if (!bits->allocBits(bm32Bit, width, height, nullptr, false, true)) {
    delete bits;
    return nullptr;
  }
  used_.store(true);
  return bits;
}

VexilVideo::YuvImage* VideoSurfaceProvider::createYuvImage(int32_t, int32_t) {
  used_.store(true);
  return new VexilVideo::YuvImage;
}

void VideoSurfaceProvider::takeBack(VexilVideo::DecodedFrame& frame) {
  delete frame.yuvImage;
  delete frame.image;
  frame.yuvImage = nullptr;
  frame.image = nullptr;
}

}  // namespace coreplayer
