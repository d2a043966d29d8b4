// PictureFill: the software renderer's fill over a video picture's 32-bit pixels. It keeps the picture's
// bits, so a fill made before the picture changed size still reads the pixels it was made over.
#pragma once

#include <memory>
#include <utility>

#include "media/codecs/bitmap_bits.h"
#include "render/soft/bitmap_fill.h"

namespace coreplayer {

class PictureFill final : public FillBitmap {
 public:
  explicit PictureFill(std::shared_ptr<BitmapBits> bits)
      : FillBitmap(kPremultiplied32, bits->getWidth(), bits->getHeight(), bits->rowBytes(), bits->pixels(),
                   false),
        bits_(std::move(bits)) {}
  const BitmapBits* bits() const { return bits_.get(); }

 private:
  std::shared_ptr<BitmapBits> bits_;
};

}  // namespace coreplayer
