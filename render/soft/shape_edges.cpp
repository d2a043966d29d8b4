// Shape edges for the rasteriser: colour records kept with their movie-side ones, the fill edges of a shape
// and the outlines of its strokes, for one pass.
#include "render/soft/shape_edges.h"

#include <algorithm>
#include <atomic>

#include "player/movie/geom/path_data_render.h"
#include "player/movie/node/node_neighbours.h"
#include "render/soft/glyph_fill.h"
#include "render/soft/gradient.h"
#include "render/soft/raster_context.h"
#include "render/soft/render_3d.h"
#include "render/soft/stroke_builder.h"

namespace coreplayer {

namespace {

// Passes are numbered across every builder: a record used by two rasters in turn (a node drawn into a
// cached surface and onto the stage) is checked again whenever the pass changes.
std::atomic<uint64_t> passCounter{0};

// The rasteriser's record of a ShapeColor, in its renderData slot, and what it was made for.
class ShapeColorRecord final : public NodeResource {
 public:
  void release() override { delete this; }

  std::shared_ptr<RColor> color;
  const RRaster* raster = nullptr;
  int32_t antialias = 0;
  int32_t pixelFormat = 0;
  int32_t version = 0;
  const FillBitmap* pixels = nullptr;
  uint64_t pass = 0;

 private:
  ~ShapeColorRecord() override = default;
};

// The movie side's colour, premultiplied already, as a solid record.
void setSolidFill(RColor* record, const ShapeColor& c) {
  record->setType(RColor::kSolid);
  record->color[0] = c.color.blue;
  record->color[1] = c.color.green;
  record->color[2] = c.color.red;
  record->color[3] = c.color.alpha;
  record->mode = c.hasAlpha ? 1 : 0;
}

// A fill's device matrix in the fixed form the span routines step by.
MATRIX fixedForm(const MATRIX& m) {
  MATRIX out = m;
  if (out.isFloat()) out.toFixedForm();
  return out;
}

void setGradientFill(RColor* record, const GradientFillData& g) {
  GradientRecord stops;
  stops.count = std::min<uint8_t>(g.count, kGradientMaxStops);
  for (int i = 0; i < stops.count; i++) {
    stops.ratios[i] = g.ratios[i];
    stops.colors[i] = g.colors[i];
  }
  // The reader has put the stops through the colour transform already.
  int32_t focal9 = g.fillType == 0x13 ? g.focalPoint & 0x1FF : 0;
  record->setGradient(ColorTransform{}, g.fillType == 0x10, g.spreadInterp, focal9, g.matrix, stops);
  // The device matrix maps pixels to gradient units with the translation in 1/256 units: the gradient
  // routines map (x << 8, y << 8) and read gradient space in units of 1/256.
  record->gradient->inverse = fixedForm(g.deviceMatrix);
}

void setBitmapFill(RColor* record, const ShapeColor& c, std::shared_ptr<FillBitmap> pixels) {
  const BitmapFillData& b = *c.bitmap;
  if (!pixels || pixels->isEmpty()) {
    // The pixels went away since the shape was read: its colour stands in.
    setSolidFill(record, c);
    return;
  }
  uint16_t flags = b.fillType & (RBitmapData::kClipped | RBitmapData::kNotSmoothed);
  record->setBitmap(&b.colorTransform, std::move(pixels), b.matrix, flags,
                    (flags & RBitmapData::kNotSmoothed) == 0);
  // Device pixels back to bitmap pixels, 16.16 throughout.
  if (record->bitmap) record->bitmap->inverse = fixedForm(b.deviceMatrix);
}

// One drawTriangles triangle's bitmap: a projected-bitmap record mapping each pixel through the triangle's
// texture coordinates (a repeating fill in fractions of the bitmap, a clipped one in texels). Without pixels,
// or for a triangle whose mapping does not exist, it draws nothing.
void setTriangleBitmapFill(RColor* record, const ShapeColor& c, std::shared_ptr<FillBitmap> pixels) {
  const BitmapFillData& b = *c.bitmap;
  const TriangleTextureData& tri = *c.triangle;
  const uint16_t flags =
      RBitmapData::kBitmapFill | (b.fillType & (RBitmapData::kClipped | RBitmapData::kNotSmoothed));
  const bool normalized = (flags & RBitmapData::kClipped) == 0;
  const FloatPoint corners[3] = {
      {tri.corners[0], tri.corners[1]}, {tri.corners[2], tri.corners[3]}, {tri.corners[4], tri.corners[5]}};
  TriangleMapping mapping;
  if (!pixels || pixels->isEmpty() ||
      !mapping.compute(corners, tri.uvt, pixels->width(), pixels->height(), normalized))
    pixels = nullptr;
  const float offset[2] = {0.0f, 0.0f};
  setProjectedBitmap(record, std::move(pixels), flags, b.colorTransform, c.hasAlpha, mapping.rows,
                     mapping.sMax, mapping.tMax, offset, tri.subPixelScale);
}

CURVE curveOf(const NodeEdge& e, bool reversed) {
  SPOINT a = reversed ? e.end : e.start;
  SPOINT b = reversed ? e.start : e.end;
  CURVE curve;
  if (e.straight)
    CURVE::setLine(&curve, a, b);
  else
    CURVE::set(&curve, a, e.control, b);
  return curve;
}

}  // namespace

void ShapeEdgeBuilder::begin(RRaster* raster, int32_t version, Window* window,
                             const FillBitmapLookup* bitmaps) {
  raster_ = raster;
  version_ = version;
  window_ = window;
  bitmaps_ = bitmaps;
  pass_ = ++passCounter;
  pinned_.clear();
  edges_.clear();
}

std::shared_ptr<RColor> ShapeEdgeBuilder::makeRecord(ShapeColor* c,
                                                     const std::shared_ptr<FillBitmap>& pixels) {
  auto record = std::make_shared<RColor>();
  switch (c->kind) {
    case ShapeColor::kClip:
      record->setType(RColor::kClip);
      break;
    case ShapeColor::kVideoHole:
      record->setType(RColor::kErase);
      break;
    case ShapeColor::kSolid:
      setSolidFill(record.get(), *c);
      break;
    case ShapeColor::kGradient:
      if (!c->gradient) return nullptr;
      setGradientFill(record.get(), *c->gradient);
      break;
    case ShapeColor::kBitmap:
      if (!c->bitmap) return nullptr;
      setBitmapFill(record.get(), *c, pixels);
      break;
    case ShapeColor::kTriangleBitmap:
      if (!c->bitmap || !c->triangle) return nullptr;
      setTriangleBitmapFill(record.get(), *c, pixels);
      break;
    case ShapeColor::kGlyphCache:
      if (!c->coverageRun) return nullptr;
      record->setGlyphCoverage(c->coverageRun);
      break;
    default:
      return nullptr;
  }
  record->order = static_cast<uint32_t>(c->order);
  record->build(raster_);
  return record;
}

RColor* ShapeEdgeBuilder::colorFor(ShapeColor* c) {
  if (!c || !raster_) return nullptr;
  auto* kept = dynamic_cast<ShapeColorRecord*>(c->renderData);
  if (kept && kept->pass == pass_) return kept->color.get();
  // Bitmap pixels are asked for again each pass: the host may hand out new pixels for the same bitmap.
  std::shared_ptr<FillBitmap> pixels;
  if ((c->kind == ShapeColor::kBitmap || c->kind == ShapeColor::kTriangleBitmap) && c->bitmap && bitmaps_ &&
      *bitmaps_)
    pixels = (*bitmaps_)(c->bitmap->bitmap, c->bitmap->source);
  bool current = kept && kept->color && kept->raster == raster_ && kept->antialias == raster_->antialias &&
                 kept->pixelFormat == raster_->pixelFormat && kept->version == version_ &&
                 kept->pixels == pixels.get();
  if (!current) {
    std::shared_ptr<RColor> record = makeRecord(c, pixels);
    if (!record) return nullptr;
    if (!kept) {
      if (c->renderData) c->renderData->release();
      kept = new ShapeColorRecord;
      c->renderData = kept;
    }
    kept->color = std::move(record);
    kept->raster = raster_;
    kept->antialias = raster_->antialias;
    kept->pixelFormat = raster_->pixelFormat;
    kept->version = version_;
    kept->pixels = pixels.get();
  }
  kept->pass = pass_;
  pinned_.push_back(kept->color);
  return kept->color.get();
}

void ShapeEdgeBuilder::bindRecord(ShapeColor* c, RColor* record) {
  if (!c) return;
  auto* kept = dynamic_cast<ShapeColorRecord*>(c->renderData);
  if (!kept) {
    if (c->renderData) c->renderData->release();
    kept = new ShapeColorRecord;
    c->renderData = kept;
  }
  // Not owned: the record lives with its maker.
  kept->color = std::shared_ptr<RColor>(std::shared_ptr<RColor>(), record);
  kept->raster = raster_;
  kept->antialias = raster_ ? raster_->antialias : 0;
  kept->pixelFormat = raster_ ? raster_->pixelFormat : 0;
  kept->version = version_;
  kept->pixels = nullptr;
  kept->pass = pass_;
}

RColor* ShapeEdgeBuilder::colorOrTarget(ShapeColor* c) {
  if (!boundsTarget_) return colorFor(c);
  return c ? boundsTarget_ : nullptr;
}

REdge* ShapeEdgeBuilder::buildShapeEdges(const std::vector<NodeEdge>& edges, bool nonZero) {
  REdge* list = nullptr;
  EdgeBuilder builder;
  builder.init(version_, window_, window_, &edges_, &list);
  if (boundsTarget_) builder.mode = EdgeBuilder::kBoundsOnly | EdgeBuilder::kBoundsFirstOfAny;
  for (const NodeEdge& e : edges) {
    RColor* a = colorOrTarget(e.fill0);
    RColor* b = boundsTarget_ ? nullptr : colorFor(e.fill1);
    bool onRight = !a;
    if (!a) std::swap(a, b);
    if (!a) continue;  // a stroke only
    builder.fillA = a;
    builder.fillB = b;
    bool winding = e.kind == NodeEdge::kClipEdge || (nonZero && !b);
    builder.kind = winding ? REdge::kWinding : b ? REdge::kTwoSided : REdge::kEvenOdd;
    // A winding count needs one sense of travel round every fill: an edge with its fill on the other side
    // (a clip edge's direction says which) runs backwards.
    bool reversed = e.kind == NodeEdge::kClipEdge ? e.dir < 0 : winding && onRight;
    builder.addCurve(curveOf(e, reversed));
  }
  return list;
}

void ShapeEdgeBuilder::addStrokes(const std::vector<NodeEdge>& edges, REdge** list) {
  StrokeBuilder stroke;
  const NodeEdge* last = nullptr;  // the last edge of the open path
  for (const NodeEdge& e : edges) {
    RColor* line = e.kind == NodeEdge::kClipEdge ? nullptr : colorOrTarget(e.line);
    if (!line) {
      if (last) stroke.finish();
      last = nullptr;
      continue;
    }
    bool sameStyle = last && last->line == e.line && last->lineWidth == e.lineWidth &&
                     last->lineFlags == e.lineFlags && last->miterLimit == e.miterLimit;
    if (!sameStyle) {
      if (last) stroke.finish();
      stroke.init(version_, window_, window_, &edges_, list, e.lineFlags, e.miterLimit);
      if (boundsTarget_) stroke.mode = EdgeBuilder::kBoundsOnly | EdgeBuilder::kBoundsFirstOfAny;
      stroke.setStyle(e.lineWidth, line);
    } else if (last->end.x != e.start.x || last->end.y != e.start.y) {
      // The path was broken by a move: a new sub-path of the same style.
      stroke.finish();
      stroke.setStyle(e.lineWidth, line);
    }
    stroke.addSegment(curveOf(e, false));
    last = &e;
  }
  if (last) stroke.finish();
}

}  // namespace coreplayer
