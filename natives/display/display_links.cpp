// The links of a display object: its parent (guarded by the security check of the calling code), the root of
// the movie it lies in with that root's LoaderInfo, and the stage of the display list that shows it.
#include "natives/display/display_links.h"
#include "natives/display/container_object.h"
#include "natives/display/display_handover.h"
#include "natives/display/display_object.h"
#include "natives/display/stage_object.h"
#include "natives/events/event_hooks.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

namespace ids = scripts_platform_ids;

constexpr int32_t kParentNotAccessible = 2047;
constexpr int32_t kMovieRootKind = 97;
constexpr int32_t kLoadedMovieRootKind = 98;
constexpr int32_t kBitmapKind = 12;

bool isInstanceOf(korvex::ScriptObject* object, int32_t classIndex) {
  korvex::ClassClosure* cls = static_cast<PlayerToplevel*>(object->toplevel())->platformClass(classIndex);
  return cls && cls->isType(object->toAtom());
}

bool isLoadedImageRoot(SObject* node) {
  if (node->kind() != kBitmapKind) return false;
  ScriptPlayer* movie = movieOf(node);
  if (!movie) return false;
  return isImageContent(movie->contentKind);
}

}  // namespace

ScriptPlayer* movieOf(SObject* node) {
  while (node && !node->timeline()) node = node->parent();
  return node ? static_cast<ScriptPlayer*>(node->timeline()->rootMovie.get()) : nullptr;
}

korvex::ScriptObject* scriptObjectOf(const SObject* node) {
  return node ? static_cast<korvex::ScriptObject*>(node->getScriptObject()) : nullptr;
}

SObject* windowRootOf(const SObject* node) {
  NodeWindow* window = node ? node->getWindow() : nullptr;
  return window ? window->rootNode() : nullptr;
}

DisplayObject* rootObjectOf(DisplayObject* object) {
  for (SObject* n = object->node(); n; n = n->parent()) {
    if (n->kind() == kMovieRootKind || n->kind() == kLoadedMovieRootKind || isLoadedImageRoot(n)) {
      korvex::ScriptObject* root = scriptObjectOf(n);
      return root && isInstanceOf(root, ids::kClass_DisplayObject) ? static_cast<DisplayObject*>(root)
                                                                   : nullptr;
    }
  }
  return nullptr;
}

// The Stage at the top of the object's ancestors. The top is asked, not the node's window: a root movie
// placed under the stage sees it in its first frame's script, before its node is attached to the window's
// surface.
StageObject* stageObjectOf(DisplayObject* object) {
  SObject* top = object->node();
  while (top && top->parent()) top = top->parent();
  korvex::ScriptObject* stage = top ? scriptObjectOf(top) : nullptr;
  if (!stage || !isInstanceOf(stage, ids::kClass_Stage)) return nullptr;
  return static_cast<StageObject*>(stage);
}

korvex::ScriptObject* DisplayObject::getLoaderInfo(DisplayObject* object, korvex::ScriptObject* loader) {
  DisplayObject* root = rootObjectOf(object);
  if (!root) return nullptr;
  ScriptPlayer* movie = movieOf(root->node());
  DisplayHandover& handover = displayHandover();
  if (movie)
    if (korvex::ScriptObject* info = handover.loaderInfoOfLoadedMovie(movie)) return info;
  if (korvex::ScriptObject* info = root->rootLoaderInfo()) return info;
  auto* core = static_cast<PlayerAvmCore*>(object->core());
  // A failed creation reaches an enclosing handler; without one it only leaves the root without a
  // LoaderInfo.
  const bool nested = core->exceptionFrame != nullptr;
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kRethrow);
  try {
    korvex::ScriptObject* info =
        handover.newRootLoaderInfo(static_cast<PlayerToplevel*>(object->toplevel()), movie, loader);
    if (info) root->setRootLoaderInfo(info);
    frame.endTry();
    return info;
  } catch (const korvex::ScriptThrow&) {
    frame.beginCatch();
    if (nested) throw;
    return nullptr;
  }
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using namespace coreplayer;

ContainerObject* DisplayObject_get_parent(DisplayObject* self) {
  SObject* node = self->node();
  SObject* parent = node ? node->parent() : nullptr;
  korvex::ScriptObject* object = scriptObjectOf(parent);
  if (!object || !isInstanceOf(object, ids::kClass_DisplayObjectContainer)) return nullptr;
  auto* container = static_cast<ContainerObject*>(object);
  // The stage holds the roots of every movie: any code may reach it.
  if (parent == windowRootOf(node)) return container;
  auto* core = static_cast<PlayerAvmCore*>(self->core());
  PlayerToplevel* toplevel = static_cast<PlayerToplevel*>(self->toplevel());
  QZgc::GCObject* caller = toplevel->currentSecurityContextOrThrow();
  QZgc::GCObject* target = container->securityContext();
  // A parent without a security context is hidden from code that has one; code without one (a player
  // whose movies have no security contexts yet) shares that state with it.
  if (!target) return caller ? nullptr : container;
  if (!eventHooksOf(core).security->checkDomainAccess(caller, target, true)) {
    core->throwErrorWithArgs(
        toplevel->builtinClass(korvex::kSecurityErrorClassIndex), kParentNotAccessible,
        {core->newStringUTF8Cstr("parent"), core->newStringUTF8Cstr(core->securityContextUrl(caller).c_str()),
         core->newStringUTF8Cstr(core->securityContextUrl(target).c_str())});
  }
  return container;
}

DisplayObject* DisplayObject_get_root(DisplayObject* self) {
  return rootObjectOf(self);
}

StageObject* DisplayObject_get_stage(DisplayObject* self) {
  return stageObjectOf(self);
}

LoaderInfoObject* DisplayObject_get_loaderInfo(DisplayObject* self) {
  return static_cast<LoaderInfoObject*>(DisplayObject::getLoaderInfo(self));
}

}  // namespace scripts_platform::natives
