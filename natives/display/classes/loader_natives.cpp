// Loader's natives that need no load of their own: the content with its security check, the LoaderInfo,
// the uncaught-error object, close, unload, the promise's error event and the JPEG deblocking strength.
#include "natives/display/loader_object.h"
#include "natives/events/event_hooks.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/exceptions.h"

namespace scripts_platform::natives {

using coreplayer::DisplayObject;
using coreplayer::LoaderObject;
using coreplayer::PlayerAvmCore;
using coreplayer::PlayerToplevel;

namespace {

constexpr int32_t kNoStreamOpened = 2029;
constexpr int32_t kAllowed = 1;
constexpr uint32_t kDeblockingFromVersion = 10;

PlayerToplevel* toplevelOf(korvex::ScriptObject* o) {
  return static_cast<PlayerToplevel*>(o->toplevel());
}

}  // namespace

DisplayObject* Loader_get_content(LoaderObject* self) {
  DisplayObject* shown = self->content();
  auto* core = static_cast<PlayerAvmCore*>(self->core());
  coreplayer::PlayerCodeContext* code = coreplayer::currentCodeContext(core);
  QZgc::GCObject* caller = code ? code->securityContext() : nullptr;
  if (!shown || !caller || !shown->securityContext()) return nullptr;
  QZgc::GCObject* target = shown->securityContext();
  if (caller != target) {
    int32_t result = coreplayer::eventHooksOf(core).security->getAccessResult(caller, target);
    if (result != kAllowed)
      toplevelOf(self)->throwSecurityViolation(result, "Loader.content",
                                               core->securityContextUrl(caller).c_str(),
                                               core->securityContextUrl(target).c_str());
  }
  return self->loadState() == coreplayer::LoadState::kDecoding ? nullptr : shown;
}

coreplayer::LoaderInfoObject* Loader_get_contentLoaderInfo(LoaderObject* self) {
  return self->contentLoaderInfo();
}

coreplayer::EventDispatcherObject* Loader_private__getUncaughtErrorEvents(LoaderObject* self) {
  return static_cast<coreplayer::EventDispatcherObject*>(self->uncaughtErrorEvents.get());
}

void Loader_private__setUncaughtErrorEvents(LoaderObject* self, coreplayer::EventDispatcherObject* value) {
  self->uncaughtErrorEvents = value;
}

// URL loads are not made here yet, so only a file-promise load can be closed.
void Loader_private__close(LoaderObject* self) {
  if (!self->promiseLoading) toplevelOf(self)->throwIOError(kNoStreamOpened);
  self->promiseLoading = false;
}

void Loader_private__unload(LoaderObject* self, bool, bool) {
  self->unloadContent();
  self->promiseLoading = false;
}

void Loader_private__dispatchIOErrorEvent(LoaderObject* self, int32_t errorID) {
  auto* core = static_cast<PlayerAvmCore*>(self->core());
  if (coreplayer::LoaderInfoObject* info = self->contentLoaderInfo())
    info->dispatchIOErrorEvent(core->internConstantString("ioError"), false, false, errorID, nullptr);
  self->promiseLoading = false;
}

double Loader_private__getJPEGLoaderContextdeblockingfilter(LoaderObject* self, korvex::Atom context) {
  auto* core = static_cast<PlayerAvmCore*>(self->core());
  coreplayer::PlayerCodeContext* code = coreplayer::currentCodeContext(core);
  if (!code || code->swfVersion() < kDeblockingFromVersion) return 0;
  korvex::ClassClosure* jpeg =
      toplevelOf(self)->platformClass(scripts_platform_ids::kClass_JPEGLoaderContext);
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
  try {
    double value = 0;
    if (jpeg && korvex::isObject(context) && !korvex::isNullOrUndefined(context) && jpeg->isType(context)) {
      auto* o = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(context));
      value = korvex::AvmCore::toNumber(
          toplevelOf(self)->getPublicProperty(o, core->internConstantString("deblockingFilter")));
    }
    frame.endTry();
    return value;
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    if (!thrown.exception->isCatchableByScript()) throw;
    return 0;
  }
}

}  // namespace scripts_platform::natives
