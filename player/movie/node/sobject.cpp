// SObject: creation, the tracer, the child links, the character and timeline, the script display object,
// change marking, the script child list, masks as the renderer applies them, render-object release and
// teardown.
#include "player/movie/node/sobject.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "player/movie/node/render_context.h"
#include "player/movie/timeline/place_object.h"
#include "player/movie/timeline/script_player.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

constexpr uint32_t kNodeAllocFlags = SObject::kAllocFlags;
constexpr QZgc::Atom kNullStringAtom = 2;
// The flag bit of a video definition that hides the video from the script child list of newer content.
constexpr uint8_t kVideoHiddenFromChildList = 0x40;

// The children of a node as an indexable list for scripts: a collected object whose elements live in plain
// memory. Its length has a check copy; a mismatch means the memory was overwritten, and the process ends.
class ChildList final : public QZgc::GCObject {
 public:
  static ChildList* create(QZgc::GC* gc) {
    return new (gc->alloc(sizeof(ChildList), kNodeAllocFlags)) ChildList();
  }
  ~ChildList() noexcept(false) override {
    if (items_) QZgc::systemFree(items_);
  }
  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    for (uint32_t i = 0; i < length_; i++) gc->markItem(items_[i]);
    return false;
  }

  void clear() { setLength(0); }
  void append(SObject* node) {
    if (length_ == capacity_) grow();
    // The elements are outside the collected object: the store is barriered on the list itself.
    QZgc::gcOf(this)->writeBarrier(this, &items_[length_], node);
    setLength(length_ + 1);
  }
  uint32_t checkedLength() const {
    if (length_ != ~lengthCheck_) std::abort();
    return length_;
  }
  SObject* at(uint32_t i) const { return i < length_ ? items_[i] : nullptr; }
  int32_t indexOf(const SObject* node) const {
    for (uint32_t i = 0; i < length_; i++)
      if (items_[i] == node) return static_cast<int32_t>(i);
    return -1;
  }
  // Moves the element at `from` to `to`, the others keeping their order. The list holds the same nodes
  // before and after, so no store needs the barrier.
  void move(uint32_t from, uint32_t to) {
    SObject* node = items_[from];
    if (from < to)
      std::memmove(&items_[from], &items_[from + 1], (to - from) * sizeof(SObject*));
    else
      std::memmove(&items_[to + 1], &items_[to], (from - to) * sizeof(SObject*));
    items_[to] = node;
  }

 private:
  ChildList() {
    items_ = static_cast<SObject**>(QZgc::systemAlloc(2 * sizeof(SObject*), 1));
    capacity_ = 2;
    setLength(0);
  }
  void setLength(uint32_t n) {
    length_ = n;
    lengthCheck_ = ~n;
  }
  void grow() {
    uint32_t capacity = capacity_ * 2;
    auto* items = static_cast<SObject**>(QZgc::systemAlloc(capacity * sizeof(SObject*), 1));
    for (uint32_t i = 0; i < length_; i++) items[i] = items_[i];
    QZgc::systemFree(items_);
    items_ = items;
    capacity_ = capacity;
  }

  SObject** items_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t length_ = 0;
  uint32_t lengthCheck_ = ~uint32_t{0};
};

bool playerLive(const NodeHost* host) {
  return !host || (!host->isShuttingDown() && !host->hasQuitRequest());
}

}  // namespace

// ---- creation and tracing ----

SObject* SObject::create(QZgc::GC* gc) {
  return new (gc->alloc(sizeof(SObject), kNodeAllocFlags)) SObject();
}

SObject::SObject() {
  name_ = kNullStringAtom;
  NodeHost* h = host();
  aux_ = h ? h->sharedAux() : 1;
}

SObject::~SObject() noexcept(false) {
  QZgc::GC* gc = QZgc::gcOf(this);
  // From the sweep, the collected neighbours of a dying node may be dying with it: the teardown then touches
  // none of them (see destroyNode).
  destroyNode(gc->isSweeping() || gc->isDestroying());
  if (renderSurface_) renderSurface_->release();
  renderSurface_ = nullptr;
  timeline_ = nullptr;
  childList_ = nullptr;
  name_ = kNullStringAtom;
  parent_ = nullptr;
  nextSibling_ = nullptr;
  firstChild_ = nullptr;
}

bool SObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  scriptObject_.trace(gc);
  weakScriptObject_.trace(gc);
  nextSibling_.trace(gc);
  firstChild_.trace(gc);
  gc->markItem(reinterpret_cast<void*>(aux_ & ~uintptr_t{7}));
  timeline_.trace(gc);
  name_.trace(gc);
  // A first-engine name (tag 5: an interned StringRep16) holds no pointer the script VM's atom marking
  // follows (tag 5 is its Boolean tag, whose two values lie below 16); the node keeps the name alive itself.
  const QZgc::Atom name = name_.get();
  if ((name & 7) == 5 && name > 15) gc->markItem(reinterpret_cast<const void*>(name & ~QZgc::Atom{7}));
  childList_.trace(gc);
  parent_.trace(gc);
  return false;
}

// ---- links ----

void SObject::linkChild(SObject* child) {
  SObject* prev = nullptr;
  SObject* at = firstChild_;
  while (at && at->depth <= child->depth) {
    prev = at;
    at = at->nextSibling_;
  }
  child->nextSibling_ = at;
  if (prev)
    prev->nextSibling_ = child;
  else
    firstChild_ = child;
  child->parent_ = this;
  child->flags &= ~kRemoved;
  invalidateChildList();
}

void SObject::linkChildAfter(SObject* child, SObject* after) {
  if (after && after->parent_ != this) after = nullptr;
  if (after) {
    child->nextSibling_ = after->nextSibling_.get();
    after->nextSibling_ = child;
  } else {
    child->nextSibling_ = firstChild_.get();
    firstChild_ = child;
  }
  child->parent_ = this;
  child->flags &= ~kRemoved;
  invalidateChildList();
}

void SObject::unlinkChild(SObject* child) {
  SObject* prev = nullptr;
  for (SObject* at = firstChild_; at; prev = at, at = at->nextSibling_) {
    if (at != child) continue;
    if (prev)
      prev->nextSibling_ = child->nextSibling_.get();
    else
      firstChild_ = child->nextSibling_.get();
    child->nextSibling_ = nullptr;
    child->parent_ = nullptr;
    invalidateChildList();
    return;
  }
}

bool SObject::isAncestorOf(const SObject* node) const {
  for (const SObject* q = node ? node->parent_.get() : nullptr; q; q = q->parent_) {
    if (q == this) return true;
  }
  return false;
}

// ---- character and timeline ----

void SObject::setCharacter(CharacterDef* def) {
  character_ = def;
  kind_ = def ? static_cast<int32_t>(def->kind) : -1;
}

void SObject::setTimeline(ScriptThread* timeline, bool vm) {
  timeline_ = timeline;
  if (!timeline) return;
  if (vm)
    flags |= kVmTimeline;
  else
    flags &= ~kVmTimeline;
}

uint32_t SObject::getSwfVersion() const {
  if (!timeline_) return kNoTimelineVersion;
  ScriptPlayer* movie = timeline_->rootMovie;
  return movie ? movie->getSwfVersion() : 0;
}

bool SObject::floatMatrices() const {
  const NodeHost* h = host();
  return h && h->usesFloatMatrices();
}

int32_t SObject::rasterFactor() const {
  if (const NodeHost* h = host(); h && h->offscreenRaster())
    return std::max(h->offscreenRaster()->rasterFactor(), 1);
  NodeWindow* w = getWindow();
  if (!w) {
    const NodeHost* h = host();
    w = h ? h->mainWindow() : nullptr;
  }
  int32_t f = w ? w->rasterFactor() : 1;
  return f > 0 ? f : 1;
}

// ---- script display object ----

QZgc::RCObject* SObject::getScriptObject() const {
  if (flags & kWeakScriptObject) return weakScriptObject_.get();
  return scriptObject_.get();
}

void SObject::setScriptObject(QZgc::RCObject* object) {
  if (flags & kWeakScriptObject) {
    // The weak slot holds no counted reference: it is dropped without a release, and the node stays weak.
    weakScriptObject_ = object;
    return;
  }
  scriptObject_ = object;
}

void SObject::setWeakScriptObject(QZgc::RCObject* object) {
  scriptObject_ = nullptr;
  flags |= kWeakScriptObject;
  weakScriptObject_ = object;
}

void SObject::bindScriptObject(QZgc::RCObject* object) {
  if (object) {
    if (NodeHost* h = host()) h->displayObjects()->setNodeLink(object, this);
  }
  setScriptObject(object);
}

QZgc::RCObject* SObject::createLegacyMovieObject() {
  NodeHost* h = host();
  QZgc::RCObject* object = h ? h->displayObjects()->createLegacyMovieObject(this) : nullptr;
  if (object) setWeakScriptObject(object);
  return object;
}

void SObject::countListeners(int64_t* first, int64_t* second) const {
  // Iterative: script-made trees can be arbitrarily deep. A node without a host adds nothing, nor does its
  // subtree.
  std::vector<const SObject*> pending{this};
  while (!pending.empty()) {
    const SObject* n = pending.back();
    pending.pop_back();
    NodeHost* h = n->host();
    if (!h) continue;
    if (QZgc::RCObject* object = n->getScriptObject()) {
      int64_t a = 0, b = 0;
      h->displayObjects()->listenerCounts(object, &a, &b);
      *first += a;
      *second += b;
    }
    for (SObject* c = n->firstChild_; c; c = c->nextSibling_) pending.push_back(c);
  }
}

// ---- change marking ----

uint64_t SObject::setDirty(uint32_t bits, uint8_t* out) {
  if (NodeTextField* field = editText()) {
    bool scrollCheck = true;
    if ((flags & (kChanged | kChangeKind20)) && timeline_) {
      ScriptPlayer* movie = timeline_->rootMovie;
      scrollCheck = movie && movie->getSwfVersion() >= 7;
    }
    if (scrollCheck) field->dispatchScrollEventIfChanged(bits);
    field->refreshLayoutDeferred();
  } else if (out) {
    *out = 0;
  }
  if (renderSurface_) renderSurface_->changed = true;
  // A node not drawn yet (newly linked) has no surface of its own: its display list is reached through the
  // nearest ancestor that has one, so that the next frame measures and draws it.
  const SObject* drawn = this;
  while (drawn && !drawn->renderSurface_) drawn = drawn->parent_;
  if (NodeWindow* w = drawn ? drawn->getWindow() : nullptr) w->setNeedsRender();
  flags |= bits;
  uint64_t result = propagateChange();
  // The propagation may have passed through this node (a mask's masked node is marked changed).
  flags |= bits;
  return result;
}

uint64_t SObject::propagateChange() {
  // Answers how many nodes were newly marked as having a changed descendant.
  uint64_t marked = 0;
  for (SObject* q = this; q; q = q->parent_) {
    if (q->flags & kDescendantChanged) break;
    if (q != this) {
      q->flags |= kDescendantChanged;
      marked++;
    }
    if (!(q->flags & kIsMask)) continue;
    SObject* masked = q->maskPartner();
    if (masked && masked->hasActiveCachedSurface()) {
      masked->flags |= kChanged;
      marked += masked->propagateChange();
    }
  }
  return marked;
}

// ---- child list ----

void SObject::buildChildList() {
  QZgc::GC* gc = QZgc::gcOf(this);
  auto* list = static_cast<ChildList*>(childList_.get());
  if (!list) {
    list = ChildList::create(gc);
    childList_ = list;
  }
  list->clear();
  NodeHost* h = host();
  bool whole = true;
  for (SObject* c = firstChild_; c; c = c->nextSibling_) {
    QZgc::RCObject* object = c->getScriptObject();
    if (object && h && h->displayObjects()->hasBoundaryFlag(object) &&
        h->displayObjects()->endsChildList(object)) {
      whole = false;
      break;
    }
    if (c->kind_ == kVideoChar && c->character_ &&
        (c->character_->kindData.video.flags & kVideoHiddenFromChildList)) {
      ScriptPlayer* movie = timeline_ ? timeline_->rootMovie.get() : nullptr;
      if (!timeline_ || (movie && movie->getSwfVersion() >= 13)) {
        whole = false;
        continue;
      }
    }
    list->append(c);
  }
  childCount = static_cast<int32_t>(list->checkedLength());
  childListWhole_ = whole;
  flags &= ~kChildListStale;
}

void SObject::appendToChildList(SObject* child) {
  auto* list = static_cast<ChildList*>(childList_.get());
  if (!list || (flags & kChildListStale)) return;
  list->append(child);
  childCount = static_cast<int32_t>(list->checkedLength());
}

bool SObject::moveChildWithinList(SObject* child, int32_t index) {
  auto* list = static_cast<ChildList*>(childList_.get());
  if (!list || (flags & kChildListStale) || !childListWhole_ || childCount <= 0) return false;
  const int32_t from = list->indexOf(child);
  if (from < 0) return false;
  const int32_t to = index <= 0 ? 0 : std::min(index, childCount - 1);
  if (to == from) return true;
  // Out of the chain after its predecessor, back in after the child that will precede it.
  SObject* before = from > 0 ? list->at(uint32_t(from - 1)) : nullptr;
  if (before)
    before->nextSibling_ = child->nextSibling_.get();
  else
    firstChild_ = child->nextSibling_.get();
  SObject* after = to == 0 ? nullptr : list->at(uint32_t(to < from ? to - 1 : to));
  if (after) {
    child->nextSibling_ = after->nextSibling_.get();
    after->nextSibling_ = child;
  } else {
    child->nextSibling_ = firstChild_.get();
    firstChild_ = child;
  }
  list->move(uint32_t(from), uint32_t(to));
  return true;
}

SObject* SObject::childAt(int32_t index) const {
  auto* list = static_cast<ChildList*>(childList_.get());
  return list && index >= 0 ? list->at(static_cast<uint32_t>(index)) : nullptr;
}

// ---- masks ----

SObject* SObject::effectiveMask() const {
  SObject* m = maskPartner();
  if (!m || !(m->flags & kIsMask)) return m;
  for (SObject* a = m->parent_; a; a = a->parent_) {
    if (a->flags & kIsMask) return nullptr;
  }
  if (m == this || m->isAncestorOf(this)) return nullptr;
  return m;
}

// ---- render objects ----

void SObject::setRenderObjects(NodeResource* objects) {
  if (renderObjects_ == objects) return;
  if (renderObjects_) renderObjects_->release();
  renderObjects_ = objects;
}

void SObject::releaseOwnRenderObjects() {
  if (renderObjects_) renderObjects_->release();
  renderObjects_ = nullptr;
  while (NodeRenderNode* n = renderNodes_) {
    renderNodes_ = n->nextNode;
    n->release();
  }
}

void SObject::addRenderNode(NodeRenderNode* renderNode, int32_t* counter) {
  if (!renderNode) return;
  renderNode->number = counter ? (*counter)++ : 0;
  renderNode->nextNode = renderNodes_;
  renderNodes_ = renderNode;
}

NodeRenderNode* SObject::findRenderNode(int32_t kind) const {
  for (NodeRenderNode* n = renderNodes_; n; n = n->nextNode)
    if (n->kind == kind) return n;
  return nullptr;
}

SObject* SObject::releaseNodeRenderObjects() {
  releaseOwnRenderObjects();
  if (!character_) return nullptr;
  NodeHost* h = host();
  switch (kind_) {
    case kButtonChar: {
      if (!h || h->hasQuitRequest()) break;
      QZgc::RCObject* object = getScriptObject();
      SObject* state = object ? h->displayObjects()->buttonCurrentState(object) : nullptr;
      if (!state) break;
      if (state != this && !state->isAncestorOf(this)) return state;
      // The state node is this node or one of its ancestors: only its own render objects go (a second
      // pass over the button step would find the same state again and never end).
      state->releaseOwnRenderObjects();
      break;
    }
    case kTextLineChar:
      if (h && !h->hasQuitRequest()) h->dropTextLineRenderObjects(this);
      break;
    case kEditTextChar:
      if (NodeTextField* field = editText()) field->dropRenderState();
      break;
    default:
      break;
  }
  return nullptr;
}

SObject* SObject::releaseRenderObjects() {
  if (SObject* state = releaseNodeRenderObjects()) state->releaseRenderObjectsTree(false);
  return this;
}

void SObject::releaseRenderObjectsTree(bool includeEditText) {
  // Iterative, in the order of a depth-first walk: script-made trees can be arbitrarily deep. A button's
  // current state subtree goes right after the button, its text fields keeping their render state; each
  // state is entered once per walk, so states that lead back to one another end.
  std::vector<std::pair<SObject*, bool>> pending{{this, includeEditText}};
  std::unordered_set<SObject*> statesEntered;
  while (!pending.empty()) {
    auto [n, withText] = pending.back();
    pending.pop_back();
    SObject* state = n->releaseNodeRenderObjects();
    if (withText && n->kind_ == kEditTextChar) {
      if (NodeTextField* field = n->editText()) field->dropRenderState();
    }
    const size_t firstPushed = pending.size();
    for (SObject* c = n->firstChild_; c; c = c->nextSibling_) pending.push_back({c, withText});
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(firstPushed), pending.end());
    if (state && statesEntered.insert(state).second) pending.push_back({state, false});
  }
}

void SObject::updateNativeTextBounds() {
  std::vector<SObject*> pending{this};
  while (!pending.empty()) {
    SObject* n = pending.back();
    pending.pop_back();
    if (n->kind_ == kEditTextChar) {
      if (NodeTextField* field = n->editText()) field->updateNativeViewBounds();
    }
    for (SObject* c = n->firstChild_; c; c = c->nextSibling_) pending.push_back(c);
  }
}

// ---- surfaces ----

void SObject::setRenderSurface(RenderSurface* surface) {
  if (surface == renderSurface_) return;
  if (surface) surface->retain();
  if (renderSurface_) renderSurface_->release();
  renderSurface_ = surface;
}

GpuCompositing* SObject::gpuContext() const {
  const NodeHost* h = host();
  NodeWindow* main = h ? h->mainWindow() : nullptr;
  return main ? main->gpuContext() : nullptr;
}

bool SObject::hasActiveCachedSurface() const {
  CachedSurface* cs = cachedSurface();
  return cs && cs->isActive() && clipDepth() == 0;
}

// ---- teardown ----

void SObject::destroy() {
  destroyNode(false);
}

void SObject::destroyNode(bool finalizing) {
  if (destroyed_) return;
  destroyed_ = true;
  QZgc::GC* gc = QZgc::gcOf(this);
  NodeHost* h = host();
  SObjectAuxiliaryData* aux = ownedAux();

  if (finalizing) {
    // The sweep: every collected object this node refers to is dying with it or does not refer back (a
    // live one would have kept the node alive), and the rare-field record finalizes itself. Only plain
    // resources and the display list's slots are let go of here.
    // The record may already be finalized in this sweep: the display list's forgetNode must not read it
    // (its cached surface is dying too), so the node falls back to the defaults of a node without one.
    aux_ = 1;
    releaseOwnRenderObjects();
    NodeWindow* w = getWindow();
    if (w && !gc->isDestroying() && w->rootNode() != this) {
      if (h && h->dragTarget() == this) h->endDrag();
      w->forgetNode(this, playerLive(h));
    }
    if ((flags & kOwnsCharacter) && character_) freeSynthesizedCharacter(character_);
    setCharacter(nullptr);
    flags |= kRemoved;
    return;
  }

  if (*QZgc::bitsOf(this) & QZgc::kHasWeakRef) gc->clearWeakRef(this);

  // The mask pair comes apart.
  if (SObject* partner = maskPartner()) {
    if (SObjectAuxiliaryData* pa = partner->ownedAux()) pa->maskPartner = nullptr;
    partner->flags &= ~kIsMask;
    if (!gc->isSweeping() && partner->renderSurface_ && partner->renderSurface_->window())
      partner->setDirty(kChanged);
    aux->maskPartner = nullptr;
  }

  releaseRenderObjects();

  NodeWindow* w = getWindow();
  bool isRoot = w && w->rootNode() == this;
  if (!isRoot) {
    if (w) {
      if (h && h->dragTarget() == this) h->endDrag();
      w->forgetNode(this, playerLive(h));
    }
    if (aux && aux->editText) {
      NodeTextField* field = aux->editText;
      field->clearNodeLink();
      if (field->hasVariableName() && h) h->removeTextVariable(field);
      aux->editText = nullptr;
    }
    ScriptThread* t = timeline_;
    if (t && t != t->rootMovie.get() && t->displayNode == this) {
      t->displayNode = nullptr;
      t->releaseAudioSource();
      if (h) h->releaseTimeline(t, flags & kVmTimeline);
      timeline_ = nullptr;
    }
    t = timeline_;
    if (flags & kHostsLoadedMovie) {
      if (t && t->rootMovie && !t->rootMovie->unloading && !getScriptObject() && playerLive(h)) {
        if ((flags & kOwnsCharacter) && character_) freeSynthesizedCharacter(character_);
        setCharacter(nullptr);
        t->displayNode = nullptr;
        if (h) h->unloadMovie(t);
        timeline_ = nullptr;
      }
    }
    if (timeline_ && timeline_->displayNode == this) timeline_->displayNode = nullptr;
    timeline_ = nullptr;
    if (aux) {
      if (aux->videoSource) aux->videoSource->release();
      aux->videoSource = nullptr;
      if (aux->videoFrame) aux->videoFrame->release();
      aux->videoFrame = nullptr;
      if (aux->renderCache) aux->renderCache->release();
      aux->renderCache = nullptr;
      if (aux->blendShader) aux->blendShader->release();
      aux->blendShader = nullptr;
      if (aux->drawing) aux->drawing->release();
      aux->drawing = nullptr;
    }
  }

  // Every node, the display list's root included.
  if ((flags & kOwnsCharacter) && character_) freeSynthesizedCharacter(character_);
  flags &= ~kOwnsCharacter;
  setCharacter(nullptr);
  clearTextSelection();
  if (aux) {
    if (aux->dropTargetPath) QZgc::systemFree(aux->dropTargetPath);
    aux->dropTargetPath = nullptr;
    aux->dropTarget = nullptr;
    aux->matrix3DObject = nullptr;
  }
  name_ = kNullStringAtom;
  setCachedSurface(nullptr);
  setCacheAsBitmapMatrix(nullptr);
  if (renderSurface_) renderSurface_->release();
  renderSurface_ = nullptr;
  if (aux) {
    if (aux->videoSource) aux->videoSource->release();
    aux->videoSource = nullptr;
    if (aux->perspectiveProjection) aux->perspectiveProjection->release();
    aux->perspectiveProjection = nullptr;
    // The record goes back to the shared default.
    aux_ = 0;
    delete aux;
    aux_ = h ? h->sharedAux() : 1;
  }

  if (QZgc::RCObject* object = getScriptObject()) {
    if (h) h->displayObjects()->setNodeLink(object, nullptr);
  }
  if (flags & kWeakScriptObject)
    weakScriptObject_ = nullptr;
  else
    scriptObject_ = nullptr;

  parent_ = nullptr;
  flags |= kRemoved;
  nextSibling_ = nullptr;
}

}  // namespace coreplayer
