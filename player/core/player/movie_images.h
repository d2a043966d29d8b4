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

  // The fill bitmap over the bits, made from the image's header; null when the header does not read or
  // is out of bounds (the fill then shows as a missing bitmap) or has a format the rasteriser does not
  // draw. The pixels are decoded at the fill's first lock; a first decode that fails shows nothing from
  // then on.
  std::shared_ptr<FillBitmap> fillBitmap();
  // The record behind the fill, made with the first fillBitmap whose header read; null before.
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
// A script Bitmap's image adds the reference it shows its core through (`display`). `definition` is the
// bitmap definition the timeline placed (null for a script Bitmap's): valid while its movie is, which is
// how long a script looks it up for (the node's construction).
struct PlacedImage {
  std::shared_ptr<FillBitmap> pixels;
  BitmapDisplayState* display = nullptr;
  const CharacterDef* definition = nullptr;
};

// The pixels of a script bitmap that a drawing's bitmap fill names: the fill's source when it has no
// definition.
class ScriptFillPixels {
 public:
  virtual ~ScriptFillPixels() = default;
  virtual std::shared_ptr<FillBitmap> fillPixels() const = 0;
};

// The fill bitmap of a bitmap definition (its MovieImage's), of a placed bitmap's wrapper (its
// PlacedImage's), or of a script bitmap fill (a source without a definition is a ScriptFillPixels); other
// pixel sources (`source` beside a definition without a wrapper) are not drawn from here.
std::shared_ptr<FillBitmap> movieBitmapLookup(const CharacterDef* def, const void* source);

// The bits behind a bitmap definition's fill (MovieImage::fillBitmap); null for any other fill.
BitmapBits* bitsOfMovieFill(const FillBitmap* fill);

}  // namespace coreplayer
