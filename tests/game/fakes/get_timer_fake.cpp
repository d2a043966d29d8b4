// A stand-in for the package function vexil.utils.getTimer until its native is written: the milliseconds
// of the player's clock (the virtual clock in these tests) since the player started its frame clock. Its
// strong definition replaces the generated fallback in this test executable only.
#include "player/core/avm/player_avm_core.h"
#include "player/core/player/core_player.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"

int32_t scripts_platform::natives::global_getTimer(korvex::ScriptObject*) {
  auto* core = dynamic_cast<coreplayer::PlayerAvmCore*>(korvex::AvmCore::currentCore());
  if (!core || !core->player()) return 0;
  return core->player()->currentTimeMs() - core->player()->startTime;
}
