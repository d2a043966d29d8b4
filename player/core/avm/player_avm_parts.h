// The parts of a player that runs script: its VM core is a `PlayerAvmCore`. A platform that links the VM
// hands these parts (or parts derived from them) to its players' globals; the core player then makes the
// core when a movie first needs script.
#pragma once

#include <memory>

#include "player/core/avm/player_avm_core.h"
#include "player/core/player/player_parts.h"

namespace coreplayer {

// A new `PlayerAvmCore` for the player, inside the player's entry; null when the core's libraries cannot
// be loaded (the script error is dropped, and the player plays on without script).
std::unique_ptr<PlayerVm> createPlayerAvmCore(CorePlayer* player, bool debuggerEnabled,
                                              const ScriptLibraries& libraries = {},
                                              korvex::WorkerIsolate* workerIsolate = nullptr);

// The libraries are the application's (the executable links the builtin library's objects). Telemetry, when
// the settings name a host, is the real one: a socket transport to that host, a session over it and the
// player's own metrics. The debugger, in a player started for debugging, is the remote one.
class PlayerAvmParts : public PlayerParts {
 public:
  explicit PlayerAvmParts(const ScriptLibraries& libraries = {}) : libraries_(libraries) {}
  std::unique_ptr<PlayerVm> vmCore(CorePlayer* p, bool debuggerEnabled) override {
    return createPlayerAvmCore(p, debuggerEnabled, libraries_);
  }
  std::unique_ptr<PlayerVm> workerVmCore(CorePlayer* p, bool debuggerEnabled,
                                         korvex::WorkerIsolate* isolate) override {
    return createPlayerAvmCore(p, debuggerEnabled, libraries_, isolate);
  }
  std::unique_ptr<diag::TelemetryTransport> telemetryTransport(CorePlayer* p,
                                                               const diag::TelemetrySettings& s) override;
  std::unique_ptr<::Telemetry> telemetry(CorePlayer* p, diag::TelemetryTransport* transport) override;
  std::unique_ptr<diag::TelemetryPlayerMetrics> playerTelemetry(CorePlayer* p, ::Telemetry* telemetry,
                                                                diag::TelemetrySettings& s) override;
  // The remote debugger in a player started for debugging; the inert stand-ins otherwise.
  std::unique_ptr<PlayerDebugger> debugger(CorePlayer* p) override;
  DebuggerAgent* debuggerAgent(CorePlayer* p) override;

 private:
  ScriptLibraries libraries_;
};

}  // namespace coreplayer
