// A display-list subtree drawn into a bitmap, for the bitmap natives of both script engines: the renderer's
// off-screen draw (render/soft/bitmap_draw.h) over the player's nodes. Each node of the subtree is seen
// through a `DisplayDrawNode` (its render state saved and put back around the pass, its content for the
// access check as the engine's `NodeDrawContent` gives it), and the pass itself is the player's own render
// walk: the invalidation pass of the subtree under the draw's matrix, then the walk into the bitmap's
// raster through a raster bridge of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/movie/geom/color.h"
#include "render/soft/bitmap_draw.h"

namespace coreplayer {

class RenderSurface;
class SObject;

// What a script engine tells the draw check about the content of a node.
class NodeDrawContent {
 public:
  virtual ~NodeDrawContent() = default;
  virtual DrawNode::Content contentOf(SObject* node, const SecurityContext* caller) = 0;
};

class DisplayDrawNode final : public DrawNode {
 public:
  // `colorTransform` is the draw's own, applied above the root (ignored for the other nodes); `content`
  // outlives the node.
  DisplayDrawNode(SObject* node, bool isRoot, const ColorTransform& colorTransform, NodeDrawContent& content);

  size_t childCount() const override { return children_.size(); }
  DrawNode* child(size_t i) override { return i < children_.size() ? children_[i].get() : nullptr; }
  Content drawContent(const SecurityContext* caller) override;
  NodeDrawState saveDrawState() override;
  void restoreDrawState(const NodeDrawState& state) override;
  DrawPlacement placement() const override;
  void setPlacementForDraw(const DrawPlacement& p) override;
  SRECT ownBounds() override;
  // The node's cached surfaces draw through surfaces of the draw's own (player_surfaces.h).
  void renderOffscreen(RRaster& raster, const MATRIX& stage) override;
  // By the filters the node asks for now, when it asks for a surface.
  bool growByFilters(SRECT* rect) override;
  ~DisplayDrawNode() override;

 private:
  SObject* node_;
  bool isRoot_;
  ColorTransform drawTransform_;
  NodeDrawContent& content_;
  std::vector<std::unique_ptr<DisplayDrawNode>> children_;
  // The surface the node drew into before the draw (a counted reference while saved).
  RenderSurface* savedSurface_ = nullptr;
};

// The raster factor of the window that shows `node`, else of the player's main window (the factor its
// drawing's fills are built for), 1 without either.
int32_t drawWindowFactor(SObject* node);

}  // namespace coreplayer
