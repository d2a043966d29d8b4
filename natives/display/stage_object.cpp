// The stage's owner check, which the Stage natives and the container operations on the stage share.
#include "natives/display/stage_object.h"

#include <string>

#include "natives/display/display_events.h"
#include "natives/events/view/view.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_broadcasts.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_hooks.h"
#include "player/core/player/core_player.h"
#include "player/core/player/display_context.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/player_parts.h"
#include "player/core/player/stage_services.h"
#include "player/movie/node/sobject.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

namespace {

constexpr int32_t kStageOwnerViolation = 2070;
// The player's constant strings of the availability event.
constexpr int32_t kConstUnknown = 84, kConstNoError = 352, kConstStageVideoAvailability = 394,
                  kConstUnavailable = 395, kConstAvailable = 396, kConstWModeIncompatible = 406,
                  kConstUserDisabled = 407, kConstSoftware = 398, kConstVsyncStateChangeAvailability = 566;

}  // namespace

void StageObject::requireOwner(StageObject* stage) {
  auto* core = static_cast<PlayerAvmCore*>(stage->core());
  PlayerCodeContext* running = currentCodeContext(core);
  QZgc::GCObject* caller = running ? running->securityContext() : nullptr;
  CorePlayer* player = core->player();
  ScriptPlayer* root = player ? player->rootMovie() : nullptr;
  QZgc::GCObject* owner = root ? core->scriptHooks()->securityContextOf(root) : nullptr;
  if (!caller || !owner || core->scriptHooks()->mayAccess(caller, owner)) return;
  core->throwErrorWithArgs(stage->toplevel()->builtinClass(korvex::kSecurityErrorClassIndex),
                           kStageOwnerViolation,
                           {core->newStringUTF8Cstr(core->securityContextUrl(caller).c_str()),
                            core->newStringUTF8Cstr(core->securityContextUrl(owner).c_str())});
}

void StageObject::onListenerAdded(korvex::String* type) {
  auto* core = static_cast<PlayerAvmCore*>(this->core());
  if (!type) return;
  if (type->equals(core->constantString(kConstStageVideoAvailability)))
    core->stageListeners(this)->stageVideoAvailabilityPending = true;
  if (type->equals(core->constantString(kConstVsyncStateChangeAvailability)))
    core->stageListeners(this)->vsyncAvailabilityPending = true;
}

void StageObject::updateVsyncAvailability() {
  auto* core = static_cast<PlayerAvmCore*>(this->core());
  StageListeners* listeners = core->stageListeners(this);
  if (!listeners->vsyncAvailabilityPending) return;
  listeners->vsyncAvailabilityPending = false;
  SObject* node = this->node();
  auto* window = node ? dynamic_cast<PlayerDisplayList*>(node->getWindow()) : nullptr;
  StageView* view = window ? window->view() : nullptr;
  if (!view || !view->hasDisplayContext()) return;
  // Only a listener's addition brings us here, so the state goes out even when it did not change.
  const bool available = view->vsyncControlAvailable();
  listeners->vsyncState = available ? 1 : 0;
  dispatchVsyncStateChangeAvailabilityEvent(this, core->constantString(kConstVsyncStateChangeAvailability),
                                            false, false, available);
}

StageClass::~StageClass() {
  orientationServices_ = nullptr;
}

PlatformStageServices* StageClass::orientationServices() {
  if (!orientationServices_) {
    CorePlayer* player = static_cast<PlayerAvmCore*>(core())->player();
    ComponentFactory* factory = static_cast<PlayerToplevel*>(toplevel())->componentFactory();
    if (player && factory) orientationServices_ = factory->makeOrientationServices(player);
  }
  return orientationServices_.get();
}

bool StageClass::gcTrace(QZgc::GC* gc, size_t cursor) {
  korvex::ClassClosure::gcTrace(gc, cursor);
  orientationServices_.trace(gc);
  return false;
}

void StageObject::updateStageVideoAvailability() {
  auto* core = static_cast<PlayerAvmCore*>(this->core());
  StageListeners* window = core->stageListeners(this);
  if (!window->stageVideoAvailabilityPending) return;
  window->stageVideoAvailabilityPending = false;
  // The View of the stage's window (the stage's own node is drawn in no window of its own).
  auto* list = window->services ? dynamic_cast<PlayerDisplayList*>(window->services->window()) : nullptr;
  auto* view = list ? dynamic_cast<View*>(list->view()) : nullptr;
  DisplayContext* display = view ? view->displayContext() : nullptr;
  // How many stage videos the view can show, once it has a renderer.
  const int32_t available = display ? view->stageVideoLimit() : 0;
  // The reasons after "noError": 1 "wModeIncompatible" for a view with video support but no video
  // available (the player stores no other), 2 "userDisabled" for a view without it.
  const bool videoSupport = (view && view->client()->supportsStageVideo()) ||
                            (window->services && window->services->supportsStageVideo());
  const int32_t reason = available > 0  ? kConstNoError
                         : videoSupport ? kConstWModeIncompatible
                                        : kConstUserDisabled;
  // The render mode: the driver's own description on a hardware renderer the player is not kept off.
  korvex::String* mode = core->constantString(kConstUnknown);
  if (available > 0) {
    CorePlayer* player = core->player();
    std::string driver;
    if (!display->gpuRenderer() || (player && player->softwareOnlyCount() > 0))
      mode = core->constantString(kConstSoftware);
    else
      mode = core->internStringLatin1(display->driverInfo(&driver) ? driver.c_str() : "hardware");
  }
  dispatchStageVideoAvailabilityEvent(
      core->constantString(kConstStageVideoAvailability), false, false,
      core->constantString(available > 0 ? kConstAvailable : kConstUnavailable), core->constantString(reason),
      mode);
}

}  // namespace coreplayer
