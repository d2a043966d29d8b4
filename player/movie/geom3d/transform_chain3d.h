// The 3D transform chain of the display list: giving a node a projection (a cached surface drawn through a
// Renderer3D), keeping every node between a 3D node and its 3D ancestor projected too, finding the nearest
// projected ancestor and the projection that applies to a node, and the concatenated 4x4 matrix of a node
// for the transform natives and the display list. The walks see nodes through Node3D, the few things they
// need of a display node; the node implements it (creating the surface and the record is its business).
#pragma once

#include <cstdint>

#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "player/movie/geom3d/matrix3d.h"
#include "player/movie/geom3d/projection3d.h"
#include "player/movie/geom3d/renderer3d.h"

namespace coreplayer {

class Node3D {
 public:
  virtual ~Node3D() = default;

  virtual Node3D* parent3D() = 0;
  virtual Node3D* firstChild3D() = 0;
  virtual Node3D* nextSibling3D() = 0;

  // A cached surface with a Renderer3D whose settings have one of the kinds 0x3E.
  virtual bool hasProjection3D() = 0;
  // Creates what is missing of that (surface, record, the 0x30 kinds, dirty marks, the window's 3D flag)
  // and moves the node's 2D matrix into the record (Renderer3D::adoptMatrix), leaving the identity behind.
  virtual void giveProjection3D() = 0;
  // The node's record; only asked of nodes with a projection.
  virtual Renderer3D* renderer3D() = 0;

  // The perspective projection record held in the node's auxiliary data, or null.
  virtual PROJECTION3D* ownProjection3D() = 0;
  // The root display character (kind 98) and its projection, created on demand.
  virtual bool isRootCharacter() = 0;
  virtual PROJECTION3D* ensureRootProjection() = 0;

  // ---- what the concatenated matrix needs ----
  // Render units per pixel of the node's own display list.
  virtual int32_t pixelScale() = 0;
  // The 2D matrix from the node to the stage in render units, followed by the node's own matrix.
  virtual MATRIX renderMatrix2D() = 0;
  // The scroll offset of a scrollRect (kind 0x8) setting; false without one.
  virtual bool scrollOffset(SPOINT* offset) = 0;
  // The stage-to-render-units matrix of the node's window.
  virtual MATRIX renderUnitStageMatrix() = 0;
  // For the point test: whether the node's surface has an active cache and the node no special-draw flag,
  // and the surface's bounds.
  virtual bool activeCacheWithoutSpecialDraw() = 0;
  virtual SRECT surfaceBounds3D() = 0;
};

// Gives the node a projection when it has none; returns the node.
Node3D* ensureRenderer3D(Node3D* node);
// The nearest proper ancestor with a projection, or null.
Node3D* nearestRenderer3DAncestor(Node3D* node);
// ensureRenderer3DBelow, then ensureRenderer3DAbove.
void ensureRenderer3DChain(Node3D* node, Node3D* projectedAncestor);
// Over the whole subtree: a node without a projection gets one when an ancestor is projected and some node
// below it is. True when the subtree holds a projected node.
bool ensureRenderer3DBelow(Node3D* node, Node3D* projectedAncestor);
// When the node has a projection, every node strictly between it and the ancestor gets one.
void ensureRenderer3DAbove(Node3D* node, Node3D* projectedAncestor);
// The projection record that applies to the node: the first found walking up from the node, the root
// character's (made on demand), or null.
PROJECTION3D* effectiveProjection(Node3D* node);

// The 4x4 matrix of a node seen through its projection, as it is drawn and hit tested: the node's own local
// 3D matrix first, then those of its projected ancestors up to the first flat one, then `flat` (that flat
// node's 2D matrix to the target space) with depth scaled as its plane is. A flat node gets `flat` alone.
MATRIX3D projectedChainMatrix(Node3D* node, const MATRIX& flat);

// The node's 4x4 matrix in render units (see the .cpp), with the eye at the projection's centre when one is
// given; false for a parentless node without a projection, for a projected node without a parent above it,
// and when point is given and lies outside an active cache's surface bounds.
bool concatenated3DMatrix(Node3D* node, MATRIX3D* out, const SPOINT* point, const PROJECTION3D* projection);

}  // namespace coreplayer
