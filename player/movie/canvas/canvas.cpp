// The canvas base: construction with guarded fields, the counted lock under the player's surface lock,
// clearing, the bitmap description, and the sub-canvas.
#include "player/movie/canvas/canvas.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace coreplayer {

namespace {

std::atomic<int32_t> gCanvasSerial{0};

// Holds the player's surface lock for a scope; released on every exit, also a fatal one.
class SurfaceLockHolder {
 public:
  explicit SurfaceLockHolder(SurfaceLock& lock) : lock_(&lock) { lock_->lock(); }
  ~SurfaceLockHolder() { lock_->unlock(); }
  SurfaceLockHolder(const SurfaceLockHolder&) = delete;
  SurfaceLockHolder& operator=(const SurfaceLockHolder&) = delete;

 private:
  SurfaceLock* lock_;
};

}  // namespace

int bitsPerPixel(uint32_t format) {
  static constexpr int kBits[3] = {16, 32, 32};
  return format < 3 ? kBits[format] : 0;
}

int bytesPerPixel(uint32_t format) {
  return bitsPerPixel(format) / 8;
}

Canvas::Canvas(CanvasOwner* owner, int32_t width, int32_t height, uint32_t format, int32_t creationFlags)
    : serial_(gCanvasSerial.fetch_add(1, std::memory_order_relaxed) + 1),
      owner_(owner),
      player_(owner ? owner->player() : nullptr),
      creationFlags_(creationFlags) {
  height_.set(height);
  width_.set(width);
  format_.set(format);
  pixels_.set(nullptr);
  rowBytes_.set(0);
  pixelEnd_.set(nullptr);
}

Canvas::~Canvas() = default;

int64_t Canvas::getByteSize() const {
  return int64_t{height_.get()} * rowBytes_.get();
}

bool Canvas::lock(const PixelRect* rect) {
  SurfaceLockHolder hold(owner_ ? owner_->surfaceLock() : ownLock_);
  if (lockCount_ != 0) {
    lockCount_++;
    return true;
  }
  int32_t w = width_.get();
  int32_t h = height_.get();
  if (rect) {
    lockRect_ = *rect;
    if (lockRect_.xmin < 0) lockRect_.xmin = 0;
    if (lockRect_.ymin < 0) lockRect_.ymin = 0;
    if (lockRect_.xmax > w) lockRect_.xmax = w;
    if (lockRect_.ymax > h) lockRect_.ymax = h;
  } else {
    lockRect_ = {0, w, 0, h};
  }
  if (lockRect_.xmin < lockRect_.xmax && lockRect_.ymin < lockRect_.ymax && onLock()) {
    lockCount_ = 1;
    return true;
  }
  return false;
}

void Canvas::unlock(bool discard) {
  SurfaceLockHolder hold(owner_ ? owner_->surfaceLock() : ownLock_);
  // An unlock without a lock is the caller's error; the count never goes below 0.
  if (lockCount_ <= 0) return;
  if (lockCount_ == 1) onUnlock(discard);
  lockCount_--;
}

uint8_t* Canvas::getBaseAddress() const {
  return lockCount_ > 0 ? pixels_.get() : nullptr;
}

void Canvas::clearRect(const PixelRect* rect) {
  if (!lock(rect)) return;
  uint8_t* base = pixels_.get();
  uint32_t fmt = format_.get();
  if (base && bitsPerPixel(fmt) >= 8) {
    PixelRect r = lockRect_;
    if (rect) {
      if (rect->xmin > r.xmin) r.xmin = rect->xmin;
      if (rect->xmax < r.xmax) r.xmax = rect->xmax;
      if (rect->ymin > r.ymin) r.ymin = rect->ymin;
      if (rect->ymax < r.ymax) r.ymax = rect->ymax;
    }
    int64_t stride = rowBytes_.get();
    int64_t bpp = bytesPerPixel(fmt);
    for (int32_t y = r.ymin; y < r.ymax && r.xmin < r.xmax; y++) {
      uint8_t* row = base + int64_t{memoryRow(y)} * stride + int64_t{r.xmin} * bpp;
      std::memset(row, 0, static_cast<size_t>(int64_t{r.xmax - r.xmin} * bpp));
    }
  }
  unlock(false);
}

bool Canvas::describeBitmap(BitmapRecord* out) {
  if (!lock(nullptr)) return false;
  out->format.set(format_.get() == kPixelRgb555 ? 4 : 5);
  uint8_t* p = lockCount_ > 0 ? pixels_.get() : nullptr;
  int32_t stride = rowBytes_.get();
  if (isBottomUp() && p) {
    p += int64_t{stride} * (height_.get() - 1);
    stride = -stride;
  }
  out->pixels.set(p);
  out->rowBytes.set(stride);
  unlock(false);
  return true;
}

namespace {

int32_t originSize(Canvas* parent, const PixelRect* origin, bool horizontal) {
  if (!origin) return horizontal ? parent->width() : parent->height();
  return horizontal ? origin->xmax - origin->xmin : origin->ymax - origin->ymin;
}

}  // namespace

SubCanvas::SubCanvas(Canvas* parent, const PixelRect* origin)
    : Canvas(parent->owner(), originSize(parent, origin, true), originSize(parent, origin, false),
             parent->format(), kSubCanvasFlags),
      parent_(parent),
      origin_(origin ? *origin : PixelRect{0, parent->width(), 0, parent->height()}) {
  // Kept for the sub-canvas's life. When it fails the sub-canvas has no pixels, and its destruction must not
  // take away a lock that someone else holds.
  parentLocked_ = parent_->lock(nullptr);
}

SubCanvas::~SubCanvas() {
  if (parentLocked_) parent_->unlock(false);
}

bool SubCanvas::onLock() {
  int32_t stride = parent_->getRowBytes();
  setRowBytes(stride);
  uint8_t* base = parent_->getBaseAddress();
  if (base) base += int64_t{origin_.ymin} * stride + int64_t{origin_.xmin} * bytesPerPixel(format());
  setPixels(base);
  return true;
}

}  // namespace coreplayer
