// BitmapBits: the pixel record behind every decoded image (a movie's bitmap characters, loaded images, video
// frames, canvases viewed as images). It holds one picture in one of seven formats, rebuilds its pixels from
// the image tag they came from after the bitmap cache purged them, hands out a counted lock on the pixel
// pointer and offers one pixel fetch per format. Sizes, the format and both pixel pointers are `Guarded`:
// a record whose check copies no longer match ends the process. Decoding itself is the image builder's
// (image_builder.h); the accounting of built pixels is the cache's (bitmap_cache.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/host/threads/condition.h"
#include "platform/host/threads/critical_section.h"
#include "vm/gc/guarded.h"

namespace QZgc {
class GC;
}
namespace host {
class BackgroundThreadManager;
}

namespace coreplayer {

using QZgc::Guarded;

class BitmapBits;
class BitmapCacheItem;
class ImageHost;
class YuvConverter;
struct CanvasPixels;
struct VideoPicture;

enum BitmapBitsFormat : uint32_t {
  bm1Bit = 0,
  bm2Bit = 1,
  bm4Bit = 2,
  bm8Bit = 3,
  bm16Bit = 4,
  bm32Bit = 5,
  bmExternal = 6,
};

// The colour table of formats 0 to 3: the entry count, then 256 entries 0xAARRGGBB (premultiplied); entries
// past the count are 0.
struct BitmapColorTable {
  uint32_t count = 0;
  uint32_t entries[256] = {};
};
static_assert(sizeof(BitmapColorTable) == 1028);

// The GPU renderer's side of a record's pixels: the display context that owns its texture, and the texture.
// No GPU back end exists yet: the record calls them as the renderer will implement them, and tests give
// fakes. The two pass-through arguments of registerBits and use are the renderer's own.
class DeviceTexture;
class TextureContext {
 public:
  virtual ~TextureContext() = default;
  virtual DeviceTexture* createTexture(BitmapBits* bits) = 0;
  virtual void registerBits(BitmapBits* bits, int32_t first, int32_t second, int32_t deviceFormat) = 0;
  virtual void unregisterBits(BitmapBits* bits) = 0;
  // The capability bits of a device pixel format (0x20 mip levels, 0x04 alpha, the rest the renderer's).
  virtual uint32_t formatCapabilities(int32_t deviceFormat, int32_t first, int32_t second) = 0;
  // The player whose bitmap cache accounts the bits.
  virtual ImageHost* player() = 0;
};
class DeviceTexture {
 public:
  virtual ~DeviceTexture() = default;
  // The pixels changed: the texture's contents are stale.
  virtual void pixelsChanged() = 0;
  // Copies the texture's contents back into the pixels, for `context`.
  virtual void syncPixels(TextureContext* context) = 0;
  virtual bool isCurrent(TextureContext* context) = 0;
  virtual bool use(TextureContext* context, int32_t first, int32_t second) = 0;
  virtual bool allocate(TextureContext* context, int32_t width, int32_t height, int32_t deviceFormat) = 0;
  virtual bool upload(TextureContext* context, int32_t x, int32_t y, int32_t width, int32_t height,
                      const uint8_t* pixels, int32_t rowBytes, int32_t deviceFormat,
                      const uint32_t* colorEntries) = 0;
};
// The video decoder whose hardware-decoded frame supplies the samples of format 6; counted.
class DisplayVideoDecoder {
 public:
  virtual ~DisplayVideoDecoder() = default;
  virtual void addRef() = 0;
  virtual void release() = 0;
  // The current frame's premultiplied 0xAARRGGBB at (x, y), already clamped to the frame; 0 without one.
  virtual uint32_t readPixel(int32_t x, int32_t y) = 0;
};

// The bytes of a movie's data block that image tags are read from, counted: `length` is what is loaded so
// far. The block itself stays its owner's; `charged` blocks count their length against `collector`.
struct SharedImageData {
  const uint8_t* data = nullptr;
  std::atomic<uint32_t> length{0};
  bool charged = false;
  QZgc::GC* collector = nullptr;
  std::atomic<int32_t> count{1};

  void addRef() { count.fetch_add(1, std::memory_order_relaxed); }
  // Frees the block record (not the bytes) at the last reference.
  void release();
};

// The handle display objects and fills share for one record.
struct BitmapBitsHolder {
  BitmapBits* bits = nullptr;
  int32_t count = 1;
  // One reference less; at the last the holder goes (and the bits, unless `detach`). With `detach` and
  // references left the holder forgets the bits.
  void release(bool detach);
};

// A pixel fetch: the premultiplied 0xAARRGGBB at (x, y), which must lie inside the bitmap. Every channel of
// the result is 0 to 255; 16-bit pixels widen through kExpand5 (bitmap_sampling.h).
using PixelFetch = uint32_t (*)(const BitmapBits& bits, int32_t x, int32_t y);

// A rectangle of pixels with inclusive bounds, as the mip-level rebuilds take it.
struct MipRect {
  int32_t xmin = 0, xmax = -1, ymin = 0, ymax = -1;
};

// What a smooth sample needs of the fill that asks for it: the mode flag (set: alpha-0 pixels take no part
// in a box average and an all-transparent box keeps its centre pixel) and the source steps (16.16) for one
// destination step right and one down.
struct BitmapSampler {
  bool skipTransparent = false;
  int32_t rightDx = 0x10000, rightDy = 0, downDx = 0, downDy = 0x10000;
};

class BitmapBits {
 public:
  static constexpr int64_t kMaxPixelBytes = 0x7FFFFFFF;
  // The largest bitmap scanned for a transparent border.
  static constexpr int64_t kBorderScanPixels = 0x40000;

  BitmapBits();
  // A record whose pixels are built on demand from the image tag at `record` (starting with its tag header,
  // `length` bytes) in `data`, of which it takes a reference.
  BitmapBits(SharedImageData* data, const uint8_t* record, uint32_t length);
  virtual ~BitmapBits();
  BitmapBits(const BitmapBits&) = delete;
  BitmapBits& operator=(const BitmapBits&) = delete;

  static int bitsPerPixel(uint32_t format);
  static int32_t rowBytesFor(uint32_t format, int32_t width);

  virtual void onPixelsChanged(TextureContext* context, const void* rect = nullptr);
  virtual int32_t getWidth() const { return width_.get(); }
  virtual int32_t getHeight() const { return height_.get(); }

  // Back to the empty state; the holder link goes too with `clearHolder`.
  void reset(bool clearHolder);
  bool allocBits(uint32_t format, int32_t width, int32_t height, const BitmapColorTable* table,
                 bool alignTo32, bool noMip);
  bool allocBitsSized(uint32_t format, int32_t width, int32_t height, int32_t storageWidth,
                      int32_t storageHeight, const BitmapColorTable* table, bool alignTo32, bool noMip);
  void setFormat(uint32_t format);
  // The geometry a header-only build leaves: format (with its fetch), size and the row bytes of the format.
  void setHeader(uint32_t format, int32_t width, int32_t height);

  void lockBits(bool refresh);
  void unlockBits();
  // The locked pointer; built first when it is null (except format 6). May stay null.
  uint8_t* getBaseAddress();
  const BitmapColorTable* getColorTable();
  void buildBits();
  void purgeBits(bool dropMips);
  // The has-alpha flag, decoding first when it is still pending (`host` runs the decode).
  bool hasAlpha(ImageHost* host);
  void scanTransparentBorder();
  void pin() { pins_++; }
  void unpin() { pins_--; }
  void markPurgeWhenUnshared();
  // Points the record at `pixels` of someone else (a canvas): never freed, never purged.
  void borrowPixels(uint8_t* pixels, uint32_t format, int32_t width, int32_t height, int32_t rowBytes);

  int64_t byteSize() const { return int64_t{rowBytes_.get()} * height_.get(); }
  uint32_t format() const { return format_.get(); }
  int32_t rowBytes() const { return rowBytes_.get(); }
  uint8_t* pixels() const { return pixels_.get(); }
  uint8_t* lockedPixels() const { return locked_.get(); }
  bool hasPixels() const { return pixels_.get() != nullptr; }
  int32_t lockCount() const { return locks_; }
  int32_t pinCount() const { return pins_; }
  const BitmapColorTable* colorTable() const { return table_.get(); }
  // The pixel at (x, y) clamped into the bitmap, building the pixels first when there are none (the caller
  // holds a lock). A bitmap without a size reads opaque black; one whose build failed reads 0.
  uint32_t getPixel(int32_t x, int32_t y);
  PixelFetch fetch() const { return fetch_; }
  // A smooth sample at (x, y), 16.16 source coordinates: bilinear when the steps enlarge (or, without
  // `skipTransparent`, when the border is known transparent), else the box average of the footprint.
  uint32_t sampleSmooth(int32_t x, int32_t y, const BitmapSampler& sampler);

  // Mip levels (bitmap_mips.cpp). The half-size level, made on first request: none for bits marked without
  // levels or of an odd size or one below 2. Its pixels are built when first needed and purged by the
  // cache of `host` (category 2).
  BitmapBits* getMipChild(ImageHost* host);
  // Fills the whole level (null) or `rect` of it, from the nearest ancestor with pixels, or straight from
  // the top's image tag at a reduced scale when none has them.
  void buildMipLevel(const MipRect* rect);
  // The pixels changed over `rect` (full-size pixels): each level that has pixels rebuilds the rectangle
  // halved once per level.
  void invalidateMipRect(const MipRect& rect);
  void dropMipChain() { mipChild_.reset(); }
  BitmapBits* mipParent() const { return mipParent_; }
  // Device textures, canvas views and video frames (bitmap_device.cpp). The device pixel format of a record
  // format (0-3 as they are, 16-bit 7, 32-bit and outside frames 11).
  static int32_t deviceFormatOf(uint32_t format);
  // Uploads the level `levels` halvings down (or the nearest there is) and uses it; when the device refuses
  // it, the bits themselves and then each smaller level in turn. Whether one upload succeeded.
  bool prepareTexture(TextureContext* context, int32_t first, int32_t levels, int32_t second);
  bool uploadTexture(TextureContext* context, int32_t first, int32_t second, int32_t deviceFormat);
  uint32_t textureFlags(TextureContext* context, int32_t first, int32_t second);
  // The pixels changed for the bits and every level.
  void notifyChain(TextureContext* context);
  // Makes the record a view of a canvas's pixels (null: of none): never purged, never with levels.
  void attachCanvas(const CanvasPixels* canvas, int32_t width, int32_t height);
  // Replaces the outside frame of format 6, taking a reference on the new one and releasing the old.
  void setOutsideFrame(DisplayVideoDecoder* decoder);
  // A decoded picture into 32-bit pixels (reallocated, with the flag, when the size changed), converted in
  // row bands over the player's workers; false without pixels.
  bool copyVideoFrame(const VideoPicture& picture, host::BackgroundThreadManager* workers);
  bool reallocated() const { return reallocated_; }
  void clearReallocated() { reallocated_ = false; }

  // Decodes the image tag of `top` straight into `level` at 1/`divisor` (2, 4 or 8) of its size.
  static bool decodeScaled(BitmapBits* level, BitmapBits* top, int divisor, ImageHost* host);

  bool hasAlphaFlag() const { return hasAlpha_; }
  void setHasAlpha(bool v) { hasAlpha_ = v; }
  bool alphaPending() const { return alphaPending_; }
  void setAlphaPending(bool v) { alphaPending_ = v; }
  bool borrowed() const { return borrowed_; }
  bool sharedTables() const { return sharedTables_; }
  void setSharedTables(bool v) { sharedTables_ = v; }
  bool purgeWhenUnshared() const { return purgeWhenUnshared_; }
  bool noMip() const { return noMip_; }
  bool borderTransparent() const { return borderTransparent_; }
  bool borderScanned() const { return borderScanned_; }
  bool decodePending() const { return decodePending_; }
  bool decoding() const { return decoding_; }

  // Points the record at another source (null: none), releasing the previous block.
  void setSource(SharedImageData* data, const uint8_t* record, uint32_t length);
  SharedImageData* sourceData() const { return sourceData_; }
  const uint8_t* sourceRecord() const { return sourceRecord_; }
  uint32_t sourceLength() const { return sourceLength_; }
  BitmapCacheItem* cacheItem() const { return cacheItem_.get(); }
  void setCacheItem(std::unique_ptr<BitmapCacheItem> item);
  BitmapBits* mipChild() const { return mipChild_.get(); }
  void setMipChild(std::unique_ptr<BitmapBits> child);
  DeviceTexture* deviceTexture() const { return texture_; }
  TextureContext* deviceContext() const { return context_; }
  BitmapBitsHolder* holder() const { return holder_; }
  DisplayVideoDecoder* outsideFrame() const { return outsideFrame_; }
  void setHolder(BitmapBitsHolder* h) { holder_ = h; }

  // The asynchronous decoder's hand-over (player/core/player/image_decode_job.h). `markDecodePending` sets
  // the decode-pending flag unless it is set already (false then); the worker brackets its decode with
  // `beginWorkerDecode` and `endWorkerDecode`, which clears both flags and wakes a waiter; `abandonDecode`
  // clears the pending flag of a decode that never ran.
  bool markDecodePending();
  void beginWorkerDecode();
  void endWorkerDecode();
  void abandonDecode();
  // Waits while a decode of another thread is pending: the main thread's locks and builds never run beside
  // the worker's, nor before its pixels are there.
  void waitForDecode();
  // Waits only while another thread's decode is running, not while one is queued (a cancelled job's).
  void waitWhileDecoding();
  // Whether the image these bits are (or are a level of) has a background decode pending: the renderer
  // draws nothing of it meanwhile rather than wait for the worker.
  bool awaitsDecode();

  // The decode-state lock and its condition (the asynchronous decoder's).
  host::PlatformCriticalSection& lock() { return *lock_; }
  host::PlatformCondition& decodeDone() { return condition_; }
  // Puts the lock count back after a build (allocation clears it), the locked pointer with it.
  void restoreLockCount(int32_t count);
  // Deferred work of a purge or a refresh that met a running decode; the builder's finish runs it.
  bool takeDeferredPurge(bool* dropMips);
  bool takeDeferredRefresh();

  // For the death tests of the check copies.
  Guarded<int32_t>& widthForTest() { return width_; }
  Guarded<int32_t>& rowBytesForTest() { return rowBytes_; }
  Guarded<uint64_t>& formatForTest() { return format_; }
  Guarded<uint8_t*>& pixelsForTest() { return pixels_; }

 private:
  void clearPixelState();
  void freePixels();
  // Destroys the device texture and leaves the device context.
  void releaseDevice();
  void selectFetch();
  void releaseSource();

  DeviceTexture* texture_ = nullptr;
  TextureContext* context_ = nullptr;
  Guarded<uint8_t*> pixels_;
  Guarded<uint8_t*> locked_;
  std::unique_ptr<BitmapColorTable> table_;
  // Widened to 64 bits before the cookie, as the unsigned format is.
  Guarded<uint64_t> format_;
  Guarded<int32_t> width_;
  Guarded<int32_t> height_;
  Guarded<int32_t> rowBytes_;
  int32_t locks_ = 0;
  int32_t pins_ = 0;
  std::unique_ptr<BitmapCacheItem> cacheItem_;
  BitmapBits* mipParent_ = nullptr;
  SharedImageData* sourceData_ = nullptr;
  const uint8_t* sourceRecord_ = nullptr;
  uint32_t sourceLength_ = 0;
  int32_t frameGeometry_[4] = {};
  int32_t frameScale_[2] = {1, 1};
  bool hasAlpha_ = false;
  bool borrowed_ = false;
  bool purgeWhenUnshared_ = false;
  bool alphaPending_ = false;
  std::unique_ptr<host::PlatformCriticalSection> lock_;
  host::PlatformCondition condition_;
  bool decodePending_ = false;
  bool decoding_ = false;
  // The worker decoding now (decoding_ set): its own locks do not wait for itself.
  std::thread::id decodingThread_;
  bool purgeDeferred_ = false;
  bool purgeDeferredDropMips_ = false;
  bool refreshDeferred_ = false;
  bool noMip_ = false;
  bool sharedTables_ = false;
  bool reallocated_ = false;
  std::unique_ptr<BitmapBits> mipChild_;
  BitmapBitsHolder* holder_ = nullptr;
  DisplayVideoDecoder* outsideFrame_ = nullptr;
  PixelFetch fetch_;
  bool borderTransparent_ = false;
  bool borderScanned_ = false;
};

// A canvas's pixels as a record views them (the canvas describes itself into this).
struct CanvasPixels {
  uint32_t format = bm32Bit;  // bm16Bit or bm32Bit
  uint8_t* pixels = nullptr;
  int32_t rowBytes = 0;
  bool hasAlpha = false;
};

// A decoded 4:2:0 picture, its conversion and what the video display reads of it.
struct VideoPicture {
  const uint8_t* y = nullptr;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  size_t yStride = 0, uvStride = 0;
  int32_t width = 0, height = 0;
  const YuvConverter* converter = nullptr;
  bool hasAlpha = false;
  int32_t geometry[4] = {};
  int32_t scale[2] = {1, 1};
};

// The row bands of a frame conversion: with `workers` taken (at most 15) each band has height / (workers
// + 1) rows, but at least 64, and then there are as many bands as 64-row bands begin in the frame, less one;
// the workers convert the bands from the top, the caller every row after them. Answers the band count and
// the rows per band.
int32_t planVideoBands(int32_t height, int32_t workers, int32_t* rowsPerBand);

// Each destination pixel (x, y) of `rect` becomes, per channel, the sum of the source pixels (2x, 2y),
// (2x + 1, 2y), (2x, 2y + 1) and (2x + 1, 2y + 1) shifted right by 2, as a 32-bit word. Sources of format 3
// (through `table`), 4 and 5 are read; any other format leaves the destination as it was.
void downsample2x2(const uint8_t* source, int32_t sourceRowBytes, uint32_t sourceFormat, uint8_t* destination,
                   int32_t destinationRowBytes, const MipRect& rect, const BitmapColorTable* table);
// `factor` (2, 4 or 8, or a larger power of 2) source rows in their own format, starting at the band's first
// column, halved log2(factor) times into one row of `columns` 32-bit pixels at `out`; `scratch` holds the
// intermediate band.
void halveBand(const uint8_t* source, int32_t sourceRowBytes, uint32_t sourceFormat,
               const BitmapColorTable* table, int32_t columns, int32_t factor, uint8_t* out,
               std::vector<uint32_t>* scratch);

}  // namespace coreplayer
