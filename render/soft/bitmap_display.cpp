// Bitmap display objects: listener bookkeeping, pixel snapping and the software copy path.
#include "render/soft/bitmap_display.h"

#include <cmath>

#include "render/soft/canvas_pixels.h"
#include "render/soft/raster_context.h"

namespace coreplayer {

namespace {

constexpr double kUnscaledTolerance = 0.000152587890625;  // 5 * 2^-15

}  // namespace

void BitmapDisplayState::init(SBitmapCore* c, BitmapListener* node, const void* shownCharacter) {
  core = c;
  listener = nullptr;
  dirty.setEmpty();
  pixelSnapping = kSnapAuto;
  smoothing = false;
  character = shownCharacter;
  if (node) setListener(node);
}

void BitmapDisplayState::setListener(BitmapListener* node) {
  listener = node;
  if (core && node) core->addListener(node);
}

bool BitmapDisplayState::release() {
  if (!core) return false;
  const bool destroyed = core->removeListener(listener);
  listener = nullptr;
  if (destroyed) core = nullptr;
  return destroyed;
}

bool snapBitmapMatrix(MATRIX* m, int32_t pixelSnapping, int32_t a) {
  const double unit = a / 20.0;
  const bool unscaled = m->isUprightScale() && std::fabs(m->getA() - unit) <= kUnscaledTolerance &&
                        std::fabs(m->getD() - unit) <= kUnscaledTolerance;
  if (a > 1 && (pixelSnapping == BitmapDisplayState::kSnapAlways ||
                (pixelSnapping == BitmapDisplayState::kSnapAuto && unscaled))) {
    m->tx = static_cast<int32_t>((int64_t{m->tx} + a / 2) & -int64_t{a});
    m->ty = static_cast<int32_t>((int64_t{m->ty} + a / 2) & -int64_t{a});
  }
  return unscaled;
}

namespace {

bool snapPlacement(DrawPlacement* p, int32_t pixelSnapping, int32_t a) {
  return snapBitmapMatrix(&p->matrix, pixelSnapping, a);
}

// The blit of a copied bitmap: premultiplied pixels are blended over what lies beneath, as the rasteriser
// would draw them; opaque ones are copied.
void blitOver(const BlitSource& source, const SRECT& src, Canvas& target, const SRECT& shown) {
  blitCanvas(source, target, src, SPOINT{shown.xmin, shown.ymin}, nullptr, nullptr, false, nullptr);
}

// The software copy of a w x h bitmap whose placement allows one (unscaled, whole pixels, no colour transform
// and a blend byte of 0; the caller has ruled out clips, 3D and special draws): 1 when handled (copied, or
// outside the target), 0 when it must be rasterised. blit(source rectangle, destination) copies the pixels.
template <class Blit>
int32_t copyUnscaled(RRaster& raster, const DrawPlacement& p, bool unscaled, int32_t w, int32_t h,
                     bool opaque, Blit&& blit) {
  const int32_t a = raster.antialias;
  if (!unscaled || p.matrix.tx % a != 0 || p.matrix.ty % a != 0 || !p.colorTransform.isIdentity() ||
      p.blendMode != 0)
    return 0;
  const int64_t x0 = p.matrix.tx / a, y0 = p.matrix.ty / a;
  SRECT dest{static_cast<int32_t>(std::min<int64_t>(x0, x0 + w)),
             static_cast<int32_t>(std::max<int64_t>(x0, x0 + w)),
             static_cast<int32_t>(std::min<int64_t>(y0, y0 + h)),
             static_cast<int32_t>(std::max<int64_t>(y0, y0 + h))};
  const SRECT& tb = raster.bounds;
  if (dest.xmin > tb.xmax || dest.xmax < tb.xmin || dest.ymin > tb.ymax || dest.ymax < tb.ymin) return 1;
  Canvas* target = raster.canvas;
  if (!opaque && !target->is32Bit()) return 0;  // rasterised, so that it blends
  if (opaque && dest.xmin <= tb.xmin && dest.ymin <= tb.ymin && dest.xmax >= tb.xmax &&
      dest.ymax >= tb.ymax) {
    // Nothing underneath shows: start the pass afresh.
    raster.beginPaint();
    raster.readBackground = true;
  } else {
    raster.flush();
  }
  const SRECT shown = SRECT::intersect(dest, tb);
  if (shown.isEmpty()) return 1;
  SRECT src{0, w, 0, h};
  src.remapEdges(dest, shown);
  blit(src, shown);
  return 1;
}

}  // namespace

int32_t drawBitmapNode(BitmapNode& node, RRaster& raster, const DrawPlacement& placement, const SRECT* clip,
                       BitmapGpuRenderer* gpu) {
  Canvas* target = raster.canvas;
  if (!target || target->isTextureBacked()) return 0;
  BitmapDisplayState* state = node.bitmapState();
  if (node.characterKind() != 12 || !state || !state->core) return 1;
  SBitmapCore& core = *state->core;
  SharedBitmapImage* image = core.sharedImage();
  Canvas* own = core.canvas();
  if (!own && !image) return 1;
  // Shared images are decoded to 32 bits here, so no palette image reaches the copy.
  DrawPlacement p = placement;
  const bool unscaled = snapPlacement(&p, state->pixelSnapping, raster.antialias);
  if (gpu) {
    if (own) {
      CanvasBitmap bitmap(*own);
      return gpu->drawBitmap(bitmap, p, 20, 0);
    }
    SharedImageBitmap bitmap(*image);
    return gpu->drawBitmap(bitmap, p, 20, 0);
  }
  if (clip || node.has3DTransform() || node.specialDraw()) return 0;
  const bool opaque = image ? !image->hasAlpha() : own->format() == kPixelRgb32;
  return copyUnscaled(raster, p, unscaled, core.getWidth(), core.getHeight(), opaque,
                      [&](const SRECT& src, const SRECT& shown) {
                        if (image) {
                          SharedImageBitmap bitmap(*image);
                          BlitSource source = blitSourceFromRecord(bitmap, false);
                          blitOver(source, src, *target, shown);
                          releaseBlitSource(source);
                        } else {
                          blitOver(blitSourceFromCanvas(*own), src, *target, shown);
                        }
                      });
}

int32_t drawBitmapPixels(DrawableBitmap& bitmap, RRaster& raster, const DrawPlacement& placement,
                         int32_t pixelSnapping) {
  Canvas* target = raster.canvas;
  if (!target || target->isTextureBacked() || bitmap.bitmapFormat() != 5) return 0;
  DrawPlacement p = placement;
  const bool unscaled = snapPlacement(&p, pixelSnapping, raster.antialias);
  // Pixels that cannot be had are left to the rasteriser, before anything of the pass is painted.
  BlitSource source = blitSourceFromRecord(bitmap, true);
  if (!source.acquired) return 0;
  const int32_t handled =
      copyUnscaled(raster, p, unscaled, bitmap.width(), bitmap.height(), !bitmap.hasAlpha(),
                   [&](const SRECT& src, const SRECT& shown) { blitOver(source, src, *target, shown); });
  releaseBlitSource(source);
  return handled;
}

void ensureScaledCopy(SBitmapCore& core, int32_t w, int32_t h, int32_t factor, RasterPlayer* player,
                      BitmapFillMaker* fills) {
  if (core.scaledCopy && (core.scaledCopy->width() != w || core.scaledCopy->height() != h)) {
    core.scaledCopy.reset();
    core.scaledCopyCurrent = false;
  }
  if (core.scaledCopy && core.scaledCopyCurrent) return;
  if (!core.scaledCopy) {
    core.ensureOwnPixels();
    Canvas* own = core.canvas();
    CanvasFactory* views = core.host() ? core.host()->canvasFactory() : nullptr;
    if (!own || !views || w <= 0 || h <= 0) return;
    std::unique_ptr<Canvas> copy = views->createCanvas(w, h, own->format(), 256);
    if (!copy || !copy->hasStorage() || !copy->lock({0, w, 0, h})) {
      core.updateMemoryCharge();
      return;
    }
    copy->setAttachment(
        std::make_unique<BitmapMemoryRecord>(BitmapMemoryRecord::kScaledCopy, canvasBytes(*copy)));
    core.scaledCopy = std::move(copy);
    core.updateMemoryCharge();
  }
  Canvas* own = core.canvas();
  if (!own) return;
  CanvasBitmap bitmap(*own);
  DrawPlacement placement;
  placement.matrix = MATRIX::scaleFloat(static_cast<float>(double(w + 1) / own->width()),
                                        static_cast<float>(double(h + 1) / own->height()));
  drawBitmapRecord(*core.scaledCopy, bitmap, placement, {0, w, 0, h}, 0, factor, player, fills);
  core.scaledCopyCurrent = true;
}

}  // namespace coreplayer
