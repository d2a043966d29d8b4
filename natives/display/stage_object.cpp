// The stage's owner check, which the Stage natives and the container operations on the stage share.
#include "natives/display/stage_object.h"

#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_hooks.h"
#include "player/core/player/core_player.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

namespace {

constexpr int32_t kStageOwnerViolation = 2070;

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

}  // namespace coreplayer
