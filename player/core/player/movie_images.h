// The images of a movie's bitmap definitions: each definition gets a MovieImage when its tag is read. The
// image keeps the definition's BitmapBits, whose pixels the image builder decodes from the tag's bytes the
// first time a fill needs them and again after the bitmap cache purged them. The rasteriser sees the bits
// through a fill bitmap that locks them while it draws. `movieBitmapLookup` is the lookup the raster
// bridges give their bitmap fills.
#pragma once

#include <memory>

#include "render/soft/bitmap_fill.h"

namespace coreplayer {

struct CharacterDef;
class BitmapBits;
struct BitmapDisplayState;
class ImageHost;
struct SharedImageData;

class MovieImage {
 public:
  MovieImage(const CharacterDef* def, ImageHost* host);
  ~MovieImage();
  MovieImage(const MovieImage&) = delete;
  MovieImage& operator=(const MovieImage&) = delete;

  // The fill bitmap over the bits; null when the data does not decode (the fill then shows as a missing
  // bitmap) or has a format the rasteriser does not draw. The first build decides: damaged data is not
  // decoded again on every frame.
  std::shared_ptr<FillBitmap> fillBitmap();
  // The record behind the fill, made with the first fillBitmap that decoded; null before.
  BitmapBits* bits() const;

 private:
  const CharacterDef* def_;
  ImageHost* host_;
  bool tried_ = false;
  std::shared_ptr<FillBitmap> bitmap_;
};

// The pixels of a bitmap the timeline places as a node of its own (the wrapper character of a placement
// with an image): its definition's fill bitmap, shared, so that the node keeps showing it whatever becomes
// of the definition.
// A script Bitmap's image adds the reference it shows its core through (`display`).
struct PlacedImage {
  std::shared_ptr<FillBitmap> pixels;
  BitmapDisplayState* display = nullptr;
};

// The fill bitmap of a bitmap definition (its MovieImage's) or of a placed bitmap's wrapper (its
// PlacedImage's); other pixel sources (`source` without a wrapper) are not drawn from here.
std::shared_ptr<FillBitmap> movieBitmapLookup(const CharacterDef* def, const void* source);

}  // namespace coreplayer
