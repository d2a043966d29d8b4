// Bitmap fills: the source bitmap as the rasteriser draws it (formats, guarded sizes, palette, counted pixel
// lock, the half-size levels), the bitmap data of a colour record, the per-format span fetchers (nearest,
// bilinear and the area filter for minification), and the run painters with their repeat and clamp rules.
// Sampling decisions (filter, fetchers, mip level, pixel-centre offsets) are taken once when the record is
// bound; the painters only step positions and call the chosen fetchers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "player/movie/canvas/canvas.h"
#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"
#include "render/soft/colour_transform_table.h"
#include "render/soft/raster_pixels.h"

namespace coreplayer {

class RColor;
class RRaster;

// The pixels of a bitmap as the fetchers read them during a pass: the guarded values, checked once when the
// record is bound, copied out so that the per-pixel reads cost no checks.
struct BitmapTexels {
  int32_t format = 0;
  int32_t w = 0, h = 0;
  ptrdiff_t stride = 0;
  const uint8_t* base = nullptr;
  const SRGB* colors = nullptr;

  int32_t width() const { return w; }
  int32_t height() const { return h; }
  bool isEmpty() const { return w <= 0 || h <= 0; }
  const uint8_t* row(int32_t y) const { return base + ptrdiff_t{y} * stride; }
  const SRGB* palette() const { return colors; }
  RPixel expandedAt(int32_t x, int32_t y) const {
    const uint8_t* r = row(y);
    if (format == 5) {
      uint32_t v;
      std::memcpy(&v, r + ptrdiff_t{x} * 4, 4);
      return expandPixel(v);
    }
    if (format == 3) return expandPixel(colors[r[x]]);
    if (format == 4) {
      uint16_t v;
      std::memcpy(&v, r + ptrdiff_t{x} * 2, 2);
      return expand555(v);
    }
    return {};
  }
};

// A bitmap a fill can show. Sizes, row bytes and the pixel pointer are kept with check words; a mismatch
// ends the process. The pixels are read only between lockPixels and unlockPixels.
class FillBitmap {
 public:
  enum Format : int32_t { kIndexed = 3, kRgb555 = 4, kPremultiplied32 = 5, kVideo = 6 };
  static constexpr int32_t kMaxWrap = 32766;

  // pixels: the first row (top) of height rows of rowBytes bytes; the memory stays the caller's. palette
  // (format 3): 256 premultiplied 0xAARRGGBB entries, copied.
  FillBitmap(int32_t format, int32_t width, int32_t height, int32_t rowBytes, const uint8_t* pixels,
             bool transparent, const SRGB* palette = nullptr);
  virtual ~FillBitmap();
  FillBitmap(const FillBitmap&) = delete;
  FillBitmap& operator=(const FillBitmap&) = delete;

  int32_t format() const { return format_.get(); }
  int32_t width() const { return width_.get(); }
  int32_t height() const { return height_.get(); }
  int32_t rowBytes() const { return rowBytes_.get(); }
  const uint8_t* row(int32_t y) const { return pixels_.get() + ptrdiff_t{y} * rowBytes(); }
  const SRGB* palette() const { return palette_.empty() ? nullptr : palette_.data(); }
  bool transparent() const { return transparent_; }
  bool isEmpty() const { return width() <= 0 || height() <= 0; }

  // Counted; the first lock makes the pixels available (false when there are none).
  bool lockPixels();
  void unlockPixels();
  int32_t lockCount() const { return locks_; }
  bool hasPixels() const { return pixels_.get() != nullptr; }

  // The half-size 32-bit level (each pixel the rounded mean of a 2 x 2 block), made on first use and kept;
  // null for odd or sub-2 sizes and for bitmaps marked without levels. Used on the rendering thread only,
  // and asked before the pixels are locked: a bitmap whose pixels come and go (a decoded image) gives its
  // own purgeable levels, whose pixels the fill locks in its place.
  virtual FillBitmap* halfSize();
  void setNoLevels(bool v) { noLevels_ = v; }

  // One source pixel as an expanded premultiplied pixel (alpha 255 for 16-bit pixels); x and y must lie
  // inside the bitmap.
  RPixel expandedAt(int32_t x, int32_t y) const { return texels().expandedAt(x, y); }
  BitmapTexels texels() const { return {format(), width(), height(), rowBytes(), pixels_.get(), palette()}; }

 protected:
  // A bitmap whose pixels come and go (a decoded image) maps them here.
  virtual bool acquirePixels() { return hasPixels(); }
  virtual void releasePixels() {}
  void setPixels(const uint8_t* p) { pixels_.set(const_cast<uint8_t*>(p)); }
  // Pixels that are rebuilt may come back with other row bytes (a level built aligned, or decoded).
  void setRowBytes(int32_t rowBytes) { rowBytes_.set(rowBytes); }
  // Pixels decoded after the fill was made from an image's header bring their colour table (format 3: 256
  // entries, copied) and their alpha.
  void setPalette(const SRGB* palette);
  void setTransparent(bool transparent) { transparent_ = transparent; }

 private:
  Guarded<int32_t> format_;
  Guarded<int32_t> width_;
  Guarded<int32_t> height_;
  Guarded<int32_t> rowBytes_;
  Guarded<uint8_t*> pixels_;
  std::vector<SRGB> palette_;
  bool transparent_;
  bool noLevels_ = false;
  int32_t locks_ = 0;
  std::vector<uint32_t> halfPixels_;
  std::unique_ptr<FillBitmap> half_;
};

// The bitmap data of a colour record (type 1), shared read-only by the record's band clones.
struct RBitmapData {
  // fillFlags
  static constexpr uint16_t kClipped = 1;
  static constexpr uint16_t kNotSmoothed = 2;
  static constexpr uint16_t kBitmapFill = 0x40;
  // samplerFlags
  static constexpr uint8_t kSmoothing = 1;
  static constexpr uint8_t kCentreOffsets = 2;
  static constexpr uint8_t kAreaFilter = 4;

  using FetchFn = void (*)(const RBitmapData& d, SPOINT* position, int32_t count, RPixel* out);
  // Into target pixels (2 or 4 bytes each).
  using FetchDirectFn = void (*)(const RBitmapData& d, SPOINT* position, int32_t count, void* out);

  uint16_t fillFlags = 0;
  uint8_t samplerFlags = 0;
  uint8_t mipLevel = 0;
  std::shared_ptr<FillBitmap> bitmap;
  MATRIX matrix;
  // Target pixels to bitmap pixels, 16.16 fixed form; set by the shape builder or addBitmapRects.
  MATRIX inverse;
  ColorTransform colorTransform;

  // Built data. `locked`: the bitmap whose pixels the record holds, `bitmap` or one of its levels.
  FillBitmap* locked = nullptr;
  bool opaque = false;
  std::unique_ptr<ColorTransformTable> colorTable;
  FetchFn fetchExpanded = nullptr;
  FetchDirectFn fetchDirect = nullptr;
  // The sampler: the bitmap in use after mip selection, steps along a row and down a column (16.16), and the
  // corrections added to each mapped position when kCentreOffsets is set.
  FillBitmap* source = nullptr;
  BitmapTexels texels;
  int32_t dx = 0, dy = 0, rowDx = 0, rowDy = 0;
  int32_t offsetX = 0, offsetY = 0;
  MATRIX sourceInverse;
};

// The mip level a mapping chooses and the halved inverse it leaves (applied to *inverse), given the level
// factory; exposed for tests.
int chooseMipLevel(MATRIX* inverse, FillBitmap** bitmap);

// One bilinear sample at a 16.16 position, clamped at the edges (area-averaged when the sampler's steps
// exceed one pixel and the area filter is on); opaque black for an empty bitmap.
RPixel sampleSmoothClamped(const RBitmapData& d, int32_t x, int32_t y);

// One bilinear sample at a 16.16 position inside the bitmap, the right and lower neighbours wrapping to
// column and row 0 (a repeating fill); opaque black for an empty bitmap.
RPixel sampleSmoothWrapped(const BitmapTexels& b, int32_t x, int32_t y);

// Binding of a bitmap record to a context and the release of its built data.
void bindBitmap(RColor* c, RRaster* r);
// The common start of binding a bitmap record: its pixels locked and its opacity noted, or, when it has none,
// the record made a fully transparent solid (null then).
RBitmapData* lockBitmapRecord(RColor* c, RRaster* r);
void releaseBitmap(RBitmapData* d);

}  // namespace coreplayer
