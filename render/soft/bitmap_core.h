// The pixel core behind every script BitmapData: it owns a canvas with the pixels (locked for its whole life
// so pixel operations address pixels directly), or shares the decoded image of a library bitmap until the
// first write, charges the collector for the pixel memory it holds, and tells every display object that
// shows it which region changed. The pixel operations themselves and the Bitmap display object live
// elsewhere; they reach the pixels through row() and report their writes through changed().
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>

#include "player/movie/geom/srect.h"
#include "render/soft/colour_math.h"
#include "render/soft/surface_canvas.h"

namespace coreplayer {

class SBitmapCore;
class BitmapFillMaker;
class RasterPlayer;
struct DrawPlacement;

// The decoded image of a library bitmap, shared by every core made from it until each one writes.
class SharedBitmapImage {
 public:
  virtual ~SharedBitmapImage() = default;
  // Decodes the pixels now (an image decodes when first read); false when they cannot be had.
  virtual bool ensureDecoded() = 0;
  // Decoded pixels, an attached pixel provider or an attached decoder.
  virtual bool hasPixels() const = 0;
  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;
  virtual bool hasAlpha() const = 0;
  // Premultiplied ARGB of decoded row y (top first), decoding first when needed; null when there are no
  // pixels.
  virtual const uint32_t* decodedRow(int32_t y) const = 0;
  // With purgeIfStale the image may free its decoded pixels when nothing else uses them.
  virtual void releaseShare(bool purgeIfStale) = 0;
  virtual void addShare() = 0;
};

// A display object that shows a core.
class BitmapListener {
 public:
  virtual ~BitmapListener() = default;
  // A Bitmap display object (character kind 12) repaints only the changed part.
  virtual bool isBitmapDisplay() const = 0;
  virtual SRECT& bitmapDirtyRect() = 0;
  virtual void setDirty(uint32_t flag) = 0;
};

// What a core needs of its player.
class BitmapCoreHost {
 public:
  virtual ~BitmapCoreHost() = default;
  virtual int32_t contentVersion() const = 0;
  // The view of the player's main window; null when there is none.
  virtual CanvasFactory* canvasFactory() = 0;
  virtual void signalExternalAlloc(uint64_t bytes) = 0;
  virtual void signalExternalFree(uint64_t bytes) = 0;
  // The collector's bitmap-memory observer: a core changed its charge, or is gone.
  virtual void bitmapMemoryChanged(const SBitmapCore& core, bool gone) {}
  // GPU textures made from the core's pixels must drop or update the rectangle.
  virtual void invalidateTextures(const SBitmapCore& core, const SRECT& rect) {}
};

// The memory-usage record a core hangs on each canvas it makes.
struct BitmapMemoryRecord : CanvasAttachment {
  enum : int32_t { kPixels = 3, kScaledCopy = 6, kClone = 7, kGpuCopy = 8 };
  BitmapMemoryRecord(int32_t k, uint64_t b) : kind(k), bytes(b) {}
  int32_t kind;
  uint64_t bytes;
};

class SBitmapCore {
 public:
  static constexpr uint32_t kDirtyWhole = 1;
  static constexpr uint32_t kDirtyPartial = 0x8000000;

  explicit SBitmapCore(BitmapCoreHost* host);
  ~SBitmapCore();
  SBitmapCore(const SBitmapCore&) = delete;
  SBitmapCore& operator=(const SBitmapCore&) = delete;

  // A core its last listener may destroy (removeListener deletes it).
  static SBitmapCore* create(BitmapCoreHost* host);

  // The placeholder of a Bitmap display object: no pixels, use count 0.
  void initEmpty();
  // A new bitmap filled with a straight ARGB colour; a refused or empty size leaves it without pixels.
  void initWithSize(int32_t width, int32_t height, bool transparent, uint32_t fill, bool scriptFlag);
  void initFromImage(SharedBitmapImage* image);
  void initClone(SBitmapCore& source, bool scriptFlag);

  bool isValid() const {
    if (const Canvas* c = canvas_.get()) return c->width() > 0 && c->height() > 0 && c->hasStorage();
    return sharedHasPixels();
  }
  int32_t getWidth() const;
  int32_t getHeight() const;
  bool transparent() const;
  bool sharesImage() const { return shared_ != nullptr; }
  SharedBitmapImage* sharedImage() const { return shared_; }
  BitmapCoreHost* host() const { return host_; }
  Canvas* canvas() const { return canvas_.get(); }

  // Top row and the signed distance between rows in pixels; null without an own canvas.
  uint32_t* pixels() const { return pixels_.get(); }
  int32_t rowStride() const { return stride_.get(); }
  uint32_t* row(int32_t y) const { return pixels() + ptrdiff_t{y} * rowStride(); }

  // Turns a shared image into an own canvas: before every write and before reads that need the canvas.
  void ensureOwnPixels() {
    if (shared_) ownSharedPixels();
  }
  // Gives a core without a canvas one holding the image (also used on an empty core).
  void materialiseImage(SharedBitmapImage& image);
  // After every pixel change (inline: the single-pixel writes call it once per pixel).
  void changed(const SRECT& rect, bool invalidateTextures) {
    scaledCopyCurrent = false;
    gpuCopyCurrent = false;
    if (invalidateTextures && host_) host_->invalidateTextures(*this, rect);
    if (!suspended_ && !listeners_.empty()) markListenersDirty(rect);
  }
  void setNotificationsSuspended(bool suspended) { suspended_ = suspended; }
  bool notificationsSuspended() const { return suspended_; }

  void addListener(BitmapListener* node);
  // Returns true when the core destroyed itself (it was made by create()) or was destroyed in place.
  bool removeListener(BitmapListener* node);
  int32_t useCount() const { return useCount_; }

  // Set while a script object owns the core; the charge follows it.
  void setMemoryCharged(bool charged) { memoryCharged_ = charged; }
  void updateMemoryCharge();
  uint64_t chargedBytes() const { return chargedBytes_; }

  // Frees the pixels; the core stays, invalid.
  void dispose();
  // Frees everything; the core is inert afterwards.
  void destroy();
  // Moves the pixels by (dx, dy) within the bitmap; uncovered pixels keep their values.
  void scroll(int32_t dx, int32_t dy);

  // Pixel operations on the stored (premultiplied on a transparent canvas) words; the callers notify
  // changed() for the region they wrote unless said otherwise. Rectangles are half-open pixels.
  // Single pixels: argb and rgb are straight; these notify changed() themselves. Inline: scripts call them
  // once per pixel.
  void setPixel32(int32_t x, int32_t y, uint32_t argb) {
    if (uint32_t* p = pixelAt(x, y)) setPixel32At(p, x, y, argb);
  }
  void setPixel(int32_t x, int32_t y, uint32_t rgb);  // bitmap_pixels.cpp
  uint32_t getPixel32(int32_t x, int32_t y) const {
    const uint32_t* p = pixelAt(x, y);
    return p ? straightAt(p) : 0;
  }
  // The stored word of pixel (x, y) on the core's own canvas; null without a canvas with storage or off it.
  // Each check of the single-pixel operations is read once here.
  [[gnu::always_inline]] uint32_t* pixelAt(int32_t x, int32_t y) const {
    const Canvas* c = canvas();
    if (!c || !c->hasStorage() || x < 0 || y < 0 || x >= c->width() || y >= c->height()) return nullptr;
    uint32_t* top = pixels();
    return top ? top + ptrdiff_t{y} * rowStride() + x : nullptr;
  }
  // The straight colour of a word pixelAt gave.
  uint32_t straightAt(const uint32_t* p) const {
    return canvas()->format() == kPixelArgb32 ? unmultiplyArgb(*p) : *p;
  }
  // Stores a straight colour at the word pixelAt gave for (x, y) and notifies changed().
  void setPixel32At(uint32_t* p, int32_t x, int32_t y, uint32_t argb) {
    uint32_t w = argb | 0xFF000000u;
    if (canvas()->format() == kPixelArgb32) w = multiplyArgbByAlpha(w, argb >> 24);
    *p = w;
    changed({x, x + 1, y, y + 1}, true);
  }
  // Writes color where (source word & mask) op (threshold & mask) holds, op 0 "<", 1 ">", 2 "==", 3 "!=",
  // 4 "<=", 5 ">=" (unsigned); elsewhere the source word when copySource. Returns the matches.
  int32_t threshold(Canvas* dst, SRECT srcRect, SPOINT dstPoint, uint32_t threshold, uint32_t color,
                    uint32_t mask, int32_t op, bool copySource);
  // A new transparent core of the differences (made by create(), owned by the caller), or null when the
  // sizes differ, a canvas is missing or nothing differs.
  SBitmapCore* compare(const SBitmapCore* other) const;

  // Channel operations (bitmap_channel.cpp); channels are 1 red, 2 green, 4 blue, 8 alpha.
  void copyChannel(Canvas* src, SRECT srcRect, SPOINT dstPoint, uint32_t srcChannel, uint32_t dstChannel);
  void merge(Canvas* src, SRECT srcRect, SPOINT dstPoint, uint32_t redMul, uint32_t greenMul,
             uint32_t blueMul, uint32_t alphaMul);
  // Tables are null or 256 entries.
  void paletteMap(Canvas* dst, SRECT srcRect, SPOINT dstPoint, const int32_t* red, const int32_t* green,
                  const int32_t* blue, const int32_t* alpha);

  // Generated pixels (bitmap_noise.cpp).
  void noise(SRECT rect, int32_t seed, uint32_t low, uint32_t high, uint32_t channels, bool greyScale);
  // Offsets hold one value per octave (null: zeros).
  bool perlinNoise(SRECT rect, int32_t octaves, int32_t seed, bool stitch, bool fractal, uint32_t channels,
                   bool greyScale, double baseX, double baseY, const double* xOffsets,
                   const double* yOffsets);
  // Writes count pseudo-random positions of the rectangle (the fill colour when source and destination are
  // one canvas, else the source pixel); returns the seed that continues the sequence. views makes the
  // temporary canvas when the formats differ.
  static int32_t pixelDissolve(Canvas* src, SRECT srcRect, Canvas* dst, SPOINT dstPoint, int32_t seed,
                               int32_t count, uint32_t color, CanvasFactory* views);

  // Hit tests of the bitmap placed at position (bitmap_hit.cpp); thresholds are alpha values 0..255.
  bool hitTestPoint(uint32_t threshold, SPOINT position, SPOINT point) const;
  bool hitTestRect(uint32_t threshold, SPOINT position, const SRECT& rect) const;
  bool hitTestBitmap(uint32_t threshold, SPOINT position, const SBitmapCore& other, uint32_t otherThreshold,
                     SPOINT otherPosition) const;

  // Draws source through the placement into this core, notifying the changed rectangle (bitmap_draw.cpp).
  // Returns 0.
  int32_t drawBitmap(SBitmapCore& source, const DrawPlacement& placement, const SRECT& clip,
                     uint8_t smoothing, int32_t factor, RasterPlayer* player, BitmapFillMaker* fills);

  // Renditions made by the display side; counted in the memory charge.
  std::unique_ptr<Canvas> scaledCopy;
  std::unique_ptr<Canvas> gpuCopy;
  bool scaledCopyCurrent = false;
  bool gpuCopyCurrent = false;

 private:
  void reset();
  // Frees pixels, share, listeners and charge without telling the observer the core is gone.
  void releaseAll();
  // Locks a fresh canvas for life and stores its top row and stride.
  bool adoptCanvas(std::unique_ptr<Canvas> c, int32_t recordKind);
  void releaseCanvas();
  void releaseShared(bool purge);
  // changed()'s part for the listeners.
  void markListenersDirty(const SRECT& rect);
  // ensureOwnPixels on a core that shares an image.
  void ownSharedPixels();
  // isValid of a core without a canvas.
  bool sharedHasPixels() const;

  BitmapCoreHost* host_;
  std::unique_ptr<Canvas> canvas_;
  bool suspended_ = false;
  bool memoryCharged_ = false;
  uint64_t chargedBytes_ = 0;
  std::unordered_set<BitmapListener*> listeners_;
  int32_t useCount_ = 0;
  SharedBitmapImage* shared_ = nullptr;
  // The pixel address and stride are kept with check words: a mismatch is memory corruption.
  Guarded<uint32_t*> pixels_;
  Guarded<int32_t> stride_;
  bool heapAllocated_ = false;
  bool gone_ = false;  // the observer was told
};

}  // namespace coreplayer
