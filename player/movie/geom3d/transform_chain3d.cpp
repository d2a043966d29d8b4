// The walks of the 3D transform chain and the concatenated matrix of a node.
#include "player/movie/geom3d/transform_chain3d.h"

#include <vector>

#include "player/movie/geom/fixed_arith.h"

namespace coreplayer {

Node3D* ensureRenderer3D(Node3D* node) {
  if (!node->hasProjection3D()) node->giveProjection3D();
  return node;
}

Node3D* nearestRenderer3DAncestor(Node3D* node) {
  for (Node3D* p = node->parent3D(); p; p = p->parent3D()) {
    if (p->hasProjection3D()) return p;
  }
  return nullptr;
}

void ensureRenderer3DChain(Node3D* node, Node3D* projectedAncestor) {
  ensureRenderer3DBelow(node, projectedAncestor);
  ensureRenderer3DAbove(node, projectedAncestor);
}

bool ensureRenderer3DBelow(Node3D* node, Node3D* projectedAncestor) {
  bool projected = node->hasProjection3D();
  Node3D* passed = projected ? node : projectedAncestor;
  bool below = false;
  // Every child is visited, even after one reported a projection: each subtree needs its own fill-in.
  for (Node3D* c = node->firstChild3D(); c; c = c->nextSibling3D()) {
    if (ensureRenderer3DBelow(c, passed)) below = true;
  }
  if (!projected && projectedAncestor && below) ensureRenderer3D(node);
  return projected || below;
}

void ensureRenderer3DAbove(Node3D* node, Node3D* projectedAncestor) {
  if (!projectedAncestor || !node->hasProjection3D()) return;
  for (Node3D* p = node->parent3D(); p && p != projectedAncestor; p = p->parent3D()) ensureRenderer3D(p);
}

PROJECTION3D* effectiveProjection(Node3D* node) {
  for (Node3D* n = node; n; n = n->parent3D()) {
    if (PROJECTION3D* p = n->ownProjection3D()) return p;
    if (n->isRootCharacter()) return n->ensureRootProjection();
  }
  return nullptr;
}

namespace {

// The 4x4 form of a node without a projection: its 2D matrix to the stage in render units (the scroll
// offset taken out in whole pixels), brought back to stage units and centred on the projection when given.
MATRIX3D flatMatrix(Node3D* node, const PROJECTION3D* projection) {
  int32_t p = node->pixelScale();
  MATRIX m = node->renderMatrix2D();
  SPOINT scroll;
  if (node->scrollOffset(&scroll)) {
    SPOINT d = m.deltaTransformPoint(scroll);
    if (p != 0) {
      d.x -= d.x % p;
      d.y -= d.y % p;
    }
    m.tx = wrapSub(m.tx, d.x);
    m.ty = wrapSub(m.ty, d.y);
  }
  float zScale = static_cast<float>(p) / 20.0f;
  MATRIX3D out;
  if (projection) {
    MATRIX inverse;
    node->renderUnitStageMatrix().invert(&inverse, m.isFloat());
    MATRIX stage;
    MATRIX::concat(m, inverse, &stage);
    out.setFromMatrix(stage, zScale);
    out.setOrAppendTranslation(MATRIX3D::kAppend, -projection->center[0], -projection->center[1],
                               projection->focalLength);
  } else {
    out.setFromMatrix(m, zScale);
  }
  return out;
}

}  // namespace

bool concatenated3DMatrix(Node3D* node, MATRIX3D* out, const SPOINT* point, const PROJECTION3D* projection) {
  *out = MATRIX3D::identity();
  if (!node->parent3D()) {
    if (!node->hasProjection3D()) return false;
    *out = node->renderer3D()->local;
    float s = static_cast<float>(node->pixelScale()) / 20.0f;
    out->scaleColumns(false, s, s, s);
    return true;
  }
  // The projected nodes up to the first one without a projection, whose flat matrix starts the product.
  std::vector<Node3D*> chain;
  Node3D* n = node;
  while (n->hasProjection3D()) {
    chain.push_back(n);
    n = n->parent3D();
    if (!n) return false;
  }
  *out = flatMatrix(n, projection);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    Node3D* c = *it;
    MATRIX3D::multiply(out, *out, c->renderer3D()->local);
    if (point && c->activeCacheWithoutSpecialDraw()) {
      SRECT b = c->surfaceBounds3D();
      bool inside = !b.isEmpty() && point->x >= b.xmin && point->x <= b.xmax && point->y >= b.ymin &&
                    point->y <= b.ymax;
      if (!inside) return false;
    }
  }
  return true;
}

}  // namespace coreplayer
