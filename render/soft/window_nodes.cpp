// The window over a tree of display-list nodes: the raster bridge that turns the nodes' records into the
// rasteriser's for one pass, the main surface, and the root node that runs the nodes' passes.
#include "render/soft/window_nodes.h"

#include <algorithm>
#include <vector>

#include "render/soft/bitmap_display.h"
#include "render/soft/bitmap_fill.h"
#include "render/soft/blend.h"
#include "render/soft/canvas_pixels.h"
#include "render/soft/raster_context.h"

namespace coreplayer {

void NodeRasterBridge::begin(RRaster* raster, int32_t version, Window* window) {
  raster_ = raster;
  deferredText_.clear();
  deviceText_.clear();
  deviceText_.setUnitsPerPixel(raster ? raster->antialias : 1);
  shapes_.begin(raster, version, window, &bitmaps_);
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

bool NodeRasterBridge::drawBitmapDirect(const PlacedBitmapInfo& bitmap, const CharacterDef* character,
                                        const RenderState& state) {
  if (!raster_ || raster_->mode3D || raster_->linearLight || !state.blend.empty() || !bitmaps_) return false;
  std::shared_ptr<FillBitmap> pixels = bitmaps_(character, bitmap.source);
  if (!pixels) return false;
  FillBitmapPixels drawable(*pixels);
  DrawPlacement placement;
  placement.matrix = state.matrix;
  placement.colorTransform = state.colorTransform;
  return drawBitmapPixels(drawable, *raster_, placement, bitmap.pixelSnapping) == 1;
}

bool NodeRasterBridge::edgeBounds(const std::vector<NodeEdge>& edges, int32_t version, bool withFills,
                                  SRECT* out) {
  RColor target;
  target.setType(RColor::kSolid);
  ShapeEdgeBuilder builder;
  builder.begin(nullptr, version, nullptr, nullptr);
  builder.setBoundsTarget(&target);
  if (withFills) builder.buildShapeEdges(edges, false);
  REdge* none = nullptr;
  builder.addStrokes(edges, &none);
  *out = target.bounds ? target.bounds[0] : SRECT{};
  return true;
}

SRECT NodeRasterBridge::clipRect() const {
  return raster_ ? raster_->clip : SRECT{};
}

bool NodeRasterBridge::directCanvasSize(int32_t* width, int32_t* height) const {
  Canvas* c = raster_ ? raster_->canvas : nullptr;
  if (!c || c->getGPUDrawing() || !c->hasStorage() || !c->is32Bit() || raster_->mode3D ||
      raster_->linearLight)
    return false;
  *width = c->width();
  *height = c->height();
  return true;
}

bool NodeRasterBridge::fillCanvasRectangle(const SRECT& pixels, uint32_t argb, const RenderState& state) {
  int32_t w = 0, h = 0;
  if (!state.blend.empty() || !directCanvasSize(&w, &h)) return false;
  Canvas* c = raster_->canvas;
  const SRECT r = SRECT::intersect(pixels, {0, w, 0, h});
  if (r.isEmpty() || r.xmax <= r.xmin || r.ymax <= r.ymin) return true;
  if (argb >> 24 == 0xFF) {
    fillCanvasRect(c, r, argb);
    return true;
  }
  if (!c->lock(r)) return false;
  ptrdiff_t stride = 0;
  uint8_t* row = getRowPointer(*c, {r.xmin, r.ymin}, &stride);
  const std::vector<uint32_t> source(static_cast<size_t>(r.width()), argb);
  for (int32_t y = r.ymin; row && y < r.ymax; y++, row += stride)
    rowBlendOver({row, source.data(), r.width(), y, r.xmin});
  c->unlock(false);
  return true;
}

void NodeRasterBridge::buildColor(ShapeColor* color) {
  color->renderContext = this;
  shapes_.colorFor(color);
}

RLayerPath NodeRasterBridge::layerPathOf(const BlendStack& blend) {
  RLayerPath path;
  const int n = std::min(blend.count(), RLayerPath::kMaxLevels);
  int transforms = 0;
  for (int i = 0; i < n; i++) transforms += blend.levelTransform(i) != nullptr;
  if (transforms) path.ownedTransforms = std::shared_ptr<RLevelTransform[]>(new RLevelTransform[transforms]);
  path.levelCount = static_cast<uint8_t>(n);
  for (int i = 0, t = 0; i < n; i++) {
    path.levelId[i] = static_cast<uint16_t>(blend.layerId(i + 1));
    path.levelMode[i] = std::max<uint8_t>(blend.mode(i), kBlendNormal);
    if (const ColorTransform* ct = blend.levelTransform(i)) {
      RLevelTransform* level = &path.ownedTransforms[t++];
      level->transform = *ct;
      path.levelTransform[i] = level;
    }
    if (path.levelMode[i] == kBlendShader) path.levelShader[i] = dynamic_cast<BlendShader*>(blend.shader(i));
  }
  return path;
}

bool NodeRasterBridge::addEdges(NodeRenderObjects* objects, ShapeColor* clip, BlendStack* blend) {
  if (!raster_ || !objects) return false;
  RColor* fills = nullptr;
  RColor** tail = &fills;
  for (ShapeColor* c = objects->colors; c; c = c->next) {
    if (RColor* r = shapes_.colorFor(c)) {
      r->next = nullptr;
      *tail = r;
      tail = &r->next;
    }
  }
  REdge* list = shapes_.buildShapeEdges(objects->edges, objects->nonZeroWinding);
  shapes_.addStrokes(objects->edges, &list);
  if (!fills || !list) return false;
  // A clip record's own edges go under the enclosing clip (1: none); content under its clip (0: none).
  bool clipLayer = objects->colors && objects->colors->kind == ShapeColor::kClip;
  RColor* outer = shapes_.colorFor(clip);
  uintptr_t clipFill = outer ? reinterpret_cast<uintptr_t>(outer) : clipLayer ? 1 : 0;
  if (!blend || blend->empty() || clipLayer) return raster_->addEdges(list, fills, clipFill);
  RLayerPath path = layerPathOf(*blend);
  if (!raster_->addEdges(list, fills, clipFill, &path)) return false;
  // The nodes below this one are drawn in the group its level holds now.
  blend->setLayerId(blend->count(), static_cast<int16_t>(path.levelId[path.levelCount - 1]));
  return true;
}

void NodeRasterBridge::allocLayerId(BlendStack* stack) {
  if (!raster_) return RasterContext::allocLayerId(stack);
  if (stack) stack->setLayerId(stack->count(), static_cast<int16_t>(raster_->layerCounter >> 16));
  raster_->nextLayer();
}

void NodeRasterBridge::addClipEdges(const std::vector<NodeEdge>& edges) {
  if (!raster_) return;
  if (REdge* list = shapes_.buildShapeEdges(edges, false)) raster_->bucketEdges(list, false);
}

void NodeRasterBridge::addClipColor(ShapeColor* clip, ShapeColor* outer) {
  RColor* record = raster_ ? shapes_.colorFor(clip) : nullptr;
  if (!record) return;
  record->next = nullptr;
  RColor* enclosing = shapes_.colorFor(outer);
  raster_->addEdges(nullptr, record, enclosing ? reinterpret_cast<uintptr_t>(enclosing) : 1);
}

void NodeRasterBridge::flush() {
  if (raster_) raster_->flush();
}

bool NodeRasterBridge::deferDeviceText(SObject* node, const RenderState& state) {
  if (!raster_ || !raster_->canvas || !node) return false;
  MATRIX pixels;
  if (textByWalk_) {
    // The walk's matrix is in the raster's sub-pixels.
    MATRIX walk = state.matrix;
    MATRIX down =
        MATRIX::scale(65536 / std::max(raster_->antialias, 1), 65536 / std::max(raster_->antialias, 1));
    MATRIX::concat(walk, down, &pixels);
  }
  deferredText_.push_back({node, state.colorTransform, textByWalk_, pixels});
  return true;
}

void NodeRasterBridge::drawDeferredDeviceText(Canvas* canvas, const SRECT& area) {
  std::vector<DeferredText> list = std::move(deferredText_);
  deferredText_.clear();
  for (const DeferredText& d : list) {
    RenderState state;
    state.colorTransform = d.colorTransform;
    d.node->drawDeferredDeviceText(canvas, area, state, d.byWalk ? &d.matrix : nullptr);
  }
  deviceText_.drawOnto(canvas, area);
}

DeviceTextTarget* NodeRasterBridge::deviceTextTarget() {
  return raster_ && raster_->canvas ? &deviceText_ : nullptr;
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

void NodeTreeRoot::drawDeviceText(Canvas* canvas, const SRECT& area) {
  bridge_.drawDeferredDeviceText(canvas, area);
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
