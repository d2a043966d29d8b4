// A debugging session of the script machine's debugger for the tests: the debuggable movie (a block with
// debug lines as its document class, movie/), the player's VM parts, and the tool's side of a conversation
// served from a thread of its own while the real player plays the movie on its virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "dbgtest_extra/dbgtest_extra_natives.h"
#include "dbgtest_movie/dbgtest_movie_natives.h"
#include "diag/debugger/player_debugger.h"
#include "diag/debugger/player_debugger_agent.h"
#include "diag/debugger/vm/player_vm_debugger.h"
#include "net/security/security_services.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_avm_parts.h"
#include "scripts/core/builtin_library.h"
#include "tests/diag/debugger/debugger_client.h"
#include "tests/diag/debugger/vm/tool_reads.h"
#include "tests/player/core/playing_movie.h"
#include "tests/support/compiled_stub.h"
#include "tests/support/loopback_listener.h"
#include "tools/bundle/movie_tags.h"
#include "vm/exec/abc_decoder.h"

namespace tarro::testing {

using diag::Command;
using diag::Report;

// A script VM movie with the debugger tag whose document class is the debugged block's Main; with a second
// block, the extra block is loaded in a second frame.
inline std::vector<uint8_t> debuggableMovie(bool secondBlock = false) {
  using namespace movie_tags;
  SwfWriter w = header(10, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 30, secondBlock ? 2 : 1);
  fileAttributes(w, kScriptVmContent);
  enableDebugger2(w, "s3cret");
  doAbc(w, tarro::support::stubOf(dbgtest_movie::record));
  symbolClass(w, {{0, "dbgtest.Main"}});
  showFrame(w);
  if (secondBlock) {
    doAbc(w, tarro::support::stubOf(dbgtest_extra::record));
    showFrame(w);
  }
  return finish(w);
}

inline coreplayer::ScriptLibraries builtinsOnly() {
  coreplayer::ScriptLibraries l;
  l.builtins = &scripts_core::builtinLibrary();
  return l;
}

// The VM's parts with security contexts that tell script VM content from legacy content.
struct VmParts : coreplayer::PlayerAvmParts {
  VmParts() : PlayerAvmParts(builtinsOnly()) {}
  std::unique_ptr<coreplayer::SecurityServices> security(coreplayer::CorePlayer* p) override {
    return std::make_unique<coreplayer::TableSecurityServices>(p, coreplayer::SecuritySettings{});
  }
};

// Loads the debuggable movie and plays on (the tool lets each frame go) until the tool's thread is done;
// bounded.
template <typename Tool>
void playWhileTheToolTalks(PlayingMovie& movie, Tool&& tool, bool secondBlock = false) {
  std::atomic<bool> over{false};
  std::thread thread([&] {
    tool();
    over = true;
  });
  movie.load(debuggableMovie(secondBlock));
  for (int i = 0; i < 5000 && !over; i++) {
    movie.tick(20);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  thread.join();
}

class VmDebuggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static korvex::CompiledLibraryRecord* const records[] = {&dbgtest_movie::record, &dbgtest_extra::record};
    korvex::setCompiledLibraryList(records, 2);
    diag::PlayerDebuggerAgent::setOutgoingPortForTesting(listener.port());
  }
  void TearDown() override {
    diag::PlayerDebuggerAgent::setOutgoingPortForTesting(0);
    korvex::setCompiledLibraryList(nullptr, 0);
  }

  tarro::support::LoopbackListener listener;
  VmParts parts;
};

}  // namespace tarro::testing
