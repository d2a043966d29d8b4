// The mouse drag: a clip follows the pointer from startDrag to stopDrag, keeping its offset to the pointer
// (or its origin under the pointer with lock centre) and staying inside its bounds, and the drop target under
// the pointer is kept on the dragged node. The point conversion into a node's local space serves the drag
// and the script natives.
//
// A node with a 3D transform, or under an ancestor with one, follows the pointer on its plane: the pointer
// and the anchor are met with the plane in the node's space, and the node's 3D (or, for a flat node, 2D)
// matrix carries their offset into its translation.
#include <algorithm>
#include <cmath>

#include "player/core/player/core_player.h"
#include "player/core/player/player_surfaces.h"
#include "player/core/util/c_string.h"
#include "player/movie/geom3d/node3d.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/render_state.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_thread.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

SPOINT minus(SPOINT a, SPOINT b) {
  return SPOINT{a.x - b.x, a.y - b.y};
}

// A coordinate of a new 3D position, truncated to twips; false when no arithmetic can place it.
bool truncatedTwips(float v, int32_t* out) {
  if (!std::isfinite(v)) return false;
  *out = static_cast<int32_t>(std::clamp<double>(std::trunc(v), INT32_MIN, INT32_MAX));
  return true;
}

// v clamped into [lo, hi]; *held is raised when it had to be.
int32_t clampHeld(int32_t v, int32_t lo, int32_t hi, bool* held) {
  const int32_t c = std::clamp(v, lo, hi);
  if (c != v) *held = true;
  return c;
}

}  // namespace

void CorePlayer::startDrag(ScriptThread* timeline, bool lockCenter, bool hasBounds, int32_t left, int32_t top,
                           int32_t right, int32_t bottom) {
  SObject* node = timeline ? timeline->displayNode : nullptr;
  if (!node) return;
  dragNode = node;
  dragInProgress = true;
  node->flags |= SObject::kScriptControlled;
  dragAnchor = pointerPosition;
  if (lockCenter)
    node->flags |= SObject::kDragLockCenter;
  else
    node->flags &= ~SObject::kDragLockCenter;
  if (hasBounds) {
    // Pixels to twips in 64 bits: script bounds are any integers, the stored limits saturate.
    auto twips = [](int32_t v) {
      return static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} * 20, INT32_MIN, INT32_MAX));
    };
    dragBounds = SRECT{std::min(twips(left), twips(right)), std::max(twips(left), twips(right)),
                       std::min(twips(top), twips(bottom)), std::max(twips(top), twips(bottom))};
  } else {
    dragBounds.setEmpty();
  }
}

void CorePlayer::stopDrag() {
  if (!dragNode) return;
  updateDropTarget();
  dragNode = nullptr;
  dragInProgress = false;
}

void CorePlayer::updateDropTarget() {
  SObject* node = dragNode;
  if (paused || !node) return;
  const uint32_t visible = node->flags & SObject::kVisible;
  node->flags &= ~SObject::kVisible;
  SObject* hit = dropTargetHit(node, pointerPosition);
  node->flags = (node->flags & ~SObject::kVisible) | visible;
  QZgc::systemFree(node->setDropTargetPath(nullptr));
  if (hit && hit->timeline() && hit->timeline()->displayNode) {
    std::string name;
    if (nodeNameText(hit->timeline()->displayNode, &name) && !name.empty()) {
      const std::string path = getTargetPath(hit->timeline(), '/', 0);
      QZgc::systemFree(node->setDropTargetPath(duplicateString(path.c_str())));
    }
  }
  node->setDropTarget(hit ? hit->getScriptObject() : nullptr);
}

SObject* CorePlayer::dropTargetHit(SObject* dragged, SPOINT viewPoint) {
  NodeWindow* window = dragged->getWindow();
  if (!window) window = dynamic_cast<NodeWindow*>(mainDisplayList.get());
  SObject* root = window ? window->rootNode() : nullptr;
  MATRIX toStage;
  if (!root || !window->viewMatrix().invert(&toStage, usesFloatMatrices())) return nullptr;
  const SPOINT point = toStage.transformPoint(viewPoint);
  RenderState base;
  base.matrix = window->baseMatrix();
  SObject* hit = nullptr;
  root->hitTestTree(&hit, base, nullptr, point, point, nullptr, false, false, nullptr);
  return hit;
}

void CorePlayer::dragMove(SPOINT* point) {
  SObject* n = dragNode;
  if (!n || paused) return;
  NodeWindow* window = n->getWindow();
  if (!window) {
    // The node left the stage: the drag ends with it.
    dragNode = nullptr;
    return;
  }
  const bool lockCenter = n->flags & SObject::kDragLockCenter;
  if (n->is3D()) {
    dragMove3D(point, n, lockCenter);
    return;
  }
  MATRIX m = MATRIX::identity();
  for (SObject* a = n->parent(); a && a != window->rootNode(); a = a->parent()) {
    if (a->is3D()) {
      dragMove3D(point, n, lockCenter);
      return;
    }
    MATRIX am = a->matrix();
    MATRIX::concat(m, am, &m);
  }
  MATRIX view = window->viewMatrix();
  MATRIX::concat(m, view, &m);
  MATRIX inverse;
  if (!m.invert(&inverse)) return;

  const MATRIX& own = n->matrix();
  SPOINT p;
  if (lockCenter) {
    p = inverse.transformPoint(*point);
  } else {
    const SPOINT o = inverse.deltaTransformPoint(minus(dragAnchor, *point));
    p = SPOINT{own.tx - o.x, own.ty - o.y};
  }
  if (!dragBounds.isEmpty()) {
    p.x = std::clamp(p.x, dragBounds.xmin, dragBounds.xmax);
    p.y = std::clamp(p.y, dragBounds.ymin, dragBounds.ymax);
    // The reported pointer follows the clamped position, so the offset holds when the pointer comes back.
    if (lockCenter)
      *point = m.transformPoint(p);
    else
      *point = minus(dragAnchor, m.deltaTransformPoint(SPOINT{own.tx - p.x, own.ty - p.y}));
  }
  MATRIX moved = own;
  moved.tx = p.x;
  moved.ty = p.y;
  n->setMatrix(moved);
  n->setDirty(1);
  dragAnchor = *point;
  updateDropTarget();
}

void CorePlayer::dragMove3D(SPOINT* point, SObject* n, bool lockCenter) {
  // The pointer (and the anchor the offset is measured from) on the node's plane, in its space; a pointer
  // off the plane moves nothing.
  SPOINT offset = *point;
  if (!globalToLocalPoint(n, &offset, true)) return;
  if (!lockCenter) {
    SPOINT anchor = dragAnchor;
    if (!globalToLocalPoint(n, &anchor, true)) return;
    offset = minus(offset, anchor);
  }
  NodeRenderer3D* record = NodeRenderer3D::of(n);
  MATRIX3D m;
  if (record)
    m = record->renderer.local;
  else
    m.setFromMatrix(n->matrix());
  float moved[4];
  m.transformVector(moved, static_cast<float>(offset.x), static_cast<float>(offset.y), 0.0f);
  SPOINT p;
  if (!truncatedTwips(moved[0], &p.x) || !truncatedTwips(moved[1], &p.y) || !std::isfinite(moved[2])) return;
  // A limit the node was pushed against holds the anchor on that axis (without lock centre), so that the
  // pointer must come back past the limit before the node moves again.
  bool heldX = false, heldY = false;
  if (!dragBounds.isEmpty()) {
    p.x = clampHeld(p.x, dragBounds.xmin, dragBounds.xmax, &heldX);
    p.y = clampHeld(p.y, dragBounds.ymin, dragBounds.ymax, &heldY);
    if (lockCenter) heldX = heldY = false;
  }
  if (record) {
    m[12] = static_cast<float>(p.x);
    m[13] = static_cast<float>(p.y);
    m[14] = moved[2];
    record->setLocal(m);
  } else {
    MATRIX flat = n->matrix();
    flat.tx = p.x;
    flat.ty = p.y;
    n->setMatrix(flat);
  }
  n->setDirty(1);
  if (!heldX) dragAnchor.x = point->x;
  if (!heldY) dragAnchor.y = point->y;
  updateDropTarget();
}

bool CorePlayer::globalToLocalPoint(SObject* node, SPOINT* point, bool fromView) {
  if (!node) return false;
  MATRIX m = MATRIX::identity();
  NodeWindow* window = node->getWindow();
  if (window || maxSwfVersion >= 9) {
    for (SObject* r = node; r && !(window && r == window->rootNode()); r = r->parent()) {
      if (NodeRenderer3D::of(r)) {
        // A node drawn through its projection: the point meets its plane, and the nodes below it are flat
        // in its space. A point that misses the plane stays as it was.
        SPOINT q = *point;
        MATRIX toStage;
        if (fromView && window && window->viewMatrix().invert(&toStage, usesFloatMatrices()))
          q = toStage.transformPoint(q);
        SPOINT local;
        if (!stagePointOnPlane(r, q, &local)) return false;
        MATRIX inverse;
        if (!m.invert(&inverse)) return false;
        *point = inverse.transformPoint(local);
        return true;
      }
      // A surface's layout places the node's content in the node (a scroll rectangle's scroll).
      if (r->hasRequestedSurface()) {
        MATRIX layout = r->cachedSurface()->layoutMatrix;
        MATRIX::concat(m, layout, &m);
      }
      MATRIX rm = r->matrix();
      MATRIX::concat(m, rm, &m);
    }
  }
  if (fromView && window) {
    MATRIX view = window->viewMatrix();
    MATRIX::concat(m, view, &m);
  }
  MATRIX inverse;
  if (!m.invert(&inverse)) return false;
  *point = inverse.transformPoint(*point);
  return true;
}

}  // namespace coreplayer
