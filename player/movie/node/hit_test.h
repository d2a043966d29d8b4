// Geometry of the node hit tests: the nearest-candidate records of the touch proximity search and the
// nonzero winding count of the shape test. A finger that misses every node still picks the interactive
// node whose outline lies within the tolerance box, nearest first.
#pragma once

#include <cstdint>

#include "player/movie/geom/srect.h"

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

// A straight edge of a node's outline for the winding count: `dir` is +1 or -1, counted only when the edge
// has a fill on its first side only.
struct HitEdge {
  SPOINT a, b;
  int8_t dir = 1;
  bool fillFirstSideOnly = true;
};
// Adds to `counter` the directions of the edges that cross the ray from `p` towards increasing x (an edge
// counts for start y <= y < end y).
void countWinding(const HitEdge* edges, int32_t count, SPOINT p, int32_t* counter);

// The second scan of a hit test over a child list: every clip bracket (a node with a clip depth) is handed
// to `test` (which answers whether to stop); after a bracket the scan resumes at the first sibling beyond the
// bracket's range, and that sibling is itself examined, as the render walk does, so a bracket placed right
// after another still clips. Written over any node type with nextSibling(), clipDepth() and `depth`.
template <class Node, class Test>
Node* scanClipBrackets(Node* first, Test&& test) {
  Node* n = first;
  while (n) {
    const int32_t clip = n->clipDepth();
    if (clip == 0) {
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

}  // namespace coreplayer
