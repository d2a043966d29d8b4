// The software build of a drawing list: the commands are interpreted in order into colour records and
// device edges on the node's render objects, the same records and edges the shape reader makes, so the
// renderer draws both alike. Fills collect their segments (closed by a closing line when the script left
// them open); line styles stroke the segments drawn while they are on, each stroke with its own record.
#include <algorithm>
#include <cmath>

#include "player/movie/draw/draw_curves.h"
#include "player/movie/draw/drawing_list.h"
#include "player/movie/geom/path_data_render.h"
#include "player/movie/node/node_host.h"
#include "player/movie/node/render_context.h"
#include "player/movie/node/scale9.h"
#include "player/movie/node/sobject.h"
#include "player/movie/swf/shape_parser.h"

namespace coreplayer {

namespace {

constexpr int kLinearGradient = 16;
constexpr int kRadialGradient = 18;

FloatMatrix floatOf(const MATRIX& m) {
  return {static_cast<float>(m.getA()), static_cast<float>(m.getB()), static_cast<float>(m.getC()),
          static_cast<float>(m.getD()), static_cast<float>(m.tx),     static_cast<float>(m.ty)};
}

int32_t clampedRound(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::lround(std::clamp(v, -2147483648.0, 2147483647.0)));
}

// A device-to-gradient mapping in 256ths (device pixels x 256 to gradient units x 256) as the fixed matrix
// of a gradient record: 16.16 coefficients, the translation in 1/256 gradient units.
MATRIX gradientRecordMatrix(const FloatMatrix& f) {
  MATRIX m = MATRIX::identity(false);
  m.a = clampedRound(double{f.a} * 65536);
  m.b = clampedRound(double{f.b} * 65536);
  m.c = clampedRound(double{f.c} * 65536);
  m.d = clampedRound(double{f.d} * 65536);
  m.tx = clampedRound(f.tx);
  m.ty = clampedRound(f.ty);
  m.form = 2;
  return m;
}

SPOINT midpoint(SPOINT a, SPOINT b) {
  return {static_cast<int32_t>((int64_t{a.x} + b.x) >> 1), static_cast<int32_t>((int64_t{a.y} + b.y) >> 1)};
}

SPOINT rounded(FloatPoint p) {
  return {clampedRound(p.x), clampedRound(p.y)};
}

class Interpreter;

// drawPath ranges come back through these: fills to the open fill, strokes to a stroke of their own.
class PathFill final : public PathFillSink {
 public:
  explicit PathFill(Interpreter* in) : in_(in) {}
  void addLine(FloatPoint from, FloatPoint to) override;
  void addCurve(FloatPoint from, FloatPoint control, FloatPoint anchor) override;

 private:
  Interpreter* in_;
};

class PathStroke final : public PathStroker {
 public:
  explicit PathStroke(Interpreter* in) : in_(in) {}
  void begin(int32_t width) override;
  void addLine(FloatPoint from, FloatPoint to) override;
  void addCurve(FloatPoint from, FloatPoint control, FloatPoint anchor) override;
  void finish() override;

 private:
  Interpreter* in_;
};

// drawTriangles ranges fill with the open fill as it stands; with texture coordinates and a bitmap fill,
// each triangle fills with a record of its own that maps the bitmap through the triangle's coordinates.
class TriangleFill final : public TriangleFillSink {
 public:
  explicit TriangleFill(Interpreter* in) : in_(in) {}
  bool hasFill() override;
  bool fillIsBitmap() override;
  void setTextureFill(const FloatPoint screenPixels[3], const float uvt[9]) override;
  void setPlainFill() override {}
  void restoreFill() override {}

 private:
  Interpreter* in_;
};

class Interpreter {
 public:
  Interpreter(const DrawingList& list, const SObject* node, const RenderState& state, RasterContext* raster,
              int32_t factor, int pass, const Scale9Info* scale9, NodeRenderObjects* out)
      : list_(list),
        state_(state),
        raster_(raster),
        scale9_(scale9),
        out_(out),
        noStrokes_((pass & 1) != 0),
        version_(static_cast<int32_t>(drawingVersion(node))),
        factor_(std::max(factor, 1)) {}

  void run();

  // The records, as the list's visit hands them over.
  void moveTo(const DrawRecord& r);
  void lineTo(const DrawRecord& r);
  void curveTo(const DrawRecord& r);
  void cubicTo(const DrawRecord& r);
  void lineStyle(const DrawRecord& r);
  void endFill(const DrawRecord& r);
  void fill(const DrawRecord& r);
  void path(const DrawRecord& r);
  void triangles(const DrawRecord& r);

  // The device edges of the open fill and of the current stroke (the path sinks' way in).
  void fillEdge(SPOINT a, SPOINT control, SPOINT b, bool straight);
  void strokeEdge(SPOINT a, SPOINT control, SPOINT b, bool straight);
  void beginPathStroke(int32_t width);
  void endStroke() { strokeBegun_ = false; }
  // The triangle sink's way in: the open fill, whether its style is a bitmap, and one triangle's bitmap
  // record made the open fill.
  bool hasOpenFill() const { return fill_ != nullptr; }
  bool openFillIsBitmap() const;
  void openTriangleBitmap(const FloatPoint screenPixels[3], const float uvt[9]);

 private:
  struct FillBounds {
    ShapeColor* color;
    SRECT plain;   // the fill's edges through the state's matrix
    SRECT mapped;  // ... and through the scale-9 mapping
  };

  SPOINT toDevice(SPOINT p) const { return scale9_ ? scale9_->mapPoint(p) : state_.matrix.transformPoint(p); }
  ShapeColor* newColor();
  void prepare(ShapeColor* c);
  ShapeColor* makeFill(const DrawRecord& r);
  void setGradient(ShapeColor* c, const DrawRecord& r);
  // A bitmap fill's record, or (kTriangleBitmap) the bitmap part of one triangle's record.
  void setBitmap(ShapeColor* c, const DrawRecord& r, uint8_t kind = ShapeColor::kBitmap);
  ShapeColor* makeStrokeColor();
  void segment(SPOINT control, SPOINT to, bool straight, bool strokeOff);
  void closeSubpath();
  void finishScale9Fills();
  void edge(SPOINT a, SPOINT control, SPOINT b, bool straight, bool filled, bool stroked);

  const DrawingList& list_;
  const RenderState& state_;
  RasterContext* raster_;
  const Scale9Info* scale9_;
  NodeRenderObjects* out_;
  bool noStrokes_;
  int32_t version_;
  int32_t factor_;

  // The pen: in the list's twips and in device units; the subpath's start in twips.
  SPOINT pen_{0, 0};
  SPOINT devicePen_{0, 0};
  SPOINT start_{0, 0};
  bool hasSegments_ = false;
  bool closed_ = true;

  // The open fill and the style it was made from (paths make fresh records of it).
  ShapeColor* fill_ = nullptr;
  const uint32_t* fillStyle_ = nullptr;
  bool nonZeroPaths_ = false;
  bool plainFills_ = false;

  // The current line style and the record of the stroke begun with it.
  bool strokeOn_ = false;
  bool strokeBegun_ = false;
  const uint32_t* lineStyle_ = nullptr;
  const uint32_t* lineFill_ = nullptr;  // a gradient, bitmap or shader line fill
  ShapeColor* stroke_ = nullptr;
  uint16_t lineFlags_ = 0;
  uint16_t miterLimit_ = 0x300;
  int32_t lineWidth_ = 0;

  // Path records continuing the one before share its records.
  int32_t lastPathWinding_ = 0;
  ShapeColor* pathFill_ = nullptr;

  std::vector<FillBounds> scale9Fills_;
};

void PathFill::addLine(FloatPoint from, FloatPoint to) {
  SPOINT a = rounded(from), b = rounded(to);
  in_->fillEdge(a, midpoint(a, b), b, true);
}
void PathFill::addCurve(FloatPoint from, FloatPoint control, FloatPoint anchor) {
  in_->fillEdge(rounded(from), rounded(control), rounded(anchor), false);
}
void PathStroke::begin(int32_t width) {
  in_->beginPathStroke(width);
}
void PathStroke::addLine(FloatPoint from, FloatPoint to) {
  SPOINT a = rounded(from), b = rounded(to);
  in_->strokeEdge(a, midpoint(a, b), b, true);
}
void PathStroke::addCurve(FloatPoint from, FloatPoint control, FloatPoint anchor) {
  in_->strokeEdge(rounded(from), rounded(control), rounded(anchor), false);
}
void PathStroke::finish() {
  in_->endStroke();
}
bool TriangleFill::hasFill() {
  return in_->hasOpenFill();
}
bool TriangleFill::fillIsBitmap() {
  return in_->openFillIsBitmap();
}
void TriangleFill::setTextureFill(const FloatPoint screenPixels[3], const float uvt[9]) {
  in_->openTriangleBitmap(screenPixels, uvt);
}

ShapeColor* Interpreter::newColor() {
  ShapeColor* c = ShapeColor::push(&out_->colors);
  c->id = out_->nextColorId++;
  c->order = c->id;
  return c;
}

void Interpreter::prepare(ShapeColor* c) {
  if (raster_) raster_->buildColor(c);
}

void Interpreter::setGradient(ShapeColor* c, const DrawRecord& r) {
  c->setKind(ShapeColor::kGradient);
  GradientFillData* g = c->gradient.get();
  const DrawGradientStops* stops = r.gradient();
  const uint32_t flags = r.u32At(24);
  const bool linear = r.s16At(6) != 0;
  // The focal ratio is a signed 9-bit field.
  int32_t focal = static_cast<int32_t>(flags & kGradientFocalMask);
  if (focal & 0x100) focal -= 0x200;
  g->fillType = linear ? 0x10 : focal != 0 ? 0x13 : 0x12;
  g->focalPoint = static_cast<int16_t>(focal);
  g->spreadInterp = static_cast<uint8_t>(flags >> 9 & 0x0F);
  g->matrix = *r.matrix();
  g->count = static_cast<uint8_t>(stops ? std::clamp(stops->count, 0, DrawGradientStops::kMaxStops) : 0);
  c->hasAlpha = state_.colorTransform.lowersAlpha();
  for (int i = 0; i < g->count; i++) {
    const uint32_t v = stops->colors[i];
    Color16 ch{static_cast<uint16_t>(v & 0xFF), static_cast<uint16_t>(v >> 8 & 0xFF),
               static_cast<uint16_t>(v >> 16 & 0xFF), static_cast<uint16_t>(v >> 24)};
    applyColorTransform(state_.colorTransform, &ch, 1);
    g->ratios[i] = stops->ratios[i];
    g->colors[i] = uint32_t{ch.alpha} << 24 | uint32_t{ch.red} << 16 | uint32_t{ch.green} << 8 | ch.blue;
    if (ch.alpha < 255) c->hasAlpha = true;
  }
  if (!scale9_) {
    FloatMatrix mapping;
    if (gradientDeviceMapping(floatOf(g->matrix), (g->spreadInterp & 0x0C) != 0, floatOf(state_.matrix),
                              nullptr, 1.0f / static_cast<float>(factor_),
                              linear ? kLinearGradient : kRadialGradient, &mapping))
      g->deviceMatrix = gradientRecordMatrix(mapping);
  }
}

void Interpreter::setBitmap(ShapeColor* c, const DrawRecord& r, uint8_t kind) {
  c->setKind(kind);
  BitmapFillData* b = c->bitmap.get();
  const DrawBitmapSource* source = r.bitmapSource();
  const bool clipped = r.byteAt(6) != 0, smooth = r.byteAt(7) != 0;
  b->fillType = static_cast<uint8_t>(0x40 | (clipped ? 0x01 : 0) | (smooth ? 0 : 0x02));
  // Script bitmaps are found by their object, the way placed bitmaps are by their pixel source.
  b->bitmap = nullptr;
  b->source = source ? source->bitmap : nullptr;
  b->colorTransform = state_.colorTransform;
  c->noSmoothing = !smooth;
  c->hasAlpha = true;
  // Without pixels the fill draws nothing: its stand-in colour is transparent.
  c->color = {0, 0, 0, 0};
  // A triangle's bitmap is placed by its texture coordinates, not by the fill's matrix.
  if (kind == ShapeColor::kTriangleBitmap) return;
  b->matrix = *r.matrix();
  if (!scale9_)
    b->deviceMatrix = bitmapFillMatrix(b->matrix, state_.matrix, factor_, state_.matrix.isFloat());
  b->deviceMatrix.form = 2;
}

ShapeColor* Interpreter::makeFill(const DrawRecord& r) {
  ShapeColor* c = newColor();
  switch (r.type()) {
    case kDrawSolidFill:
      c->setSolid(r.u32At(8) >> 16 & 0xFF, r.u32At(8) >> 8 & 0xFF, r.u32At(8) & 0xFF,
                  static_cast<uint32_t>(std::clamp(r.s16At(6) / 100, 0, 255)), &state_.colorTransform);
      break;
    case kDrawGradient:
      setGradient(c, r);
      break;
    case kDrawBitmap:
      setBitmap(c, r);
      break;
    default:
      // Shader fills have no software record: the fill is kept (it closes its paths) but shows nothing.
      c->setSolid(0, 0, 0, 0, nullptr);
      break;
  }
  if (!scale9_) prepare(c);
  if (scale9_ && (c->kind == ShapeColor::kGradient || c->kind == ShapeColor::kBitmap))
    scale9Fills_.push_back({c, {}, {}});
  return c;
}

bool Interpreter::openFillIsBitmap() const {
  return fill_ && fillStyle_ && DrawRecord{fillStyle_}.type() == kDrawBitmap;
}

void Interpreter::openTriangleBitmap(const FloatPoint screenPixels[3], const float uvt[9]) {
  if (!openFillIsBitmap()) return;
  ShapeColor* c = newColor();
  setBitmap(c, DrawRecord{fillStyle_}, ShapeColor::kTriangleBitmap);
  TriangleTextureData* t = c->triangle.get();
  for (int k = 0; k < 3; k++) {
    t->corners[2 * k] = screenPixels[k].x;
    t->corners[2 * k + 1] = screenPixels[k].y;
  }
  std::copy(uvt, uvt + 9, t->uvt);
  t->subPixelScale = factor_;
  prepare(c);
  fill_ = c;
}

ShapeColor* Interpreter::makeStrokeColor() {
  if (lineFill_) {
    return makeFill(DrawRecord{lineFill_});
  }
  ShapeColor* c = newColor();
  DrawRecord r{lineStyle_};
  const uint32_t rgb = r.u32At(12);
  const int32_t alpha = std::clamp(r.s16At(10) / 100, 0, 255);
  c->setSolid(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF, static_cast<uint32_t>(alpha),
              &state_.colorTransform);
  prepare(c);
  return c;
}

void Interpreter::fillEdge(SPOINT a, SPOINT control, SPOINT b, bool straight) {
  if (fill_) edge(a, control, b, straight, true, false);
}

void Interpreter::beginPathStroke(int32_t width) {
  strokeBegun_ = false;
  lineWidth_ = width;
}

void Interpreter::strokeEdge(SPOINT a, SPOINT control, SPOINT b, bool straight) {
  edge(a, control, b, straight, false, true);
}

// One device edge to the open fill and to the current stroke, as asked: a segment both filled and stroked
// is one edge, so that the stroke's segments follow each other unbroken.
void Interpreter::edge(SPOINT a, SPOINT control, SPOINT b, bool straight, bool filled, bool stroked) {
  NodeEdge e;
  e.kind = NodeEdge::kOneFill;
  e.start = a;
  e.control = control;
  e.end = b;
  e.straight = straight;
  if (filled) e.fill0 = fill_;
  if (stroked && strokeOn_ && !noStrokes_) {
    if (!strokeBegun_) {
      stroke_ = makeStrokeColor();
      strokeBegun_ = true;
    }
    e.line = stroke_;
    e.lineWidth = static_cast<uint16_t>(std::clamp(lineWidth_, 0, 0xFFFF));
    e.lineFlags = lineFlags_;
    e.miterLimit = miterLimit_;
  }
  if (e.fill0 || e.line) out_->edges.push_back(e);
}

// One line or curve from the pen (points in the list's twips): to the open fill and the current stroke.
void Interpreter::segment(SPOINT control, SPOINT to, bool straight, bool strokeOff) {
  const SPOINT a = devicePen_, b = toDevice(to);
  const SPOINT c = straight ? midpoint(a, b) : toDevice(control);
  closed_ = to.x == start_.x && to.y == start_.y;
  edge(a, c, b, straight, fill_ != nullptr, !strokeOff);
  if (fill_) {
    plainFills_ = true;
    hasSegments_ = true;
    if (scale9_) {
      for (FillBounds& f : scale9Fills_) {
        if (f.color != fill_) continue;
        const SPOINT points[3] = {pen_, to, control};
        for (int i = 0; i < (straight ? 2 : 3); i++) {
          addPointToRect(&f.plain, state_.matrix.transformPoint(points[i]));
          addPointToRect(&f.mapped, scale9_->mapPoint(points[i]));
        }
      }
    }
  }
  pen_ = to;
  devicePen_ = b;
}

// A cubic from the pen, flattened into quadratic pieces in the list's space (the error measured on the
// device) whose points are rounded to twips.
void Interpreter::cubicTo(const DrawRecord& r) {
  float points[8] = {static_cast<float>(pen_.x), static_cast<float>(pen_.y)};
  for (int i = 0; i < 6; i++) points[2 + i] = static_cast<float>(r.i32At(4 + 4 * i));
  CubicFlattenBuffer buffer;
  buffer.measure = floatOf(state_.matrix);
  flattenCubic(points, 0, static_cast<float>(factor_), &buffer);
  for (int i = 0; i + 4 <= buffer.count; i += 4) {
    const float* q = buffer.values + i;
    segment({clampedRound(q[0]), clampedRound(q[1])}, {clampedRound(q[2]), clampedRound(q[3])}, false, false);
  }
}

// An open fill's subpath that does not end where it started gets its closing line (fill only).
void Interpreter::closeSubpath() {
  if (fill_ && hasSegments_ && !closed_) {
    const SPOINT b = toDevice(start_);
    fillEdge(devicePen_, midpoint(devicePen_, b), b, true);
  }
  closed_ = true;
}

void Interpreter::lineStyle(const DrawRecord& r) {
  strokeBegun_ = false;
  strokeOn_ = r.byteAt(2) == 0;
  if (!strokeOn_) return;
  lineStyle_ = r.words;
  const uint16_t flags = r.u16At(6);
  const int32_t thickness = r.s16At(8);
  if (scale9_)
    lineWidth_ = scale9_->scaledWidth(thickness);
  else
    lineWidth_ = drawStrokeWidth(thickness, flags, state_.matrix, factor_);
  // The stroker reads caps, joins and hinting; the scale mode went into the width.
  lineFlags_ = static_cast<uint16_t>(flags & ~(0x08u | kLineScaleMask));
  lineFill_ = nullptr;
  miterLimit_ = r.u16At(4) ? r.u16At(4) : 0x300;
}

void Interpreter::fill(const DrawRecord& r) {
  // A gradient record that names no gradient ends the fill, or the line's gradient.
  const bool none = r.type() == kDrawGradient && r.byteAt(4) != 0;
  if (r.isLineVariant()) {
    // A gradient, bitmap or shader stroke: the line style's strokes take this fill from now on.
    strokeBegun_ = false;
    lineFill_ = none ? nullptr : r.words;
    return;
  }
  closeSubpath();
  hasSegments_ = false;
  fill_ = nullptr;
  fillStyle_ = nullptr;
  pathFill_ = nullptr;
  lastPathWinding_ = 0;
  if ((r.type() == kDrawSolidFill && r.byteAt(4) != 0) || none) return;
  fill_ = makeFill(r);
  fillStyle_ = r.words;
  // The fill's outline starts at the pen: closing it at an earlier move's point would leave it open.
  start_ = pen_;
  closed_ = true;
}

void Interpreter::path(const DrawRecord& r) {
  const GraphicsPathData* store = list_.pathStore();
  if (!store) return;
  const GraphicsPathRange range = r.pathRange();
  // A path continuing the one before (same winding) fills with its records: the two fill as one shape.
  ShapeColor* open = fill_;
  if (fill_) {
    if (!(range.continuation && pathFill_ && lastPathWinding_ == range.winding))
      pathFill_ = makeFill(DrawRecord{fillStyle_});
    fill_ = pathFill_;
    if (range.winding == 2) nonZeroPaths_ = true;
  }
  if (!range.continuation) strokeBegun_ = false;
  lastPathWinding_ = range.winding;
  PathFill fillSink(this);
  PathStroke strokeSink(this);
  PathSpace first;
  first.fill = fill_ ? &fillSink : nullptr;
  first.stroker = strokeOn_ && !noStrokes_ ? &strokeSink : nullptr;
  first.width = lineWidth_;
  SPOINT devicePen = devicePen_, mappedPen = devicePen_;
  MATRIX matrix = state_.matrix;
  if (scale9_) {
    // Through the grid only: its mapping replaces the state's matrix for the geometry.
    PathSpace none;
    renderPath(*store, range, version_, matrix, scale9_, none, first, static_cast<float>(factor_), &devicePen,
               &mappedPen);
  } else {
    renderPath(*store, range, version_, matrix, nullptr, first, PathSpace{}, static_cast<float>(factor_),
               &devicePen, &mappedPen);
  }
  strokeBegun_ = false;
  // Later segments go on filling with the fill's own record; the pen is where the path left it.
  fill_ = open;
  SRECT fillBounds, strokeBounds;
  SPOINT p = pen_;
  store->pathBounds(range, version_, 0, 0, &fillBounds, &strokeBounds, &p);
  pen_ = p;
  devicePen_ = toDevice(p);
}

void Interpreter::triangles(const DrawRecord& r) {
  const GraphicsPathData* store = list_.pathStore();
  const bool stroked = strokeOn_ && !noStrokes_;
  if (!store || (!fill_ && !stroked)) return;
  // The mesh fills with a record of its own, so later segments of the fill start a shape apart from it.
  ShapeColor* open = fill_;
  if (fill_) fill_ = makeFill(DrawRecord{fillStyle_});
  PathFill fillSink(this);
  PathStroke strokeSink(this);
  PathSpace space;
  space.fill = fill_ ? &fillSink : nullptr;
  space.stroker = stroked ? &strokeSink : nullptr;
  space.width = lineWidth_;
  TriangleFill fills(this);
  const float subPixels = static_cast<float>(factor_);
  if (scale9_)
    renderTriangles(*store, r.triangleRange(), state_.matrix, scale9_, PathSpace{}, space, &fills, subPixels);
  else
    renderTriangles(*store, r.triangleRange(), state_.matrix, nullptr, space, PathSpace{}, &fills, subPixels);
  if (fill_) plainFills_ = true;
  strokeBegun_ = false;
  fill_ = open;
}

void Interpreter::finishScale9Fills() {
  for (FillBounds& f : scale9Fills_) {
    ShapeColor* c = f.color;
    MATRIX R = f.plain.isEmpty() || f.mapped.isEmpty() ? MATRIX::identity(false)
                                                       : MATRIX::rectMapping(f.plain, f.mapped, false);
    if (c->kind == ShapeColor::kGradient && c->gradient) {
      GradientFillData* g = c->gradient.get();
      FloatMatrix rect = floatOf(R), mapping;
      if (gradientDeviceMapping(floatOf(g->matrix), (g->spreadInterp & 0x0C) != 0, floatOf(state_.matrix),
                                &rect, 1.0f / static_cast<float>(factor_),
                                g->fillType == 0x10 ? kLinearGradient : kRadialGradient, &mapping))
        g->deviceMatrix = gradientRecordMatrix(mapping);
    } else if (c->kind == ShapeColor::kBitmap && c->bitmap) {
      MATRIX s = state_.matrix;
      MATRIX through;
      MATRIX::concat(s, R, &through);
      c->bitmap->deviceMatrix = bitmapFillMatrix(c->bitmap->matrix, through, factor_, through.isFloat());
      c->bitmap->deviceMatrix.form = 2;
    }
  }
  // Every record of the build is prepared now that its mapping is final.
  for (ShapeColor* c = out_->colors; c; c = c->next)
    if (!c->renderContext) prepare(c);
}

void Interpreter::moveTo(const DrawRecord& r) {
  closeSubpath();
  hasSegments_ = false;
  strokeBegun_ = false;
  if (r.byteAt(2) != 0) return;  // a path's start marker leaves the pen
  pen_ = start_ = {r.i32At(4), r.i32At(8)};
  devicePen_ = toDevice(pen_);
}

// The record's flag keeps the line out of the stroke.
void Interpreter::lineTo(const DrawRecord& r) {
  segment({}, {r.i32At(4), r.i32At(8)}, true, r.byteAt(3) != 0);
}

void Interpreter::curveTo(const DrawRecord& r) {
  segment({r.i32At(4), r.i32At(8)}, {r.i32At(12), r.i32At(16)}, false, false);
}

void Interpreter::endFill(const DrawRecord&) {
  if (fill_) closeSubpath();
  hasSegments_ = false;
  fill_ = nullptr;
  fillStyle_ = nullptr;
  pathFill_ = nullptr;
}

void Interpreter::run() {
  devicePen_ = toDevice({0, 0});
  list_.visitCommands(*this);
  closeSubpath();
  strokeBegun_ = false;
  if (scale9_) finishScale9Fills();
  // Paths filled by the non-zero rule set the rule of the node when nothing else is filled.
  out_->nonZeroWinding = nonZeroPaths_ && !plainFills_;
}

}  // namespace

SRECT DrawingList::computeBounds(SObject* node, const MATRIX& m) const {
  NodeRenderObjects* o = NodeRenderObjects::create();
  RenderState state;
  state.matrix = m;
  render(node, state, nullptr, 1, 0, nullptr, o);
  const int32_t version = static_cast<int32_t>(drawingVersion(node));
  const bool withFills = version >= 10;
  RasterContext* raster = node ? node->rasterContext() : nullptr;
  NodeHost* host = node ? nodeHostOf(node) : nullptr;
  if (!raster && host && host->mainWindow()) raster = host->mainWindow()->mainRaster();
  SRECT r;
  if (!raster || !raster->edgeBounds(o->edges, version, withFills, &r)) {
    r.setEmpty();
    for (const NodeEdge& e : o->edges) {
      SRECT b = e.straight ? SRECT{std::min(e.start.x, e.end.x), std::max(e.start.x, e.end.x),
                                   std::min(e.start.y, e.end.y), std::max(e.start.y, e.end.y)}
                           : quadraticCurveBounds(e.start, e.control, e.end);
      const int32_t miter = e.lineFlags & kLineMiterJoin ? e.miterLimit : 0;
      if (e.line) r = SRECT::unionWith(r, SRECT::outset(b, strokeHalfWidth(e.lineWidth, miter)));
      if (e.fill0 && withFills) r = SRECT::unionWith(r, b);
    }
  }
  o->release();
  if (!withFills) r = SRECT::unionWith(r, m.transformRect(edgeBounds));
  return r;
}

void DrawingList::render(SObject* node, const RenderState& state, RasterContext* raster, int32_t rasterFactor,
                         int pass, const Scale9Info* scale9, NodeRenderObjects* out) const {
  if (!out) return;
  Interpreter in(*this, node, state, raster, rasterFactor, pass, scale9, out);
  in.run();
}

}  // namespace coreplayer
