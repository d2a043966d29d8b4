#include "player/core/player/movie_images.h"

#include <algorithm>

#include "media/codecs/bitmap_decode.h"
#include "player/core/util/gif_decoder.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

// A fill bitmap that owns its decoded pixels.
struct DecodedFill {
  explicit DecodedFill(DecodedBitmap decoded)
      : image(std::move(decoded)),
        bitmap(FillBitmap::kPremultiplied32, image.width, image.height, image.width * 4,
               reinterpret_cast<const uint8_t*>(image.pixels.data()), image.transparent) {}
  DecodedBitmap image;
  FillBitmap bitmap;
};

// GIF files in the JPEG tags: the first image, expanded from its palette (whose entries are opaque or, for
// the transparent index, 0).
class GifPixels : public GifBitmapTarget {
 public:
  bool hasStorage() const override { return !indices_.empty(); }
  bool initIndexed(int32_t w, int32_t h, const BitmapPalette& palette, bool) override {
    if (!bitmapSizeAllowed(w, h)) return false;
    width_ = w;
    height_ = h;
    palette_ = palette;
    indices_.assign(size_t(w) * h, 0);
    return true;
  }
  uint8_t* lockBitsForWrite() override { return indices_.data(); }
  void unlockBits() override {}
  int32_t width() const override { return width_; }
  int32_t height() const override { return height_; }
  int32_t rowBytes() const override { return width_; }

  DecodedBitmap take() const {
    DecodedBitmap out;
    out.width = width_;
    out.height = height_;
    out.pixels.reserve(indices_.size());
    for (uint8_t i : indices_) {
      const uint32_t p = i < palette_.count ? palette_.entries[i] : 0;
      out.transparent |= (p >> 24) != 0xFF;
      out.pixels.push_back(p);
    }
    return out;
  }

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  BitmapPalette palette_;
  std::vector<uint8_t> indices_;
};

// The GIF data of a DefineBitsJPEG2 (the tag body after the id); GIF in the alpha-carrying tags is not
// decoded.
bool decodeGif(const uint8_t* data, size_t length, DecodedBitmap* out) {
  uint16_t code = 0;
  const uint8_t* body = nullptr;
  size_t bodyLength = 0;
  if (!bitmapDefinitionBody(data, length, &code, &body, &bodyLength) || code != kDefineBitsJpeg2 ||
      bodyLength > 0x7FFFFFFF || sniffEmbeddedImage(body, bodyLength) != EmbeddedImage::kGif)
    return false;
  GifPixels pixels;
  GifDecoder gif(body, int32_t(bodyLength), &pixels);
  if (!gif.readHeader() || !gif.readFirstImage()) return false;
  *out = pixels.take();
  return true;
}

}  // namespace

std::shared_ptr<FillBitmap> MovieImage::fillBitmap() {
  if (tried_) return bitmap_;
  tried_ = true;
  const uint8_t* data = def_->dataPointer();
  if (!data || def_->dataLength <= 0) return nullptr;
  const size_t length = size_t(def_->dataLength);
  JpegTables* tables = def_->owner ? def_->owner->jpegTables.get() : nullptr;
  DecodedBitmap decoded;
  BitmapDecodeResult result = decodeBitmapDefinition(data, length, tables, &decoded);
  if (result == BitmapDecodeResult::kUnsupported && decodeGif(data, length, &decoded))
    result = BitmapDecodeResult::kOk;
  if (result != BitmapDecodeResult::kOk) return nullptr;
  auto fill = std::make_shared<DecodedFill>(std::move(decoded));
  bitmap_ = std::shared_ptr<FillBitmap>(fill, &fill->bitmap);
  return bitmap_;
}

std::shared_ptr<FillBitmap> movieBitmapLookup(const CharacterDef* def, const void* source) {
  if (def && def->kind == kPlacedBitmapChar && def->kindData.bitmap.image)
    return static_cast<const PlacedImage*>(def->kindData.bitmap.image)->pixels;
  if (source || !def || def->kind != kBitmapChar || !def->kindData.bitmap.image) return nullptr;
  return static_cast<MovieImage*>(def->kindData.bitmap.image)->fillBitmap();
}

}  // namespace coreplayer
