// Where the player's VM core and its telemetry are made.
#include "player/core/avm/player_avm_parts.h"

#include "diag/telemetry/telemetry_session.h"
#include "diag/telemetry/telemetry_socket_transport.h"
#include "player/core/avm/player_avm_core.h"
#include "vm/core/exceptions.h"

namespace coreplayer {

std::unique_ptr<PlayerVm> createPlayerAvmCore(CorePlayer* player, bool debuggerEnabled,
                                              const ScriptLibraries& libraries,
                                              korvex::WorkerIsolate* workerIsolate) {
  try {
    return std::make_unique<PlayerAvmCore>(player, debuggerEnabled, libraries, workerIsolate);
  } catch (const korvex::ScriptThrow&) {
    // A library that cannot be set up throws a script error out of the construction; only a fatal unwind
    // goes further, to the entry record.
    return nullptr;
  }
}

std::unique_ptr<diag::TelemetryTransport> PlayerAvmParts::telemetryTransport(
    CorePlayer*, const diag::TelemetrySettings& s) {
  return std::make_unique<diag::TelemetrySocketTransport>(s.host.c_str(), s.port);
}

std::unique_ptr<::Telemetry> PlayerAvmParts::telemetry(CorePlayer*, diag::TelemetryTransport* transport) {
  return std::make_unique<diag::TelemetrySession>(transport);
}

}  // namespace coreplayer
