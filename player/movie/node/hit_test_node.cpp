// The node-level hit tests. `hitTestNode` tests one node (text by its rectangle, other nodes by their fills
// inside their device bounds, a node acting as a button in shape mode by its outline); `hitTestShape` counts
// the nonzero winding of a subtree's edges, which decides masks and clip brackets; `hitTestTree` reports
// every node under a point; `findInteractiveAt` finds the topmost node that takes pointer events, with the
// rules of mouseEnabled, mouseChildren, buttons and their hit states, hit areas and linked text.
//
// The tests change nothing lasting: render objects are built for hit testing (edges only, rebuilt before
// they are drawn), device bounds are recomputed and restored, and the temporary nodes of a legacy button's
// hit records are destroyed before the test returns. The touch proximity search rides along: every node
// within the tolerance offers its nearest outline point, and the interactive node that owns the best one
// becomes the query's best node.
#include "player/movie/node/hit_test_node.h"

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "player/movie/node/button_states.h"
#include "player/movie/node/hit_test.h"
#include "player/movie/node/render_context.h"
#include "player/movie/node/scale9.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"

namespace coreplayer {

namespace {

// As the render walk draws it, a 3D node with a clip depth brackets nothing: its range holds ordinary
// children, and brackets among them bracket their own ranges.
bool clipsAsBracket(const SObject* node) {
  return !node->is3D();
}

// The node's state under its parent's: matrix and colour transform concatenated, no blend levels.
RenderState derive(const RenderState& parent, const SObject* node) {
  RenderState s;
  s.matrix = parent.matrix;
  s.colorTransform = parent.colorTransform;
  s.concatNode(node);
  return s;
}

// The scripts of the node's movie run in the VM: the nearest timeline from the node upward says so.
bool runsInVm(const SObject* n) {
  for (const SObject* q = n; q; q = q->parent()) {
    ScriptThread* t = q->timeline();
    if (!t) continue;
    if (q->flags & SObject::kVmTimeline) return true;
    ScriptPlayer* movie = t->rootMovie;
    return movie && movie->actionScript3;
  }
  return false;
}

bool inside(const SRECT& r, SPOINT p) {
  return !r.isEmpty() && p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax;
}

DisplayObjectBridge* bridgeOf(NodeHost* h) {
  static DisplayObjectBridge neutral;
  return h ? h->displayObjects() : &neutral;
}

QZgc::RCObject* stageObject(const SObject* n) {
  NodeWindow* w = n->getWindow();
  SObject* root = w ? w->rootNode() : nullptr;
  return root ? root->getScriptObject() : nullptr;
}

// A node of a VM movie that the pointer passes over: its own object has mouseEnabled off (when asked), or
// its parent's or the stage's has mouseChildren off.
bool closedToPointer(const SObject* n, DisplayObjectBridge* bridge, bool checkSelf) {
  if (checkSelf) {
    QZgc::RCObject* own = n->getScriptObject();
    if (own && !bridge->mouseEnabled(own)) return true;
  }
  QZgc::RCObject* parent = n->parent() ? n->parent()->getScriptObject() : nullptr;
  if (parent && !bridge->mouseChildren(parent)) return true;
  QZgc::RCObject* stage = stageObject(n);
  return stage && !bridge->mouseChildren(stage);
}

SPOINT toPixels(SPOINT p, int32_t factor) {
  if (factor <= 1) return p;
  return {p.x / factor, p.y / factor};
}

// A query for a subtree: the same point, tolerance and area, and only candidates closer than the caller's
// best so far count.
HitProximityQuery subQuery(const HitProximityQuery& q) {
  HitProximityQuery s = q;
  s.bestNode = nullptr;
  s.firstTarget = nullptr;
  return s;
}

// A subtree's best candidate becomes the caller's with `target` as its node; the first node to take the
// caller's best is its first target.
void mergeQuery(HitProximityQuery* into, const HitProximityQuery& from, SObject* target) {
  if (!from.bestNode || from.bestDistance >= into->bestDistance) return;
  into->bestNode = target;
  into->bestPoint = from.bestPoint;
  into->bestDistance = from.bestDistance;
  if (!into->firstTarget) into->firstTarget = target;
}

void offerNearestEndPoint(const NodeRenderObjects* o, SPOINT point, NearestPoint* nearest) {
  SPOINT q;
  if (o && nearestEdgeEndPoint(o->edges, point, &q)) nearest->offer(q);
}

// The device bounds a test recomputed are restored when the node's test ends.
class DeviceBoundsScope {
 public:
  explicit DeviceBoundsScope(SObject* node) : node_(node), saved_(node->devBounds) {}
  ~DeviceBoundsScope() { node_->devBounds = saved_; }
  DeviceBoundsScope(const DeviceBoundsScope&) = delete;
  DeviceBoundsScope& operator=(const DeviceBoundsScope&) = delete;

 private:
  SObject* node_;
  SRECT saved_;
};

}  // namespace

SoftwareRenderScope::SoftwareRenderScope(NodeHost* host)
    : host_(host), raised_(host && host->raiseRenderHold()) {}

void SoftwareRenderScope::end() {
  if (raised_) host_->lowerRenderHold();
  raised_ = false;
}

// ---- relations ----

bool SObject::isDescendantOf(const SObject* ancestor) const {
  for (const SObject* q = this; q; q = q->parent_)
    if (q == ancestor) return true;
  return false;
}

bool SObject::isAncestorOfEither(const RasterContext* raster, const SObject* q) const {
  if (isDescendantOf(q)) return true;
  return raster && raster->subjectNode && raster->subjectNode->isDescendantOf(q);
}

bool SObject::isInButton() const {
  if (!parent_) return false;
  if (parent_->kind_ == kButtonChar) return true;
  QZgc::RCObject* object = parent_->getScriptObject();
  return object && bridgeOf(host())->isSimpleButton(object);
}

bool SObject::isInButtonModeSprite() const {
  NodeWindow* w = getWindow();
  SObject* root = w ? w->rootNode() : nullptr;
  DisplayObjectBridge* bridge = bridgeOf(host());
  for (const SObject* q = parent_; q && q != root; q = q->parent_) {
    if (q->flags & kPlacementFlag7) break;
    QZgc::RCObject* object = q->getScriptObject();
    if (object && bridge->isSpriteInButtonMode(object)) return true;
  }
  return false;
}

// ---- one node ----

bool SObject::hitTestRectangle(const MATRIX& m, const SRECT& r, SPOINT point, NearestPoint* nearest) {
  MATRIX inverse;
  if (!m.invert(&inverse, floatMatrices())) return false;
  const SPOINT local = inverse.transformPoint(point);
  if (inside(r, local)) return true;
  if (nearest && !r.isEmpty()) {
    int32_t sx, sy;
    axisScales(inverse, &sx, &sy);
    if (isNearRectangle(r, sx, sy, nearest->tolerance, local))
      nearest->offer(m.transformPoint(clampToRectangle(r, local)));
  }
  return false;
}

bool SObject::hitTestNode(const RenderState& state, const Scale9Info* nineSlice, SPOINT point,
                          NearestPoint* nearest, bool shapeMode) {
  if (kind_ == kTextLineChar) {
    SRECT r;
    getCharacterBounds(false, &r);
    return hitTestRectangle(state.matrix, r, point, nearest);
  }
  if (kind_ == kEditTextChar) {
    NodeTextField* field = editText();
    return hitTestRectangle(state.matrix, field ? field->bounds() : SRECT{}, point, nearest);
  }
  if (shapeMode) return actsAsButton() && windingHit(state, nineSlice, point);

  bool hit = false;
  if (inside(devBounds, point)) {
    buildRenderObjects(state, nineSlice, kEdgesOnly, 0);
    NodeRenderObjects* o = builtObjects();
    hit = o && pointInFills(o->edges, point);
    if (nearest) offerNearestEndPoint(o, point, nearest);
  } else if (nearest && isNearRectangle(devBounds, 0x10000, 0x10000, nearest->tolerance, point)) {
    buildRenderObjects(state, nineSlice, kEdgesOnly, 0);
    offerNearestEndPoint(builtObjects(), point, nearest);
  }
  return hit;
}

// ---- winding over a subtree ----

void SObject::countShapeWinding(const RenderState& state, const Scale9Info* nineSlice, SPOINT point,
                                int32_t* counter) {
  buildRenderObjects(state, nineSlice, kEdgesOnly, 0);
  if (NodeRenderObjects* o = builtObjects()) countWinding(o->edges, point, counter);
  for (SObject* c = firstChild_; c; c = c->nextSibling_) c->hitTestShape(state, nineSlice, point, 1, counter);
}

bool SObject::windingHit(const RenderState& state, const Scale9Info* nineSlice, SPOINT point) {
  // Content of version 5 and older is tested by its fills, not by winding.
  if (timeline_ && getSwfVersion() <= 5) {
    buildRenderObjects(state, nineSlice, kEdgesOnly, 0);
    return hitTestNode(state, nineSlice, point, nullptr, false);
  }
  int32_t counter = 0;
  countShapeWinding(state, nineSlice, point, &counter);
  return counter != 0;
}

SObject* SObject::hitTestShape(const RenderState& parentState, const Scale9Info* nineSlice, SPOINT point,
                               int mode, int32_t* counter) {
  // As the render walk draws it, a 3D node is no clip bracket (the siblings it would bracket are ordinary
  // children) and adds nothing to the outline of a mask.
  if (is3D()) {
    if (mode == 0) return nextSibling_;
    return nullptr;
  }
  const RenderState state = derive(parentState, this);
  Scale9Info ownNineSlice;
  const Scale9Info* mapping = scale9Info(parentState.matrix, &ownNineSlice, nineSlice);
  bool hit;
  if (counter) {
    countShapeWinding(state, mapping, point, counter);
    hit = *counter != 0;
  } else {
    hit = windingHit(state, mapping, point);
  }
  if (mode == 1) return hit ? this : nullptr;
  if (hit) return nextSibling_;
  const int32_t last = clipDepth();
  SObject* s = nextSibling_;
  while (s && s->depth <= last) s = s->nextSibling_;
  return s;
}

// ---- steps shared by the tree tests ----

bool SObject::hitPassesMask(SPOINT point, bool useCachedMatrices, bool* shapeMode) {
  SObject* mask = effectiveMask();
  if (!mask) return true;
  // A mask is tested by its outline, as it clips.
  if (flags & kIsMask) {
    *shapeMode = true;
    return true;
  }
  if (!useCachedMatrices && hasActiveCachedSurface()) mask->releaseRenderObjectsTree(false);
  NodeHost* h = host();
  CachedSurface* cs = cachedSurface();
  const bool surfaceOption = h && h->contentVersion() >= 11 && isAncestorOf(mask) && cs &&
                             hasActiveCachedSurface() && cs->inUseAsCache;
  RenderState maskState;
  maskState.matrix = matrixToRoot(mask, surfaceOption, false, useCachedMatrices, false);
  return mask->hitTestShape(maskState, nullptr, point, 1, nullptr) != nullptr;
}

bool SObject::mapHitPoint(SPOINT rawPoint, MATRIX* matrix, SPOINT* point) {
  CachedSurface* cs = cachedSurface();
  if (cs && (is3D() || hasRequestedSurface())) return cs->mapHitPoint(this, rawPoint, matrix, point);
  return true;
}

bool SObject::hitStateAbove(SPOINT rawPoint, RenderState* state, SPOINT* point) {
  NodeWindow* w = getWindow();
  SObject* root = w ? w->rootNode() : nullptr;
  std::vector<SObject*> above;
  for (SObject* q = parent_; q; q = q->parent_) {
    above.push_back(q);
    if (q == root) break;
  }
  if (!root || above.empty() || above.back() != root) {
    // Off the stage: the matrix to the root alone, the point as the caller has it.
    state->matrix = matrixToRoot(this, false, false, false, false);
    return true;
  }
  // The descent from the root, as the tree tests make it: each ancestor's matrix, and the point carried onto
  // the plane of a projected ancestor and through the surfaces in use.
  RenderState s;
  s.matrix = w->baseMatrix();
  SPOINT p = rawPoint;
  for (auto q = above.rbegin(); q != above.rend(); ++q) {
    s = derive(s, *q);
    if (!(*q)->mapHitPoint(rawPoint, &s.matrix, &p)) return false;
  }
  state->matrix = s.matrix;
  state->colorTransform = s.colorTransform;
  *point = p;
  return true;
}

// ---- every node under the point ----

namespace {

// What one node of the tree test keeps while its subtree is tested: the render hold and the device bounds
// it restores when it is done, its state and scale-9 mapping for the children, and where it stands among
// its children and then its clip brackets.
struct HitLevel {
  HitLevel(SObject* n, NodeHost* host) : node(n), hold(host) {}
  SObject* node;
  SoftwareRenderScope hold;
  std::optional<DeviceBoundsScope> bounds;  // after `hold`: restored before the hold is lowered
  NodeChainState chain;
  std::unique_ptr<Scale9Info> ownNineSlice;
  const Scale9Info* nineSlice = nullptr;
  SPOINT local;
  bool shapeMode = false;
  bool inBrackets = false;
  SObject* child = nullptr;  // the child under test, or the next one to test
  std::vector<SObject*> brackets;
  size_t nextBracket = 0;
};

RenderState stateOf(const NodeChainState& chain) {
  RenderState s;
  s.matrix = chain.matrix;
  s.colorTransform = chain.colorTransform;
  return s;
}

}  // namespace

void SObject::hitTestTree(SObject** hit, const RenderState& parentState, const Scale9Info* nineSlice,
                          SPOINT point, SPOINT rawPoint, HitProximityQuery* query, bool forceVisible,
                          bool shapeMode, std::vector<QZgc::RCObject*>* results) {
  // Depth first with an explicit stack of levels (references into a deque stay valid while it grows):
  // script-made trees can be arbitrarily deep.
  std::deque<HitLevel> levels;
  // Tests one node and opens its level for its subtree; nothing stays open for a node that is skipped.
  auto enter = [&](SObject* n, const RenderState& above, const Scale9Info* inherited, SPOINT at, bool force,
                   bool shapes) {
    HitLevel& level = levels.emplace_back(n, n->host());
    if ((!(n->flags & kVisible) && !force) || (n->effectiveMask() && n->maskPartner()->is3D()) ||
        !n->hitPassesMask(at, false, &shapes)) {
      levels.pop_back();
      return;
    }
    RenderState state = derive(above, n);
    SPOINT local = at;
    if (!n->mapHitPoint(rawPoint, &state.matrix, &local)) {
      levels.pop_back();
      return;
    }
    level.bounds.emplace(n);
    n->getBounds(state.matrix, &n->devBounds);
    // The node and its subtree are tested through the scale-9 mapping they are drawn through.
    Scale9Info own;
    const Scale9Info* mapping = n->scale9Info(above.matrix, &own, inherited);
    if (mapping == &own) {
      level.ownNineSlice = std::make_unique<Scale9Info>(own);
      mapping = level.ownNineSlice.get();
    }
    NearestPoint nearest;
    if (query) nearest.init(local, query->maxTolerance);
    if (n->hitTestNode(state, mapping, local, query ? &nearest : nullptr, shapes)) {
      *hit = n;
      if (QZgc::RCObject* object = n->getScriptObject(); object && results) results->push_back(object);
    }
    if (query && nearest.found()) query->offer(n, nearest);
    level.chain.matrix = state.matrix;
    level.chain.colorTransform = state.colorTransform;
    level.nineSlice = mapping;
    level.local = local;
    level.shapeMode = shapes;
    level.child = n->firstChild_;
  };

  enter(this, parentState, nineSlice, point, forceVisible, shapeMode);
  while (!levels.empty()) {
    HitLevel& level = levels.back();
    const size_t open = levels.size();
    if (!level.inBrackets) {
      SObject* c = level.child;
      if (!c) {
        // Clip-bracket layers are not drawn; they count only by their outline (a 3D one not at all).
        level.inBrackets = true;
        scanClipBrackets(
            level.node->firstChild(),
            [&](SObject* bracket) {
              level.brackets.push_back(bracket);
              return false;
            },
            clipsAsBracket);
        continue;
      }
      const RenderState state = stateOf(level.chain);
      if (c->clipDepth()) {
        level.child = c->hitTestShape(state, level.nineSlice, level.local, 0, nullptr);
        continue;
      }
      enter(c, state, level.nineSlice, level.local, false, level.shapeMode);
      if (levels.size() == open) level.child = c->nextSibling_;
      continue;
    }
    if (level.nextBracket < level.brackets.size()) {
      SObject* bracket = level.brackets[level.nextBracket];
      enter(bracket, stateOf(level.chain), level.nineSlice, level.local, false, true);
      if (levels.size() == open) level.nextBracket++;
      continue;
    }
    levels.pop_back();
    if (levels.empty()) break;
    // The parent moves past the child or bracket just tested.
    HitLevel& parent = levels.back();
    if (parent.inBrackets)
      parent.nextBracket++;
    else
      parent.child = parent.child->nextSibling_;
  }
}

bool SObject::anythingUnder(const RenderState& parentState, const Scale9Info* nineSlice, SPOINT point,
                            SPOINT rawPoint, HitProximityQuery* query, SObject* asTarget, bool shapeMode,
                            bool forceVisible) {
  SObject* found = nullptr;
  if (!query) {
    hitTestTree(&found, parentState, nineSlice, point, rawPoint, nullptr, forceVisible, shapeMode, nullptr);
    return found != nullptr;
  }
  HitProximityQuery sub = subQuery(*query);
  hitTestTree(&found, parentState, nineSlice, point, rawPoint, &sub, forceVisible, shapeMode, nullptr);
  mergeQuery(query, sub, asTarget);
  return found != nullptr;
}

// ---- the pointer's target ----

SObject* SObject::findInteractiveChild(const RenderState& state, const Scale9Info* nineSlice, SPOINT point,
                                       SPOINT rawPoint, HitProximityQuery* query, int mouseMode) {
  // Children lie in ascending depth: a later hit is drawn above an earlier one.
  SObject* found = nullptr;
  int32_t foundDepth = 0;
  for (SObject* c = firstChild_; c;) {
    if (c->clipDepth()) {
      c = c->hitTestShape(state, nineSlice, point, 0, nullptr);
      continue;
    }
    SObject* h = nullptr;
    c->findInteractiveAt(&h, state, nineSlice, point, rawPoint, query, false, mouseMode);
    if (h) {
      found = h;
      foundDepth = c->depth;
    }
    c = c->nextSibling_;
  }
  scanClipBrackets(
      firstChild(),
      [&](SObject* bracket) {
        SObject* h = nullptr;
        bracket->findInteractiveAt(&h, state, nineSlice, point, rawPoint, query, true, mouseMode);
        if (h && (!found || bracket->depth > foundDepth)) {
          found = h;
          foundDepth = bracket->depth;
        }
        return false;
      },
      clipsAsBracket);
  return found;
}

bool SObject::hitTestButton(const RenderState& state, const Scale9Info* nineSlice, SPOINT point,
                            SPOINT rawPoint, HitProximityQuery* query, bool vm) {
  NodeHost* h = host();
  if (vm) {
    QZgc::RCObject* object = getScriptObject();
    if (!object) return false;
    SObject* states[4];
    bridgeOf(h)->buttonStates(object, states);
    SObject* hitState = states[3];
    if (!hitState) return false;
    // The hit-test state is never drawn: its records are built for this test under the button's state.
    hitState->releaseRenderObjects();
    hitState->flags |= kChanged;
    return hitState->anythingUnder(state, nineSlice, point, rawPoint, query, this, false, true);
  }
  // A legacy button: each hit-test record's character, measured through a temporary node.
  std::vector<ButtonRecord> records;
  readButtonRecords(this, &records);  // a damaged record ends the list
  ScriptPlayer* movie = character_ ? character_->owner : nullptr;
  if (!movie) return false;
  QZgc::GC* gc = QZgc::gcOf(this);
  for (const ButtonRecord& record : records) {
    if (!(record.flags & 0x08)) continue;
    CharacterDef* def = movie->findCharacter(record.characterId);
    if (!def) continue;
    SObject* temp = SObject::create(gc);
    temp->depth = record.depth;
    temp->matrix_ = record.matrix;
    temp->setCharacter(def);
    const RenderState recordState = derive(state, temp);
    temp->getBounds(recordState.matrix, &temp->devBounds);
    NearestPoint nearest;
    if (query) nearest.init(point, query->maxTolerance);
    const bool hit = temp->hitTestNode(recordState, nineSlice, point, query ? &nearest : nullptr, false);
    if (query && nearest.found()) query->offer(this, nearest);
    temp->destroy();
    if (hit) return true;
  }
  return false;
}

void SObject::findInteractiveAt(SObject** hit, const RenderState& parentState, const Scale9Info* nineSlice,
                                SPOINT point, SPOINT rawPoint, HitProximityQuery* query, bool maskMode,
                                int mouseMode) {
  SoftwareRenderScope hold(host());
  *hit = nullptr;
  if (!(flags & kVisible)) return;
  if (effectiveMask() && maskPartner()->is3D()) return;
  if (!hitPassesMask(point, true, &maskMode)) return;

  RenderState state = derive(parentState, this);
  SPOINT local = point;
  if (!mapHitPoint(rawPoint, &state.matrix, &local)) return;
  // Tests below this node go through its scale-9 mapping; tests of the node itself start from the parent's.
  Scale9Info ownNineSlice;
  const Scale9Info* mapping = scale9Info(parentState.matrix, &ownNineSlice, nineSlice);
  NodeHost* h = host();
  DisplayObjectBridge* bridge = bridgeOf(h);
  const bool vm = runsInVm(this);
  QZgc::RCObject* object = getScriptObject();
  // A button or sprite takes the pointer wherever its hit area's content (or, without one, its own) lies
  // under it. The hit area is tested where it is drawn, under a projected ancestor too.
  auto underSelfOrArea = [&](SObject* area) {
    if (!area) return anythingUnder(parentState, nineSlice, point, rawPoint, query, this, maskMode, false);
    RenderState areaState;
    SPOINT areaPoint = point;
    if (!area->hitStateAbove(rawPoint, &areaState, &areaPoint)) return false;
    return area->anythingUnder(areaState, nullptr, areaPoint, rawPoint, query, this, maskMode, true);
  };

  // Text fields: selectable text is hit by its rectangle; links let a node above them take the pointer.
  NodeTextField* linkField = nullptr;
  SObject* hitBeforeChildren = nullptr;
  SPOINT pixel = toPixels(local, rasterFactor());
  if (kind_ == kEditTextChar) {
    NodeTextField* field = editText();
    constexpr uint32_t kStaticNoSelect = NodeTextField::kWasStatic | NodeTextField::kNoSelect;
    bool byRectangle = true;
    if (vm) {
      if (closedToPointer(this, bridge, true)) return;
      if (field && (field->textFlags() & kStaticNoSelect) == kStaticNoSelect) {
        if (field->hitTestText(pixel)) *hit = this;
        return;
      }
      if (isInButton()) return;
    } else if (!field || (field->textFlags() & NodeTextField::kNoSelect)) {
      if (field && field->hitTestText(pixel)) {
        *hit = this;
        return;
      }
      byRectangle = false;
    }
    if (byRectangle) {
      MATRIX inverse;
      if (state.matrix.invert(&inverse, floatMatrices())) {
        SRECT r;
        getCharacterBounds(false, &r);
        if (inside(r, inverse.transformPoint(local))) *hit = this;
      }
      if (!field || !field->hasLinks()) return;
      field->setLinkHit(true);
      linkField = field;
      hitBeforeChildren = *hit;
    }
  }

  if (!object && !vm) {
    // Legacy nodes without a script object: sprites are targets in mouse mode 1 or when they act as
    // buttons (through their hit area when one is named).
    if (mouseMode == 1 && isClipKind(kind_) && timeline_) {
      SObject* child = findInteractiveChild(state, mapping, local, rawPoint, query, mouseMode);
      if (child && !isClipKind(child->kind_)) {
        *hit = child;
      } else if (anythingUnder(parentState, nineSlice, point, rawPoint, query, this, maskMode, false)) {
        *hit = this;
      }
      return;
    }
    if (actsAsButton()) {
      if (underSelfOrArea(h ? h->legacyHitArea(this) : nullptr)) *hit = this;
      return;
    }
  } else if (isClipKind(kind_)) {
    if (closedToPointer(this, bridge, false) || isInButton()) return;
    if (!object || bridge->mouseChildren(object)) {
      if (SObject* child = findInteractiveChild(state, mapping, local, rawPoint, query, mouseMode)) {
        *hit = child;
        return;
      }
    }
    if ((object && !bridge->mouseEnabled(object)) || kind_ == kLoadedMovieChar) return;
    if (underSelfOrArea(object ? bridge->spriteHitArea(object) : nullptr)) *hit = this;
    return;
  } else if (kind_ == kTextLineChar) {
    if (anythingUnder(parentState, nineSlice, point, rawPoint, query, this, maskMode, false)) *hit = this;
  }

  if (kind_ == kButtonChar) {
    if (vm && closedToPointer(this, bridge, true)) return;
    if (hitTestButton(state, mapping, local, rawPoint, query, vm)) *hit = this;
  }

  if (SObject* child = findInteractiveChild(state, mapping, local, rawPoint, query, mouseMode)) *hit = child;

  if (linkField) {
    linkField->setLinkHit(false);
    SObject* found = *hit;
    const bool foundAbove = found && found != hitBeforeChildren;
    if (foundAbove && !(isClipKind(found->kind_) && found->actsAsButton()) && found->kind_ != kButtonChar &&
        linkField->hitTestText(pixel))
      *hit = hitBeforeChildren;
  }
}

SObject* findPointerTarget(SObject* root, SPOINT point, HitProximityQuery* query, int mouseMode) {
  if (!root) return nullptr;
  NodeWindow* w = root->getWindow();
  RenderState base;
  base.matrix = w ? w->baseMatrix() : MATRIX::identity();
  SObject* hit = nullptr;
  root->findInteractiveAt(&hit, base, nullptr, point, point, query, false, mouseMode);
  return hit;
}

}  // namespace coreplayer
