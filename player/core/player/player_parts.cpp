// The stand-ins' out-of-line defaults: the platform file manager, the timer registry, the base telemetry
// connection, and the movie operations of unloading over the movie object's own reset.
#include "player/core/player/player_parts.h"

#include "diag/telemetry.h"
#include "platform/host/files/file_manager.h"
#include "player/core/player/interval_timers.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

std::unique_ptr<host::CTFileManager> PlayerParts::fileManager(CorePlayer* p) {
  return std::make_unique<host::CTFileManager>();
}

std::unique_ptr<IntervalManager> PlayerParts::intervals(CorePlayer* p) {
  return std::make_unique<IntervalMgr>(p);
}

std::unique_ptr<::Telemetry> PlayerParts::telemetry(CorePlayer* p, TelemetryTransport* transport) {
  return std::make_unique<::Telemetry>();
}

// Clearing stops the movie's loading and empties its content; the object stays usable.
void PlayerParts::clearMovie(ScriptPlayer* movie) {
  movie->reset();
}

// A movie unloaded from its level keeps nothing; the collector takes the object once nothing refers to it.
void PlayerParts::unloadMovie(ScriptPlayer* movie) {
  movie->reset();
}

}  // namespace coreplayer
