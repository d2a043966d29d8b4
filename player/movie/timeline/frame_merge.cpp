// The frame merge of a backward jump. Before the replay, the holder's children are set aside under a stash
// node; the replay places fresh children into the emptied chain; the merge then walks both chains by depth.
// An old child that the replay placed again at the same depth with the same character (the rules below) is
// kept in place of the new one and takes the new placement, so its variables and identity survive; old
// timeline children that were not placed again are removed; script-made children stay where they stood.
#include <unordered_set>

#include "player/movie/node/sobject.h"
#include "player/movie/timeline/placement.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

bool sameMatrix(MATRIX a, MATRIX b) {
  if (a.isFloat() || b.isFloat()) {
    a.toFloatForm();
    b.toFloatForm();
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty;
  }
  return MATRIX::fixedEqualWithin(a, b, 0);
}

uint32_t versionOf(const SObject* node) {
  ScriptThread* t = node->timeline();
  if (t && t->rootMovie) return t->rootMovie->getSwfVersion();
  CharacterDef* def = node->character();
  return def && def->owner ? def->owner->getSwfVersion() : 0;
}

void refreshTextTree(PlacementHost* host, SObject* node) {
  for (SObject* c = node->firstChild(); c; c = c->nextSibling()) {
    if (c->kind() == kEditTextChar) host->refreshTextVariables(c);
    refreshTextTree(host, c);
  }
}

// O takes N's appearance: blend mode and cached-surface requests.
void followAppearance(PlacementHost* host, SObject* o, SObject* n) {
  if (o->blendMode() != n->blendMode()) {
    o->setBlendMode(n->blendMode());
    o->setDirty(SObject::kChanged);
  }
  CachedSurface* os = o->cachedSurface();
  CachedSurface* ns = n->cachedSurface();
  if (!os && !ns) return;
  if (!os) os = host->ensureCachedSurface(o);
  if (!ns) ns = host->ensureCachedSurface(n);
  if (!os || !ns) return;
  uint32_t wanted = ns->requestFlags;
  if ((os->requestFlags & kSurface3D) && os->record3D && !ns->record3D) wanted |= kSurface3D;
  if (os->requestFlags != wanted) {
    os->requestFlags = wanted;
    o->setDirty(SObject::kChanged);
    os->changed = true;
  }
  if (os->filters != ns->filters) {
    std::swap(os->filters, ns->filters);  // N goes away: O takes its list
    o->setDirty(SObject::kChanged);
    os->changed = true;
    os->updateFlags |= CachedSurface::kUpdateFilters;
  }
}

}  // namespace

bool DisplayList::beginFrameMerge(PlacementHost* host, Window* w, SObject* holder, int slot) {
  FrameMergeState* m = host->frameMerge(w);
  if (!m || slot < 0 || slot > 1) return false;
  FrameMergeState::Slot& s = m->slots[slot];
  if (s.count >= kMaxMergeNesting) return false;  // the caller replays without merging
  FrameMergeState::Entry& e = s.entries[s.count++];
  e = {holder, nullptr, false};
  if (!holder) return true;
  e.stash = SObject::create(host->gc());
  SObject* last = nullptr;
  while (SObject* c = holder->firstChild()) {
    holder->unlinkChild(c);
    e.stash->linkChildAfter(c, last);
    last = c;
  }
  holder->invalidateChildList();
  return true;
}

void DisplayList::endFrameMerge(PlacementHost* host, Window* w, int slot) {
  FrameMergeState* m = host->frameMerge(w);
  if (!m || slot < 0 || slot > 1) return;
  FrameMergeState::Slot& s = m->slots[slot];
  FrameMergeState::Entry* e = s.top();
  if (!e) return;
  SObject* holder = e->holder;
  SObject* stash = e->stash;
  if (!holder || !stash) {
    *e = {};  // the root scans every entry: a popped one must not keep a stale node
    s.count--;
    return;
  }
  m->merging = true;
  int32_t version = host->contentVersion();
  std::unordered_set<SObject*> kept;  // old nodes back in the chain: never initialised again
  SObject* prev = nullptr;            // the node before the cursor
  SObject* n = holder->firstChild();  // the cursor
  bool start = true;
  auto advance = [&]() {
    prev = n;
    n = n->nextSibling();
  };
  auto initNew = [&](SObject* node) {
    if (!kept.count(node)) initNodeScripts(host, node);
  };
  while (SObject* o = stash->firstChild()) {
    if (n && o->depth == kScriptChildDepth) {
      stash->unlinkChild(o);
      kept.insert(o);
      if (start) {
        holder->linkChildAfter(o, prev);
        prev = o;
      } else {
        holder->linkChildAfter(o, n);
        prev = n;
        n = o;
      }
      start = false;
      continue;
    }
    if (!n || o->depth < n->depth) {
      if (version <= 9) start = false;
      stash->unlinkChild(o);
      holder->linkChildAfter(o, prev);
      if (static_cast<uint32_t>(o->depth) < static_cast<uint32_t>(kScriptDepthBase)) {
        // Not placed again: it leaves (or waits for its unload at a negative depth).
        removeNode(host, o, w);
        if (version >= 10) start = true;
      } else {
        kept.insert(o);
        prev = o;
        if (version >= 10) start = false;
      }
      continue;
    }
    if (o->depth > n->depth) {
      initNew(n);
      advance();
      start = false;
      continue;
    }
    // The same depth: keep O in N's place, or replace it by N.
    bool visibilityChanged =
        (n->flags & SObject::kVisibilityPlaced) && ((o->flags ^ n->flags) & SObject::kVisible);
    bool placementChanged = visibilityChanged || !sameMatrix(o->matrix(), n->matrix()) ||
                            !(o->colorTransform() == n->colorTransform());
    bool sameRatioAndFlag = o->ratio() == n->ratio() && !((o->flags ^ n->flags) & SObject::kPlacementFlag10);
    bool keep = false;
    if (sameRatioAndFlag && o->character() == n->character() && o->clipDepth() == n->clipDepth()) {
      int32_t k = o->kind();
      bool identityKind = k == kSpriteChar ||
                          (versionOf(o) > 5 && (k == kButtonChar || k == kEditTextChar || k == kVideoChar));
      keep = identityKind || !placementChanged;
    } else if (sameRatioAndFlag && isClipKind(o->kind()) && isClipKind(n->kind())) {
      keep = true;
    }
    if (keep) {
      if (placementChanged && !(o->flags & SObject::kScriptControlled)) {
        o->setDirty(SObject::kChanged);
        if (visibilityChanged) host->setVisible(o, n->flags & SObject::kVisible);
        o->setMatrix(n->matrix());
        o->setColorTransform(n->colorTransform());
      }
      if (!((o->flags & SObject::kScriptControlled) && version >= 9)) followAppearance(host, o, n);
      host->keepTrackedNode(w, n, o);
      host->removeAtOnce = true;
      removeNode(host, n, w);
      host->removeAtOnce = false;
      stash->unlinkChild(o);
      holder->linkChildAfter(o, prev);
      kept.insert(o);
      n = o;  // the cursor stays at O
      start = false;
      continue;
    }
    initNew(n);
    stash->unlinkChild(o);
    holder->linkChildAfter(o, n);
    removeNode(host, o, w);
    advance();
    start = false;
  }
  for (SObject* rest = n; rest; rest = rest->nextSibling()) initNew(rest);
  if (e->textFlag) refreshTextTree(host, holder);
  holder->invalidateChildList();
  *e = {};
  s.count--;
  m->merging = false;
}

}  // namespace coreplayer
