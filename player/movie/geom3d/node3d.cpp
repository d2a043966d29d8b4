// Display nodes as the 3D transform chain sees them, and the chain's entry points for the display list.
#include "player/movie/geom3d/node3d.h"

#include "player/movie/node/node_host.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"

namespace coreplayer {

NodeRenderer3D* NodeRenderer3D::of(const SObject* node) {
  CachedSurface* cs = node ? node->cachedSurface() : nullptr;
  return cs ? dynamic_cast<NodeRenderer3D*>(cs->record3D) : nullptr;
}

void NodeRenderer3D::adoptMatrix(const MATRIX& m) {
  renderer.adoptMatrix(m);
  matrix = renderer.local;
}

void NodeRenderer3D::setLocal(const MATRIX3D& m) {
  renderer.local = m;
  renderer.matrixValid = false;
  matrix = m;
}

NodeProjection3D* NodeProjection3D::of(const SObject* node) {
  return node ? dynamic_cast<NodeProjection3D*>(node->perspectiveProjection()) : nullptr;
}

NodeProjection3D* NodeProjection3D::create(const PROJECTION3D* source) {
  auto* p = new NodeProjection3D;
  p->projection = PROJECTION3D::create(source);
  return p;
}

bool hasNodeProjection(const SObject* node) {
  CachedSurface* cs = node ? node->cachedSurface() : nullptr;
  return cs && (cs->requestFlags & kProjectionKinds) && dynamic_cast<NodeRenderer3D*>(cs->record3D);
}

namespace {

int32_t pixelScaleOf(const SObject* node) {
  NodeWindow* w = node->getWindow();
  int32_t f = w ? w->rasterFactor() : 1;
  return f > 0 ? f : 1;
}

// Twips to render units of the node's display list.
MATRIX toRenderUnits(const SObject* node) {
  float s = static_cast<float>(pixelScaleOf(node)) / 20.0f;
  return MATRIX::scaleFloat(s, s);
}

// What giving a node a projection sets up (the cached surface and its record, made when missing).
void giveProjection(SObject* node) {
  NodeHost* host = nodeHostOf(node);
  CachedSurface* cs = node->cachedSurface();
  if (!cs) {
    cs = host ? host->createCachedSurface(node) : nullptr;
    if (!cs) return;
    node->setCachedSurface(cs);
    cs->release();  // the node holds the only reference now
  }
  NodeRenderer3D* record = dynamic_cast<NodeRenderer3D*>(cs->record3D);
  if (!record) {
    cs->drop3DRecord();
    record = new NodeRenderer3D;
    cs->record3D = record;
  }
  cs->requestFlags |= kProjectionRequest;
  cs->changed = true;
  if (host) host->noteCachedSurfaces();
  node->setDirty(SObject::kChanged);
  // The node's placement now lives in its 3D matrix; its 2D matrix becomes the identity.
  record->adoptMatrix(node->matrix());
  node->setMatrix(MATRIX::identity(node->matrix().isFloat()));
}

}  // namespace

class SObjectNode3D final : public Node3D {
 public:
  SObjectNode3D(NodeTree3D* tree, SObject* node) : tree_(tree), node_(node) {}
  SObject* node() const { return node_; }

  Node3D* parent3D() override { return tree_->of(node_->parent()); }
  Node3D* firstChild3D() override { return tree_->of(node_->firstChild()); }
  Node3D* nextSibling3D() override { return tree_->of(node_->nextSibling()); }

  bool hasProjection3D() override { return hasNodeProjection(node_); }
  void giveProjection3D() override { giveProjection(node_); }
  Renderer3D* renderer3D() override {
    NodeRenderer3D* r = NodeRenderer3D::of(node_);
    return r ? &r->renderer : nullptr;
  }

  PROJECTION3D* ownProjection3D() override {
    NodeProjection3D* p = NodeProjection3D::of(node_);
    return p ? &p->projection : nullptr;
  }
  bool isRootCharacter() override { return node_->kind() == kRootDisplayChar; }
  PROJECTION3D* ensureRootProjection() override {
    if (!NodeProjection3D::of(node_)) node_->setPerspectiveProjection(NodeProjection3D::create(nullptr));
    return ownProjection3D();
  }

  int32_t pixelScale() override { return pixelScaleOf(node_); }
  MATRIX renderMatrix2D() override {
    NodeChainState chain;
    MATRIX m = node_->matrix();
    if (node_->parentChainMatrix(&chain, nullptr, false)) MATRIX::concat(m, chain.matrix, &m);
    MATRIX units = toRenderUnits(node_);
    MATRIX::concat(m, units, &m);
    return m;
  }
  // The node code keeps no scroll rectangle of its own.
  bool scrollOffset(SPOINT*) override { return false; }
  MATRIX renderUnitStageMatrix() override { return toRenderUnits(node_); }
  bool activeCacheWithoutSpecialDraw() override {
    CachedSurface* cs = node_->cachedSurface();
    return cs && (cs->activeBits & CachedSurface::kActiveCache);
  }
  SRECT surfaceBounds3D() override {
    CachedSurface* cs = node_->cachedSurface();
    return cs ? cs->rect : SRECT::empty();
  }

 private:
  NodeTree3D* tree_;
  SObject* node_;
};

NodeTree3D::NodeTree3D() = default;
NodeTree3D::~NodeTree3D() = default;

Node3D* NodeTree3D::of(SObject* node) {
  if (!node) return nullptr;
  std::unique_ptr<SObjectNode3D>& slot = nodes_[node];
  if (!slot) slot = std::make_unique<SObjectNode3D>(this, node);
  return slot.get();
}

SObject* NodeTree3D::nodeOf(Node3D* n) {
  auto* s = dynamic_cast<SObjectNode3D*>(n);
  return s ? s->node() : nullptr;
}

void ensureNodeProjection(SObject* node) {
  if (!node) return;
  NodeTree3D tree;
  Node3D* n = ensureRenderer3D(tree.of(node));
  ensureRenderer3DAbove(n, nearestRenderer3DAncestor(n));
}

void completeProjectionChain(SObject* node) {
  if (!node) return;
  // Without a projected ancestor the chain has nothing to fill in: the subtree is not walked.
  const SObject* a = node->parent();
  while (a && !hasNodeProjection(a)) a = a->parent();
  if (!a) return;
  NodeTree3D tree;
  Node3D* n = tree.of(node);
  ensureRenderer3DChain(n, nearestRenderer3DAncestor(n));
}

bool nodeConcatenated3DMatrix(SObject* node, MATRIX3D* out, const SPOINT* point,
                              const PROJECTION3D* projection) {
  if (!node) return false;
  NodeTree3D tree;
  return concatenated3DMatrix(tree.of(node), out, point, projection);
}

PROJECTION3D* nodeEffectiveProjection(SObject* node) {
  if (!node) return nullptr;
  NodeTree3D tree;
  return effectiveProjection(tree.of(node));
}

}  // namespace coreplayer
