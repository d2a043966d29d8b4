// The images of a movie's bitmap definitions: each definition gets a MovieImage when its tag is read; the
// image is decoded from the definition's tag data the first time a fill needs it and kept as the fill
// bitmap the rasteriser draws, until the definition goes. `movieBitmapLookup` is the lookup the raster
// bridges give their bitmap fills.
#pragma once

#include <memory>

#include "render/soft/bitmap_fill.h"

namespace coreplayer {

struct CharacterDef;

class MovieImage {
 public:
  explicit MovieImage(const CharacterDef* def) : def_(def) {}

  // The decoded pixels; null when the data does not decode (the fill then shows as a missing bitmap).
  // One attempt: damaged data is not decoded again on every frame.
  std::shared_ptr<FillBitmap> fillBitmap();

 private:
  const CharacterDef* def_;
  bool tried_ = false;
  std::shared_ptr<FillBitmap> bitmap_;
};

// The pixels of a bitmap the timeline places as a node of its own (the wrapper character of a placement
// with an image): its definition's decoded fill bitmap, shared, so that the node keeps showing it whatever
// becomes of the definition.
struct PlacedImage {
  std::shared_ptr<FillBitmap> pixels;
};

// The fill bitmap of a bitmap definition (its MovieImage's) or of a placed bitmap's wrapper (its
// PlacedImage's); other pixel sources (`source` without a wrapper) are not drawn from here.
std::shared_ptr<FillBitmap> movieBitmapLookup(const CharacterDef* def, const void* source);

}  // namespace coreplayer
