#include "media/video/stream/stream_video_source.h"

#include <algorithm>
#include <cstring>

#include "media/codecs/yuv_convert.h"
#include "media/video/decode/picture_fill.h"
#include "media/video/decode/yuv_image.h"

namespace coreplayer {

bool StreamVideoSource::currentPicture(NodeVideoPicture* out) {
  if (!shown_ || !picture_->pixels()) return false;
  out->pixels = picture_->pixels();
  out->width = width_;
  out->height = height_;
  return true;
}

bool StreamVideoSource::show(const VexilVideo::DecodedFrame& frame) {
  bool copied = false;
  // A picture of another size is new memory: a fill made over the old one still reads that.
  const auto fresh = [&](int32_t w, int32_t h) {
    if (w != picture_->getWidth() || h != picture_->getHeight() || !picture_->pixels())
      picture_ = std::make_shared<BitmapBits>();
  };
  if (frame.image && frame.image->pixels()) {
    const BitmapBits& from = *frame.image;
    const int32_t w = from.getWidth(), h = from.getHeight();
    fresh(w, h);
    if (!picture_->pixels() && !picture_->allocBits(bm32Bit, w, h, nullptr, false, false)) return false;
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(picture_->pixels() + size_t(y) * picture_->rowBytes(),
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
    fresh(picture.width, picture.height);
    copied = picture_->copyVideoFrame(picture, nullptr);
  }
  if (!copied) return false;
  width_ = picture_->getWidth();
  height_ = picture_->getHeight();
  auto* fill = static_cast<PictureFill*>(fill_.get());
  if (!fill || fill->bits() != picture_.get() || fill->row(0) != picture_->pixels())
    fill_ = std::make_shared<PictureFill>(picture_);
  shown_ = true;
  frames_++;
  return true;
}

void StreamVideoSource::clear() {
  shown_ = false;
}

StreamDisplay::StreamDisplay(SObject* node, StreamVideoSource* picture) : node_(node), picture_(picture) {
  picture_->retain();
}

StreamDisplay::~StreamDisplay() {
  picture_->release();
}

void StreamDisplay::release() {
  if (--nodeHolds_ == 0 && !streamHolds_) delete this;
}

void StreamDisplay::dropStream() {
  streamHolds_ = false;
  if (nodeHolds_ == 0) delete this;
}

}  // namespace coreplayer
