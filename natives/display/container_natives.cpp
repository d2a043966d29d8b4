// The natives of DisplayObjectContainer: adding, removing, finding, reordering and enumerating children, and
// the container-wide operations (the objects under a point, stopAllMovieClips, tabChildren,
// mouseChildren). Each checks its arguments, indices, cycles and the caller's access before the display
// list moves a node; events and listeners are the display list's and ScriptChildHost's business.
#include <cmath>
#include <utility>
#include <vector>

#include "legacy/object/script_atom.h"
#include "legacy/object/script_object.h"
#include "natives/display/container_object.h"
#include "natives/display/display_bridge.h"
#include "natives/display/display_units.h"
#include "natives/display/stage_object.h"
#include "natives/events/event_dispatch.h"
#include "natives/events/event_hooks.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_owners.h"
#include "player/core/player/core_player.h"
#include "player/core/player/movie_clip_object.h"
#include "player/core/util/vexil_string16.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/render_state.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/placement.h"
#include "player/movie/timeline/script_thread.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace ids = scripts_platform_ids;

// Error codes of the container natives (2150 and 2094 are child management's).
constexpr int32_t kIndexOutOfBounds = 2006;
constexpr int32_t kStageAsChild = 3783;
constexpr int32_t kChildIsSelf = 2024;
constexpr int32_t kNotAChild = 2025;
constexpr int32_t kMovedLegacyContent = 2180;
constexpr int32_t kInvalidParameter = 2004;
// The content version above which a parented legacy movie may not move.
constexpr uint32_t kLastVersionMovingLegacyMovies = 9;

namespace {

DisplayObject* objectOf(const SObject* node) {
  return node ? asDisplayObject(node->getScriptObject()) : nullptr;
}

// Whether the object is an instance of a platform class of the toplevel.
bool isInstance(PlayerToplevel* toplevel, korvex::ScriptObject* object, int32_t classIndex) {
  korvex::ClassClosure* cls = toplevel->platformClass(classIndex);
  return cls && cls->isType(object->toAtom());
}

// The child array, rebuilt from the list when it is stale; its length is the count scripts see (this
// platform hides no leading children of the stage).
int32_t currentChildCount(SObject* node) {
  if (node->flags & SObject::kChildListStale || !node->childListObject()) node->buildChildList();
  return node->childCount;
}

void throwIndexOutOfBounds(korvex::ScriptObject* self) {
  toplevelOf(self)->throwRangeError(kIndexOutOfBounds);
}

// The position of the node in its parent's child list (every child counts), -1 when it is not there.
int32_t listPosition(const SObject* parent, const SObject* child) {
  int32_t i = 0;
  for (SObject* c = parent->firstChild(); c; c = c->nextSibling(), i++)
    if (c == child) return i;
  return -1;
}

// The caller's security context, null when the running code has none.
QZgc::GCObject* callerContext(PlayerAvmCore* core) {
  PlayerCodeContext* context = currentCodeContext(core);
  return context ? context->securityContext() : nullptr;
}

// Whether code of `caller` may see `child`: the same context, or an access result of 1.
bool mayAccess(PlayerAvmCore* core, QZgc::GCObject* caller, DisplayObject* child) {
  QZgc::GCObject* target = child->securityContext();
  return caller == target ||
         eventHooksOf(core).security->getAccessResult(caller, target) == SecurityAccess::kAllowed;
}

// The access check of getChildAt, getChildByName and removeChildAt: a child of another security context
// whose access result is not 1 raises that result's violation.
void checkAccess(PlayerToplevel* toplevel, QZgc::GCObject* caller, DisplayObject* child,
                 const char* operation) {
  QZgc::GCObject* target = child->securityContext();
  if (caller == target) return;
  PlayerAvmCore* core = toplevel->playerCore();
  const int32_t result = eventHooksOf(core).security->getAccessResult(caller, target);
  if (result == SecurityAccess::kAllowed) return;
  const std::string callerUrl = core->securityContextUrl(caller);
  const std::string targetUrl = core->securityContextUrl(target);
  toplevel->throwSecurityViolation(result, operation, callerUrl.c_str(), targetUrl.c_str());
}

// A child as the checked natives hand it out: null for a missing child, a caller without a security
// context or a child without one; the violation when the caller may not access it.
DisplayObject* checkedChild(PlayerToplevel* toplevel, QZgc::GCObject* caller, DisplayObject* child,
                            const char* operation) {
  if (!child || !caller || !child->securityContext()) return nullptr;
  checkAccess(toplevel, caller, child, operation);
  return child;
}

// The checks that addChild and addChildAt share, in their order; answers the child's node.
SObject* checkNewChild(ContainerObject* self, DisplayObject* child) {
  PlayerToplevel* toplevel = toplevelOf(self);
  PlayerToplevel::checkNull(self, child, "child");
  if (isInstance(toplevel, child, ids::kClass_Stage)) toplevel->throwArgumentError(kStageAsChild);
  if (child == self) toplevel->throwArgumentError(kChildIsSelf);
  SObject* node = child->node();
  if (node && node->parent() && isInstance(toplevel, child, ids::kClass_AVM1Movie)) {
    PlayerCodeContext* context = currentCodeContext(toplevel->playerCore());
    if (context && context->swfVersion() > kLastVersionMovingLegacyMovies)
      toplevel->throwArgumentError(kMovedLegacyContent);
  }
  return node;
}

// The stage's owner check before an operation that changes its children and that the stage's class
// neither guards nor overrides (removeChild, removeChildren, swapChildren): as the guarded addChild does.
void checkStageOwner(ContainerObject* self) {
  if (isInstance(toplevelOf(self), self, ids::kClass_Stage))
    StageObject::requireOwner(static_cast<StageObject*>(self));
}

void checkNoCycle(ContainerObject* self, SObject* parent, SObject* child) {
  if (parent == child || child->isAncestorOf(parent))
    toplevelOf(self)->throwArgumentError(kErrorChildIsAncestor);
}

// Moves `child` to `index` among the container's children; events only when asked (the moves inside one
// container raise none in any case).
void insertChild(ContainerObject* self, SObject* child, SObject* parent, int32_t index, bool events) {
  ScriptChildHost host(toplevelOf(self));
  DisplayList::addChildAt(&host, child, parent, index, events);
}

void removeChildNode(ContainerObject* self, SObject* child) {
  ScriptChildHost host(toplevelOf(self));
  DisplayList::removeChild(&host, child, true);
  child->releaseRenderObjectsTree(true);
}

// The script objects under a global point within the container's subtree, in the order the hit test meets
// them; none while the container is not displayed. The point is truncated toward zero to whole pixels
// first.
std::vector<QZgc::RCObject*> objectsUnderPoint(ContainerObject* self, korvex::ScriptObject* point) {
  std::vector<QZgc::RCObject*> found;
  SObject* node = self->node();
  NodeWindow* window = node ? node->getWindow() : nullptr;
  if (!window) return found;
  const double* xy = scripts_platform::geom::fields(point);
  // Whole pixels first, bounded so that their twips fit.
  constexpr double kMaxWholePixels = 2147483647.0 / 20;
  SPOINT twips{toWholeUnits(xy[0], Rounding::kTowardZero, kMaxWholePixels) * 20,
               toWholeUnits(xy[1], Rounding::kTowardZero, kMaxWholePixels) * 20};
  NodeChainState above;
  if (!node->parentChainMatrix(&above, nullptr, false)) return found;
  RenderState state;
  state.matrix = above.matrix;
  state.colorTransform = above.colorTransform;
  SPOINT p = window->baseMatrix().transformPoint(twips);
  SObject* hit = nullptr;
  node->hitTestTree(&hit, state, nullptr, p, p, nullptr, false, false, &found);
  return found;
}

}  // namespace

int32_t ContainerObject::numChildren() {
  SObject* n = node();
  return n ? currentChildCount(n) : 0;
}

DisplayObject* ContainerObject::childAt(int32_t index) {
  SObject* n = node();
  const int32_t count = n ? currentChildCount(n) : 0;
  if (index < 0 || index >= count) throwIndexOutOfBounds(this);
  return objectOf(n->childAt(index));
}

bool ContainerObject::callerMayAccess(DisplayObject* object) {
  PlayerAvmCore* core = toplevelOf(object)->playerCore();
  QZgc::GCObject* caller = callerContext(core);
  return !caller || !object->securityContext() || mayAccess(core, caller, object);
}

std::string ContainerObject::callerUrl(PlayerAvmCore* core) {
  QZgc::GCObject* caller = callerContext(core);
  return caller ? core->securityContextUrl(caller) : std::string();
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::ContainerObject;
using coreplayer::DisplayObject;
using coreplayer::PlayerToplevel;
using coreplayer::SObject;

DisplayObject* DisplayObjectContainer_addChild(ContainerObject* self, DisplayObject* child) {
  SObject* node = coreplayer::checkNewChild(self, child);
  SObject* parent = self->node();
  if (!node || !parent) return child;
  const int32_t count = coreplayer::currentChildCount(parent);
  coreplayer::checkNoCycle(self, parent, node);
  coreplayer::insertChild(self, node, parent, count, true);
  return child;
}

DisplayObject* DisplayObjectContainer_addChildAt(ContainerObject* self, DisplayObject* child, int32_t index) {
  SObject* node = coreplayer::checkNewChild(self, child);
  SObject* parent = self->node();
  if (index != 0) {
    const int32_t count = parent ? coreplayer::currentChildCount(parent) : 0;
    if (index < 0 || index > count) coreplayer::throwIndexOutOfBounds(self);
  }
  if (!node || !parent) return child;
  coreplayer::checkNoCycle(self, parent, node);
  coreplayer::insertChild(self, node, parent, index, true);
  return child;
}

DisplayObject* DisplayObjectContainer_removeChild(ContainerObject* self, DisplayObject* child) {
  coreplayer::checkStageOwner(self);
  PlayerToplevel::checkNull(self, child, "child");
  SObject* parent = self->node();
  SObject* node = child->node();
  if (!parent || !node || coreplayer::listPosition(parent, node) < 0)
    coreplayer::toplevelOf(self)->throwArgumentError(coreplayer::kNotAChild);
  coreplayer::removeChildNode(self, node);
  return child;
}

DisplayObject* DisplayObjectContainer_removeChildAt(ContainerObject* self, int32_t index) {
  PlayerToplevel* toplevel = coreplayer::toplevelOf(self);
  DisplayObject* child = self->childAt(index);
  QZgc::GCObject* caller = coreplayer::callerContext(toplevel->playerCore());
  if (!coreplayer::checkedChild(toplevel, caller, child, "removeChildAt")) return nullptr;
  if (SObject* node = child->node()) coreplayer::removeChildNode(self, node);
  return child;
}

void DisplayObjectContainer_removeChildren(ContainerObject* self, int32_t beginIndex, int32_t endIndex) {
  constexpr int32_t kToTheEnd = 2147483647;
  coreplayer::checkStageOwner(self);
  const int32_t count = self->numChildren();
  if (beginIndex < 0 || endIndex < 0 || endIndex < beginIndex || (endIndex != kToTheEnd && endIndex >= count))
    coreplayer::throwIndexOutOfBounds(self);
  SObject* parent = self->node();
  if (!parent) return;
  // Taken first, then removed one by one: the listeners of each removal may change the list.
  korvex::RCList<korvex::ScriptObject> children(self->core()->gc());
  int32_t i = 0;
  for (SObject* c = parent->firstChild(); c && i <= endIndex; c = c->nextSibling(), i++)
    if (DisplayObject* object = coreplayer::objectOf(c); object && i >= beginIndex) children.add(object);
  for (uint32_t k = 0; k < children.length(); k++) {
    SObject* node = static_cast<DisplayObject*>(children.get(k))->node();
    if (node && node->parent() == parent) coreplayer::removeChildNode(self, node);
  }
}

DisplayObject* DisplayObjectContainer_getChildAt(ContainerObject* self, int32_t index) {
  PlayerToplevel* toplevel = coreplayer::toplevelOf(self);
  QZgc::GCObject* caller = coreplayer::callerContext(toplevel->playerCore());
  if (!caller) return nullptr;
  return coreplayer::checkedChild(toplevel, caller, self->childAt(index), "getChildAt");
}

int32_t DisplayObjectContainer_getChildIndex(ContainerObject* self, DisplayObject* child) {
  PlayerToplevel::checkNull(self, child, "child");
  SObject* parent = self->node();
  SObject* node = child->node();
  const int32_t at = parent && node ? coreplayer::listPosition(parent, node) : -1;
  if (at < 0) coreplayer::toplevelOf(self)->throwArgumentError(coreplayer::kNotAChild);
  return at;
}

void DisplayObjectContainer_setChildIndex(ContainerObject* self, DisplayObject* child, int32_t index) {
  PlayerToplevel::checkNull(self, child, "child");
  const int32_t count = self->numChildren();
  if (index < 0 || index >= count) coreplayer::throwIndexOutOfBounds(self);
  SObject* parent = self->node();
  SObject* node = child->node();
  int32_t at = -1;
  for (int32_t i = 0; node && at < 0 && i < count; i++)
    if (parent->childAt(i) == node) at = i;
  if (at < 0) coreplayer::toplevelOf(self)->throwArgumentError(coreplayer::kNotAChild);
  if (at != index) coreplayer::insertChild(self, node, parent, index, false);
}

DisplayObject* DisplayObjectContainer_getChildByName(ContainerObject* self, korvex::String* name) {
  PlayerToplevel* toplevel = coreplayer::toplevelOf(self);
  PlayerToplevel::checkNull(self, name, "name");
  SObject* parent = self->node();
  if (!parent) return nullptr;
  // Interned names are equal exactly when they are the same string.
  coreplayer::PlayerAvmCore* core = toplevel->playerCore();
  korvex::String* wanted = core->internString(name);
  SObject* match = nullptr;
  for (SObject* c = parent->firstChild(); c && !match; c = c->nextSibling())
    if (core->nameOfNode(c) == wanted) match = c;
  QZgc::GCObject* caller = coreplayer::callerContext(core);
  return coreplayer::checkedChild(toplevel, caller, coreplayer::objectOf(match), "getChildByName");
}

int32_t DisplayObjectContainer_get_numChildren(ContainerObject* self) {
  return self->numChildren();
}

bool DisplayObjectContainer_contains(ContainerObject* self, DisplayObject* child) {
  PlayerToplevel::checkNull(self, child, "child");
  SObject* parent = self->node();
  SObject* node = child->node();
  return parent && node && (parent == node || parent->isAncestorOf(node));
}

void DisplayObjectContainer_swapChildrenAt(ContainerObject* self, int32_t index1, int32_t index2) {
  DisplayObject* first = self->childAt(index1);
  DisplayObject* second = self->childAt(index2);
  if (!first || !second) return;
  SObject* parent = self->node();
  coreplayer::insertChild(self, first->node(), parent, index2, false);
  coreplayer::insertChild(self, second->node(), parent, index1, false);
}

void DisplayObjectContainer_swapChildren(ContainerObject* self, DisplayObject* child1,
                                         DisplayObject* child2) {
  coreplayer::checkStageOwner(self);
  const int32_t index1 = DisplayObjectContainer_getChildIndex(self, child1);
  const int32_t index2 = DisplayObjectContainer_getChildIndex(self, child2);
  SObject* parent = self->node();
  coreplayer::insertChild(self, child1->node(), parent, index2, false);
  coreplayer::insertChild(self, child2->node(), parent, index1, false);
}

korvex::ArrayObject* DisplayObjectContainer_getObjectsUnderPoint(ContainerObject* self,
                                                                 korvex::ScriptObject* point) {
  PlayerToplevel* toplevel = coreplayer::toplevelOf(self);
  PlayerToplevel::checkNull(self, point, "point");
  QZgc::GCObject* caller = coreplayer::callerContext(toplevel->playerCore());
  std::vector<QZgc::RCObject*> found = coreplayer::objectsUnderPoint(self, point);
  korvex::ArrayObject* out = korvex::ArrayClass::of(toplevel)->newArray();
  for (QZgc::RCObject* o : found) {
    auto* object = static_cast<DisplayObject*>(o);
    if (coreplayer::mayAccess(toplevel->playerCore(), caller, object)) out->push(object->toAtom());
  }
  return out;
}

bool DisplayObjectContainer_areInaccessibleObjectsUnderPoint(ContainerObject* self,
                                                             korvex::ScriptObject* point) {
  PlayerToplevel* toplevel = coreplayer::toplevelOf(self);
  PlayerToplevel::checkNull(self, point, "point");
  QZgc::GCObject* caller = coreplayer::callerContext(toplevel->playerCore());
  for (QZgc::RCObject* o : coreplayer::objectsUnderPoint(self, point))
    if (!coreplayer::mayAccess(toplevel->playerCore(), caller, static_cast<DisplayObject*>(o))) return true;
  return false;
}

bool DisplayObjectContainer_get_tabChildren(ContainerObject* self) {
  SObject* node = self->node();
  return !node || node->getAvm1Property("tabChildren", true);
}

void DisplayObjectContainer_set_tabChildren(ContainerObject* self, bool enable) {
  PlayerToplevel* toplevel = coreplayer::toplevelOf(self);
  if (coreplayer::isInstance(toplevel, self, coreplayer::ids::kClass_TextLine))
    toplevel->throwArgumentError(coreplayer::kInvalidParameter);
  SObject* node = self->node();
  coreplayer::ScriptThread* timeline = node ? node->timeline() : nullptr;
  if (!timeline) return;
  const bool old = DisplayObjectContainer_get_tabChildren(self);
  coreplayer::CorePlayer* player = toplevel->playerCore()->player();
  if (!timeline->legacyObject) timeline->legacyObject = player->createLegacyObject(timeline);
  if (!timeline->legacyObject) return;
  timeline->legacyObject->setSlot(player->internName("tabChildren"), coreplayer::boolAtom(enable), 0);
  if (old != enable)
    coreplayer::dispatchSimpleEvent(self, toplevel->playerCore()->internStringLatin1("tabChildrenChange"),
                                    true, false);
}

void DisplayObjectContainer_set_mouseChildren(ContainerObject* self, bool enable) {
  // The pointer dispatch hit-tests every sample afresh, so no window keeps a mouse target to drop.
  self->setFlag(DisplayObject::kMouseChildren, enable);
}

// Depth first from the container, children in index order: an accessible container is entered, and a
// container whose children are done is stopped when it is a movie clip, so children stop before their
// parents and the container itself last. An explicit stack of positions: script-built trees can be deep.
void DisplayObjectContainer_stopAllMovieClips(ContainerObject* self) {
  PlayerToplevel* toplevel = coreplayer::toplevelOf(self);
  coreplayer::PlayerAvmCore* core = toplevel->playerCore();
  QZgc::GCObject* caller = coreplayer::callerContext(core);
  SObject* start = self->node();
  if (!start) return;
  std::vector<std::pair<SObject*, int32_t>> stack{{start, 0}};
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next < coreplayer::currentChildCount(node)) {
      SObject* child = node->childAt(next++);
      DisplayObject* object = coreplayer::objectOf(child);
      if (object && coreplayer::mayAccess(core, caller, object) &&
          coreplayer::isInstance(toplevel, object, coreplayer::ids::kClass_DisplayObjectContainer))
        stack.push_back({child, 0});
      continue;
    }
    DisplayObject* object = coreplayer::objectOf(node);
    if (object && object->hasFlag(DisplayObject::kIsMovieClip) && node->timeline())
      node->timeline()->stopPlaying();
    stack.pop_back();
  }
}

}  // namespace scripts_platform::natives
