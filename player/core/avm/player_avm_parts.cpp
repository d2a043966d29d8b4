// Where the player's VM core and its telemetry are made.
#include "player/core/avm/player_avm_parts.h"

#include "diag/debugger/player_debugger.h"
#include "diag/telemetry/player/player_telemetry.h"
#include "diag/telemetry/telemetry_session.h"
#include "diag/telemetry/telemetry_socket_transport.h"
#include "platform/host/runloop/run_loop.h"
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
  // The player thread's run loop watches the connection: the player's parts are asked on that thread.
  return std::make_unique<diag::TelemetrySocketTransport>(s.host.c_str(), s.port, false,
                                                          &host::RunLoop::current());
}

std::unique_ptr<::Telemetry> PlayerAvmParts::telemetry(CorePlayer*, diag::TelemetryTransport* transport) {
  return std::make_unique<diag::TelemetrySession>(transport);
}

std::unique_ptr<diag::TelemetryPlayerMetrics> PlayerAvmParts::playerTelemetry(CorePlayer* p,
                                                                              ::Telemetry* telemetry,
                                                                              diag::TelemetrySettings& s) {
  auto* session = dynamic_cast<diag::TelemetrySession*>(telemetry);
  if (!session) return nullptr;
  return std::make_unique<diag::PlayerTelemetry>(p, session, s);
}

std::unique_ptr<PlayerDebugger> PlayerAvmParts::debugger(CorePlayer* p) {
  return diag::makePlayerDebugger(p);
}

DebuggerAgent* PlayerAvmParts::debuggerAgent(CorePlayer* p) {
  return diag::makeDebuggerAgent(p);
}

}  // namespace coreplayer
