// A bitmap core as the image encoders (media/codecs/png_encoder.h, jpeg_encoder.h) read it.
#pragma once

#include <cstdint>

#include "media/codecs/png_encoder.h"
#include "render/soft/bitmap_core.h"

namespace coreplayer {

// The bitmap's rows as the encoder reads them: stored words, premultiplied on a transparent bitmap.
class BitmapPngCanvas final : public PngCanvas {
 public:
  explicit BitmapPngCanvas(SBitmapCore& core) : core_(core) {}
  int32_t width() const override { return core_.getWidth(); }
  int32_t height() const override { return core_.getHeight(); }
  uint32_t format() const override { return core_.transparent() ? kAlpha : kOpaque; }
  bool lock() override { return true; }
  void unlock() override {}
  const uint8_t* rectPixels(const PngRect& rect, int32_t* rowBytes) override {
    const uint32_t* first = core_.row(rect.ymin);
    if (!first) return nullptr;
    *rowBytes = rect.ymax - rect.ymin > 1
                    ? int32_t(reinterpret_cast<const uint8_t*>(core_.row(rect.ymin + 1)) -
                              reinterpret_cast<const uint8_t*>(first))
                    : int32_t(width()) * 4;
    return reinterpret_cast<const uint8_t*>(first + rect.xmin);
  }

 private:
  SBitmapCore& core_;
};

}  // namespace coreplayer
