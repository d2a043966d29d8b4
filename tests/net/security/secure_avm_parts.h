// The VM's parts with the security layer's table, as the shell makes them: players built over them give
// every movie a context of the table at admission.
#pragma once

#include <memory>

#include "net/security/security_services.h"
#include "player/core/avm/player_avm_parts.h"
#include "scripts/core/builtin_library.h"

namespace tarro::testing {

struct SecureAvmParts : coreplayer::PlayerAvmParts {
  static coreplayer::ScriptLibraries builtins() {
    coreplayer::ScriptLibraries libraries;
    libraries.builtins = &scripts_core::builtinLibrary();
    return libraries;
  }
  SecureAvmParts() : PlayerAvmParts(builtins()) {}
  std::unique_ptr<coreplayer::SecurityServices> security(coreplayer::CorePlayer* p) override {
    coreplayer::SecuritySettings s;
    s.localSecurityEnforced = enforced;
    return std::make_unique<coreplayer::TableSecurityServices>(p, s);
  }
  bool enforced = true;
};

}  // namespace tarro::testing
