// The half-size levels of a BitmapBits: each level is a 32-bit record of half its parent's width and height,
// built on first use from the nearest ancestor that has pixels (every 2 x 2 block summed and shifted right
// by 2, over as many halvings as the levels between them) or, when no ancestor has any, decoded straight
// from the top's image tag at 1/2, 1/4 or 1/8 of its size. Levels are purgeable like decoded images
// (category 2) and rebuilt the same way; bitmaps whose pixels change rebuild the changed rectangle.
#include <algorithm>
#include <cstring>
#include <vector>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/bitmap_cache.h"
#include "media/codecs/bitmap_sampling.h"
#include "media/codecs/image_builder.h"
#include "media/codecs/image_host.h"

namespace coreplayer {

namespace {

uint32_t sourcePixel(const uint8_t* row, int32_t x, uint32_t format, const BitmapColorTable* table) {
  switch (format) {
    case bm8Bit:
      return table ? table->entries[row[x]] : 0;
    case bm16Bit:
      return widen555(row[2 * x] | row[2 * x + 1] << 8);
    default: {
      uint32_t v;
      std::memcpy(&v, row + ptrdiff_t{x} * 4, 4);
      return v;
    }
  }
}

bool halvable(uint32_t format) {
  return format == bm8Bit || format == bm16Bit || format == bm32Bit;
}

}  // namespace

void downsample2x2(const uint8_t* source, int32_t sourceRowBytes, uint32_t sourceFormat, uint8_t* destination,
                   int32_t destinationRowBytes, const MipRect& rect, const BitmapColorTable* table) {
  if (!halvable(sourceFormat)) return;
  for (int32_t y = rect.ymin; y <= rect.ymax; y++) {
    const uint8_t* top = source + ptrdiff_t{2 * y} * sourceRowBytes;
    const uint8_t* bottom = top + sourceRowBytes;
    uint8_t* out = destination + ptrdiff_t{y} * destinationRowBytes;
    for (int32_t x = rect.xmin; x <= rect.xmax; x++) {
      const uint32_t p[4] = {sourcePixel(top, 2 * x, sourceFormat, table),
                             sourcePixel(top, 2 * x + 1, sourceFormat, table),
                             sourcePixel(bottom, 2 * x, sourceFormat, table),
                             sourcePixel(bottom, 2 * x + 1, sourceFormat, table)};
      // Two channels per word with 8 spare bits each: four summed channels cannot carry into the next.
      const uint32_t even =
          (p[0] & 0x00FF00FF) + (p[1] & 0x00FF00FF) + (p[2] & 0x00FF00FF) + (p[3] & 0x00FF00FF);
      const uint32_t odd = ((p[0] >> 8) & 0x00FF00FF) + ((p[1] >> 8) & 0x00FF00FF) +
                           ((p[2] >> 8) & 0x00FF00FF) + ((p[3] >> 8) & 0x00FF00FF);
      const uint32_t v = ((even >> 2) & 0x00FF00FF) | (((odd >> 2) & 0x00FF00FF) << 8);
      std::memcpy(out + ptrdiff_t{x} * 4, &v, 4);
    }
  }
}

void halveBand(const uint8_t* source, int32_t sourceRowBytes, uint32_t sourceFormat,
               const BitmapColorTable* table, int32_t columns, int32_t factor, uint8_t* out,
               std::vector<uint32_t>* scratch) {
  if (columns <= 0 || factor < 2) return;
  int32_t width = columns * factor / 2, rows = factor / 2;
  if (factor == 2) {
    downsample2x2(source, sourceRowBytes, sourceFormat, out, 0, {0, columns - 1, 0, 0}, table);
    return;
  }
  scratch->assign(size_t(width) * size_t(rows), 0);
  uint8_t* band = reinterpret_cast<uint8_t*>(scratch->data());
  const int32_t stride = width * 4;
  downsample2x2(source, sourceRowBytes, sourceFormat, band, stride, {0, width - 1, 0, rows - 1}, table);
  // Later halvings work in place: each written pixel lies before every pixel still to be read.
  while (rows > 2) {
    width /= 2;
    rows /= 2;
    downsample2x2(band, stride, bm32Bit, band, stride, {0, width - 1, 0, rows - 1}, nullptr);
  }
  downsample2x2(band, stride, bm32Bit, out, 0, {0, columns - 1, 0, 0}, nullptr);
}

BitmapBits* BitmapBits::getMipChild(ImageHost* host) {
  if (noMip_) return nullptr;
  if (mipChild_) return mipChild_.get();
  const int32_t w = width_.get(), h = height_.get();
  if (w < 2 || h < 2 || (w & 1) || (h & 1)) return nullptr;
  auto child = std::make_unique<BitmapBits>();
  child->setHeader(bm32Bit, w / 2, h / 2);
  child->hasAlpha_ = hasAlpha_;
  child->borderTransparent_ = borderTransparent_;
  child->borderScanned_ = borderScanned_;
  // Not accounted until its pixels exist.
  child->setCacheItem(std::make_unique<MipLevelItem>(host ? host->imageCache() : nullptr, host, child.get()));
  setMipChild(std::move(child));
  return mipChild_.get();
}

void BitmapBits::buildMipLevel(const MipRect* rect) {
  if (!mipParent_) return;
  const int32_t w = width_.get(), h = height_.get();
  MipRect r{0, w - 1, 0, h - 1};
  if (rect)
    r = {std::max(rect->xmin, 0), std::min(rect->xmax, w - 1), std::max(rect->ymin, 0),
         std::min(rect->ymax, h - 1)};
  BitmapCacheItem* item = cacheItem_.get();
  if (r.xmin > r.xmax || r.ymin > r.ymax) {
    if (item) item->touch();
    return;
  }
  // The nearest ancestor with pixels, and how many times smaller this level is.
  BitmapBits* source = mipParent_;
  int32_t factor = 2;
  while (!source->hasPixels() && !source->borrowed_ && source->mipParent_) {
    source = source->mipParent_;
    factor *= 2;
  }
  const int32_t locks = locks_;
  if (!source->hasPixels() && !source->borrowed_) {
    bool pending;
    {
      host::CriticalSectionLock hold(*source->lock_);
      pending = source->decodePending_;
    }
    ImageHost* host = item ? static_cast<MipLevelItem*>(item)->host() : nullptr;
    if (factor > 8) {
      // Three halvings below the top is as far as a reduced decode reaches: that level is the source.
      BitmapBits* third = source->mipChild_->mipChild_->mipChild_.get();
      third->buildMipLevel(nullptr);
      source = third;
      factor /= 8;
    } else if (!pending && decodeScaled(this, source, factor, host)) {
      restoreLockCount(locks);
      if (item) item->touch();
      return;
    }
  }
  source->lockBits(false);
  const uint8_t* base = source->lockedPixels();
  const uint32_t format = static_cast<uint32_t>(source->format_.get());
  const int64_t sourceRowBytes = source->rowBytes_.get();
  // An ancestor is exactly `factor` times larger; anything else (a borrowed canvas of another size) is not
  // read past its end.
  if (!base || int64_t{w} * factor > source->width_.get() || int64_t{h} * factor > source->height_.get()) {
    source->unlockBits();
    return;
  }
  if (!pixels_.get()) {
    if (!allocBits(bm32Bit, w, h, nullptr, true, false)) {
      source->unlockBits();
      return;
    }
    hasAlpha_ = source->hasAlpha_;
    restoreLockCount(locks);
  }
  const int32_t bytesPerPixel = BitmapBits::bitsPerPixel(format) / 8;
  std::vector<uint32_t> scratch;
  uint8_t* out = pixels_.get();
  const int32_t stride = rowBytes_.get();
  for (int32_t y = r.ymin; y <= r.ymax; y++) {
    const uint8_t* band =
        base + int64_t{y} * factor * sourceRowBytes + int64_t{r.xmin} * factor * bytesPerPixel;
    halveBand(band, int32_t(sourceRowBytes), format, source->table_.get(), r.xmax - r.xmin + 1, factor,
              out + int64_t{y} * stride + int64_t{r.xmin} * 4, &scratch);
  }
  source->unlockBits();
  if (item) item->touch();
}

void BitmapBits::invalidateMipRect(const MipRect& rect) {
  MipRect r = rect;
  for (BitmapBits* level = mipChild_.get(); level; level = level->mipChild_.get()) {
    r = {r.xmin / 2, r.xmax / 2, r.ymin / 2, r.ymax / 2};
    if (level->hasPixels()) level->buildMipLevel(&r);
  }
}

bool BitmapBits::decodeScaled(BitmapBits* level, BitmapBits* top, int divisor, ImageHost* host) {
  if (divisor != 2 && divisor != 4 && divisor != 8) return false;
  ImageBuilder builder(top, host, nullptr);
  return builder.decodeScaled(level, divisor);
}

}  // namespace coreplayer
