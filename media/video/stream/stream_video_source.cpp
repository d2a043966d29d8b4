#include "media/video/stream/stream_video_source.h"

#include <algorithm>
#include <cstring>

#include "media/codecs/yuv_convert.h"
#include "media/video/decode/yuv_image.h"

namespace coreplayer {

bool StreamVideoSource::currentPicture(NodeVideoPicture* out) {
  if (!shown_ || !picture_.pixels()) return false;
  out->pixels = picture_.pixels();
  out->width = width_;
  out->height = height_;
  return true;
}

bool StreamVideoSource::show(const VexilVideo::DecodedFrame& frame) {
  bool copied = false;
  if (frame.image && frame.image->pixels()) {
    const BitmapBits& from = *frame.image;
    const int32_t w = from.getWidth(), h = from.getHeight();
    if (w != picture_.getWidth() || h != picture_.getHeight() || !picture_.pixels()) {
      picture_.purgeBits(true);
      if (!picture_.allocBits(bm32Bit, w, h, nullptr, false, false)) return false;
    }
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(picture_.pixels() + size_t(y) * picture_.rowBytes(),
                  from.pixels() + size_t(y) * from.rowBytes(), size_t(w) * 4);
    copied = true;
  } else if (frame.yuvImage) {
    VexilVideo::YuvImage& image = *frame.yuvImage;
    const coreplayer::vcodec::YuvPlanes* planes = image.acquirePlanes();
    if (!planes || !planes->y) return false;
    const YuvConverter converter(std::max(image.matrix(), 0), !frame.fullRange);
    VideoPicture picture;
    picture.y = planes->y;
    picture.u = planes->u;
    picture.v = planes->v;
    picture.yStride = size_t(image.lumaStride());
    picture.uvStride = size_t(image.chromaStride());
    picture.width = image.width();
    picture.height = image.height();
    picture.converter = &converter;
    copied = picture_.copyVideoFrame(picture, nullptr);
  }
  if (!copied) return false;
  width_ = picture_.getWidth();
  height_ = picture_.getHeight();
  shown_ = true;
  frames_++;
  return true;
}

void StreamVideoSource::clear() {
  shown_ = false;
}

}  // namespace coreplayer
