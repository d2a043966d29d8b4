// The walks of the 3D transform chain and the concatenated matrix of a node.
#include "player/movie/geom3d/transform_chain3d.h"

#include <cmath>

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

// The 2D matrix of a node without a projection to the stage in render units, the scroll offset taken out
// in whole pixels.
MATRIX flatMatrix(Node3D* node) {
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
  return m;
}

bool insideSurface(Node3D* node, SPOINT point) {
  SRECT b = node->surfaceBounds3D();
  return !b.isEmpty() && point.x >= b.xmin && point.x <= b.xmax && point.y >= b.ymin && point.y <= b.ymax;
}

}  // namespace

MATRIX3D projectedChainMatrix(Node3D* node, const MATRIX& flat) {
  MATRIX3D m;
  for (Node3D* n = node; n && n->hasProjection3D(); n = n->parent3D())
    MATRIX3D::multiply(&m, m, n->renderer3D()->local);
  // The plane's depth follows the flat matrix's scale: the square root of its area factor.
  const double det = flat.getA() * flat.getD() - flat.getB() * flat.getC();
  MATRIX3D toTarget;
  toTarget.setFromMatrix(flat, static_cast<float>(std::sqrt(std::fabs(det))));
  MATRIX3D::multiply(&m, m, toTarget);
  return m;
}

bool concatenated3DMatrix(Node3D* node, MATRIX3D* out, const SPOINT* point, const PROJECTION3D* projection) {
  *out = MATRIX3D::identity();
  if (!node->parent3D()) {
    if (!node->hasProjection3D()) return false;
    *out = node->renderer3D()->local;
    float s = static_cast<float>(node->pixelScale()) / 20.0f;
    out->scaleColumns(false, s, s, s);
    return true;
  }
  // The projected nodes up to the first one without a projection, whose flat matrix ends the product.
  Node3D* n = node;
  while (n->hasProjection3D()) {
    if (point && n->activeCacheWithoutSpecialDraw() && !insideSurface(n, *point)) return false;
    n = n->parent3D();
    if (!n) return false;
  }
  *out = projectedChainMatrix(node, flatMatrix(n));
  if (projection) {
    // The eye on the projection's centre (pixels of the stage, placed in render units), the focal length
    // in front of the plane z = 0.
    float cx = 0, cy = 0;
    n->renderUnitStageMatrix().transformPointFloat(projection->center[0] * 20.0f,
                                                   projection->center[1] * 20.0f, &cx, &cy);
    out->setOrAppendTranslation(MATRIX3D::kAppend, -cx, -cy, projection->focalLength);
  }
  return true;
}

}  // namespace coreplayer
