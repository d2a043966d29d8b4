// Placing, moving, removing and swapping the display-list nodes of timelines, and the scripts of new nodes.
#include "player/movie/timeline/placement.h"

#include "player/movie/node/sobject.h"
#include "player/movie/timeline/action_list.h"
#include "player/movie/timeline/script_player.h"
#include "vm/gc/gc.h"

namespace coreplayer {

namespace {

constexpr uint32_t kClipEventLoad = 0x1;
constexpr uint32_t kClipEventUnload = 0x4;
constexpr uint32_t kClipEventInitialize = 0x200;
constexpr uint16_t kTimelineLoadDone = 0x20;

bool runsScriptVm(const ScriptThread* t) {
  return t && t->rootMovie && t->rootMovie->actionScript3;
}

// The version of the movie that defined what sits at a depth.
uint32_t definingVersion(const SObject* node) {
  CharacterDef* def = node->character();
  if (def && def->owner) return def->owner->getSwfVersion();
  return node->getSwfVersion();
}

// The first child at or after `depth`, and the child before it; false when the chain is out of order.
bool findDepth(SObject* parent, int32_t depth, SObject** at, SObject** prev) {
  *prev = nullptr;
  *at = nullptr;
  SObject* before = nullptr;
  for (SObject* c = parent->firstChild(); c; before = c, c = c->nextSibling()) {
    if (before && c->depth >= 1 && before->depth > c->depth) return false;
    if (c->depth >= depth) {
      *at = c;
      *prev = before;
      return true;
    }
  }
  *prev = before;
  return true;
}

SObject* firstAtOrAfter(SObject* parent, int32_t depth) {
  for (SObject* c = parent ? parent->firstChild() : nullptr; c; c = c->nextSibling())
    if (c->depth >= depth) return c;
  return nullptr;
}

void applySurfaceRequests(PlacementHost* host, SObject* node, const PlaceInfo& info, bool modify) {
  uint32_t f = info.flags;
  if (!(f & (PlaceInfo::kBitmapCache | PlaceInfo::kOpaqueBackground | PlaceInfo::kFilters))) return;
  auto surface = [&]() {
    host->hasCachedSurfaces = true;
    return host->ensureCachedSurface(node);
  };
  if (f & PlaceInfo::kBitmapCache) {
    if (CachedSurface* s = surface()) {
      if (info.bitmapCache)
        s->requestFlags |= kSurfaceCacheAsBitmap;
      else
        s->requestFlags &= ~kSurfaceCacheAsBitmap;
    }
  }
  if ((f & PlaceInfo::kOpaqueBackground) && info.version > 10) {
    if (CachedSurface* s = surface()) {
      // The record holds red, green, blue and alpha bytes in file order, red the lowest of the word.
      const uint32_t c = info.opaqueBackground;
      if (c)
        s->requestFlags |= kSurfaceOpaqueBackground;
      else
        s->requestFlags &= ~kSurfaceOpaqueBackground;
      s->setOpaqueBackground(c != 0, (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF));
    }
  }
  if (f & PlaceInfo::kFilters) {
    // Older content replaces every other kind by the filters (placement up to 10, a move up to 11).
    uint32_t replaceBelow = modify ? 12 : 11;
    if (info.filterList) {
      if (CachedSurface* s = surface()) {
        if (info.version < replaceBelow)
          s->requestFlags = kSurfaceFilters;
        else
          s->requestFlags |= kSurfaceFilters;
        s->copyFilterList(info.filterList);
        s->updateFlags |= CachedSurface::kUpdateFilters;
      }
    } else if (modify && node->cachedSurface() && (node->cachedSurface()->requestFlags & kSurfaceFilters)) {
      CachedSurface* s = node->cachedSurface();
      s->requestFlags &= ~kSurfaceFilters;
      s->copyFilterList(nullptr);
      s->updateFlags |= CachedSurface::kUpdateFilters;
    }
  }
}

// A timeline for a placed button, edit text or video (content of version 6 and later), bound to the node.
ScriptThread* bindTimeline(PlacementHost* host, SObject* node, const PlaceInfo& info, bool clipActions) {
  ScriptThread* placing = info.thread;
  MovieHost* player = placing ? placing->player : nullptr;
  ScriptThread* t =
      clipActions ? ClipActionThread::create(host->gc(), player) : ScriptThread::create(host->gc(), player);
  t->reset();
  ScriptPlayer* root = placing ? static_cast<ScriptPlayer*>(placing->rootMovie) : nullptr;
  bool vm = root && root->actionScript3;
  t->setRootMovie(root, !vm);
  t->setWindow(placing ? placing->window : nullptr, !vm);
  node->setTimeline(t, vm);
  t->levelNumber = node->depth;
  t->displayNode = node;
  return t;
}

void placeSprite(PlacementHost* host, SObject* node, const PlaceInfo& info) {
  CharacterDef* def = info.character;
  if (def->flags & 0x1E) {
    host->hasCachedSurfaces = true;
    host->ensureCachedSurface(node);
  }
  bool clipActions = info.flags & PlaceInfo::kClipActions;
  ScriptThread* t = bindTimeline(host, node, info, clipActions);
  ScriptPlayer* root = t->rootMovie;
  // The clip reads its tags straight from the movie buffer: positions are file positions.
  int32_t start = def->filePosition;
  int32_t end = start + (def->kind == kSpriteChar ? static_cast<int32_t>(def->kindData.sprite.tagBytes) : 0);
  t->parser.attachShared(root ? root->buffer() : nullptr, start, end);
  t->parser.position = start;
  t->firstTagPosition = static_cast<uint32_t>(start);
  t->bytesLoaded = end;
  t->dataOffset = 0;
  t->frameCount = static_cast<int32_t>(def->kindData.sprite.frameCount);
  MovieHost* player = t->player;
  if (clipActions && player) {
    player->loadClipActions(t, info);
    t->dispatchClipEvent(kClipEventInitialize);
    if (def->kindData.sprite.tagBytes || (root && root->getSwfVersion() <= 5)) {
      t->dispatchClipEvent(kClipEventLoad);
      t->flags |= ScriptThread::kNoLoadEvent;
    } else {
      t->flags &= static_cast<uint16_t>(~ScriptThread::kNoLoadEvent);
    }
  }
  if (!DisplayList::mergeRunning(host, t->window)) DisplayList::initNodeScripts(host, node);
  if (node->timeline() != t) return;  // script replaced or removed it meanwhile
  if (!(t->flags & kTimelineLoadDone)) t->seekFrame(0, false);
  t->flags &= static_cast<uint16_t>(~kTimelineLoadDone);
}

}  // namespace

FrameMergeState::FrameMergeState(QZgc::GC* gc) : root_(gc, slots, sizeof slots) {}

FrameMergeState* PlacementHost::frameMerge(Window* w) {
  if (!mainMerge_ && gc_) mainMerge_ = std::make_unique<FrameMergeState>(gc_);
  return mainMerge_.get();
}

void PlacementHost::setVisible(SObject* node, bool visible) {
  if (visible)
    node->flags |= SObject::kVisible;
  else
    node->flags &= ~SObject::kVisible;
}

CachedSurface* PlacementHost::ensureCachedSurface(SObject* node) {
  if (CachedSurface* s = node->cachedSurface()) return s;
  NodeHost* nodes = NodeHost::of(node);
  CachedSurface* s = nodes ? nodes->createCachedSurface(node) : nullptr;
  if (!s) return nullptr;
  node->setCachedSurface(s);
  s->release();  // the node holds its own reference
  return node->cachedSurface();
}

bool PlacementHost::hasUnloadHandlers(SObject* node) {
  ScriptThread* t = node->timeline();
  return t && t->player && (t->player->legacyHandlerMask(t) & kClipEventUnload);
}

std::string PlacementHost::nextInstanceName() {
  instanceCounter++;
  return "instance" + std::to_string(instanceCounter);
}

void DisplayList::assignInstanceName(PlacementHost* host, SObject* node) {
  node->setName(host->internName(host->nextInstanceName()));
  node->flags |= kNodeAutoNamed;
}

SObject* DisplayList::placeObject(PlacementHost* host, SObject* parent, PlaceInfo& info) {
  SObject* at = nullptr;
  SObject* prev = nullptr;
  if (parent) {
    if (!findDepth(parent, info.depth, &at, &prev)) return nullptr;
    if (info.depth == kScriptChildDepth && (info.flags & PlaceInfo::kPlacedByScript)) {
      // Nodes that script makes share one depth and keep the order they were made in: the new one goes
      // after the others, never refused as a taken depth.
      while (at && at->depth == kScriptChildDepth) {
        prev = at;
        at = at->nextSibling();
      }
    } else if (at && at->depth == info.depth && definingVersion(at) > 5) {
      return nullptr;
    }
  }
  // Callers place only characters they found; a record without one places nothing.
  CharacterDef* def = info.character;
  if (!def) return nullptr;
  int32_t kind = static_cast<int32_t>(def->kind);
  bool instantiates = kind == kSpriteChar || kind == kButtonChar || kind == kLoadedMovieChar;
  MovieHost* player = info.thread ? info.thread->player : nullptr;
  if (host->instantiationDepth == 0) host->instantiations = 0;
  if (instantiates && (host->instantiationDepth >= kMaxInstantiationDepth ||
                       ++host->instantiations > host->maxInstantiations)) {
    // A clip that places itself, directly or through a cycle, would recurse without end.
    if (player) player->abortPlayer(1);
    return nullptr;
  }

  SObject* node = SObject::create(host->gc());
  node->flags &= ~SObject::kIsMask;
  if (parent) {
    parent->linkChildAfter(node, prev);
    if (RenderSurface* s = parent->renderSurface()) node->setRenderSurface(s);
  } else {
    node->flags |= SObject::kRemoved;
  }
  node->devBounds = SRECT::empty();
  node->setCharacter(def);
  SRECT grid;
  if (readCharacterScalingGrid(def, &grid)) node->setScale9Grid(grid);
  node->setMatrix(info.matrix);
  node->depth = info.depth;
  node->setRatio(info.ratio);
  node->flags |= (info.flags >> 7) & SObject::kPlacementFlag10;
  if (info.classCreated) node->flags |= SObject::kScriptControlled;
  node->flags |= SObject::kVisible;
  // A synthesised character (a placed bitmap's wrapper, a kept clip's sprite) now belongs to the node, which
  // frees it when it goes: the reader of the placement must not.
  if (def->flags & CharacterDef::kStandalone) {
    node->flags |= SObject::kOwnsCharacter | SObject::kVisible;
    info.characterTaken = true;
  }
  if (kind == kLoadedMovieChar) node->flags |= SObject::kHostsLoadedMovie;
  node->setBlendMode(info.blendMode);
  applySurfaceRequests(host, node, info, false);
  if ((info.flags & PlaceInfo::kVisible) && info.version > 10) host->setVisible(node, info.visible);
  node->setColorTransform(info.colorTransform);

  ScriptThread* placing = info.thread;
  bool vm = runsScriptVm(placing);
  uint32_t version = placing && placing->rootMovie ? placing->rootMovie->getSwfVersion() : info.version;
  if (!(info.flags & PlaceInfo::kName)) {
    if (kind == kButtonChar || isClipKind(kind) || (kind == kEditTextChar && version >= 6) || vm)
      assignInstanceName(host, node);
  } else {
    node->setName(info.name);
  }
  if (info.metadata) node->setPlacementMetadata(info.metadata);
  node->setClipDepth((info.flags & PlaceInfo::kClipDepth) ? info.clipDepth : 0);
  node->flags &= ~SObject::kChildListStale;
  node->setDirty(SObject::kChanged);

  SObject* holder = nullptr;
  Window* window = placing ? placing->window : nullptr;
  bool merging = mergeRunning(host, window, &holder);
  host->instantiationDepth++;
  struct DepthGuard {
    PlacementHost* h;
    ~DepthGuard() { h->instantiationDepth--; }
  } guard{host};
  switch (kind) {
    case kShapeChar:
    case kTextChar:
    case kMorphShapeChar:
    case kPlacedBitmapChar:
      if (vm) initNodeScripts(host, node);
      break;
    case kButtonChar:
      host->showPlacedButton(node);
      if (player && player->isAborting()) return nullptr;
      if (version >= 6) {
        bindTimeline(host, node, info, false);
        if (!merging) initNodeScripts(host, node);
      }
      break;
    case kSpriteChar:
      placeSprite(host, node, info);
      break;
    case kEditTextChar: {
      host->createTextField(node);
      if (merging && holder && holder->isAncestorOf(node)) {
        if (FrameMergeState* m = host->frameMerge(window)) m->slots[window ? 0 : 1].top()->textFlag = true;
      }
      if (version >= 6) {
        bindTimeline(host, node, info, false);
        if (!merging) initNodeScripts(host, node);
      }
      break;
    }
    case kVideoChar:
      node->setLastVideoFrame(0xFFFF);
      host->createVideoObject(node);
      bindTimeline(host, node, info, false);
      if (!merging) initNodeScripts(host, node);
      break;
    default:
      break;
  }
  if (player && player->isAborting()) return nullptr;
  // What script places is constructed by the natives that place it, after its init object; a frame merge's
  // node waits for the merge to decide whether it stays.
  const bool constructs =
      kind == kSpriteChar || kind == kButtonChar || kind == kEditTextChar || kind == kVideoChar;
  if (constructs && !vm && !merging && !(info.flags & PlaceInfo::kPlacedByScript) && node->timeline() &&
      !(node->flags & SObject::kRemoved))
    host->constructLegacyNode(node);
  return node;
}

void DisplayList::initNodeScripts(PlacementHost* host, SObject* node) {
  ScriptThread* t = node->timeline();
  if (runsScriptVm(t) || (!t && (node->flags & SObject::kVmTimeline))) {
    host->constructScriptObject(node);
    return;
  }
  if (host->contentVersion() < 6) return;
  int32_t kind = node->kind();
  if (t && !(node->flags & kNodeLoadDone)) {
    node->flags |= kNodeLoadDone;
    if (kind == kButtonChar || kind == kEditTextChar || kind == kVideoChar) {
      host->dispatchLoadEvent(node);
    } else if (isClipKind(kind)) {
      host->queueLoadAction(node);
    }
  }
  if (mergeRunning(host, windowOf(node)))
    for (SObject* c = node->firstChild(); c; c = c->nextSibling()) initNodeScripts(host, c);
}

SObject* DisplayList::modifyObject(PlacementHost* host, SObject* parent, PlaceInfo& info) {
  SObject* node = firstAtOrAfter(parent, info.depth);
  if (!node || node->depth != info.depth || (node->flags & SObject::kScriptControlled)) return nullptr;
  node->setDirty(SObject::kChanged);
  uint32_t f = info.flags;
  if ((f & PlaceInfo::kCharacter) && info.character) {
    auto special = [](int32_t k) {
      return k == kTextLineChar || k == kEditTextChar || k == kButtonChar || k == kSpriteChar;
    };
    int32_t oldKind = node->kind();
    int32_t newKind = static_cast<int32_t>(info.character->kind);
    if (oldKind == newKind || (!special(oldKind) && !special(newKind))) {
      // A synthesised character the node took from an earlier placement goes with its render objects,
      // which may still refer to it.
      CharacterDef* owned = (node->flags & SObject::kOwnsCharacter) ? node->character() : nullptr;
      if (owned && owned != info.character) {
        node->releaseRenderObjects();
        freeSynthesizedCharacter(owned);
      }
      node->setCharacter(info.character);
      if (info.character->flags & CharacterDef::kStandalone) {
        node->flags |= SObject::kOwnsCharacter;
        info.characterTaken = true;
      } else
        node->flags &= ~SObject::kOwnsCharacter;
    }
  }
  if (f & PlaceInfo::kMatrix) node->setMatrix(info.matrix);
  if (f & PlaceInfo::kColorTransform) node->setColorTransform(info.colorTransform);
  if (f & PlaceInfo::kRatio) node->setRatio(info.ratio);
  if (f & PlaceInfo::kBlendMode) node->setBlendMode(info.blendMode);
  applySurfaceRequests(host, node, info, true);
  if ((f & PlaceInfo::kVisible) && info.version > 10) host->setVisible(node, info.visible);
  return node;
}

SObject* DisplayList::removeObjectAtDepth(PlacementHost* host, SObject* parent, int32_t depth,
                                          ScriptThread* t) {
  if (!parent) return nullptr;
  SObject* node = nullptr;
  if (t) {
    for (SObject* c = parent->firstChild(); c; c = c->nextSibling())
      if (c->timeline() == t) {
        node = c;
        depth = c->depth;
        break;
      }
  } else {
    node = firstAtOrAfter(parent, depth);
  }
  if (!node || node->depth != depth || (node->flags & kNodeBeingRemoved)) return nullptr;
  node->flags |= kNodeBeingRemoved;
  Window* w = t ? t->window : nullptr;
  if (!w && node->timeline()) w = node->timeline()->window;
  if (removeNode(host, node, w) == 0) {
    node->flags &= ~kNodeBeingRemoved;
    return nullptr;
  }
  return node;
}

int DisplayList::removeNode(PlacementHost* host, SObject* node, Window* w) {
  SObject* parent = node->parent();
  ScriptThread* t = node->timeline();
  if (isClipKind(node->kind()) && t && !host->removeAtOnce) {
    if (t->flags & ScriptThread::kSuspended) return 0;  // already unloading
    bool mustWait = false;
    if (!runsScriptVm(t)) {
      mustWait = host->hasUnloadHandlers(node);
      if (t->dispatchClipEvent(kClipEventUnload)) mustWait = true;
    }
    t->flags |= ScriptThread::kSuspended;
    if (MovieHost* player = t->player) {
      if (ActionList* main = player->playerActionList(2)) main->neutralise(t, mustWait);
      if (ActionList* fourth = player->playerActionList(3)) fourth->neutralise(t, mustWait);
    }
    if ((mustWait || (t->flags & ScriptThread::kDeferUnload)) && parent) {
      deferRemoval(parent, node);
      host->deferredRemovals = true;
      return 0;
    }
  }
  // What the node and its subtree drew is repainted without them (a sprite draws nothing itself: its
  // pixels are its children's).
  node->invalidateTree();
  if (node->flags & SObject::kDrawn) host->forgetNode(w, node);
  if (parent) parent->unlinkChild(node);
  node->flags |= SObject::kRemoved;
  if (!host->releaseRemovedNode(node)) return 0;
  node->destroy();
  return 1;
}

int DisplayList::removeLegacyMovieNode(PlacementHost* host, SObject* node) {
  if (!host || !node || (node->flags & SObject::kRemoved)) return 0;
  return removeNode(host, node, windowOf(node));
}

void DisplayList::deferRemoval(SObject* parent, SObject* node) {
  if (node->parent() == parent) parent->unlinkChild(node);
  node->depth = ~node->depth;
  parent->linkChild(node);
}

void DisplayList::swapDepths(SObject* parentA, int32_t depthA, SObject* parentB, int32_t depthB) {
  if (!parentA || !parentB || depthA == depthB) return;
  SObject* a = firstAtOrAfter(parentA, depthA);
  SObject* b = firstAtOrAfter(parentB, depthB);
  if (a && a->depth != depthA) a = nullptr;
  if (b && b->depth != depthB) b = nullptr;
  auto moveTo = [](SObject* node, SObject* parent, int32_t depth) {
    node->setDirty(SObject::kChanged);
    node->flags |= SObject::kScriptControlled | kNodeDepthChanged;
    if (node->parent()) node->parent()->unlinkChild(node);
    node->depth = depth;
    if (ScriptThread* t = node->timeline()) t->levelNumber = depth;
    parent->linkChild(node);
  };
  if (a && b) {
    moveTo(a, parentB, depthB);
    moveTo(b, parentA, depthA);
  } else if (a) {
    moveTo(a, parentB, depthB);
  }
  parentA->invalidateChildList();
  parentB->invalidateChildList();
}

bool DisplayList::mergeRunning(PlacementHost* host, Window* w, SObject** holder) {
  FrameMergeState* m = host->frameMerge(w);
  FrameMergeState::Entry* e = m ? m->slots[w ? 0 : 1].top() : nullptr;
  if (holder) *holder = e ? e->holder : nullptr;
  return e != nullptr;
}

Window* DisplayList::windowOf(const SObject* node) {
  for (const SObject* n = node; n; n = n->parent())
    if (ScriptThread* t = n->timeline()) return t->window;
  return nullptr;
}

void DisplayListSink::placeObject(ScriptThread* t, PlaceInfo& info) {
  info.placed = DisplayList::placeObject(host_, t->displayNode, info);
}

void DisplayListSink::modifyObject(ScriptThread* t, PlaceInfo& info) {
  info.placed = DisplayList::modifyObject(host_, t->displayNode, info);
}

void DisplayListSink::removeObjectAtDepth(ScriptThread* t, int depth) {
  DisplayList::removeObjectAtDepth(host_, t->displayNode, depth, nullptr);
}

}  // namespace coreplayer
