// What a BitmapBits is to the GPU renderer and the video code: the device texture made from its pixels (or
// from a smaller mip level the device accepts), its capability flags, the view of a canvas's pixels, the
// outside frame of format 6 and the copy of a decoded video picture into 32-bit pixels, converted in row
// bands over the player's background workers.
#include <algorithm>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/bitmap_cache.h"
#include "media/codecs/image_host.h"
#include "media/codecs/yuv_convert.h"
#include "platform/host/threads/background_threads.h"

namespace coreplayer {

namespace {

constexpr int32_t kMaxBandWorkers = 15;
constexpr int32_t kMinBandRows = 64;

// One band of a frame conversion, run by a background worker.
class BandJob final : public host::BackgroundWork {
 public:
  BandJob(const VideoPicture& picture, uint8_t* pixels, int32_t rowBytes, int32_t first, int32_t end)
      : picture_(picture), pixels_(pixels), rowBytes_(rowBytes), first_(first), end_(end) {}
  void work() override { convertBand(picture_, pixels_, rowBytes_, first_, end_); }

  static void convertBand(const VideoPicture& p, uint8_t* pixels, int32_t rowBytes, int32_t first,
                          int32_t end) {
    const YuvPlanes planes{p.y, p.u, p.v, p.yStride, p.uvStride, p.width, p.height};
    p.converter->convertRows(planes, reinterpret_cast<uint32_t*>(pixels), size_t(rowBytes), first, end);
  }

 private:
  const VideoPicture& picture_;
  uint8_t* pixels_;
  int32_t rowBytes_;
  int32_t first_, end_;
};

}  // namespace

int32_t BitmapBits::deviceFormatOf(uint32_t format) {
  static constexpr int32_t kDevice[7] = {0, 1, 2, 3, 7, 11, 11};
  return format < 7 ? kDevice[format] : 0;
}

bool BitmapBits::prepareTexture(TextureContext* context, int32_t first, int32_t levels, int32_t second) {
  ImageHost* host = context ? context->player() : nullptr;
  BitmapBits* level = this;
  for (int32_t i = 0; i < levels; i++) {
    BitmapBits* child = level->getMipChild(host);
    if (!child) break;
    level = child;
  }
  if (level->uploadTexture(context, first, second, deviceFormatOf(level->format()))) return true;
  // The device refused that level: the full size, then each smaller level in turn.
  for (BitmapBits* b = this; b; b = b->getMipChild(host))
    if (b != level && b->uploadTexture(context, first, second, deviceFormatOf(b->format()))) return true;
  return false;
}

bool BitmapBits::uploadTexture(TextureContext* context, int32_t first, int32_t second, int32_t deviceFormat) {
  if (!context) return false;
  if (!context_) {
    context_ = context;
    context->registerBits(this, first, second, deviceFormat);
  }
  if (!texture_) texture_ = context->createTexture(this);
  if (!texture_) return false;
  if (cacheItem_ && cacheItem_->cache()) cacheItem_->cache()->markUsed(cacheItem_.get());
  if (!texture_->isCurrent(context)) {
    lockBits(false);
    const uint8_t* p = locked_.get();
    if ((!pixels_.get() && !borrowed_) || !p) {
      unlockBits();
      return false;
    }
    const uint32_t f = static_cast<uint32_t>(format_.get());
    const uint32_t* entries = f <= bm8Bit && table_ ? table_->entries : nullptr;
    const int32_t w = width_.get(), h = height_.get();
    const bool ok = texture_->allocate(context, w, h, deviceFormat) &&
                    texture_->upload(context, 0, 0, w, h, p, rowBytes_.get(), deviceFormat, entries);
    unlockBits();
    if (!ok) return false;
  }
  return texture_->use(context, first, second);
}

uint32_t BitmapBits::textureFlags(TextureContext* context, int32_t first, int32_t second) {
  uint32_t flags = context ? context->formatCapabilities(deviceFormatOf(format()), first, second) : 0;
  if (!noMip_) {
    const int32_t w = width_.get(), h = height_.get();
    flags = (w & 1) == 0 && (h & 1) == 0 ? flags | 0x20 : flags & ~0x20u;
  }
  if (hasAlpha_) flags |= 0x04;
  return flags;
}

void BitmapBits::notifyChain(TextureContext* context) {
  for (BitmapBits* b = this; b; b = b->mipChild_.get()) b->onPixelsChanged(context);
}

void BitmapBits::attachCanvas(const CanvasPixels* canvas, int32_t width, int32_t height) {
  // A view has no levels and no pixels of its own; its canvas is not the cache's to purge.
  noMip_ = true;
  mipChild_.reset();
  mipParent_ = nullptr;
  freePixels();
  clearPixelState();
  if (texture_) texture_->pixelsChanged();
  releaseDevice();
  cacheItem_.reset();
  width_.set(width);
  height_.set(height);
  locks_ = 1;
  borrowed_ = true;
  alphaPending_ = false;
  if (canvas) {
    hasAlpha_ = canvas->hasAlpha;
    format_.set(canvas->format);
    pixels_.set(canvas->pixels);
    locked_.set(canvas->pixels);
    rowBytes_.set(canvas->rowBytes);
  } else {
    hasAlpha_ = false;
    format_.set(bm32Bit);
    rowBytes_.set(0);
  }
  selectFetch();
}

void BitmapBits::setOutsideFrame(DisplayVideoDecoder* decoder) {
  if (decoder) decoder->addRef();
  if (outsideFrame_) outsideFrame_->release();
  outsideFrame_ = decoder;
}

int32_t planVideoBands(int32_t height, int32_t workers, int32_t* rowsPerBand) {
  workers = std::clamp(workers, 0, kMaxBandWorkers);
  *rowsPerBand = height;
  if (workers == 0 || height <= 0) return 0;
  int32_t rows = height / (workers + 1);
  int32_t bands = workers;
  if (rows < kMinBandRows) {
    rows = kMinBandRows;
    bands = std::min(workers, (height + kMinBandRows - 1) / kMinBandRows - 1);
  }
  *rowsPerBand = rows;
  return bands;
}

bool BitmapBits::copyVideoFrame(const VideoPicture& picture, host::BackgroundThreadManager* workers) {
  const int32_t w = picture.width, h = picture.height;
  if (!picture.converter || w <= 0 || h <= 0) return false;
  if (w != width_.get() || h != height_.get() || borrowed_ || !pixels_.get()) {
    purgeBits(true);
    if (!allocBits(bm32Bit, w, h, nullptr, false, false)) return false;
    reallocated_ = true;
  }
  hasAlpha_ = picture.hasAlpha;
  std::copy(picture.geometry, picture.geometry + 4, frameGeometry_);
  std::copy(picture.scale, picture.scale + 2, frameScale_);
  lockBits(true);
  uint8_t* out = locked_.get();
  if (!out) {
    unlockBits();
    return false;
  }
  const int32_t stride = rowBytes_.get();
  host::BackgroundThread* taken[kMaxBandWorkers] = {};
  int32_t rows = h;
  const int32_t available = workers ? std::min(workers->count(), kMaxBandWorkers) : 0;
  const int32_t bands = planVideoBands(h, available, &rows);
  const int32_t got = bands > 0 ? std::max(workers->acquire(bands, taken, true), 0) : 0;
  std::unique_ptr<BandJob> jobs[kMaxBandWorkers];
  for (int32_t i = 0; i < got; i++) {
    jobs[i] = std::make_unique<BandJob>(picture, out, stride, i * rows, (i + 1) * rows);
    taken[i]->post(host::kJobWork, static_cast<host::BackgroundWork*>(jobs[i].get()));
  }
  // The bands no worker took, and every row after them.
  BandJob::convertBand(picture, out, stride, got * rows, h);
  for (int32_t i = 0; i < got; i++) taken[i]->waitDone();
  invalidateMipRect({0, w - 1, 0, h - 1});
  unlockBits();
  return true;
}

}  // namespace coreplayer
