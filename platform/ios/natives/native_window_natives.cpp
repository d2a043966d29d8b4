// The natives of NativeWindow. This platform allows no windows beyond the application's own, so a window
// object stands for the main display window: its Stage is that window's (made through the VM core when no
// movie made it first, never a second one), and the shell's window glue sends it the window's events.
#include "platform/ios/player/ct_player.h"
#include "platform/ios/runtime/window_object.h"
#include "platform/ios/view/view_attachment.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/movie/node/node_neighbours.h"
#include "scripts_platform/scripts_platform_natives.h"

namespace scripts_platform::natives {

void NativeWindow_private__init(ios::WindowObject* self, coreplayer::WindowInitOptionsObject* initOptions,
                                bool) {
  auto* core = static_cast<coreplayer::PlayerAvmCore*>(self->core());
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  coreplayer::CorePlayer* player = core->player();
  auto* window = player ? dynamic_cast<coreplayer::NodeWindow*>(player->mainDisplayList.get()) : nullptr;
  coreplayer::PlayerCodeContext* code = coreplayer::currentCodeContext(core);
  korvex::ScriptObject* stage = code ? core->createStage(toplevel, code, window) : core->stage();
  coreplayer::PlayerToplevel::checkNull(self, initOptions, "initOptions");
  self->setStage(stage);
  if (auto* platformPlayer = dynamic_cast<ios::CTPlayer*>(player))
    if (ios::CTWindow* glue = ios::windowOf(*platformPlayer)) glue->setScriptWindow(self);
}

}  // namespace scripts_platform::natives
