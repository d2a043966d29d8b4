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
#include "render/soft/surface_canvas.h"

namespace coreplayer {

class SBitmapCore;

// The decoded image of a library bitmap, shared by every core made from it until each one writes.
class SharedBitmapImage {
 public:
  virtual ~SharedBitmapImage() = default;
  virtual bool ensureDecoded() = 0;
  // Decoded pixels, an attached pixel provider or an attached decoder.
  virtual bool hasPixels() const = 0;
  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;
  virtual bool hasAlpha() const = 0;
  // Premultiplied ARGB of decoded row y (top first), or null when there are no decoded pixels.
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

  bool isValid() const;
  int32_t getWidth() const;
  int32_t getHeight() const;
  bool transparent() const;
  bool sharesImage() const { return shared_ != nullptr; }
  Canvas* canvas() const { return canvas_.get(); }

  // Top row and the signed distance between rows in pixels; null without an own canvas.
  uint32_t* pixels() const;
  int32_t rowStride() const;
  uint32_t* row(int32_t y) const { return pixels() + ptrdiff_t{y} * rowStride(); }

  // Turns a shared image into an own canvas: before every write and before reads that need the canvas.
  void ensureOwnPixels();
  // Gives a core without a canvas one holding the image (also used on an empty core).
  void materialiseImage(SharedBitmapImage& image);
  // After every pixel change.
  void changed(const SRECT& rect, bool invalidateTextures);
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
