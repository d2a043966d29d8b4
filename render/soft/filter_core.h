// The native core every bitmap filter derives from: its place in a display object's filter list, the GPU
// renderer's per-filter object, the bounds and apply operations each filter provides, and the band-parallel
// application that most filters use above 4000 destination pixels. The filters themselves and the blur
// kernel live in their own files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "player/movie/geom/srect.h"
#include "render/soft/blur.h"
#include "render/soft/surface_canvas.h"

namespace coreplayer {

class BitmapFilterCore;
class SwfBitParser;

// What the GPU renderer keeps per filter; destroyed through its own destructor.
class FilterGpuObject {
 public:
  virtual ~FilterGpuObject() = default;
};

// The GPU context's list of the filters that own a GPU object, so that it can drop them all at once.
class FilterResourceList {
 public:
  ~FilterResourceList();
  bool contains(const BitmapFilterCore* f) const;
  int count() const;
  // Asks every filter in the list to drop its GPU object (which unlinks it).
  void releaseAll();

 private:
  friend class BitmapFilterCore;
  BitmapFilterCore* head_ = nullptr;
};

class FilterGpuContext {
 public:
  virtual ~FilterGpuContext() = default;
  virtual std::unique_ptr<FilterGpuObject> createObjectFor(BitmapFilterCore& filter) = 0;
  virtual FilterResourceList* resourceList() = 0;
};

// The background workers a band-parallel filter may borrow: acquireIdle hands out up to `max` workers
// (numbered from 0), post starts a job on one of them and wait blocks until it is done.
class FilterWorkerPool {
 public:
  virtual ~FilterWorkerPool() = default;
  virtual int size() const = 0;
  virtual int acquireIdle(int max) = 0;
  virtual void post(int worker, std::function<void()> job) = 0;
  virtual void wait(int worker) = 0;
};

// What a filter's apply uses of the player: the view's canvas creation (temporary canvases), the
// background workers for bands, the running content's file version and the player's bitmap size rule.
struct FilterEnvironment {
  CanvasFactory* factory = nullptr;
  FilterWorkerPool* pool = nullptr;
  int32_t contentVersion = 10;
};

enum FilterType : int32_t {
  kFilterDropShadow = 0,
  kFilterBlur = 1,
  kFilterGlow = 2,
  kFilterBevel = 3,
  kFilterGradientGlow = 4,
  kFilterConvolution = 5,
  kFilterColorMatrix = 6,
  kFilterGradientBevel = 7,
  kFilterDisplacementMap = 8,
  kFilterShader = 10,
};

class BitmapFilterCore {
 public:
  BitmapFilterCore() = default;
  BitmapFilterCore(const BitmapFilterCore&) = delete;
  BitmapFilterCore& operator=(const BitmapFilterCore&) = delete;
  // Clears the list links, drops the GPU object and leaves the GPU context's list.
  virtual ~BitmapFilterCore();

  // Destroys the GPU object and leaves the context's list; nothing without one.
  virtual void releaseGpuObject();
  virtual int32_t reservedA() const { return 0; }
  virtual int32_t reservedB() const { return 0; }
  // Kind code of the legacy script class that wraps this filter.
  virtual int32_t legacyKind() const = 0;
  virtual int32_t filterType() const = 0;
  // out = in grown by the filter's reach, each growth scaled by multiplier (the size of a pixel in the
  // rectangle's units); false when a growth overflows 32 bits. in and out may be the same rectangle.
  virtual bool growBounds(const SRECT& content, const SRECT& in, SRECT* out, int32_t multiplier,
                          const FilterScale& scale) const = 0;
  // Filters srcRect of src into dst, whose pixel (0, 0) shows source position (-left, -top growth).
  virtual bool apply(Canvas* src, const SRECT& srcRect, Canvas* dst, const SRECT& dstRect,
                     const SRECT& content, const FilterScale& scale) = 0;
  // One horizontal band of apply, rectangles already clipped and in the canvases' own coordinates. It may
  // only read the source band (plus the filter's reach) and only write the destination band.
  virtual bool applyBand(Canvas* src, const SRECT& srcRect, Canvas* dst, const SRECT& dstRect,
                         const SRECT& content, const FilterScale& scale, const void* aux,
                         const SRECT* auxRect) = 0;
  virtual const char* className() const = 0;
  virtual std::unique_ptr<BitmapFilterCore> clone() const = 0;
  virtual bool equals(const BitmapFilterCore& other) const = 0;

  // The filter's GPU object, asking the context to make one when there is none and linking the filter into
  // the context's list (once).
  FilterGpuObject* gpuObjectFor(FilterGpuContext& context);
  FilterGpuObject* gpuObject() const { return gpuObject_.get(); }

  // The growth to the left and to the top: -xmin and -ymin of (0, 100, 0, 100) grown with itself as content.
  bool growthProbe(const FilterScale& scale, int32_t* left, int32_t* top) const;

  // The player's services for apply; clones share them.
  FilterEnvironment environment;

  // The display object's filter list.
  BitmapFilterCore* next = nullptr;
  BitmapFilterCore* previous = nullptr;

 private:
  friend class FilterResourceList;
  void unlinkFromResources();

  std::unique_ptr<FilterGpuObject> gpuObject_;
  FilterResourceList* resourceOwner_ = nullptr;
  BitmapFilterCore* resourceNext_ = nullptr;
  BitmapFilterCore* resourcePrev_ = nullptr;
};

// A display object's filters in application order; owns them.
struct FilterList {
  BitmapFilterCore* head = nullptr;
  BitmapFilterCore* tail = nullptr;
  int32_t count = 0;

  FilterList() = default;
  FilterList(const FilterList&) = delete;
  FilterList& operator=(const FilterList&) = delete;
  ~FilterList() { clear(); }
  void append(std::unique_ptr<BitmapFilterCore> f);
  // Destroys every filter, head first, and empties the list.
  void clear();

  // The filter list of a placement record (count byte, then an identifier byte and the filter's record per
  // filter), appended to the list: the position after the record, or 0 when it is truncated or the stream
  // failed (the stream's error flag is then set; filters read before the failure stay in the list).
  int32_t readSwf(SwfBitParser& p);
  // Empties the list and appends a clone of every filter of other, in order; itself: nothing.
  FilterList& assign(const FilterList& other);
  // Same count, and in step the same filter types answering equals.
  bool equals(const FilterList& other) const;
};

// Destination regions above this many pixels are split into bands over background workers.
constexpr int64_t kFilterBandMinPixels = 4000;

// The band-parallel apply: locks both canvases for their regions, splits the destination region (and the
// source and auxiliary rectangles by the same rows) into one band per acquired worker plus a last band the
// caller runs itself, waits for every worker and unlocks. areaTest false skips the 4000-pixel test (the
// displacement filter always asks for workers). False when a lock fails or any band fails.
bool applyFilterInBands(BitmapFilterCore& filter, Canvas* src, const SRECT& srcRect, Canvas* dst,
                        const SRECT& dstRect, const SRECT& content, const FilterScale& scale, const void* aux,
                        const SRECT* auxRect, FilterWorkerPool* pool, bool areaTest = true);

// What applyFilterAt did.
enum class FilterPlacement { kApplied, kBoundsRefused, kApplyFailed };
// A bitmap's filter apply at scale 1: the filter's bounds for srcRect of src (the source bitmap's bounds
// being content), moved to dstPoint, are the affected area of dst, which must stay within 32 bits and be a
// bitmap size the content version may make (else kBoundsRefused); the filter writes there (kApplyFailed
// when it cannot). placed receives the affected area. The filter's environment is the caller's.
FilterPlacement applyFilterAt(BitmapFilterCore& filter, Canvas* src, const SRECT& srcRect,
                              const SRECT& content, Canvas* dst, SPOINT dstPoint, int32_t contentVersion,
                              SRECT* placed);

// The parts of b outside a as up to four rectangles (left strip, right strip, then the top and bottom
// strips between them); b itself when it is empty or does not touch a. Returns the count.
int subtractRect(const SRECT& a, const SRECT& b, SRECT pieces[4]);

}  // namespace coreplayer
