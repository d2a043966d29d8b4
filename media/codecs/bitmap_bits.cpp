// The pixel record: geometry and its check copies, allocation, the counted lock, building from the cache
// item, purging, the transparent-border scan and the per-format pixel fetches.
#include "media/codecs/bitmap_bits.h"

#include <cstring>

#include "media/codecs/bitmap_cache.h"
#include "media/codecs/bitmap_sampling.h"
#include "media/codecs/image_builder.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc.h"

namespace coreplayer {

namespace {

uint32_t emptyFetch(const BitmapBits&, int32_t, int32_t) {
  return 0xFF000000u;
}

// Formats 0 to 3: `bits` bits per index, the leftmost pixel in the most significant bits.
template <int kBits>
uint32_t indexedFetch(const BitmapBits& b, int32_t x, int32_t y) {
  const uint8_t* row = b.pixels() + ptrdiff_t{y} * b.rowBytes();
  constexpr int kPerByte = 8 / kBits;
  const int shift = (kPerByte - 1 - x % kPerByte) * kBits;
  const uint32_t index = (row[x / kPerByte] >> shift) & ((1u << kBits) - 1);
  const BitmapColorTable* t = b.colorTable();
  return t ? t->entries[index] : 0;
}

uint32_t fetch16(const BitmapBits& b, int32_t x, int32_t y) {
  const uint8_t* p = b.pixels() + ptrdiff_t{y} * b.rowBytes() + ptrdiff_t{x} * 2;
  return widen555(p[0] | p[1] << 8);
}

uint32_t fetch32(const BitmapBits& b, int32_t x, int32_t y) {
  // A bitmap known to have a transparent border reads it without touching memory.
  if (b.borderTransparent() && (x == 0 || y == 0 || x == b.getWidth() - 1 || y == b.getHeight() - 1))
    return 0;
  uint32_t v;
  std::memcpy(&v, b.pixels() + ptrdiff_t{y} * b.rowBytes() + ptrdiff_t{x} * 4, 4);
  return v;
}

// Format 6 samples the outside frame; nothing without one.
uint32_t externalFetch(const BitmapBits& b, int32_t x, int32_t y) {
  return b.outsideFrame() ? b.outsideFrame()->readPixel(x, y) : 0;
}

constexpr PixelFetch kFetches[7] = {indexedFetch<1>, indexedFetch<2>, indexedFetch<4>, indexedFetch<8>,
                                    fetch16,         fetch32,         externalFetch};

}  // namespace

void SharedImageData::release() {
  if (count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void BitmapBitsHolder::release(bool detach) {
  if (--count > 0) {
    if (count == 1 && bits && bits->purgeWhenUnshared()) bits->purgeBits(false);
    if (detach) bits = nullptr;
    return;
  }
  BitmapBits* b = bits;
  if (b) b->setHolder(nullptr);
  delete this;
  if (!detach) delete b;
}

int BitmapBits::bitsPerPixel(uint32_t format) {
  static constexpr int kBits[7] = {1, 2, 4, 8, 16, 32, 32};
  return format < 7 ? kBits[format] : 0;
}

int32_t BitmapBits::rowBytesFor(uint32_t format, int32_t width) {
  const int64_t w = width;
  int64_t bytes;
  switch (format) {
    case bm1Bit:
      bytes = ((w + 31) >> 3) & ~int64_t{3};
      break;
    case bm2Bit:
      bytes = ((w + 15) >> 2) & ~int64_t{3};
      break;
    case bm4Bit:
      bytes = ((w + 7) >> 1) & ~int64_t{3};
      break;
    case bm8Bit:
      bytes = (w + 3) & ~int64_t{3};
      break;
    case bm16Bit:
      bytes = (2 * w + 3) & ~int64_t{3};
      break;
    case bm32Bit:
    case bmExternal:
      bytes = 4 * w;
      break;
    default:
      return 0;
  }
  // Widths come from 16-bit fields or checked sizes; a larger one gives no storage rather than a wrap.
  return bytes < 0 || bytes > kMaxPixelBytes ? 0 : static_cast<int32_t>(bytes);
}

BitmapBits::BitmapBits() : lock_(host::PlatformCriticalSection::create()), fetch_(emptyFetch) {
  format_.set(0);
}

BitmapBits::BitmapBits(SharedImageData* data, const uint8_t* record, uint32_t length) : BitmapBits() {
  setSource(data, record, length);
  if (data && data->charged && data->collector) data->collector->signalExternalAlloc(data->length.load(), 1);
}

void BitmapBits::setSource(SharedImageData* data, const uint8_t* record, uint32_t length) {
  if (data) data->addRef();
  releaseSource();
  sourceData_ = data;
  sourceRecord_ = record;
  sourceLength_ = length;
}

BitmapBits::~BitmapBits() {
  // A worker decoding into these bits finishes first.
  waitForDecode();
  if (holder_) {
    BitmapBitsHolder* h = holder_;
    holder_ = nullptr;
    h->bits = nullptr;
  }
  purgeBits(true);
  releaseDevice();
  // The item leaves the cache in its destructor.
  cacheItem_.reset();
  releaseSource();
}

void BitmapBits::releaseDevice() {
  delete texture_;
  texture_ = nullptr;
  if (context_) context_->unregisterBits(this);
  context_ = nullptr;
}

void BitmapBits::releaseSource() {
  if (sourceData_) sourceData_->release();
  sourceData_ = nullptr;
  sourceRecord_ = nullptr;
  sourceLength_ = 0;
}

void BitmapBits::reset(bool clearHolder) {
  purgeBits(true);
  if (clearHolder) holder_ = nullptr;
  releaseDevice();
  releaseSource();
  clearPixelState();
  format_.set(0);
  width_.set(0);
  height_.set(0);
  rowBytes_.set(0);
  hasAlpha_ = borrowed_ = alphaPending_ = sharedTables_ = false;
  borderTransparent_ = borderScanned_ = false;
  fetch_ = emptyFetch;
  std::memset(frameGeometry_, 0, sizeof frameGeometry_);
  frameScale_[0] = frameScale_[1] = 1;
}

void BitmapBits::clearPixelState() {
  pixels_.set(nullptr);
  locked_.set(nullptr);
  table_.reset();
  locks_ = 0;
}

void BitmapBits::selectFetch() {
  const uint32_t f = static_cast<uint32_t>(format_.get());
  fetch_ = f < 7 && width_.get() != 0 && height_.get() != 0 ? kFetches[f] : emptyFetch;
}

void BitmapBits::setFormat(uint32_t format) {
  format_.set(format);
  selectFetch();
}

void BitmapBits::setHeader(uint32_t format, int32_t width, int32_t height) {
  format_.set(format);
  width_.set(width);
  height_.set(height);
  rowBytes_.set(rowBytesFor(format, width));
  selectFetch();
}

bool BitmapBits::allocBits(uint32_t format, int32_t width, int32_t height, const BitmapColorTable* table,
                           bool alignTo32, bool noMip) {
  // A previous block is the caller's to purge first; dropping the pointer here would lose it.
  freePixels();
  clearPixelState();
  hasAlpha_ = false;
  if (table)
    for (uint32_t i = 0; i < table->count && i < 256; i++) hasAlpha_ |= (table->entries[i] >> 24) != 0xFF;
  borrowed_ = false;
  alphaPending_ = false;
  noMip_ = noMip;
  format_.set(format);
  width_.set(width);
  height_.set(height);
  selectFetch();
  int64_t row = rowBytesFor(format, width);
  if (alignTo32) row = (row + 31) & ~int64_t{31};
  rowBytes_.set(row > kMaxPixelBytes ? 0 : static_cast<int32_t>(row));
  if (format == bmExternal) return true;
  if (format <= bm8Bit && table) {
    table_ = std::make_unique<BitmapColorTable>();
    table_->count = table->count > 256 ? 256 : table->count;
    std::memcpy(table_->entries, table->entries, size_t{table_->count} * 4);
  }
  const int64_t bytes = row * (height < 0 ? 0 : int64_t{height});
  if (bytes <= 0 || bytes > kMaxPixelBytes) return false;
  pixels_.set(static_cast<uint8_t*>(QZgc::systemAlloc(static_cast<size_t>(bytes), 1)));
  onPixelsChanged(context_);
  return pixels_.get() != nullptr;
}

bool BitmapBits::allocBitsSized(uint32_t format, int32_t width, int32_t height, int32_t storageWidth,
                                int32_t storageHeight, const BitmapColorTable* table, bool alignTo32,
                                bool noMip) {
  const bool ok = allocBits(format, storageWidth, storageHeight, table, alignTo32, noMip);
  width_.set(width);
  height_.set(height);
  selectFetch();
  return ok;
}

void BitmapBits::borrowPixels(uint8_t* pixels, uint32_t format, int32_t width, int32_t height,
                              int32_t rowBytes) {
  purgeBits(false);
  clearPixelState();
  format_.set(format);
  width_.set(width);
  height_.set(height);
  rowBytes_.set(rowBytes);
  pixels_.set(pixels);
  locked_.set(pixels);
  borrowed_ = true;
  alphaPending_ = false;
  selectFetch();
}

void BitmapBits::onPixelsChanged(TextureContext* context, const void*) {
  {
    host::CriticalSectionLock hold(*lock_);
    if (decoding_) {
      refreshDeferred_ = true;
      return;
    }
  }
  if (texture_) texture_->pixelsChanged();
  // The texture belongs to its context; another context's use ends that link.
  if (context != context_) {
    if (context_) context_->unregisterBits(this);
    context_ = nullptr;
  }
}

bool BitmapBits::markDecodePending() {
  host::CriticalSectionLock hold(*lock_);
  if (decodePending_) return false;
  decodePending_ = true;
  return true;
}

void BitmapBits::beginWorkerDecode() {
  host::CriticalSectionLock hold(*lock_);
  decoding_ = true;
  decodingThread_ = std::this_thread::get_id();
}

void BitmapBits::endWorkerDecode() {
  host::CriticalSectionLock hold(*lock_);
  decoding_ = false;
  decodePending_ = false;
  decodingThread_ = std::thread::id();
  condition_.signal();
}

void BitmapBits::abandonDecode() {
  host::CriticalSectionLock hold(*lock_);
  decodePending_ = false;
  condition_.signal();
}

void BitmapBits::waitForDecode() {
  host::CriticalSectionLock hold(*lock_);
  // The event keeps a signal given before the wait, so none is lost between the unlock and the wait.
  while (decodePending_ && decodingThread_ != std::this_thread::get_id()) {
    lock_->unlock();
    condition_.wait(host::PlatformCondition::kWaitForever);
    lock_->lock();
  }
}

void BitmapBits::waitWhileDecoding() {
  host::CriticalSectionLock hold(*lock_);
  while (decoding_ && decodingThread_ != std::this_thread::get_id()) {
    lock_->unlock();
    condition_.wait(host::PlatformCondition::kWaitForever);
    lock_->lock();
  }
}

bool BitmapBits::awaitsDecode() {
  BitmapBits* top = this;
  while (top->mipParent_) top = top->mipParent_;
  host::CriticalSectionLock hold(*top->lock_);
  return top->decodePending_;
}

void BitmapBits::lockBits(bool refresh) {
  waitForDecode();
  if (borrowed_) {
    if (refresh && texture_) texture_->syncPixels(context_);
    return;
  }
  if (refresh) borderScanned_ = false;
  if (format_.get() == bmExternal) return;
  if (locks_++ > 0 && locked_.get()) return;
  if (refresh) onPixelsChanged(context_);
  buildBits();
  locked_.set(pixels_.get());
}

void BitmapBits::unlockBits() {
  if (borrowed_ || format_.get() == bmExternal) return;
  if (locks_ > 0 && --locks_ == 0) locked_.set(nullptr);
}

uint8_t* BitmapBits::getBaseAddress() {
  if (!locked_.get() && format_.get() != bmExternal) buildBits();
  return locked_.get();
}

const BitmapColorTable* BitmapBits::getColorTable() {
  if (format_.get() != bmExternal && !locked_.get()) buildBits();
  return table_.get();
}

void BitmapBits::buildBits() {
  waitForDecode();
  bool onWorker;
  {
    host::CriticalSectionLock hold(*lock_);
    onWorker = decoding_ && decodingThread_ == std::this_thread::get_id();
  }
  // The decoding worker builds nothing: what it locks it has just allocated.
  if (!pixels_.get() && cacheItem_ && !onWorker) {
    cacheItem_->rebuild();
    if (!pixels_.get()) {
      waitForDecode();
      // Room for the item, then one more try.
      if (BitmapCache* cache = cacheItem_->cache()) cache->purgeBytes(static_cast<uint32_t>(byteSize()));
      cacheItem_->rebuild();
    }
  }
  if (!borrowed_ && locks_ > 0) locked_.set(pixels_.get());
}

void BitmapBits::freePixels() {
  uint8_t* p = pixels_.get();
  if (!p || borrowed_) return;
  if (cacheItem_) cacheItem_->remove();
  locked_.set(nullptr);
  pixels_.set(nullptr);
  QZgc::systemFree(p);
}

void BitmapBits::purgeBits(bool dropMips) {
  {
    host::CriticalSectionLock hold(*lock_);
    if (decoding_) {
      purgeDeferred_ = true;
      purgeDeferredDropMips_ = dropMips;
      return;
    }
  }
  if (texture_) texture_->pixelsChanged();
  if (outsideFrame_) outsideFrame_->release();
  outsideFrame_ = nullptr;
  table_.reset();
  if (!borrowed_ && pixels_.get()) {
    freePixels();
    rowBytes_.set(0);
  }
  if (dropMips) mipChild_.reset();
}

void BitmapBits::restoreLockCount(int32_t count) {
  if (borrowed_) return;
  locks_ = count;
  locked_.set(count > 0 ? pixels_.get() : nullptr);
}

bool BitmapBits::takeDeferredPurge(bool* dropMips) {
  host::CriticalSectionLock hold(*lock_);
  if (!purgeDeferred_) return false;
  purgeDeferred_ = false;
  *dropMips = purgeDeferredDropMips_;
  return true;
}

bool BitmapBits::takeDeferredRefresh() {
  host::CriticalSectionLock hold(*lock_);
  const bool was = refreshDeferred_;
  refreshDeferred_ = false;
  return was;
}

bool BitmapBits::hasAlpha(ImageHost* host) {
  if (!pixels_.get() && !borrowed_ && alphaPending_) {
    // The item knows the movie's shared tables; bits without one are decoded on their own.
    if (cacheItem_)
      cacheItem_->rebuild();
    else
      decodeNow(this, host, nullptr, false);
  }
  return hasAlpha_;
}

void BitmapBits::scanTransparentBorder() {
  if (borderScanned_) return;
  borderTransparent_ = false;
  const int32_t w = width_.get();
  const int32_t h = height_.get();
  if (format_.get() != bm32Bit || int64_t{w} * h > kBorderScanPixels) return;
  lockBits(false);
  const uint8_t* base = locked_.get();
  if (!base || w <= 0 || h <= 0) {
    unlockBits();
    return;
  }
  const int32_t stride = rowBytes_.get();
  auto alphaAt = [&](int32_t x, int32_t y) { return base[ptrdiff_t{y} * stride + ptrdiff_t{x} * 4 + 3]; };
  bool clear = true;
  for (int32_t x = 0; x < w && clear; x++) clear = alphaAt(x, 0) == 0 && alphaAt(x, h - 1) == 0;
  for (int32_t y = 0; y < h && clear; y++) clear = alphaAt(0, y) == 0 && alphaAt(w - 1, y) == 0;
  borderTransparent_ = clear;
  borderScanned_ = true;
  unlockBits();
}

void BitmapBits::markPurgeWhenUnshared() {
  for (BitmapBits* b = this; b; b = b->mipChild_.get()) b->purgeWhenUnshared_ = true;
}

void BitmapBits::setCacheItem(std::unique_ptr<BitmapCacheItem> item) {
  cacheItem_ = std::move(item);
}

void BitmapBits::setMipChild(std::unique_ptr<BitmapBits> child) {
  mipChild_ = std::move(child);
  if (mipChild_) mipChild_->mipParent_ = this;
}

}  // namespace coreplayer
