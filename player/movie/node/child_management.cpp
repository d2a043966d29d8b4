// Script child management: DisplayList::addChildAt and DisplayList::removeChild. Script-added nodes carry
// one depth (kScriptChildDepth) and are ordered by their place in the chain. Event handlers run in the middle
// of both operations and may change the tree under them, so every step after a dispatch looks at the tree
// again instead of trusting what it saw before.
#include "player/movie/node/child_management.h"

#include <vector>

#include "player/movie/geom3d/node3d.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/placement.h"

namespace coreplayer {

namespace {

// What a child of parent draws into: the parent's cached surface when it draws through one, else the
// parent's own surface (none while the parent is off every display list).
RenderSurface* drawTargetOf(SObject* parent) {
  CachedSurface* cs = parent->cachedSurface();
  if (cs && parent->hasActiveCachedSurface() && cs->inUseAsCache) return cs;
  return parent->renderSurface();
}

// Points the subtree at the surface its new place draws into (null: off every display list). A node that
// draws through its own cached surface keeps it for its children. Iterative: script-made trees can be deep.
void attachSubtree(SObject* child, RenderSurface* target) {
  std::vector<std::pair<SObject*, RenderSurface*>> pending{{child, target}};
  while (!pending.empty()) {
    auto [node, surface] = pending.back();
    pending.pop_back();
    node->setRenderSurface(surface);
    RenderSurface* below = surface ? drawTargetOf(node) : nullptr;
    for (SObject* c = node->firstChild(); c; c = c->nextSibling()) pending.push_back({c, below});
  }
}

bool inChain(const SObject* parent, const SObject* child) {
  for (SObject* c = parent->firstChild(); c; c = c->nextSibling())
    if (c == child) return true;
  return false;
}

// The link after which a child goes for a child index: through the index table when it is valid and long
// enough, else by walking the chain (an index beyond the end gives the last child).
SObject* insertionPoint(SObject* parent, int32_t index) {
  const bool tableUsable = !(parent->flags & SObject::kChildListStale) && parent->childListObject() &&
                           index > 0 && parent->childCount >= index;
  if (tableUsable) return parent->childAt(index - 1);
  SObject* after = nullptr;
  SObject* c = parent->firstChild();
  for (int32_t i = 0; i < index && c; i++) {
    after = c;
    c = c->nextSibling();
  }
  return after;
}

// Sets the removal-in-progress flag for one call; cleared on every way out, a thrown script error included.
class RemovalMark {
 public:
  explicit RemovalMark(SObject* node) : node_(node) { node_->flags |= kNodeRemovalInProgress; }
  ~RemovalMark() { node_->flags &= ~kNodeRemovalInProgress; }
  RemovalMark(const RemovalMark&) = delete;
  RemovalMark& operator=(const RemovalMark&) = delete;

 private:
  SObject* node_;
};

}  // namespace

bool ChildHost::isOnStage(const SObject* node) const {
  NodeWindow* w = node ? node->getWindow() : nullptr;
  if (!w || !w->rootNode()) return false;
  const SObject* top = node;
  while (top->parent()) top = top->parent();
  return top == w->rootNode();
}

void SObject::invalidateTree() {
  std::vector<SObject*> pending{this};
  while (!pending.empty()) {
    SObject* n = pending.back();
    pending.pop_back();
    RenderSurface* surface = n->renderSurface();
    CachedSurface* cs = n->cachedSurface();
    // A node drawn through its surface showed the whole subtree there; one drawn without it (a scroll
    // rectangle or an opaque background alone) drew its children into the surface below, as any node does.
    if (cs && n->hasRequestedSurface() && cs->inUseAsCache) {
      const SRECT shown = cs->shownArea();
      if (surface && !shown.isEmpty()) surface->invalidate(shown, true);
      continue;
    }
    if ((n->flags & kDrawn) && surface && !n->devBounds.isEmpty()) surface->invalidate(n->devBounds, true);
    for (SObject* c = n->firstChild(); c; c = c->nextSibling()) pending.push_back(c);
  }
}

void DisplayList::addChildAt(ChildHost* host, SObject* child, SObject* parent, int32_t index, bool events) {
  if (!host || !child || !parent) return;
  // A node inside its own subtree would make the tree a cycle.
  auto intoOwnSubtree = [&] { return parent == child || child->isAncestorOf(parent); };

  bool windowChanges = true;
  const bool hadParent = child->parent() != nullptr;
  if (SObject* old = child->parent()) {
    events = events && old != parent;
    windowChanges = child->getWindow() != parent->getWindow();
    if (events && child->getScriptObject()) {
      host->dispatchEvent(child, kEventRemoved, true);
      if (host->aborted()) return;
      if (host->isOnStage(child)) host->dispatchToSubtree(child, kEventRemovedFromStage);
    }
  }
  // Checked after the handlers ran: they may have moved either node.
  if (intoOwnSubtree()) {
    host->throwScriptError(kErrorChildIsAncestor);
    return;
  }
  // A move inside the parent whose child list holds every child moves the list alike and keeps it.
  bool movedInList = false;
  if (SObject* old = child->parent()) {
    movedInList = old == parent && parent->moveChildWithinList(child, index);
    if (!movedInList && !inChain(old, child)) {
      host->abortPlayer();
      return;
    }
    NodeWindow* oldWindow = old->getWindow();
    if (!movedInList) old->unlinkChild(child);  // marks the old parent's child list changed
    child->invalidateTree();
    if (windowChanges && oldWindow) host->adjustWindowCounters(oldWindow, child, -1);
  } else if (hadParent) {
    // A handler detached the child: it arrives as a new child, with its events.
    events = true;
    windowChanges = true;
  }

  const bool tableWasValid =
      !(parent->flags & SObject::kChildListStale) && parent->childListObject() && parent->childCount != 0;
  if (!movedInList) parent->linkChildAfter(child, index == 0 ? nullptr : insertionPoint(parent, index));
  completeProjectionChain(child);
  child->depth = kScriptChildDepth;
  attachSubtree(child, drawTargetOf(parent));

  if (windowChanges && parent->getWindow()) host->adjustWindowCounters(parent->getWindow(), child, +1);
  child->setDirty(SObject::kChanged);
  child->flags |= SObject::kScriptControlled | kNodeDepthChanged;

  // Appended at the end of a valid table: the table stays valid; anywhere else it is rebuilt on demand.
  if (!movedInList && !child->nextSibling() && tableWasValid) {
    parent->flags &= ~SObject::kChildListStale;
    parent->appendToChildList(child);
  }

  parent->propagateChange();
  parent->flags |= SObject::kDescendantChanged;

  if (child->getScriptObject()) {
    if (host->isShapeObject(child))
      child->setTimeline(parent->timeline(), parent->flags & SObject::kVmTimeline);
    if (events) {
      host->dispatchEvent(child, kEventAdded, true);
      if (host->isOnStage(child)) {
        host->registerFrameListeners(child);
        host->dispatchToSubtree(child, kEventAddedToStage);
      }
    }
  }
}

void DisplayList::removeChild(ChildHost* host, SObject* child, bool events) {
  if (!host || !child || !child->parent()) return;
  if (child->flags & kNodeRemovalInProgress) {
    host->throwScriptError(kErrorRemovalReentered);
    return;
  }
  RemovalMark mark(child);

  const bool hadScriptObject = child->getScriptObject() != nullptr;
  if (hadScriptObject && events) {
    host->dispatchEvent(child, kEventRemoved, true);
    if (host->isOnStage(child)) host->dispatchToSubtree(child, kEventRemovedFromStage);
  }
  if (SObject* focus = host->focusObject(); focus && (focus == child || child->isAncestorOf(focus)))
    host->moveFocusOut(focus);

  SObject* parent = child->parent();  // a handler may have moved or detached it
  if (!parent || !inChain(parent, child)) return;
  NodeWindow* window = child->getWindow();
  child->setDirty(SObject::kChanged);
  child->flags |= SObject::kScriptControlled;
  child->depth = kScriptChildDepth;
  child->invalidateTree();
  parent->unlinkChild(child);
  if (CachedSurface* cs = child->cachedSurface()) cs->setWindow(nullptr);
  child->flags |= SObject::kRemoved;
  attachSubtree(child, nullptr);

  if (window) {
    host->windowLostSubtree(window, child, hadScriptObject);
    host->adjustWindowCounters(window, child, -1);
  }
}

}  // namespace coreplayer
