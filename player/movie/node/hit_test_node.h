// The node-level hit tests' entry for the pointer dispatch: the topmost interactive node of a display list
// under a device point, with the touch proximity search when a query is given. The tests themselves are
// SObject members (sobject.h, hit_test_node.cpp); their geometry is in hit_test.h.
#pragma once

#include <cstdint>

#include "player/movie/geom/srect.h"

namespace coreplayer {

class NodeHost;
class SObject;
struct HitProximityQuery;

// Keeps the player's render hold raised for one node's test, when the test raised it.
class SoftwareRenderScope {
 public:
  explicit SoftwareRenderScope(NodeHost* host);
  ~SoftwareRenderScope() { end(); }
  SoftwareRenderScope(const SoftwareRenderScope&) = delete;
  SoftwareRenderScope& operator=(const SoftwareRenderScope&) = delete;
  void end();

 private:
  NodeHost* host_;
  bool raised_;
};

// The topmost interactive node under `point` (device units of the display's raster context) in the display
// list whose root node is `root`, tested from the display list's base matrix; null when there is none. With
// a query, a finger that misses leaves the nearest interactive node in the query's best node.
SObject* findPointerTarget(SObject* root, SPOINT point, HitProximityQuery* query, int mouseMode);

}  // namespace coreplayer
