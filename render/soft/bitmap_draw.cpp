// Drawing bitmaps and display objects into bitmaps: quality strings, blit sources, the plain copy, the
// rasterised bitmap quad, and the checked, state-preserving off-screen draw of a subtree.
#include "render/soft/bitmap_draw.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "player/movie/geom/fixed_arith.h"
#include "render/soft/bitmap_core.h"
#include "render/soft/bitmap_fill.h"
#include "render/soft/blend.h"
#include "render/soft/edge_builder.h"
#include "render/soft/raster_color.h"
#include "render/soft/raster_context.h"
#include "render/soft/raster_pixels.h"
#include "render/soft/surface_canvas.h"

namespace coreplayer {

namespace {

int32_t factorShift(int32_t factor) {
  switch (factor) {
    case 2:
      return 1;
    case 4:
      return 2;
    case 8:
      return 3;
    case 16:
      return 4;
    default:
      return 0;
  }
}

SRECT normalisedRect(int32_t w, int32_t h) {
  return {std::min(0, w), std::max(0, w), std::min(0, h), std::max(0, h)};
}

}  // namespace

bool drawQualityFromString(std::string_view quality, DrawQuality* out) {
  struct Entry {
    std::string_view name;
    DrawQuality q;
  };
  static constexpr Entry kQualities[] = {
      {"low", {1, false, false}},      {"medium", {2, false, false}},      {"high", {4, false, false}},
      {"best", {4, true, false}},      {"8x8", {8, false, false}},         {"16x16", {16, false, false}},
      {"8x8linear", {8, false, true}}, {"16x16linear", {16, false, true}},
  };
  for (const Entry& e : kQualities) {
    if (e.name == quality) {
      *out = e.q;
      return true;
    }
  }
  return false;
}

bool CanvasBitmap::acquirePixels(bool) {
  if (!canvas_.hasStorage() || !canvas_.is32Bit()) return false;
  locked_ = canvas_.lock({0, canvas_.width(), 0, canvas_.height()});
  return locked_;
}

void CanvasBitmap::releasePixels() {
  if (locked_) canvas_.unlock(true);
  locked_ = false;
}

int32_t SharedImageBitmap::width() const {
  return image_.width();
}
int32_t SharedImageBitmap::height() const {
  return image_.height();
}
bool SharedImageBitmap::hasAlpha() const {
  return image_.hasAlpha();
}
bool SharedImageBitmap::acquirePixels(bool prepare) {
  if (prepare && !image_.ensureDecoded()) return false;
  return image_.height() > 0 && image_.decodedRow(0) != nullptr;
}
const uint32_t* SharedImageBitmap::row32(int32_t y) const {
  return image_.decodedRow(y);
}

int32_t FillBitmapPixels::width() const {
  return bitmap_.width();
}
int32_t FillBitmapPixels::height() const {
  return bitmap_.height();
}
int32_t FillBitmapPixels::bitmapFormat() const {
  return bitmap_.format();
}
bool FillBitmapPixels::hasAlpha() const {
  return bitmap_.transparent();
}
bool FillBitmapPixels::acquirePixels(bool) {
  if (locked_) return true;
  if (bitmap_.format() != FillBitmap::kPremultiplied32 || bitmap_.isEmpty()) return false;
  locked_ = bitmap_.lockPixels();
  return locked_;
}
void FillBitmapPixels::releasePixels() {
  if (locked_) bitmap_.unlockPixels();
  locked_ = false;
}
const uint32_t* FillBitmapPixels::row32(int32_t y) const {
  return reinterpret_cast<const uint32_t*>(bitmap_.row(y));
}

BlitSource blitSourceFromCanvas(Canvas& canvas) {
  BlitSource s;
  s.width = canvas.width();
  s.height = canvas.height();
  s.kind = static_cast<int32_t>(canvas.format());
  s.canvas = &canvas;
  return s;
}

BlitSource blitSourceFromRecord(DrawableBitmap& record, bool prepare) {
  BlitSource s;
  s.width = record.width();
  s.height = record.height();
  const int32_t format = record.bitmapFormat();
  s.kind = format == 4 ? 0 : (format == 5 ? (record.hasAlpha() ? 2 : 1) : 2);
  s.record = &record;
  s.acquired = record.acquirePixels(prepare);
  return s;
}

void releaseBlitSource(BlitSource& source) {
  if (source.record && source.acquired) source.record->releasePixels();
  source.acquired = false;
}

bool blitPixels(const BlitSource& source, SRECT srcRect, Canvas& dst, int32_t dstX, int32_t dstY) {
  const bool to16 = dst.format() == kPixelRgb555;
  if (source.kind == 0 || !(dst.is32Bit() || to16) || !dst.hasStorage()) return false;
  if (source.record && !source.acquired) return false;
  if (source.canvas && (!source.canvas->hasStorage() || !source.canvas->is32Bit())) return false;
  if (!source.canvas && !source.record) return false;
  if (!clipRectPair(&srcRect, source.width, source.height, &dstX, &dstY, dst.width(), dst.height()))
    return false;
  const SRECT dstRect{dstX, dstX + srcRect.width(), dstY, dstY + srcRect.height()};
  if (!dst.lock(dstRect)) return false;
  bool srcLocked = false;
  if (source.canvas && source.canvas != &dst) {
    srcLocked = source.canvas->lock(srcRect);
    if (!srcLocked) {
      dst.unlock(true);
      return false;
    }
  }
  const bool forceOpaque = dst.format() == kPixelRgb32;
  for (int32_t y = 0; y < srcRect.height(); y++) {
    const uint32_t* s = source.canvas ? source.canvas->pixel32(srcRect.xmin, srcRect.ymin + y)
                                      : source.record->row32(srcRect.ymin + y) + srcRect.xmin;
    if (!s) break;
    if (to16) {
      uint16_t* d16 = reinterpret_cast<uint16_t*>(dst.row(dstY + y)) + dstX;
      for (int32_t x = 0; x < srcRect.width(); x++) d16[x] = pack555(expandPixel(s[x]));
      continue;
    }
    uint32_t* d = dst.pixel32(dstX, dstY + y);
    if (forceOpaque) {
      for (int32_t x = 0; x < srcRect.width(); x++) d[x] = s[x] | 0xFF000000u;
    } else {
      std::copy(s, s + srcRect.width(), d);
    }
  }
  if (srcLocked) source.canvas->unlock(true);
  dst.unlock(false);
  return true;
}

RasterBitmapFills::~RasterBitmapFills() {
  endDraw();
}

void RasterBitmapFills::endDraw() {
  fills_.clear();
  for (DrawableBitmap* b : acquired_) b->releasePixels();
  acquired_.clear();
}

RColor* RasterBitmapFills::makeBitmapFill(RRaster& raster, DrawableBitmap& bitmap, uint16_t fillKind,
                                          const ColorTransform& colorTransform, const MATRIX& bitmapMatrix,
                                          bool transparent) {
  const int32_t w = bitmap.width(), h = bitmap.height();
  if (w <= 0 || h <= 0 || bitmap.bitmapFormat() != 5 || factor_ < 1 || !bitmap.acquirePixels(true))
    return nullptr;
  acquired_.push_back(&bitmap);
  const uint32_t* top = bitmap.row32(0);
  const ptrdiff_t step =
      h > 1 ? (reinterpret_cast<const uint8_t*>(bitmap.row32(1)) - reinterpret_cast<const uint8_t*>(top))
            : ptrdiff_t{w} * 4;
  if (!top || step < ptrdiff_t{w} * 4 || step > INT32_MAX) return nullptr;
  // Target pixels back to bitmap pixels, 16.16 throughout (the translation too).
  const double f = factor_;
  const double a = bitmapMatrix.getA() / f, b = bitmapMatrix.getB() / f, c = bitmapMatrix.getC() / f,
               d = bitmapMatrix.getD() / f, tx = bitmapMatrix.tx / f, ty = bitmapMatrix.ty / f;
  const double det = a * d - b * c;
  if (!(std::fabs(det) > 1e-12)) return nullptr;
  const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  MATRIX inverse;
  inverse.a = rintToInt32(ia * 65536);
  inverse.b = rintToInt32(ib * 65536);
  inverse.c = rintToInt32(ic * 65536);
  inverse.d = rintToInt32(id * 65536);
  inverse.tx = rintToInt32(-(ia * tx + ic * ty) * 65536);
  inverse.ty = rintToInt32(-(ib * tx + id * ty) * 65536);
  auto source = std::make_shared<FillBitmap>(FillBitmap::kPremultiplied32, w, h, static_cast<int32_t>(step),
                                             reinterpret_cast<const uint8_t*>(top), transparent);
  auto fill = std::make_unique<RColor>();
  fill->setBitmap(&colorTransform, std::move(source), bitmapMatrix, fillKind & 3, (fillKind & 2) == 0);
  if (fill->bitmap) fill->bitmap->inverse = inverse;
  fill->order = 1;
  fill->build(&raster);
  fills_.push_back(std::move(fill));
  return fills_.back().get();
}

MATRIX subPixelMatrix(const MATRIX& twips, int32_t factor) {
  MATRIX m = twips;
  const double k = factor * 0.05;
  m.setA(twips.getA() * k);
  m.setB(twips.getB() * k);
  m.setC(twips.getC() * k);
  m.setD(twips.getD() * k);
  m.tx = static_cast<int32_t>(int64_t{twips.tx} * factor / 20);
  m.ty = static_cast<int32_t>(int64_t{twips.ty} * factor / 20);
  return m;
}

SRECT subPixelsToPixels(const SRECT& r, int32_t factor) {
  const int shift = factorShift(factor);
  if (r.isEmpty() || shift == 0) return r;
  return {r.xmin >> shift, r.xmax >> shift, r.ymin >> shift, r.ymax >> shift};
}

void drawBitmapRecord(Canvas& canvas, DrawableBitmap& bitmap, const DrawPlacement& placement,
                      const SRECT& clip, uint8_t smoothing, int32_t factor, RasterPlayer* player,
                      BitmapFillMaker* fills) {
  const SRECT rect = normalisedRect(bitmap.width(), bitmap.height());
  const int32_t format = bitmap.bitmapFormat();
  if ((format == 4 || format == 5) && placement.matrix.isUprightScale() &&
      placement.colorTransform.isIdentity() && placement.isNormalBlend() && placement.matrix.isIdentity() &&
      clip == rect) {
    BlitSource source = blitSourceFromRecord(bitmap, true);
    blitPixels(source, rect, canvas, 0, 0);
    releaseBlitSource(source);
    return;
  }
  if (!fills || !player || factor < 1) return;
  const MATRIX m = subPixelMatrix(placement.matrix, factor);
  RRaster raster;
  raster.setPlayer(player);
  raster.attach(&canvas, &clip, factor);
  raster.beginPaint();
  raster.bitmapQuality = smoothing;
  raster.readBackground = true;
  MATRIX scale20 = MATRIX::scale(0x140000, 0x140000);
  MATRIX placed = m;
  MATRIX bitmapMatrix;
  MATRIX::concat(scale20, placed, &bitmapMatrix);
  const ColorTransform& ct = placement.colorTransform;
  const bool transparent = bitmap.hasAlpha() || (!ct.isIdentity() && (ct.alphaMul < 256 || ct.alphaAdd < 0));
  const uint16_t kind = smoothing != 0 ? 0x41 : 0x43;
  RColor* fill = fills->makeBitmapFill(raster, bitmap, kind, ct, bitmapMatrix, transparent);
  if (!fill) {
    fills->endDraw();
    return;
  }
  // The bitmap's quad in sub-pixels.
  const SRECT twips{0, 20 * rect.xmax, 0, 20 * rect.ymax};
  SPOINT p0, p1, p2;
  m.transformRectCorners(twips, &p0, &p1, &p2);
  const SPOINT p3{wrapSub(wrapAdd(p1.x, p2.x), p0.x), wrapSub(wrapAdd(p1.y, p2.y), p0.y)};
  REdgePool pool;
  REdge* list = nullptr;
  EdgeBuilder edges;
  edges.init(player->contentVersion(), nullptr, nullptr, &pool, &list);
  edges.fillA = fill;
  edges.kind = REdge::kEvenOdd;
  const SPOINT quad[4] = {p0, p1, p3, p2};
  for (int i = 0; i < 4; i++) {
    CURVE side;
    CURVE::setLine(&side, quad[i], quad[(i + 1) % 4]);
    edges.addCurve(side);
  }
  raster.addEdges(list, fill, 0);
  raster.flush();
  fills->endDraw();
}

namespace {
std::unique_ptr<Canvas> newBlendLayer(SBitmapCore& core, const SRECT& area);
void blendLayerOnto(Canvas& layer, Canvas& target, const SRECT& area, uint8_t mode);
}  // namespace

int32_t SBitmapCore::drawBitmap(SBitmapCore& source, const DrawPlacement& placement, const SRECT& clip,
                                uint8_t smoothing, int32_t factor, RasterPlayer* player,
                                BitmapFillMaker* fills) {
  Canvas* target = canvas();
  if (!target) return 0;
  const SRECT src = normalisedRect(source.getWidth(), source.getHeight());
  SRECT changedRect = subPixelMatrix(placement.matrix, factor)
                          .transformRect({src.xmin * 20, src.xmax * 20, src.ymin * 20, src.ymax * 20});
  changedRect = SRECT::intersect(subPixelsToPixels(changedRect, factor), clip);
  // A blend mode other than normal: the bitmap is drawn into a transparent layer over the clipped area,
  // which is then blended onto the pixels.
  const SRECT area = SRECT::intersect(clip, {0, target->width(), 0, target->height()});
  std::unique_ptr<Canvas> layer =
      placement.isNormalBlend() || area.isEmpty() ? nullptr : newBlendLayer(*this, area);
  Canvas* into = layer ? layer.get() : target;
  DrawPlacement drawn = placement;
  SRECT intoClip = clip;
  if (layer) {
    drawn.blendMode = 1;
    drawn.matrix.tx = wrapSub(drawn.matrix.tx, int32_t(int64_t{area.xmin} * 20));
    drawn.matrix.ty = wrapSub(drawn.matrix.ty, int32_t(int64_t{area.ymin} * 20));
    intoClip = {0, area.width(), 0, area.height()};
  }
  if (source.canvas()) {
    CanvasBitmap bitmap(*source.canvas());
    drawBitmapRecord(*into, bitmap, drawn, intoClip, smoothing, factor, player, fills);
  } else if (SharedBitmapImage* image = source.sharedImage()) {
    SharedImageBitmap bitmap(*image);
    drawBitmapRecord(*into, bitmap, drawn, intoClip, smoothing, factor, player, fills);
  }
  if (layer) blendLayerOnto(*layer, *target, area, placement.blendMode);
  changed(changedRect, true);
  return 0;
}

int64_t checkDrawAccess(const SecurityContext* caller, DrawNode& node, DrawSecurity& security,
                        DrawSecurityError* error) {
  const DrawNode::Content content = node.drawContent(caller);
  auto fail = [&](int32_t code, std::string url) {
    if (error) {
      error->code = code;
      error->caller = caller;
      error->url = url.empty() ? "unknown URL" : std::move(url);
    }
    return int64_t{-1};
  };
  if (content.kind == DrawNode::Content::kDenied) return fail(content.code, content.url);
  if (content.kind == DrawNode::Content::kContext && content.context) {
    const int32_t answer = security.policyAnswer(caller, node);
    if (answer != 0 && answer != 1) return fail(answer, security.urlOf(content.context));
    if (answer == 0 && content.context != caller) {
      const int32_t result = security.accessResult(caller, content.context);
      if (result != 1) return fail(result, security.urlOf(content.context));
    }
  }
  int64_t count = 1;
  for (size_t i = 0; i < node.childCount(); i++) {
    DrawNode* child = node.child(i);
    if (!child) continue;
    const int64_t n = checkDrawAccess(caller, *child, security, error);
    if (n < 0) return -1;
    count += n;
  }
  return count;
}

namespace {

// A zeroed 32-bit transparent canvas the size of `area`; null when none can be made.
std::unique_ptr<Canvas> newBlendLayer(SBitmapCore& core, const SRECT& area) {
  CanvasFactory* views = core.host() ? core.host()->canvasFactory() : nullptr;
  std::unique_ptr<Canvas> layer =
      views ? views->createCanvas(area.width(), area.height(), kPixelArgb32, 0)
            : std::make_unique<MemoryCanvas>(area.width(), area.height(), kPixelArgb32);
  if (!layer || !layer->hasStorage() || !layer->lock()) return nullptr;
  layer->clearRect();
  layer->unlock(false);
  return layer;
}

// The layer's pixels blended with `mode` onto the target's within `area` (the layer's origin at the area's
// corner). Pixels the layer leaves empty stay as they are; an opaque target stays opaque, and the modes that
// change alpha alone leave it unchanged. A shader mode without a shader blends as normal.
void blendLayerOnto(Canvas& layer, Canvas& target, const SRECT& area, uint8_t mode) {
  const bool opaque = target.format() == kPixelRgb32;
  if (opaque && (mode == kBlendAlpha || mode == kBlendErase)) return;
  if (!target.is32Bit() || !layer.lock()) return;
  if (!target.lock(area)) {
    layer.unlock(true);
    return;
  }
  const uint8_t used = mode == kBlendShader ? uint8_t(kBlendNormal) : mode;
  const uint32_t opaqueBits = opaque ? 0xFF000000u : 0;
  for (int32_t y = area.ymin; y < area.ymax; y++) {
    const uint32_t* from = layer.pixel32(0, y - area.ymin);
    uint32_t* to = target.pixel32(area.xmin, y);
    for (int32_t x = 0; x < area.width(); x++) {
      if ((from[x] >> 24) == 0) continue;
      to[x] = packPixel(blendPixel(expandPixel(from[x]), expandPixel(to[x]), used, nullptr)) | opaqueBits;
    }
  }
  target.unlock(false);
  layer.unlock(true);
}

template <typename Visit>
void preOrder(DrawNode& node, Visit&& visit) {
  visit(node);
  for (size_t i = 0; i < node.childCount(); i++) {
    if (DrawNode* child = node.child(i)) preOrder(*child, visit);
  }
}

}  // namespace

void saveNodeStates(DrawNode& node, std::vector<NodeDrawState>& records) {
  records.clear();
  preOrder(node, [&](DrawNode& n) { records.push_back(n.saveDrawState()); });
}

void restoreNodeStates(DrawNode& node, const std::vector<NodeDrawState>& records) {
  size_t i = 0;
  preOrder(node, [&](DrawNode& n) {
    if (i < records.size()) n.restoreDrawState(records[i++]);
  });
}

int32_t drawDisplayObject(SBitmapCore& core, const SecurityContext* caller, DrawNode& node,
                          const DrawPlacement& placement, const SRECT& clip, DrawSecurity& security,
                          DrawSecurityError* error, int32_t factor, bool best, bool linear,
                          int32_t pixelScale, int32_t windowQuality, RasterPlayer* player, int64_t maxNodes) {
  const int64_t count = checkDrawAccess(caller, node, security, error);
  if (count < 0) return kDrawSecurityError;
  Canvas* target = core.canvas();
  if (!target || clip.isEmpty()) return kDrawDone;
  const bool ownFactor = factor == -1;
  const int32_t f = ownFactor ? std::max(pixelScale, 1) : factor;
  const MATRIX stage = subPixelMatrix(placement.matrix, f);

  // The node draws at the identity; its own placement comes back afterwards.
  const DrawPlacement saved = node.placement();
  DrawPlacement identity;
  identity.matrix.setIdentity(saved.matrix.isFloat());
  identity.blendMode = 1;
  node.setPlacementForDraw(identity);
  const SRECT bounds = node.ownBounds();
  if (bounds.isEmpty()) {
    node.setPlacementForDraw(saved);
    return kDrawDone;
  }
  // The state records of a larger subtree would not fit one allocation: a script error, not an abort.
  if (count > maxNodes) {
    node.setPlacementForDraw(saved);
    return kDrawTooManyNodes;
  }
  std::vector<NodeDrawState> records;
  saveNodeStates(node, records);

  // A blend mode other than normal: the subtree is drawn into a transparent layer over the clipped area,
  // which is then blended onto the bitmap's pixels.
  const SRECT area = SRECT::intersect(clip, {0, target->width(), 0, target->height()});
  std::unique_ptr<Canvas> layer =
      placement.isNormalBlend() || area.isEmpty() ? nullptr : newBlendLayer(core, area);
  Canvas* into = layer ? layer.get() : target;
  const SRECT intoClip = layer ? SRECT{0, area.width(), 0, area.height()} : clip;
  MATRIX intoStage = stage;
  if (layer) {
    intoStage.tx = wrapSub(intoStage.tx, int32_t(int64_t{area.xmin} * f));
    intoStage.ty = wrapSub(intoStage.ty, int32_t(int64_t{area.ymin} * f));
  }

  auto raster = std::make_unique<RRaster>();
  raster->setPlayer(player);
  raster->attach(into, &intoClip, f);
  raster->beginPaint();
  raster->readBackground = !layer;
  if (ownFactor) {
    raster->bitmapQuality = windowQuality;
  } else if (f == 1) {
    raster->bitmapQuality = 0;
  } else {
    raster->bitmapQuality = best ? 5 : 1;
    raster->linearLight = linear;
  }
  node.renderOffscreen(*raster, intoStage);
  raster->flush();
  raster.reset();
  if (layer) blendLayerOnto(*layer, *target, area, placement.blendMode);
  restoreNodeStates(node, records);

  SRECT changedRect = subPixelsToPixels(stage.transformRect(bounds), f);
  const bool grown = node.growByFilters(&changedRect);
  node.setPlacementForDraw(saved);
  if (!grown) return kDrawDone;
  core.changed(SRECT::intersect(changedRect, clip), true);
  return kDrawDone;
}

}  // namespace coreplayer
