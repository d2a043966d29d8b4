// Arbitrary bytes as a movie's debug-information file: registered with a player debugger of no player, then
// every reply that reads what the file stored (the movie list's records, the stored file, function names)
// and a breakpoint on each line the tool could name in the first few scripts. The movie leaves the registry
// before it is destroyed, so nothing may outlive it.
#include <cstddef>
#include <cstdint>

#include "diag/debugger/data_recorder.h"
#include "diag/debugger/debugger_messages.h"
#include "diag/debugger/player_debugger.h"
#include "player/movie/timeline/script_player.h"
#include "tests/support/movie_test_env.h"

namespace {

struct World {
  tarro::testing::RecordingHost movieHost;
  tarro::testing::MovieTestEnv env;
};

void command(diag::PlayerDebugger& debugger, diag::Command id, uint32_t a, uint32_t b) {
  diag::DataRecorder message;
  message.appendU32(static_cast<uint32_t>(id));
  message.appendU32(a);
  message.appendU32(b);
  debugger.handleCommand({message.data(), static_cast<size_t>(message.length())});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World;
  if (size > 1 << 20) return 0;
  coreplayer::ScriptPlayer* movie = world->env.movie(&world->movieHost);
  movie->url = "http://127.0.0.1:8/a.swf";
  {
    diag::PlayerDebugger debugger;
    // Twice: a second registration replaces the stored file and adds to the tables.
    for (int i = 0; i < 2; ++i) debugger.registerDebugInfo({data, size}, movie);
    command(debugger, diag::Command::GetSwfInfo, 0xFFFF, 0);
    command(debugger, diag::Command::GetSwd, 0, 0);
    command(debugger, diag::Command::GetFunctionNames, 1, 0);
    for (uint32_t script = 0; script < 4; ++script)
      for (uint32_t line = 0; line < 8; ++line)
        command(debugger, diag::Command::SetBreakpoint, (line << 16) | script, 0);
    command(debugger, diag::Command::GetSwfInfo, 0, 0);
    debugger.dropMovieRecords(movie);
  }
  world->env.destroy(movie);
  return 0;
}
