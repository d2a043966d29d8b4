// The renderer's window behind a `PlayerDisplayList`. The display list stays what its nodes see (their
// `NodeWindow`: focus slots, the root node); the window it holds draws them: its main display list (dirty
// region, raster context, canvas) receives the nodes' invalidations through the display list's main surface,
// and its render pass runs the nodes' invalidation pass and render walk. `PlayerWindowHost` is the core
// player as the window's host and as the raster context's player.
#pragma once

#include <cstdint>

#include "player/movie/node/node_neighbours.h"
#include "render/soft/raster_context.h"
#include "render/soft/window_node.h"

namespace coreplayer {

class CorePlayer;
class NodeTreeRoot;
class PlayerDisplayList;
class Window;

class PlayerWindowHost : public WindowHost, public RasterPlayer {
 public:
  PlayerWindowHost(CorePlayer* player, PlayerDisplayList* list) : player_(player), list_(list) {}

  // WindowHost and RasterPlayer.
  int32_t contentVersion() const override;
  bool aborted() const override;
  Telemetry* telemetry() override;
  bool hasView() const override;
  // The player's switch for outlining the redrawn regions.
  bool showRedrawRegions() const override;
  SObject* focusedTextNode() const override;
  SRECT visibleRect() const override;
  // The stage matrix follows the player's matrix form, and the raster its linear-light quality.
  bool usesFloatMatrices() const override;
  bool linearLight() const override;
  // Cached surfaces: the layout pass and the per-frame calculation run once a node has asked for one.
  bool hasCachedSurfaces() const override;
  void layoutPass(WindowNode* root, const MATRIX& stage) override;
  // RasterPlayer: damaged content met while drawing ends the player at its next check; gradients share
  // the player's ramps.
  void flagContentError() override;
  std::shared_ptr<GradientRampCache> gradientRamps() override;
  // The GPU path: the view's display context draws on the GPU when it has a GPU renderer. Its update pass
  // clears the stage surface over the rectangles, runs the window's walk through it and ends.
  bool softwareOnly() const override;
  WindowGpuRenderer* gpuRenderer() override;
  bool renderWithGpu(const SRECT* rects, int count, uint32_t background) override;
  bool viewHasGpuOutput() const override;
  bool gpuSurfaceSize(int32_t* width, int32_t* height) const override;
  // The view's display context says where the stage videos show.
  int stageVideoRects(SRECT* out, int max) const override;

 private:
  CorePlayer* player_;
  PlayerDisplayList* list_;
};

// The display list's main render surface: a counted object, so that nodes which outlive the display list
// (they are collected later) release it safely; the display list cuts it loose from the window when it goes.
class PlayerMainSurface : public RenderSurface {
 public:
  PlayerMainSurface(NodeWindow* face, Window* window, NodeTreeRoot* tree)
      : RenderSurface(face), window_(window), tree_(tree) {}

  void invalidate(const SRECT& r, bool expand) override;
  RasterContext* rasterContext() override;
  // The display list goes: nothing is reached through the surface any more.
  void detach();

 private:
  Window* window_;
  NodeTreeRoot* tree_;
};

}  // namespace coreplayer
