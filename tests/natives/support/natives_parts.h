// The player parts of a natives test that plays a movie through the load road: the VM's, booting the
// builtin library, with the natives' event hooks installed on each core and security contexts that tell
// script VM content from legacy content.
#pragma once

#include <memory>

#include "natives/events/event_hooks.h"
#include "net/security/security_services.h"
#include "player/core/avm/player_avm_parts.h"
#include "scripts/core/builtin_library.h"

namespace natives_testing {

struct NativesParts : coreplayer::PlayerAvmParts {
  static coreplayer::ScriptLibraries libraries() {
    coreplayer::ScriptLibraries l;
    l.builtins = &scripts_core::builtinLibrary();
    return l;
  }
  NativesParts() : PlayerAvmParts(libraries()) {}
  std::unique_ptr<coreplayer::PlayerVm> vmCore(coreplayer::CorePlayer* p, bool debuggerEnabled) override {
    std::unique_ptr<coreplayer::PlayerVm> vm = PlayerAvmParts::vmCore(p, debuggerEnabled);
    if (auto* core = dynamic_cast<coreplayer::PlayerAvmCore*>(vm.get())) coreplayer::installEventHooks(core);
    return vm;
  }
  std::unique_ptr<coreplayer::SecurityServices> security(coreplayer::CorePlayer* p) override {
    return std::make_unique<coreplayer::TableSecurityServices>(p, coreplayer::SecuritySettings{});
  }
};

}  // namespace natives_testing
