// Drawing paths of their own inside the render walk's per-node update: nodes made of a few axis-aligned
// solid rectangles fill the software canvas directly instead of being rasterised; video nodes show their
// picture through the GPU renderer, or place the platform's video output and leave a hole in the drawing
// where it shows through. Also the straight-edge constructor and the edge bounds of a mask subtree.
#include "player/movie/node/node_draw_paths.h"

#include <algorithm>

#include "player/movie/node/render_context.h"
#include "player/movie/node/sobject.h"

namespace coreplayer {

namespace {

// The most rectangles the solid-rectangle path fills; a node with more is rasterised.
constexpr int kMaxSolidRectangles = 16;

int32_t topOf(const NodeEdge& e) {
  return std::min(e.start.y, e.end.y);
}
int32_t bottomOf(const NodeEdge& e) {
  return std::max(e.start.y, e.end.y);
}

// Raster units to pixels, rounded to the nearest pixel edge (halves up, also below zero).
int32_t roundToPixels(int32_t v, int32_t factor) {
  int64_t n = int64_t{v} + factor / 2;
  int64_t q = n >= 0 ? n / factor : -((-n + factor - 1) / factor);
  return static_cast<int32_t>(q);
}

// The record's premultiplied colour as 0xAARRGGBB.
uint32_t packedColor(const ShapeColor& c) {
  return uint32_t{c.color.alpha & 0xFFu} << 24 | uint32_t{c.color.red & 0xFFu} << 16 |
         uint32_t{c.color.green & 0xFFu} << 8 | uint32_t{c.color.blue & 0xFFu};
}

// The fill of an edge that fills on one side only; null for two fills or none.
ShapeColor* singleFill(const NodeEdge& e) {
  if (e.fill0 && e.fill1) return nullptr;
  return e.fill0 ? e.fill0 : e.fill1;
}

// Raster units to whole pixels, rounded down.
SRECT floorToPixels(const SRECT& r, int32_t factor) {
  if (r.isEmpty()) return r;
  auto down = [factor](int32_t v) {
    return static_cast<int32_t>(v >= 0 ? v / factor : -((-int64_t{v} + factor - 1) / factor));
  };
  return {down(r.xmin), down(r.xmax), down(r.ymin), down(r.ymax)};
}

bool emptyPixels(const SRECT& r) {
  return r.isEmpty() || r.xmax <= r.xmin || r.ymax <= r.ymin;
}

void pushStraightEdge(SPOINT from, SPOINT to, ShapeColor* color, uint8_t kind, std::vector<NodeEdge>* edges) {
  NodeEdge e;
  e.dir = 1;
  if (from.y > to.y) {
    std::swap(from, to);
    e.dir = -1;
  }
  e.start = from;
  e.end = to;
  e.control = {static_cast<int32_t>((int64_t{from.x} + to.x) >> 1),
               static_cast<int32_t>((int64_t{from.y} + to.y) >> 1)};
  e.straight = true;
  e.kind = kind;
  e.fill0 = color;
  edges->push_back(e);
}

void uniteEdgeBounds(const std::vector<NodeEdge>& edges, SRECT* out) {
  for (const NodeEdge& e : edges) {
    SRECT b{std::min({e.start.x, e.control.x, e.end.x}), std::max({e.start.x, e.control.x, e.end.x}),
            std::min({e.start.y, e.control.y, e.end.y}), std::max({e.start.y, e.control.y, e.end.y})};
    *out = SRECT::unionWith(*out, b);
  }
}

}  // namespace

// ---- edge shapes ----

bool isHorizontalEdge(const NodeEdge& e) {
  return e.start.y == e.end.y && e.control.y == e.start.y;
}

bool isVerticalEdge(const NodeEdge& e) {
  return e.straight && e.start.x == e.control.x && e.control.x == e.end.x && e.start.y != e.end.y;
}

bool rectangleOfEdges(const std::vector<NodeEdge>& edges, SRECT* out) {
  const NodeEdge* sides[2] = {};
  int count = 0;
  for (const NodeEdge& e : edges) {
    if (isHorizontalEdge(e)) continue;
    if (!isVerticalEdge(e) || count == 2) return false;
    sides[count++] = &e;
  }
  if (count != 2) return false;
  const NodeEdge& a = *sides[0];
  const NodeEdge& b = *sides[1];
  if (a.start.x == b.start.x || topOf(a) != topOf(b) || bottomOf(a) != bottomOf(b)) return false;
  *out = {std::min(a.start.x, b.start.x), std::max(a.start.x, b.start.x), topOf(a), bottomOf(a)};
  return true;
}

// ---- straight edges ----

void SObject::addStraightEdge(SPOINT from, SPOINT to, ShapeColor* color, uint8_t kind,
                              std::vector<NodeEdge>* edges, StrokeSegmentSink* stroke,
                              const NodeWindow* list) {
  if (stroke) {
    stroke->addSegment(from, to);
    return;
  }
  // A horizontal edge crosses no scanline; graphics data keep it for their outline.
  if (from.y == to.y && !(list && list->extractingGraphics())) return;
  pushStraightEdge(from, to, color, kind, edges);
}

void SObject::addStraightEdge(SPOINT from, SPOINT to, ShapeColor* color, std::vector<NodeEdge>* edges) {
  pushStraightEdge(from, to, color, NodeEdge::kClipEdge, edges);
}

// ---- clips ----

void SObject::flushAndReapplyClips(RasterContext* raster, ShapeColor* clip) {
  raster->flush();
  if (clip) reapplyClips(raster);
}

void SObject::maskEdgeBounds(SRECT* out) const {
  if (NodeRenderObjects* o = builtObjects()) uniteEdgeBounds(o->edges, out);
  for (SObject* c = firstChild_; c; c = c->nextSibling_) c->maskEdgeBounds(out);
}

// ---- solid rectangles ----

bool SObject::fillSolidRectangles(RasterContext* raster, ShapeColor* clip, const RenderState& state) {
  NodeRenderObjects* o = builtObjects();
  int32_t canvasWidth = 0, canvasHeight = 0;
  if (!o || o->edges.empty() || !raster || !raster->directCanvasSize(&canvasWidth, &canvasHeight))
    return false;
  // The canvas fills no blend group: under blend levels the rasteriser composites the shape with its group
  // (tried here, the flush below would paint the group's first part on its own).
  if (!state.blend.empty()) return false;

  // Pairs of vertical edges, one solid colour record each; horizontal edges fill nothing.
  struct Pair {
    SRECT rect;
    ShapeColor* color;
  };
  Pair pairs[kMaxSolidRectangles];
  int count = 0;
  const NodeEdge* open = nullptr;
  for (const NodeEdge& e : o->edges) {
    if (e.line) return false;
    if (isHorizontalEdge(e)) continue;
    ShapeColor* fill = singleFill(e);
    if (!isVerticalEdge(e) || e.kind == NodeEdge::kClipEdge || !fill || fill->kind != ShapeColor::kSolid)
      return false;
    if (!open) {
      open = &e;
      continue;
    }
    if (singleFill(*open) != fill || open->start.x == e.start.x || topOf(*open) != topOf(e) ||
        bottomOf(*open) != bottomOf(e) || count == kMaxSolidRectangles)
      return false;
    // Two rectangles of one record would cancel where they overlap (even-odd) or merge: rasterise them.
    for (int i = 0; i < count; i++)
      if (pairs[i].color == fill) return false;
    pairs[count++] = {
        {std::min(open->start.x, e.start.x), std::max(open->start.x, e.start.x), topOf(e), bottomOf(e)},
        fill};
    open = nullptr;
  }
  if (open) return false;

  SRECT clipPixels;
  if (clip && !rectangularClip(clip, &clipPixels, true)) return false;
  if (count == 0) return true;

  // The rasteriser stacks a shape's fills by their order, the highest on top: fill in that order.
  std::stable_sort(pairs, pairs + count,
                   [](const Pair& a, const Pair& b) { return a.color->order < b.color->order; });
  const int32_t factor = std::max(1, raster->rasterFactor());
  const SRECT rasterClip = raster->clipRect();
  const SRECT canvas{0, canvasWidth, 0, canvasHeight};
  // Every rectangle is placed before any is filled, so that a refusal leaves the canvas as it was for the
  // rasteriser to draw the node instead.
  SRECT fills[kMaxSolidRectangles];
  uint32_t colors[kMaxSolidRectangles];
  int n = 0;
  for (int i = 0; i < count; i++) {
    SRECT r = SRECT::intersect(pairs[i].rect, rasterClip);
    if (r.isEmpty()) continue;
    SRECT px{roundToPixels(r.xmin, factor), roundToPixels(r.xmax, factor), roundToPixels(r.ymin, factor),
             roundToPixels(r.ymax, factor)};
    if (emptyPixels(px)) continue;
    px = SRECT::intersect(px, canvas);
    if (clip) px = SRECT::intersect(px, clipPixels);
    if (emptyPixels(px)) return false;
    uint32_t argb = packedColor(*pairs[i].color);
    // Transparent black adds nothing.
    if (argb == 0) continue;
    fills[n] = px;
    colors[n++] = argb;
  }
  if (n == 0) return true;

  flushAndReapplyClips(raster, clip);
  // The colour records already carry the colour transform.
  RenderState fillState = state;
  fillState.colorTransform = ColorTransform::identity();
  for (int i = 0; i < n; i++)
    if (!raster->fillCanvasRectangle(fills[i], colors[i], fillState)) return false;
  return true;
}

// ---- video ----

void SObject::drawVideoHole(RasterContext* raster, RenderState& state, ShapeColor* clip,
                            const SRECT& bounds) {
  NodeRenderObjects* o = ensureBuiltObjects();
  if (o->outline) o->outline->release();
  o->outline = nullptr;
  if (!raster || bounds.isEmpty()) return;
  NodeRenderObjects* hole = NodeRenderObjects::create();
  o->outline = hole;
  const MATRIX& m = state.matrix;
  const SPOINT corners[4] = {
      m.transformPoint({bounds.xmin, bounds.ymin}), m.transformPoint({bounds.xmax, bounds.ymin}),
      m.transformPoint({bounds.xmax, bounds.ymax}), m.transformPoint({bounds.xmin, bounds.ymax})};
  ShapeColor* color = ShapeColor::push(&hole->colors);
  color->setKind(ShapeColor::kVideoHole);
  color->id = hole->nextColorId++;
  raster->buildColor(color);
  for (int i = 0; i < 4; i++) addStraightEdge(corners[i], corners[(i + 1) % 4], color, &hole->edges);
  raster->addEdges(hole, clip, state.blend.empty() ? nullptr : &state.blend);
}

bool SObject::drawVideo(RasterContext* raster, RenderState& state, ShapeColor* clip, bool drawing) {
  auto* decoder = dynamic_cast<NodeVideoDecoder*>(videoSource());
  auto* frames = dynamic_cast<NodeVideoFrames*>(videoFrame());
  NodeVideoPicture picture;
  bool decoded = decoder && decoder->currentPicture(&picture);
  bool hasPicture = decoded || (frames && (frames->picture(0, &picture) || frames->picture(1, &picture)));
  NodeWindow* window = getWindow();
  bool planeShows = window && window->videoPlaneHandles(this);
  if (!drawing) return true;

  NodeGpuRenderer* gpu = gpuRenderer();
  SRECT local;
  getCharacterBounds(true, &local);
  const int32_t factor = std::max(1, raster ? raster->rasterFactor() : rasterFactor());

  // The platform shows the video itself: place its output and leave a hole for it.
  if (decoder && decoder->hasPlatformOutput() && !planeShows && !hasPicture &&
      (decoder->outputMode() == 1 || decoder->outputMode() == 4) &&
      decoder->outputKind() != NodeVideoDecoder::kPlatformComposited && !local.isEmpty()) {
    SRECT device = state.matrix.transformRect(local);
    SRECT shown = floorToPixels(device, factor);
    const int32_t vw = decoder->videoWidth(), vh = decoder->videoHeight();
    SRECT crop{0, vw, 0, vh};
    SRECT clipPixels;
    if (clip && rectangularClip(clip, &clipPixels, false)) {
      SRECT inside = SRECT::intersect(shown, clipPixels);
      if (!inside.isEmpty() && shown.width() > 0 && shown.height() > 0) {
        auto scale = [](int32_t v, int32_t size, int32_t span) {
          return static_cast<int32_t>(int64_t{v} * size / span);
        };
        crop = {scale(inside.xmin - shown.xmin, vw, shown.width()),
                scale(inside.xmax - shown.xmin, vw, shown.width()),
                scale(inside.ymin - shown.ymin, vh, shown.height()),
                scale(inside.ymax - shown.ymin, vh, shown.height())};
      }
      shown = inside;
    }
    if (!(shown == decoder->placedRect)) {
      decoder->placeOutput(shown, crop);
      decoder->placedRect = shown;
    }
    if (decoder->drawsToOverlay()) {
      SRECT rasterClip = raster ? floorToPixels(raster->clipRect(), factor) : SRECT{};
      SRECT hole = rasterClip.isEmpty() ? shown : SRECT::intersect(shown, rasterClip);
      if (!gpu || !gpu->addVideoHole(hole)) drawVideoHole(raster, state, clip, local);
    }
  }

  if (hasPicture && gpu) {
    bool smooth = decoded ? decoder->smoothing() : frames->smoothing();
    gpu->drawVideoPicture(picture, local, state.matrix, smooth);
    return true;
  }
  return false;
}

}  // namespace coreplayer
