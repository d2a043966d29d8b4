// Canvas: the lockable pixel surface. Everything that reads or writes pixels in software holds one, locks it
// over the rectangle it will touch, takes the pixel pointer and the row bytes, works inside that rectangle
// and unlocks. The base class keeps the size, format, pixel pointer and row bytes together with integrity
// check words (each value exclusive-or a process-wide cookie made at run time): a stored value whose check
// word no longer matches means the memory was overwritten, and the process ends rather than writing pixels
// through a tampered pointer or stride. Concrete canvases (bitmap memory, textures) come from the view;
// `SubCanvas` is a view of a rectangle of another canvas.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "player/movie/geom/srect.h"
#include "vm/gc/guarded.h"

namespace coreplayer {

class CorePlayer;
struct BitmapRecord;

// The guard cookie, guarded values and the memory fault are the memory manager's; canvases, pixel records
// and fill bitmaps share them.
using QZgc::Guarded;
using QZgc::integrityCookie;
using QZgc::raiseMemoryFault;

// The surface lock of a player: one spin lock serialises the lock counts and the lock hooks of all its
// canvases.
class SurfaceLock {
 public:
  void lock() {
    while (flag_.test_and_set(std::memory_order_acquire)) {
      while (flag_.test(std::memory_order_relaxed)) {
      }
    }
  }
  void unlock() { flag_.clear(std::memory_order_release); }

 private:
  std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

// The view that made a canvas, as the canvas sees it: its player and the player's surface lock.
class CanvasOwner {
 public:
  virtual ~CanvasOwner() = default;
  virtual CorePlayer* player() const { return nullptr; }
  virtual SurfaceLock& surfaceLock() = 0;
};

// An object a canvas owns and destroys with itself (the bitmap core's memory-usage record).
class CanvasAttachment {
 public:
  virtual ~CanvasAttachment() = default;
};

enum PixelFormat : uint32_t { kPixelRgb555 = 0, kPixelRgb32 = 1, kPixelArgb32 = 2 };
int bitsPerPixel(uint32_t format);   // 16, 32, 32; 0 for any other code
int bytesPerPixel(uint32_t format);  // 2, 4, 4; 0 for any other code

// Half-open rectangle in pixels: xmin <= x < xmax.
struct PixelRect {
  int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  bool operator==(const PixelRect&) const = default;
};

// The bitmap record a canvas describes its pixels with (formats 4: 16-bit, 5: 32-bit); guarded like the
// canvas.
struct BitmapRecord {
  Guarded<int32_t> format;
  Guarded<uint8_t*> pixels;
  Guarded<int32_t> rowBytes;
};

class GpuDrawing;

class Canvas {
 public:
  virtual ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  virtual int32_t getOriginX() const { return 0; }
  virtual int64_t getByteSize() const;
  virtual void* getPlatformHandle() const { return nullptr; }
  virtual bool hasStorage() const = 0;
  virtual bool isBottomUp() const { return false; }
  virtual bool ownsPixels() const { return true; }
  virtual Canvas* getTarget() { return this; }
  virtual bool describeBitmap(BitmapRecord* out);
  virtual bool isTextureBacked() const { return false; }
  virtual void* getGPURenderTarget() { return nullptr; }
  virtual GpuDrawing* getGPUDrawing() { return nullptr; }

  // True when the canvas is locked. Nested locks only count: the rectangle stays as the first lock set it.
  bool lock(const PixelRect* rect = nullptr);
  // The same for a pixel rectangle in the renderer's rectangle type; an empty rectangle does not lock.
  bool lock(const SRECT& area) {
    PixelRect r{area.xmin, area.xmax, area.ymin, area.ymax};
    return lock(&r);
  }
  // `discard` is true when the caller only read pixels.
  void unlock(bool discard);
  // The address of pixel (0, 0) of the surface while locked, else null.
  uint8_t* getBaseAddress() const;
  int32_t getRowBytes() const { return rowBytes_.get(); }
  uint8_t* getPixelEnd() const { return pixelEnd_.get(); }
  // Zeroes the pixels of the rectangle (the whole surface without one) that lie on the surface.
  void clearRect(const PixelRect* rect = nullptr);

  int32_t serial() const { return serial_; }
  int32_t width() const { return width_.get(); }
  int32_t height() const { return height_.get(); }
  uint32_t format() const { return format_.get(); }
  int32_t creationFlags() const { return creationFlags_; }
  CanvasOwner* owner() const { return owner_; }
  CorePlayer* player() const { return player_; }
  const PixelRect& lockRect() const { return lockRect_; }
  int32_t lockCount() const { return lockCount_.load(std::memory_order_relaxed); }
  void setAttachment(std::unique_ptr<CanvasAttachment> a) { attachment_ = std::move(a); }
  CanvasAttachment* attachment() const { return attachment_.get(); }
  bool is32Bit() const { return bitsPerPixel(format()) == 32; }

  // The stored pixel pointer (the first row in memory). A canvas that keeps its memory mapped holds it also
  // while unlocked; one that maps its pixels on lock holds null then. Pixel paths lock before they use it.
  uint8_t* pixels() const { return pixels_.get(); }
  // Address of image row y counted from the top (flipped for bottom-up canvases), formed in 64 bits from
  // the stored pointer, and the signed step from one image row to the next below it.
  uint8_t* row(int32_t y) const { return pixels() + ptrdiff_t{memoryRow(y)} * getRowBytes(); }
  ptrdiff_t rowStep() const { return isBottomUp() ? -ptrdiff_t{getRowBytes()} : ptrdiff_t{getRowBytes()}; }
  uint32_t* pixel32(int32_t x, int32_t y) const { return reinterpret_cast<uint32_t*>(row(y)) + x; }

 protected:
  Canvas(CanvasOwner* owner, int32_t width, int32_t height, uint32_t format, int32_t creationFlags);
  // The first lock: true when there are pixels. The last unlock.
  virtual bool onLock() { return pixels_.get() != nullptr; }
  virtual void onUnlock(bool discard) {}
  // The memory row of image row y (flipped for bottom-up canvases).
  int32_t memoryRow(int32_t y) const { return isBottomUp() ? height() - 1 - y : y; }

  void setPixels(uint8_t* p) { pixels_.set(p); }
  // A canvas whose storage went (a GL texture lost with its context) reports the size it has now.
  void resetSize(int32_t width, int32_t height) {
    width_.set(width);
    height_.set(height);
  }
  void setRowBytes(int32_t n) { rowBytes_.set(n); }
  void setPixelEnd(uint8_t* p) { pixelEnd_.set(p); }

 public:
  // For tests of the fault path.
  uint64_t* widthCheckWordForTest() { return width_.checkWordForTest(); }

 private:
  int32_t serial_;
  Guarded<int32_t> height_;
  Guarded<int32_t> width_;
  Guarded<uint32_t> format_;
  CanvasOwner* owner_;
  CorePlayer* player_;
  int32_t creationFlags_;
  Guarded<uint8_t*> pixels_;
  Guarded<int32_t> rowBytes_;
  Guarded<uint8_t*> pixelEnd_;
  PixelRect lockRect_;
  // Changed only under the surface lock; read without it by pixel paths that hold a lock of their own.
  std::atomic<int32_t> lockCount_{0};
  // Serialises the lock count of a canvas that no view owns (band workers lock one canvas at once).
  SurfaceLock ownLock_;
  std::unique_ptr<CanvasAttachment> attachment_;
};

// A canvas over a rectangle of another canvas. It keeps its parent locked over the whole surface for its
// life; its own lock points at the parent's pixels offset to the rectangle's corner.
class SubCanvas final : public Canvas {
 public:
  static constexpr int32_t kSubCanvasFlags = 256;
  SubCanvas(Canvas* parent, const PixelRect* origin);
  ~SubCanvas() override;
  bool hasStorage() const override { return parent_->hasStorage(); }
  bool ownsPixels() const override { return false; }
  const PixelRect& origin() const { return origin_; }

 protected:
  bool onLock() override;

 private:
  Canvas* parent_;
  PixelRect origin_;
  bool parentLocked_ = false;
};

}  // namespace coreplayer
