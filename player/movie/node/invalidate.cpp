// The invalidation pass run before each frame is drawn: change bits become fresh device bounds and dirty
// rectangles of the surfaces the nodes draw into, and are cleared. Unchanged subtrees end at their root.
// Also here: a node's render surface, the two ways of taking children out of a node, and the move of a
// subtree to another display list.
#include <algorithm>

#include "diag/telemetry.h"
#include "player/movie/node/render_context.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_thread.h"

namespace coreplayer {

namespace {

// What a child draws into: the parent's cached surface when one is active and in use, else the parent's
// render surface (made when missing).
RenderSurface* parentTarget(SObject* parent) {
  CachedSurface* cs = parent->cachedSurface();
  if (cs && parent->hasActiveCachedSurface() && cs->inUseAsCache) return cs;
  return parent->getRenderSurface();
}

bool playerLive(const NodeHost* h) {
  return h && !h->isShuttingDown() && !h->hasQuitRequest();
}

// A clip inside the clip already in force (empty: none). Clips that do not meet leave nothing of the subtree
// to show; a clip of no area, at the inner clip's corner, keeps its bounds to a point.
SRECT clipWithin(const SRECT& outer, const SRECT& clip) {
  if (outer.isEmpty()) return clip;
  SRECT both = SRECT::intersect(outer, clip);
  if (both.isEmpty()) both = SRECT{clip.xmin, clip.xmin, clip.ymin, clip.ymin};
  return both;
}

}  // namespace

RenderSurface* SObject::getRenderSurface() {
  if (!renderSurface_) {
    auto* surface = new RenderSurface(nullptr);
    setRenderSurface(surface);
    surface->release();  // the node's reference is the only one
  }
  return renderSurface_;
}

void SObject::invalidateDeviceBounds() {
  if (!renderSurface_) return;
  CachedSurface* cs = cachedSurface();
  if (cs && hasRequestedSurface())
    renderSurface_->invalidate(cs->bounds, true);
  else if (!devBounds.isEmpty())
    renderSurface_->invalidate(devBounds, true);
}

void SObject::dropFromDisplayList() {
  if (NodeWindow* w = getWindow()) w->forgetNode(this, playerLive(host()));
}

void SObject::calcUpdate(const NodeChainState& parentState, uint32_t passFlags) {
  uint32_t f = passFlags;
  NodeHost* h = host();
  // Telemetry tells the nodes that changed this frame from the ones it saw before.
  if (::Telemetry* t = h ? h->telemetry() : nullptr; t && t->active) {
    if (flags & kSelfChange)
      flags |= kChangedThisFrame;
    else
      flags &= ~kChangedThisFrame;
  }
  if (f == 0 && !(flags & kAnyChange)) return;

  NodeChainState mine;
  MATRIX own = matrix_;
  MATRIX above = parentState.matrix;
  MATRIX::concat(own, above, &mine.matrix);
  ColorTransform::concatInto(&mine.colorTransform, parentState.colorTransform, colorTransform());
  // A node met for the first time draws nowhere yet: its display list is its parent's, whose target it
  // takes below.
  NodeWindow* display = getWindow();
  if (!display && parent_) display = parent_->getWindow();

  CachedSurface* cs = cachedSurface();
  bool isBracket = clipDepth() != 0;
  // Drawn without its surface this frame, the node and its subtree are drawn at its scroll position, and
  // the node covers its scroll rectangle or background as well as its content.
  const bool withoutSurface = cs && hasActiveCachedSurface() && !cs->inUseAsCache;
  // The subtree's device bounds are cut to the scroll rectangle of a node drawn without its surface, and to
  // none inside a surface in use (they lie in the surface's own space); the clip in force is restored after
  // the children.
  const SRECT outerClip = display ? display->currentClip : SRECT::empty();
  bool clipChanged = false;
  if (display && cs && hasActiveCachedSurface() && !isBracket && !display->extractingGraphics() &&
      !display->isolatedRoot()) {
    if (!withoutSurface) {
      display->currentClip.setEmpty();
      clipChanged = true;
    } else if (SRECT clip = cs->clipWithoutSurface(mine.matrix); !clip.isEmpty()) {
      display->currentClip = clipWithin(outerClip, clip);
      clipChanged = true;
    }
  }
  if (withoutSurface) cs->scrollWithoutSurface(&mine.matrix);
  if (cs && (!cs->isActive() || isBracket)) {
    // A surface that was asked for but is not drawn yet: what it showed goes, and the subtree is measured
    // again while the surface is rebuilt.
    if ((cs->requestFlags & CachedSurface::kRequestCache) && !isBracket) {
      if (renderSurface_ && !cs->bounds.isEmpty()) renderSurface_->invalidate(cs->bounds, true);
      cs->bounds.setEmpty();
      f |= kPassRecompute;
    }
  } else if (!cs && f == 0 && kind_ == kPlacedBitmapChar && (flags & kSelfChange) == kChangeKind27) {
    // Only the pixels changed: only their dirty area is redrawn.
    PlacedBitmapInfo info;
    if (h && h->placedBitmap(this, &info) && !info.dirtyRect.isEmpty()) {
      SRECT d = info.dirtyRect;
      d.xmin = std::clamp(d.xmin, 0, info.width) * 20;
      d.xmax = std::clamp(d.xmax, 0, info.width) * 20;
      d.ymin = std::clamp(d.ymin, 0, info.height) * 20;
      d.ymax = std::clamp(d.ymax, 0, info.height) * 20;
      if (renderSurface_ && d.xmin < d.xmax && d.ymin < d.ymax)
        renderSurface_->invalidate(mine.matrix.transformRect(d), true);
      h->clearBitmapDirtyRect(this);
      if (info.gpuBacked) {
        flags &= ~kChangeKind27;
        getBounds(mine.matrix, &devBounds);
        return;
      }
    }
  }

  uint32_t c = f;
  if ((flags & kIsMask) || isBracket) c |= kPassInsideMask;
  if (!(flags & kVisible) && !(c & kPassInsideMask)) c |= kPassInvisible;
  c |= flags & kPassInherited;

  if (c & kSelfChange) {
    releaseRenderObjects();
    if (flags & kDrawn) {
      if (renderSurface_ && !devBounds.isEmpty()) renderSurface_->invalidate(devBounds, true);
      flags &= ~kDrawn;
    }
    if (parent_) setRenderSurface(parentTarget(parent_));
    getBounds(mine.matrix, &devBounds);
    if (withoutSurface) devBounds = SRECT::unionWith(devBounds, cs->areaWithoutSurface());
    if (display && !display->currentClip.isEmpty() && !(c & kPassInsideMask))
      devBounds = SRECT::intersect(devBounds, display->currentClip);
    if (!(c & kPassInvisible) && renderSurface_ && !devBounds.isEmpty())
      renderSurface_->invalidate(devBounds, true);
    flags &=
        ~(kChanged | kDescendantChanged | kSurfaceChanged | kChangeKind20 | kChangeKind27 | kWalkSurface);
  } else {
    flags &= ~(kDescendantChanged | kSurfaceChanged);
  }

  for (SObject* child = firstChild_; child; child = child->nextSibling_) child->calcUpdate(mine, c);
  if (clipChanged) display->currentClip = outerClip;
}

bool SObject::removeChildren() {
  NodeHost* h = host();
  bool stayed = false;
  for (SObject* child = firstChild_; child;) {
    SObject* next = child->nextSibling_;
    bool childrenStayed = child->removeChildren();
    // An unload handler run below may have taken either away.
    if (isDestroyed() || child->isDestroyed()) return false;
    if (child->flags & kDrawn) child->invalidateDeviceBounds();
    child->dropFromDisplayList();

    bool remove;
    ScriptThread* t = child->timeline_;
    if ((child->kind_ == kSpriteChar || child->kind_ == kLoadedMovieChar) && t) {
      if (!(t->flags & ScriptThread::kSuspended)) {
        bool handlers = h && h->dispatchUnload(t);
        if (h) h->dropQueuedActions(t, handlers);
        t->flags |= ScriptThread::kSuspended;
        remove = !handlers && !childrenStayed && !stayed;
      } else {
        remove = false;  // unloaded already: it waits for its handlers
      }
    } else if (!stayed && !childrenStayed) {
      remove = true;
    } else {
      remove = !(child->kind_ == kEditTextChar && childrenStayed);
    }

    if (remove) {
      unlinkChild(child);
      int32_t k = child->kind_;
      if (h && (k == kSpriteChar || k == kLoadedMovieChar || k == kRootDisplayChar || k == kEditTextChar))
        h->noteNodeRemoved(child);
      child->destroy();
    } else {
      stayed = true;
    }
    child = next;
  }
  invalidateChildList();
  return stayed;
}

void SObject::destroyChildren(std::vector<SObject*>* keep) {
  SObject* child = firstChild_;
  firstChild_ = nullptr;
  while (child) {
    SObject* next = child->nextSibling_;
    child->parent_ = nullptr;
    child->nextSibling_ = nullptr;
    auto kept = keep ? std::find(keep->begin(), keep->end(), child) : std::vector<SObject*>::iterator{};
    if (keep && kept != keep->end()) {
      child = next;
      continue;
    }
    child->destroyChildren(keep);
    if (child->flags & kDrawn) child->invalidateDeviceBounds();
    child->dropFromDisplayList();
    child->destroy();
    child = next;
  }
  invalidateChildList();
}

void SObject::setDisplayListTree(NodeWindow* list) {
  for (SObject* c = firstChild_; c; c = c->nextSibling_) c->setDisplayListTree(list);
  bool changed = false;
  if (CachedSurface* cs = cachedSurface()) {
    changed = cs->window() != list;
    cs->setWindow(list);
  }
  if (ScriptThread* t = timeline()) {
    Window* w = list ? list->timelineWindow() : nullptr;
    if (t->window != w) changed = true;
    t->setWindow(w, false);
  }
  if (changed) releaseRenderObjects();
}

}  // namespace coreplayer
