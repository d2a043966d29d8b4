// The window over a tree of display-list nodes: the raster bridge that turns the nodes' records into the
// rasteriser's for one pass, the main surface, and the root node that runs the nodes' passes.
#include "render/soft/window_nodes.h"

namespace coreplayer {

void NodeRasterBridge::begin(RRaster* raster, int32_t version) {
  raster_ = raster;
  version_ = version;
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

RColor* NodeRasterBridge::colorFor(ShapeColor* c) {
  if (!c || !raster_) return nullptr;
  auto found = colors_.find(c);
  if (found != colors_.end()) return found->second.get();
  if (c->kind != ShapeColor::kSolid && c->kind != ShapeColor::kClip) return nullptr;
  auto record = std::make_unique<RColor>();
  if (c->kind == ShapeColor::kClip) {
    record->setType(RColor::kClip);
  } else {
    // The colour is premultiplied already.
    record->setType(RColor::kSolid);
    record->color[0] = c->color.blue;
    record->color[1] = c->color.green;
    record->color[2] = c->color.red;
    record->color[3] = c->color.alpha;
    record->mode = c->hasAlpha ? 1 : 0;
  }
  record->order = static_cast<uint32_t>(c->order);
  record->build(raster_);
  RColor* r = record.get();
  colors_.emplace(c, std::move(record));
  return r;
}

REdge* NodeRasterBridge::buildEdges(const std::vector<NodeEdge>& edges) {
  REdge* list = nullptr;
  EdgeBuilder builder;
  builder.init(version_, nullptr, nullptr, &edges_, &list);
  for (const NodeEdge& e : edges) {
    RColor* a = colorFor(e.fill0);
    RColor* b = colorFor(e.fill1);
    if (!a) std::swap(a, b);
    if (!a) continue;  // strokes are not drawn through the bridge yet
    builder.fillA = a;
    builder.fillB = b;
    builder.kind = e.kind == NodeEdge::kClipEdge ? REdge::kWinding : b ? REdge::kTwoSided : REdge::kEvenOdd;
    CURVE curve;
    if (e.straight)
      CURVE::setLine(&curve, e.start, e.end);
    else
      CURVE::set(&curve, e.start, e.control, e.end);
    builder.addCurve(curve);
  }
  return list;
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
  bridge_.begin(raster, window_->host()->contentVersion());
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
