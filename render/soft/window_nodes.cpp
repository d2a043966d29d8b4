// The window over a tree of display-list nodes: the raster bridge that turns the nodes' records into the
// rasteriser's for one pass, the main surface, and the root node that runs the nodes' passes.
#include "render/soft/window_nodes.h"

#include <algorithm>

#include "render/soft/gradient.h"
#include "render/soft/stroke_builder.h"

namespace coreplayer {

void NodeRasterBridge::begin(RRaster* raster, int32_t version, Window* window) {
  raster_ = raster;
  version_ = version;
  window_ = window;
  colors_.clear();
  edges_.clear();
}

int32_t NodeRasterBridge::rasterFactor() const {
  return raster_ ? raster_->antialias : 1;
}

bool NodeRasterBridge::hasCanvas() const {
  return raster_ && raster_->canvas;
}

bool NodeRasterBridge::intersectsUpdateRegion(const SRECT& r) const {
  return raster_ && !r.isEmpty() && raster_->intersectsDirty(r);
}

BitmapFillState NodeRasterBridge::bitmapState(const CharacterDef* bitmap) const {
  BitmapFillState state;
  std::shared_ptr<FillBitmap> pixels = bitmaps_ && bitmap ? bitmaps_(bitmap, nullptr) : nullptr;
  state.hasPixels = pixels && !pixels->isEmpty();
  state.hasAlpha = state.hasPixels && pixels->transparent();
  return state;
}

namespace {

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

}  // namespace

void NodeRasterBridge::setGradientFill(RColor* record, const GradientFillData& g) {
  GradientRecord stops;
  stops.count = std::min<uint8_t>(g.count, kGradientMaxStops);
  for (int i = 0; i < stops.count; i++) {
    stops.ratios[i] = g.ratios[i];
    stops.colors[i] = g.colors[i];
  }
  // The reader has put the stops through the colour transform already.
  int32_t focal9 = g.fillType == 0x13 ? g.focalPoint & 0x1FF : 0;
  record->setGradient(ColorTransform{}, g.fillType == 0x10, g.spreadInterp, focal9, g.matrix, stops);
  // The device matrix maps pixels to gradient units with a 16.16 translation; the gradient routines map
  // (x << 8, y << 8) and read gradient space in units of 1/256, so the translation keeps 8 fraction bits.
  MATRIX inverse = fixedForm(g.deviceMatrix);
  inverse.tx >>= 8;
  inverse.ty >>= 8;
  record->gradient->inverse = inverse;
}

void NodeRasterBridge::setBitmapFill(RColor* record, ShapeColor* c) {
  const BitmapFillData& b = *c->bitmap;
  std::shared_ptr<FillBitmap> pixels = bitmaps_ ? bitmaps_(b.bitmap, b.source) : nullptr;
  if (!pixels || pixels->isEmpty()) {
    // The pixels went away since the shape was read: its colour stands in.
    setSolidFill(record, *c);
    return;
  }
  uint16_t flags = b.fillType & (RBitmapData::kClipped | RBitmapData::kNotSmoothed);
  record->setBitmap(&b.colorTransform, std::move(pixels), b.matrix, flags,
                    (flags & RBitmapData::kNotSmoothed) == 0);
  // Device pixels back to bitmap pixels, 16.16 throughout.
  if (record->bitmap) record->bitmap->inverse = fixedForm(b.deviceMatrix);
}

RColor* NodeRasterBridge::colorFor(ShapeColor* c) {
  if (!c || !raster_) return nullptr;
  auto found = colors_.find(c);
  if (found != colors_.end()) return found->second.get();
  auto record = std::make_unique<RColor>();
  switch (c->kind) {
    case ShapeColor::kClip:
      record->setType(RColor::kClip);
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
      setBitmapFill(record.get(), c);
      break;
    default:
      return nullptr;
  }
  record->order = static_cast<uint32_t>(c->order);
  record->build(raster_);
  RColor* r = record.get();
  colors_.emplace(c, std::move(record));
  return r;
}

namespace {

CURVE curveOf(const NodeEdge& e) {
  CURVE curve;
  if (e.straight)
    CURVE::setLine(&curve, e.start, e.end);
  else
    CURVE::set(&curve, e.start, e.control, e.end);
  return curve;
}

}  // namespace

REdge* NodeRasterBridge::buildEdges(const std::vector<NodeEdge>& edges) {
  REdge* list = nullptr;
  EdgeBuilder builder;
  builder.init(version_, nullptr, nullptr, &edges_, &list);
  for (const NodeEdge& e : edges) {
    RColor* a = colorFor(e.fill0);
    RColor* b = colorFor(e.fill1);
    if (!a) std::swap(a, b);
    if (!a) continue;  // a stroke only
    builder.fillA = a;
    builder.fillB = b;
    builder.kind = e.kind == NodeEdge::kClipEdge ? REdge::kWinding : b ? REdge::kTwoSided : REdge::kEvenOdd;
    builder.addCurve(curveOf(e));
  }
  return list;
}

void NodeRasterBridge::addStrokes(const std::vector<NodeEdge>& edges, REdge** list) {
  StrokeBuilder stroke;
  const NodeEdge* last = nullptr;  // the last edge of the open path
  for (const NodeEdge& e : edges) {
    RColor* line = e.kind == NodeEdge::kClipEdge ? nullptr : colorFor(e.line);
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
      stroke.setStyle(e.lineWidth, line);
    } else if (last->end.x != e.start.x || last->end.y != e.start.y) {
      // The path was broken by a move: a new sub-path of the same style.
      stroke.finish();
      stroke.setStyle(e.lineWidth, line);
    }
    stroke.addSegment(curveOf(e));
    last = &e;
  }
  if (last) stroke.finish();
}

bool NodeRasterBridge::addEdges(NodeRenderObjects* objects, ShapeColor* clip, BlendStack* blend) {
  if (!raster_ || !objects) return false;
  RColor* fills = nullptr;
  RColor** tail = &fills;
  for (ShapeColor* c = objects->colors; c; c = c->next) {
    if (RColor* r = colorFor(c)) {
      r->next = nullptr;
      *tail = r;
      tail = &r->next;
    }
  }
  REdge* list = buildEdges(objects->edges);
  addStrokes(objects->edges, &list);
  if (!fills || !list) return false;
  // A clip record's own edges go under the enclosing clip (1: none); content under its clip (0: none).
  bool clipLayer = objects->colors && objects->colors->kind == ShapeColor::kClip;
  RColor* outer = colorFor(clip);
  uintptr_t clipFill = outer ? reinterpret_cast<uintptr_t>(outer) : clipLayer ? 1 : 0;
  return raster_->addEdges(list, fills, clipFill);
}

void NodeRasterBridge::addClipEdges(const std::vector<NodeEdge>& edges) {
  if (!raster_) return;
  if (REdge* list = buildEdges(edges)) raster_->bucketEdges(list, false);
}

void NodeRasterBridge::flush() {
  if (raster_) raster_->flush();
}

void WindowSurface::invalidate(const SRECT& r, bool expand) {
  if (!r.isEmpty()) window_->mainList().invalidateRect(r, expand);
}

NodeTreeRoot::NodeTreeRoot(Window* window, SObject* root) : window_(window), root_(root), surface_(window) {
  surface_.raster = &bridge_;
  window_->setNodeTree(this);
}

NodeTreeRoot::~NodeTreeRoot() {
  window_->setNodeTree(nullptr);
}

void NodeTreeRoot::calcRender(const MATRIX& stage) {
  if (!root_) return;
  NodeChainState top;
  top.matrix = stage;
  root_->calcUpdate(top, 0);
}

void NodeTreeRoot::draw(RRaster* raster, const MATRIX& matrix, const ColorTransform& colorTransform) {
  bridge_.begin(raster, window_->host()->contentVersion(), window_);
  if (!root_) return;
  RenderState state;
  state.matrix = matrix;
  state.colorTransform = colorTransform;
  state.concatNode(root_);
  root_->update(&bridge_, state, nullptr, nullptr, nullptr, 0);
}

// ---- the window as its nodes see it ----

SObject* Window::rootNode() const {
  return nodeTree_ ? nodeTree_->node() : nullptr;
}

RenderSurface* Window::mainSurface() const {
  return nodeTree_ ? nodeTree_->surface() : nullptr;
}

RasterContext* Window::mainRaster() const {
  return nodeTree_ ? nodeTree_->raster() : nullptr;
}

void Window::setNodeTree(NodeTreeRoot* tree) {
  nodeTree_ = tree;
  setRoot(tree);
}

}  // namespace coreplayer
