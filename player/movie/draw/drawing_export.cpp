// The GPU build of a drawing list: the commands are exported once into the GPU renderer's path builder as
// paths with fill and stroke styles by index, and the list keeps the result in its cache slot for the
// context's kind until a change of its commands or the context lets it go. The walk follows the software
// interpreter's rules (open fills closed by a line the stroke leaves out, a fill's outline starting at the
// pen, a path record continuing the one before filling with it); a fill begun after stroked segments starts
// a new path, so that it covers what was stroked before it, and long paths are cut. Textured triangles
// go to the builder as a mesh of their own, between the paths before and after them.
#include <algorithm>

#include "player/movie/draw/drawing_list.h"
#include "player/movie/node/gpu_compositing.h"

namespace coreplayer {

namespace {

// Paths are cut after this many segments, so that the builder's paths stay bounded.
constexpr int32_t kMaxPathSegments = 512;

class Exporter {
 public:
  Exporter(const DrawingList& list, const SObject* node, GpuPathBuilder* b)
      : list_(list), b_(b), version_(static_cast<int32_t>(drawingVersion(node))) {}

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

 private:
  void attachFill() {
    fillIndex_ = fillRecord_ ? b_->addFill(DrawingList::fillObjectFor(DrawRecord{fillRecord_})) : 0;
    b_->selectFill(fillIndex_, evenOdd_);
  }
  void attachStroke() {
    strokeIndex_ = lineRecord_
                       ? b_->addStroke(DrawingList::strokeObjectFor(DrawRecord{lineRecord_}, lineFillRecord_))
                       : 0;
    b_->selectStroke(strokeIndex_);
  }
  void newPath() {
    closeSubpath();
    b_->finishPath();
    b_->beginPath();
    b_->moveTo(pen_.x, pen_.y);
    attachFill();
    attachStroke();
    segments_ = 0;
    afterPathRecord_ = false;
    pathStroked_ = false;
  }
  // An open fill's subpath that does not end where it started gets its closing line, which the stroke
  // leaves out; the pen stays where it was.
  void closeSubpath() {
    if (fillRecord_ && hasSegments_ && !closed_) {
      if (strokeIndex_) b_->selectStroke(0);
      b_->lineTo(start_.x, start_.y);
      b_->moveTo(pen_.x, pen_.y);
      if (strokeIndex_) b_->selectStroke(strokeIndex_);
    }
    closed_ = true;
  }
  // A line (no control point), a quadratic curve (one) or a cubic curve (two, which the builder flattens).
  void segment(const SPOINT* controls, int controlCount, SPOINT to, bool strokeOff);

  const DrawingList& list_;
  GpuPathBuilder* b_;
  int32_t version_;
  const uint32_t* fillRecord_ = nullptr;
  const uint32_t* lineRecord_ = nullptr;
  const uint32_t* lineFillRecord_ = nullptr;
  int32_t fillIndex_ = 0, strokeIndex_ = 0;
  bool evenOdd_ = true;
  SPOINT pen_{0, 0}, start_{0, 0};
  bool hasSegments_ = false;
  bool closed_ = true;
  int32_t segments_ = 0;
  bool afterPathRecord_ = false;
  // The path holds stroked segments: a fill begun later must lie above them, in a path of its own.
  bool pathStroked_ = false;
  // The last path record's winding, while the records after it may continue it.
  int32_t lastPathWinding_ = 0;
};

void Exporter::segment(const SPOINT* controls, int controlCount, SPOINT to, bool strokeOff) {
  if (afterPathRecord_) newPath();
  closed_ = to.x == start_.x && to.y == start_.y;
  if (fillRecord_ || strokeIndex_) {
    const bool lineOff = strokeOff && strokeIndex_;
    if (lineOff) b_->selectStroke(0);
    if (controlCount == 0)
      b_->lineTo(to.x, to.y);
    else if (controlCount == 1)
      b_->curveTo(controls[0].x, controls[0].y, to.x, to.y);
    else
      b_->cubicTo(controls[0].x, controls[0].y, controls[1].x, controls[1].y, to.x, to.y);
    if (lineOff) b_->selectStroke(strokeIndex_);
    if (strokeIndex_ && !strokeOff) pathStroked_ = true;
    segments_++;
  } else {
    b_->moveTo(to.x, to.y);
  }
  if (fillRecord_) hasSegments_ = true;
  pen_ = to;
}

void Exporter::fill(const DrawRecord& r) {
  const bool none = r.type() == kDrawGradient && r.byteAt(4) != 0;
  if (r.isLineVariant()) {
    // A gradient, bitmap or shader stroke: the line style's strokes take this fill from now on.
    lineFillRecord_ = none || r.type() == kDrawShader ? nullptr : r.words;
    if (lineRecord_) attachStroke();
    return;
  }
  closeSubpath();
  hasSegments_ = false;
  lastPathWinding_ = 0;
  evenOdd_ = true;
  // A fill after strokes covers them: it starts a path of its own, as does one past the segment bound.
  if (pathStroked_ || strokeIndex_ || segments_ >= kMaxPathSegments - 1) {
    fillRecord_ = nullptr;
    newPath();
  }
  const bool noFill = (r.type() == kDrawSolidFill && r.byteAt(4) != 0) || none;
  // Shader fills have no GPU style here: as in software the fill closes its paths and shows nothing.
  fillRecord_ = noFill ? nullptr : r.words;
  b_->moveTo(pen_.x, pen_.y);
  if (r.type() == kDrawShader) {
    b_->selectFill(0, true);
    fillIndex_ = 0;
  } else {
    attachFill();
  }
  if (strokeIndex_) b_->selectStroke(strokeIndex_);
  // The fill's outline starts at the pen.
  start_ = pen_;
  closed_ = true;
}

void Exporter::path(const DrawRecord& r) {
  const GraphicsPathData* store = list_.pathStore();
  if (!store) return;
  const GraphicsPathRange range = r.pathRange();
  const bool continues = range.continuation && lastPathWinding_ == range.winding && !afterPathRecord_;
  evenOdd_ = range.winding != 2;
  if (!continues) newPath();
  lastPathWinding_ = range.winding;
  SPOINT replayPen = pen_;
  // The replay switches the fill on for the subpaths it fills.
  b_->setFill(false);
  replayPath(*store, range, version_, b_, strokeIndex_ != 0, &replayPen);
  if (strokeIndex_) pathStroked_ = true;
  // The pen is where the path left it; later segments fill by the even-odd rule again.
  SRECT fillBounds, strokeBounds;
  SPOINT p = pen_;
  store->pathBounds(range, version_, 0, 0, &fillBounds, &strokeBounds, &p);
  pen_ = p;
  evenOdd_ = true;
  afterPathRecord_ = true;
}

void Exporter::triangles(const DrawRecord& r) {
  const GraphicsPathData* store = list_.pathStore();
  if (!store || (!fillRecord_ && !strokeIndex_)) return;
  const GraphicsTriangleRange range = r.triangleRange();
  TriangleBatchData batch;
  makeTriangleBatch(*store, range, &batch);
  const bool hasUvt = range.endUvt > range.firstUvt;
  const bool bitmapFill = fillRecord_ && DrawRecord{fillRecord_}.type() == kDrawBitmap;
  // Texture coordinates with a fill that cannot take them: the range draws nothing, nor is it stroked.
  if (fillRecord_ && hasUvt && !bitmapFill) return;
  newPath();
  const bool textured = bitmapFill && batch.uvtDimension != 0;
  if (textured) {
    // The mesh fills; the path that follows strokes its triangles alone. Indices given but none valid
    // leave nothing to fill.
    if (range.endIndex <= range.firstIndex || !batch.indices.empty())
      b_->addTriangles(batch, DrawingList::fillObjectFor(DrawRecord{fillRecord_}));
    b_->selectFill(0, true);
  }
  // Untextured, the triangles fill with the open fill (coordinates of the wrong count are ignored). The
  // mappings are the mesh's business.
  std::vector<TriangleMapping> mappings;
  if (!textured || strokeIndex_) replayTriangles(*store, range, b_, true, &mappings);
  if (textured) b_->selectFill(fillIndex_, evenOdd_);
  if (strokeIndex_) pathStroked_ = true;
  lastPathWinding_ = 0;
  afterPathRecord_ = true;
}

void Exporter::moveTo(const DrawRecord& r) {
  closeSubpath();
  hasSegments_ = false;
  if (r.byteAt(2) != 0) return;  // a path's start marker leaves the pen
  if (afterPathRecord_) newPath();
  // A stroke without a fill is cut into bounded paths at its moves.
  if (!fillRecord_ && strokeIndex_ && segments_ > kMaxPathSegments) newPath();
  pen_ = start_ = {r.i32At(4), r.i32At(8)};
  b_->moveTo(pen_.x, pen_.y);
}

// The record's flag keeps the line out of the stroke.
void Exporter::lineTo(const DrawRecord& r) {
  segment(nullptr, 0, {r.i32At(4), r.i32At(8)}, r.byteAt(3) != 0);
}

void Exporter::curveTo(const DrawRecord& r) {
  const SPOINT control{r.i32At(4), r.i32At(8)};
  segment(&control, 1, {r.i32At(12), r.i32At(16)}, false);
}

void Exporter::cubicTo(const DrawRecord& r) {
  const SPOINT controls[2] = {{r.i32At(4), r.i32At(8)}, {r.i32At(12), r.i32At(16)}};
  segment(controls, 2, {r.i32At(20), r.i32At(24)}, false);
}

void Exporter::lineStyle(const DrawRecord& r) {
  b_->selectStroke(0);
  strokeIndex_ = 0;
  lineRecord_ = r.byteAt(2) == 0 ? r.words : nullptr;
  lineFillRecord_ = nullptr;
  if (lineRecord_) attachStroke();
}

void Exporter::endFill(const DrawRecord&) {
  if (fillRecord_) {
    closeSubpath();
    b_->selectFill(0, true);
    b_->moveTo(pen_.x, pen_.y);
  }
  hasSegments_ = false;
  fillRecord_ = nullptr;
  fillIndex_ = 0;
  lastPathWinding_ = 0;
}

void Exporter::run() {
  b_->beginPath();
  b_->moveTo(0, 0);
  list_.visitCommands(*this);
  closeSubpath();
  b_->finishPath();
}

}  // namespace

GpuFillDescription DrawingList::fillObjectFor(const DrawRecord& r) {
  GpuFillDescription f;
  switch (r.type()) {
    case kDrawSolidFill:
      f.argb = static_cast<uint32_t>(std::clamp(r.s16At(6) / 100, 0, 255)) << 24 | (r.u32At(8) & 0xFFFFFF);
      break;
    case kDrawGradient: {
      const DrawGradientStops* stops = r.gradient();
      const uint32_t flags = r.u32At(24);
      int32_t focal = static_cast<int32_t>(flags & kGradientFocalMask);
      if (focal & 0x100) focal -= 0x200;
      f.kind = r.s16At(6) != 0 ? GpuFillDescription::kLinearGradient : GpuFillDescription::kRadialGradient;
      f.focalRatio = static_cast<float>(focal) / 255.0f;
      f.linearRgb = (flags & kGradientLinearRgb) != 0;
      f.spread = flags & kGradientRepeat ? 1 : flags & kGradientReflect ? 2 : 0;
      f.stopCount = stops ? std::clamp(stops->count, 0, DrawGradientStops::kMaxStops) : 0;
      f.ratios = stops ? stops->ratios : nullptr;
      f.colors = stops ? stops->colors : nullptr;
      if (const MATRIX* m = r.matrix()) f.matrix = *m;
      break;
    }
    case kDrawBitmap: {
      const DrawBitmapSource* source = r.bitmapSource();
      f.kind = GpuFillDescription::kBitmap;
      f.bitmap = source ? source->bitmap : nullptr;
      f.clipped = r.byteAt(6) != 0;
      f.smooth = r.byteAt(7) != 0;
      if (const MATRIX* m = r.matrix()) f.matrix = *m;
      break;
    }
    default:
      f.argb = 0;
      break;
  }
  return f;
}

GpuStrokeDescription DrawingList::strokeObjectFor(const DrawRecord& line, const uint32_t* lineFill) {
  GpuStrokeDescription s;
  s.width = std::max<int32_t>(line.s16At(8), 0);
  s.flags = line.u16At(6);
  s.miterLimit = line.u16At(4) ? line.u16At(4) : 0x300;
  if (lineFill) {
    s.fill = fillObjectFor(DrawRecord{lineFill});
  } else {
    s.fill.argb =
        static_cast<uint32_t>(std::clamp(line.s16At(10) / 100, 0, 255)) << 24 | (line.u32At(12) & 0xFFFFFF);
  }
  return s;
}

void DrawingList::exportPaths(const SObject* node, GpuPathBuilder* builder) const {
  if (!builder) return;
  Exporter(*this, node, builder).run();
}

void DrawingList::renderGpu(SObject* node, GpuCompositing* g, const RenderState& state,
                            const Scale9Info* scale9) {
  if (!g) return;
  const int kind = g->cacheKind() & 1;
  if (!gpuCache_[kind]) {
    GpuPathBuilder* builder = g->beginPaths();
    if (!builder) return;
    exportPaths(node, builder);
    // A failed export draws nothing now; the next build tries again.
    gpuCache_[kind] = g->endPaths(this);
    if (!gpuCache_[kind]) return;
  }
  g->drawPaths(gpuCache_[kind], state, scale9);
}

}  // namespace coreplayer
