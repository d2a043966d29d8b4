// The stage's owner check, which the Stage natives and the container operations on the stage share.
#include "natives/display/stage_object.h"

#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_broadcasts.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_hooks.h"
#include "player/core/player/core_player.h"
#include "player/core/player/stage_services.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

namespace {

constexpr int32_t kStageOwnerViolation = 2070;
// The player's constant strings of the availability event.
constexpr int32_t kConstUnknown = 84, kConstNoError = 352, kConstStageVideoAvailability = 394,
                  kConstUnavailable = 395, kConstAvailable = 396, kConstWModeIncompatible = 406,
                  kConstUserDisabled = 407;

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
  if (type && type->equals(core->constantString(kConstStageVideoAvailability)))
    core->stageListeners(this)->stageVideoAvailabilityPending = true;
}

void StageObject::updateStageVideoAvailability() {
  auto* core = static_cast<PlayerAvmCore*>(this->core());
  StageListeners* window = core->stageListeners(this);
  if (!window->stageVideoAvailabilityPending) return;
  window->stageVideoAvailabilityPending = false;
  // The reasons after "noError": 1 "wModeIncompatible" for a view with video support but no video
  // available, 2 "userDisabled" for a view without it.
  const int32_t available = 0;
  const bool videoSupport = window->services && window->services->supportsStageVideo();
  const int32_t reason = available > 0  ? kConstNoError
                         : videoSupport ? kConstWModeIncompatible
                                        : kConstUserDisabled;
  dispatchStageVideoAvailabilityEvent(
      core->constantString(kConstStageVideoAvailability), false, false,
      core->constantString(available > 0 ? kConstAvailable : kConstUnavailable), core->constantString(reason),
      core->constantString(kConstUnknown));
}

}  // namespace coreplayer
