// Display nodes in the 3D transform chain: the 3D record a node's cached surface holds when the node is
// drawn through a projection (the node code's Node3DRecord with the Renderer3D behind it), a node's own
// perspective projection record, and the nodes seen as the Node3D the chain's walks take. The entry points
// here are what the display list calls: completing the chain after a node was linked under a new parent,
// giving a node a projection, its concatenated 3D matrix and the projection that applies to it.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "player/movie/geom3d/transform_chain3d.h"
#include "player/movie/node/node_neighbours.h"

namespace coreplayer {

class SObject;

// The request bit of a cached surface that marks its node as drawn through a projection, and the kinds any
// of which, with a NodeRenderer3D record, make the node projected.
constexpr uint32_t kProjectionRequest = 0x20;
constexpr uint32_t kProjectionKinds = 0x3E;

// The 3D record of a projected node. Node3DRecord::matrix is kept equal to the renderer's local matrix.
class NodeRenderer3D final : public Node3DRecord {
 public:
  // The node's record; null without a cached surface or with a record of another kind.
  static NodeRenderer3D* of(const SObject* node);

  NodeRenderer3D() : renderer(nullptr) {}
  void release() override { delete this; }
  // Takes over a 2D placement as the local 3D matrix (z scale 1), marked stale.
  void adoptMatrix(const MATRIX& m);
  void setLocal(const MATRIX3D& m);

  Renderer3D renderer;

 private:
  ~NodeRenderer3D() override = default;
};

// A perspective projection set on a node (kept in its auxiliary data).
class NodeProjection3D final : public NodeResource {
 public:
  static NodeProjection3D* of(const SObject* node);
  // A new record from source's parameters, or the defaults without one.
  static NodeProjection3D* create(const PROJECTION3D* source);
  void release() override { delete this; }

  PROJECTION3D projection;

 private:
  NodeProjection3D() = default;
  ~NodeProjection3D() override = default;
};

class SObjectNode3D;

// One walk's view of display nodes as Node3Ds; the adapters are made on first use and live with the tree.
class NodeTree3D {
 public:
  NodeTree3D();
  ~NodeTree3D();
  NodeTree3D(const NodeTree3D&) = delete;
  NodeTree3D& operator=(const NodeTree3D&) = delete;

  // Null for null.
  Node3D* of(SObject* node);
  static SObject* nodeOf(Node3D* n);

 private:
  std::unordered_map<SObject*, std::unique_ptr<SObjectNode3D>> nodes_;
};

// Whether the node has a projection: a NodeRenderer3D record and one of kProjectionKinds requested.
bool hasNodeProjection(const SObject* node);
// Gives the node a projection when it has none (ensureRenderer3D), then completes the chain to its nearest
// projected ancestor.
void ensureNodeProjection(SObject* node);
// After a node was linked under a new parent: every node between it (or a projected node below it) and its
// nearest projected ancestor gets a projection.
void completeProjectionChain(SObject* node);
// The node's 4x4 matrix up to the projection's space (concatenated3DMatrix over the node tree).
bool nodeConcatenated3DMatrix(SObject* node, MATRIX3D* out, const SPOINT* point,
                              const PROJECTION3D* projection);
// The projection record that applies to the node, the root character's made on demand; null when none.
PROJECTION3D* nodeEffectiveProjection(SObject* node);

}  // namespace coreplayer
