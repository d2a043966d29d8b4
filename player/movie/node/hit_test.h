// Geometry of the node hit tests: the nearest-candidate records of the touch proximity search, the ray
// crossings of a node's edges, the nonzero winding count of the shape test and the fill test. A finger that
// misses every node still picks the interactive node whose outline lies within the tolerance box, nearest
// first.
#pragma once

#include <cstdint>
#include <vector>

#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "player/movie/swf/shape_color.h"

namespace coreplayer {

class SObject;

// The best candidate point of one node.
struct NearestPoint {
  SPOINT point;
  int32_t tolerance = 0;
  SPOINT best;
  int32_t bestDistance = 0;

  void init(SPOINT query, int32_t tol) {
    point = query;
    tolerance = tol;
    bestDistance = tol;
  }
  // Takes the candidate when it is closer than the best so far.
  void offer(SPOINT candidate);
  bool found() const { return bestDistance < tolerance; }
};

// The touch proximity search over every node of a pointer hit test.
struct HitProximityQuery {
  SPOINT point;
  int32_t toleranceX = 0, toleranceY = 0;
  SRECT area;  // candidate points outside do not count
  int32_t maxTolerance = 0;
  SObject* firstTarget = nullptr;
  SObject* bestNode = nullptr;
  SPOINT bestPoint;
  int32_t bestDistance = 0;

  void init(SPOINT query, int32_t tolX, int32_t tolY, const SRECT& canvas);
  void clear() {
    maxTolerance = bestDistance = 0;
    firstTarget = bestNode = nullptr;
  }
  // The node's nearest candidate becomes the query's best when it is closer and inside the area.
  void offer(SObject* node, const NearestPoint& nearest);
};

// The point lies inside `r` widened on each side by max(0, t - width / 2) (and likewise vertically), the
// tolerance `t` scaled by the axis scales (16.16) of the matrix.
bool isNearRectangle(const SRECT& r, int32_t xScale, int32_t yScale, int32_t tolerance, SPOINT p);
// The point clamped into the rectangle.
SPOINT clampToRectangle(const SRECT& r, SPOINT p);

// The axis scales of a matrix in 16.16: the lengths of (a, b) and (c, d).
void axisScales(const MATRIX& m, int32_t* xScale, int32_t* yScale);

// Whether the horizontal ray from `p` towards increasing x crosses the edge an odd number of times. An edge
// counts when its end points lie on either side of the ray (start y <= y < end y in either order); a curve
// whose box holds the point is split in halves while the box's diagonal is longer than 4 units, at most 11
// times deep, and then taken as its chord.
bool edgeCrossesRayRight(const NodeEdge& e, SPOINT p);
// The direction of an edge for the winding count: +1 going down, -1 going up (0 for a horizontal edge).
int32_t edgeDirection(const NodeEdge& e);
// The direction an edge adds to a winding count: its direction, reversed when its fill lies on its second
// side (for a clip edge: when its own direction is negative), so that every fill is counted with one sense
// of travel, as the rasteriser counts it.
int32_t windingDirection(const NodeEdge& e);
// Adds to `counter` the winding directions of the edges that cross the ray from `p` and have a fill on one
// side only (clip edges always do): the nonzero winding count of the edges' outline. Edges with fills on
// both sides lie inside the shape and strokes have no side.
void countWinding(const std::vector<NodeEdge>& edges, SPOINT p, int32_t* counter);
// Whether `p` lies in some fill of the edges: per fill, a clip edge adds its direction, a one-fill edge
// toggles its fill, a two-fill edge toggles both.
bool pointInFills(const std::vector<NodeEdge>& edges, SPOINT p);
// The start or end point of an edge nearest to `p` at a non-zero distance; false when there is none.
bool nearestEdgeEndPoint(const std::vector<NodeEdge>& edges, SPOINT p, SPOINT* out);

// The second scan of a hit test over a child list: every clip bracket (a node with a clip depth) is handed
// to `test` (which answers whether to stop); after a bracket the scan resumes at the first sibling beyond the
// bracket's range, and that sibling is itself examined, as the render walk does, so a bracket placed right
// after another still clips. A node for which `clips` answers false (a 3D node, which the render walk draws
// as no bracket) has no range: the scan goes on with its next sibling, so the brackets the first scan met
// inside that range are examined too. Written over any node type with nextSibling(), clipDepth() and `depth`.
template <class Node, class Test, class Clips>
Node* scanClipBrackets(Node* first, Test&& test, Clips&& clips) {
  Node* n = first;
  while (n) {
    const int32_t clip = n->clipDepth();
    if (clip == 0 || !clips(n)) {
      n = n->nextSibling();
      continue;
    }
    if (test(n)) return n;
    Node* next = n->nextSibling();
    while (next && next->depth <= clip) next = next->nextSibling();
    n = next;
  }
  return nullptr;
}

template <class Node, class Test>
Node* scanClipBrackets(Node* first, Test&& test) {
  return scanClipBrackets(first, test, [](Node*) { return true; });
}

}  // namespace coreplayer
