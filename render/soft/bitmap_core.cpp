// Life of a bitmap core: creation from a size, an image or another core, materialising a shared image,
// change notification, memory charge, dispose and destroy, and the pixel scroll (see bitmap_core.h).
#include "render/soft/bitmap_core.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/soft/bitmap_size.h"
#include "render/soft/colour_math.h"

namespace coreplayer {

SBitmapCore::SBitmapCore(BitmapCoreHost* host) : host_(host) {
  reset();
}

SBitmapCore::~SBitmapCore() {
  destroy();
}

SBitmapCore* SBitmapCore::create(BitmapCoreHost* host) {
  auto* core = new SBitmapCore(host);
  core->heapAllocated_ = true;
  return core;
}

void SBitmapCore::reset() {
  pixels_.set(nullptr);
  stride_.set(0);
}

bool SBitmapCore::adoptCanvas(std::unique_ptr<Canvas> c, int32_t recordKind) {
  if (!c || !c->hasStorage() || !c->lock()) return false;
  c->setAttachment(std::make_unique<BitmapMemoryRecord>(recordKind, canvasBytes(*c)));
  canvas_ = std::move(c);
  int32_t stride = canvas_->getRowBytes() / 4;
  uint8_t* top = canvas_->row(0);
  if (canvas_->isBottomUp()) stride = -stride;
  pixels_.set(reinterpret_cast<uint32_t*>(top));
  stride_.set(stride);
  return true;
}

void SBitmapCore::releaseCanvas() {
  if (canvas_) {
    if (canvas_->hasStorage()) canvas_->unlock(false);
    canvas_.reset();
  }
  reset();
}

void SBitmapCore::releaseShared(bool purge) {
  if (!shared_) return;
  shared_->releaseShare(purge);
  shared_ = nullptr;
}

void SBitmapCore::initEmpty() {
  releaseAll();
  useCount_ = 0;
}

void SBitmapCore::initWithSize(int32_t width, int32_t height, bool transparent, uint32_t fill,
                               bool scriptFlag) {
  releaseAll();
  useCount_ = 1;
  CanvasFactory* view = host_ ? host_->canvasFactory() : nullptr;
  if (width <= 0 || height <= 0 || !view || !isBitmapSizeAllowed(host_->contentVersion(), width, height))
    return;
  std::unique_ptr<Canvas> c = view->createCanvas(width, height, transparent ? kPixelArgb32 : kPixelRgb32,
                                                 0x10100 | (scriptFlag ? 1 : 0));
  if (!adoptCanvas(std::move(c), BitmapMemoryRecord::kPixels)) return;
  updateMemoryCharge();
  uint32_t word = transparent ? multiplyArgbByAlpha(fill | 0xFF000000u, fill >> 24) : fill | 0xFF000000u;
  for (int32_t y = 0; y < height; y++) std::fill_n(row(y), width, word);
}

void SBitmapCore::initFromImage(SharedBitmapImage* image) {
  releaseAll();
  useCount_ = 1;
  if (!image) return;
  // The image decodes when its pixels are first read.
  image->addShare();
  shared_ = image;
}

void SBitmapCore::initClone(SBitmapCore& source, bool scriptFlag) {
  releaseAll();
  useCount_ = 1;
  if (!source.isValid()) return;
  if (source.shared_) {
    source.shared_->addShare();
    shared_ = source.shared_;
    return;
  }
  CanvasFactory* view = host_ ? host_->canvasFactory() : nullptr;
  if (!view) return;
  Canvas& from = *source.canvas_;
  std::unique_ptr<Canvas> c =
      view->createCanvas(from.width(), from.height(), from.format(), 0x100 | (scriptFlag ? 1 : 0));
  if (!adoptCanvas(std::move(c), BitmapMemoryRecord::kClone)) return;
  updateMemoryCharge();
  for (int32_t y = 0; y < from.height(); y++) std::memcpy(row(y), source.row(y), size_t(from.width()) * 4);
}

bool SBitmapCore::sharedHasPixels() const {
  return shared_ && shared_->hasPixels();
}

int32_t SBitmapCore::getWidth() const {
  if (canvas_) return canvas_->width();
  return shared_ ? shared_->width() : 0;
}

int32_t SBitmapCore::getHeight() const {
  if (canvas_) return canvas_->height();
  return shared_ ? shared_->height() : 0;
}

bool SBitmapCore::transparent() const {
  if (canvas_) return canvas_->format() == kPixelArgb32;
  return shared_ && shared_->hasAlpha();
}

void SBitmapCore::materialiseImage(SharedBitmapImage& image) {
  CanvasFactory* view = host_ ? host_->canvasFactory() : nullptr;
  int32_t w = image.width(), h = image.height();
  if (canvas_ || !view || w <= 0 || h <= 0 || !image.decodedRow(0)) return;
  bool alpha = image.hasAlpha();
  std::unique_ptr<Canvas> c = view->createCanvas(w, h, alpha ? kPixelArgb32 : kPixelRgb32, 0x10100);
  if (!adoptCanvas(std::move(c), BitmapMemoryRecord::kPixels)) return;
  updateMemoryCharge();
  for (int32_t y = 0; y < h; y++) {
    uint32_t* out = row(y);
    const uint32_t* in = image.decodedRow(y);
    if (!in) {
      std::fill_n(out, w, 0u);
      continue;
    }
    for (int32_t x = 0; x < w; x++) out[x] = alpha ? in[x] : in[x] | 0xFF000000u;
  }
}

void SBitmapCore::ownSharedPixels() {
  shared_->ensureDecoded();
  materialiseImage(*shared_);
  releaseShared(true);
  changed({0, getWidth(), 0, getHeight()}, true);
  for (BitmapListener* l : listeners_) l->setDirty(kDirtyWhole);
}

void SBitmapCore::markListenersDirty(const SRECT& rect) {
  for (BitmapListener* l : listeners_) {
    if (!l->isBitmapDisplay()) {
      l->setDirty(kDirtyWhole);
      continue;
    }
    if (!rect.isEmpty()) {
      SRECT& d = l->bitmapDirtyRect();
      SRECT grown{rect.xmin - 1, rect.xmax + 1, rect.ymin - 1, rect.ymax + 1};
      d = d.isEmpty() ? grown : SRECT::unionWith(d, grown);
    }
    l->setDirty(kDirtyPartial);
  }
}

void SBitmapCore::addListener(BitmapListener* node) {
  useCount_++;
  if (node) listeners_.insert(node);
}

bool SBitmapCore::removeListener(BitmapListener* node) {
  if (node) listeners_.erase(node);
  if (useCount_-- != 1) return false;
  if (heapAllocated_) {
    delete this;
  } else {
    destroy();
  }
  return true;
}

void SBitmapCore::updateMemoryCharge() {
  uint64_t total = 0;
  if (memoryCharged_) {
    for (const Canvas* c : {canvas_.get(), scaledCopy.get(), gpuCopy.get()}) {
      if (c && c->hasStorage()) total += canvasBytes(*c);
    }
  }
  if (host_ && total != chargedBytes_) {
    if (total > chargedBytes_) {
      host_->signalExternalAlloc(total - chargedBytes_);
    } else {
      host_->signalExternalFree(chargedBytes_ - total);
    }
  }
  chargedBytes_ = total;
  if (host_) host_->bitmapMemoryChanged(*this, false);
}

void SBitmapCore::dispose() {
  releaseShared(true);
  releaseCanvas();
  scaledCopy.reset();
  gpuCopy.reset();
  scaledCopyCurrent = gpuCopyCurrent = false;
}

void SBitmapCore::destroy() {
  releaseAll();
  if (host_ && !gone_) host_->bitmapMemoryChanged(*this, true);
  gone_ = true;
}

void SBitmapCore::releaseAll() {
  gone_ = false;
  releaseShared(false);
  releaseCanvas();
  listeners_.clear();
  scaledCopy.reset();
  gpuCopy.reset();
  scaledCopyCurrent = gpuCopyCurrent = false;
  if (chargedBytes_ && host_) host_->signalExternalFree(chargedBytes_);
  chargedBytes_ = 0;
}

void SBitmapCore::scroll(int32_t dx, int32_t dy) {
  if (!canvas_ || !canvas_->hasStorage() || canvas_->getGPUDrawing()) return;
  const int32_t w = canvas_->width(), h = canvas_->height();
  if ((dx == 0 && dy == 0) || dx >= w || -dx >= w || dy >= h || -dy >= h) return;
  const int32_t x0 = std::max(0, -dx), x1 = std::min(w, w - dx);
  const size_t bytes = size_t(x1 - x0) * 4;
  auto moveRow = [&](int32_t y) { std::memmove(row(y + dy) + x0 + dx, row(y) + x0, bytes); };
  // Moving down reads rows bottom-up so that no row is overwritten before it is read.
  if (dy > 0) {
    for (int32_t y = h - 1 - dy; y >= 0; y--) moveRow(y);
  } else {
    for (int32_t y = -dy; y < h; y++) moveRow(y);
  }
}

}  // namespace coreplayer
