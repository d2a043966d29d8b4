// Points and rectangles between a node's space and the stage (twips) or the view (pixels), for both script
// engines: the walk gathers the node matrices from the node up to its window's root, with the window's
// stage-to-view matrix last when view pixels are asked. Stage points into a node's space are converted as
// the drag converts them (drag.cpp), onto the plane of a projected node on the way; points of a node's space
// under a projected node show where its plane puts them. Also the two clip
// operations of the first engine that change the tree (duplicate and remove), which guard the root clips of
// movies.
#include "player/core/player/core_player.h"
#include "player/core/player/player_surfaces.h"
#include "player/movie/geom3d/node3d.h"
#include "player/movie/node/render_context.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/placement.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

constexpr int32_t kMaxDuplicateDepth = 2130706428;

// One node's step on the way up: the layout of its requested surface (a scroll rectangle's scroll, a cache's
// offset) places its content in its own space, then its matrix places it in its parent's. The drag's
// conversion back (globalToLocalPoint) takes the same steps.
void concatNodeStep(SObject* n, MATRIX* m, bool withLayout = true) {
  if (withLayout && n->hasRequestedSurface()) {
    MATRIX layout = n->cachedSurface()->layoutMatrix;
    MATRIX::concat(*m, layout, m);
  }
  MATRIX nm = n->matrix();
  MATRIX::concat(*m, nm, m);
}

}  // namespace

bool CorePlayer::stageMatrix(SObject* node, bool toView, MATRIX* out, bool ownLayout) {
  MATRIX m = MATRIX::identity(usesFloatMatrices());
  NodeWindow* window = node->getWindow();
  SObject* root = window ? window->rootNode() : nullptr;
  for (SObject* n = node; n && n != root; n = n->parent()) {
    // Outside any window older content maps only by what was gathered so far.
    if (!window && maxSwfVersion < 9) {
      *out = m;
      return false;
    }
    concatNodeStep(n, &m, n != node || ownLayout);
  }
  if (toView && window) {
    MATRIX view = window->viewMatrix();
    MATRIX::concat(m, view, &m);
  }
  *out = m;
  return true;
}

void CorePlayer::localToStage(SObject* node, SPOINT* point, bool toView) {
  if (!node || !point) return;
  // A node drawn through its projection on the way ends the walk: the point, carried into its space, is
  // projected through its plane to the whole pixel it shows at. Without the view flag that pixel comes back
  // to stage twips, so a projected point reads on the stage at pixel precision.
  NodeWindow* window = node->getWindow();
  MATRIX below = MATRIX::identity(usesFloatMatrices());
  for (SObject* n = node; window && n && n != window->rootNode(); n = n->parent()) {
    if (NodeRenderer3D::of(n)) {
      SPOINT pixel;
      MATRIX pixelToStage;
      if (!planePointAtPixel(n, below.transformPoint(*point), &pixel, &pixelToStage)) return;
      const SPOINT shown = pixelToStage.transformPoint(pixel);
      *point = toView ? window->viewMatrix().transformPoint(shown) : shown;
      return;
    }
    concatNodeStep(n, &below);
  }
  MATRIX m;
  stageMatrix(node, toView, &m);
  *point = m.transformPoint(*point);
}

void CorePlayer::stageToLocal(SObject* node, SPOINT* point, bool fromView) {
  // The point conversion of the drag, which meets the plane of a projected node on the way.
  if (node && point) globalToLocalPoint(node, point, fromView);
}

void CorePlayer::nodeBoundsOnStage(SObject* node, SRECT* out, bool pixels) {
  out->setEmpty();
  if (!node) return;
  NodeWindow* window = node->getWindow();
  if (maxSwfVersion < 8) {
    MATRIX m = MATRIX::identity(usesFloatMatrices());
    // The node's own layout is its bounds' business: only its ancestors' scrolls move them.
    if (window) stageMatrix(node, pixels, &m, false);
    // m already holds the node's own matrix: the subtree is measured under it as it stands.
    node->subtreeBounds(m, out, false, false, false, false, &m);
    return;
  }
  node->calcBounds(out, true, false, false);
  if (out->isEmpty()) return;
  RasterContext* raster = node->rasterContext();
  const int32_t s = raster ? raster->rasterFactor() : 1;
  int32_t* edges[4] = {&out->xmin, &out->xmax, &out->ymin, &out->ymax};
  if (pixels) {
    for (int32_t* e : edges) *e = s ? static_cast<int32_t>(int64_t{*e} * 20 / s) : 0;
    return;
  }
  for (int32_t* e : edges) *e = s == 0 ? 0 : s == -1 ? -*e : *e / s;
  if (!window) return;
  MATRIX inverse;
  if (window->viewMatrix().invert(&inverse)) {
    *out = inverse.transformRect(*out);
  }
}

bool CorePlayer::shapeHitOnStage(SObject* node, SPOINT point) {
  NodeWindow* window = node ? node->getWindow() : nullptr;
  if (!window) return false;
  const SPOINT device = window->baseMatrix().transformPoint(point);
  RenderState above;
  above.matrix = SObject::matrixToRoot(node, false, false, false, false);
  above.colorTransform = ColorTransform::identity();
  SObject* hit = nullptr;
  node->hitTestTree(&hit, above, nullptr, device, device, nullptr, false, false, nullptr);
  return hit != nullptr;
}

void CorePlayer::removeChildNode(ScriptThread* parent, ScriptThread* child, bool exact) {
  SObject* node = child ? child->displayNode : nullptr;
  SObject* parentNode = parent ? parent->displayNode : nullptr;
  if (!node || !parentNode || node->parent() != parentNode || !placement()) return;
  // Found by its timeline, the node removed is always the child's, which is what `exact` asks.
  DisplayList::removeObjectAtDepth(placement(), parentNode, node->depth, child);
}

SObject* CorePlayer::duplicateClip(ScriptThread* clip, ScriptAtom name, int32_t depth,
                                   ScriptAtom initObject) {
  if (!clip || depth > kMaxDuplicateDepth) return nullptr;
  if (clip->rootMovie && static_cast<ScriptThread*>(clip->rootMovie) == clip) return nullptr;
  SObject* node = clip->displayNode;
  SObject* parentNode = node ? node->parent() : nullptr;
  ScriptThread* parent = parentNode ? parentNode->timeline() : nullptr;
  if (!parent) return nullptr;
  return ScriptThread::duplicateClip(parent, clip, initObject, depth, name);
}

void CorePlayer::removeClip(ScriptThread* clip) {
  if (!clip) return;
  // The root clip of a layer goes with its layer, which the layer table removes; it is never cut out of
  // a parent here.
  if (clip->rootMovie && static_cast<ScriptThread*>(clip->rootMovie) == clip) return;
  SObject* node = clip->displayNode;
  SObject* parentNode = node ? node->parent() : nullptr;
  ScriptThread* parent = parentNode ? parentNode->timeline() : nullptr;
  if (parent) ScriptThread::unloadChild(parent, clip, false, false);
}

}  // namespace coreplayer
