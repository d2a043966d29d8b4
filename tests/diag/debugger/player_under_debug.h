// A real core player of a world started for debugging (or not), with the debugger parts a debugging platform
// gives its players, and the test tool listening where the player connects out.
#pragma once

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "diag/debugger/player_debugger.h"
#include "player/core/player/load_movie.h"
#include "player/core/player/local_file_load.h"
#include "player/movie/timeline/script_player.h"
#include "tests/diag/debugger/debugger_client.h"
#include "tests/player/test_player.h"
#include "tests/support/loopback_listener.h"
#include "tools/bundle/movie_tags.h"

namespace tarro::testing {

using diag::Command;
using diag::MessageReader;
using diag::PlayerDebugger;
using diag::PlayerDebuggerAgent;
using diag::Report;

// The core player's parts with the debugger a debugging platform gives its players.
struct DebuggerParts : coreplayer::PlayerParts {
  std::unique_ptr<coreplayer::PlayerDebugger> debugger(coreplayer::CorePlayer* p) override {
    return diag::makePlayerDebugger(p);
  }
  coreplayer::DebuggerAgent* debuggerAgent(coreplayer::CorePlayer* p) override {
    return diag::makeDebuggerAgent(p);
  }
};

// A legacy movie of version 8 with a named clip "hero" on its first frame, gone on its second.
inline std::vector<uint8_t> movieWithHero() {
  coreplayer::SwfWriter frames;
  tarro::movie_tags::showFrame(frames);
  coreplayer::SwfWriter w = tarro::movie_tags::header(8, 2000, 2000, 12, 2);
  tarro::movie_tags::sprite(w, 1, 1, frames);
  tarro::movie_tags::placeNamed(w, 1, 1, 0, 0, "hero");
  tarro::movie_tags::showFrame(w);
  tarro::movie_tags::remove(w, 1);
  tarro::movie_tags::showFrame(w);
  return tarro::movie_tags::finish(w);
}

// A player of a world started for debugging (or not), the tool listening where the player connects out.
class PlayerUnderDebug {
 public:
  explicit PlayerUnderDebug(bool debugging = true) : world(parts, "", debugging) {
    PlayerDebuggerAgent::setOutgoingPortForTesting(listener.port());
    player = world.makePlayer();
  }
  ~PlayerUnderDebug() {
    TestPlayerWorld::destroyPlayer(player);
    PlayerDebuggerAgent::setOutgoingPortForTesting(0);
  }
  PlayerDebugger* debugger() { return dynamic_cast<PlayerDebugger*>(player->debugger.get()); }

  // The movie's debugger tag, then the tool's end of the connection the player made.
  bool enableAndAccept(const char* password = "s3cret") {
    player->enableDebugger(password);
    int fd = listener.accept(2000);
    if (fd < 0) return false;
    client.adopt(fd);
    return true;
  }
  // Connected, with the greeting read.
  bool greeted() { return enableAndAccept() && client.readUntil(Report::BreakpointsWanted).has_value(); }
  // Lets the player serve the tool (what its tick does) until `done`, bounded.
  bool serveUntil(const std::function<bool()>& done, TestPlayer* served = nullptr) {
    for (int i = 0; i < 2000; ++i) {
      (served ? served : player)->debugger->poll();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Sends a command and answers the reply of the player that serves it (the root unless `served`).
  std::optional<DebuggerMessage> ask(Command id, const CommandBuilder& payload = {},
                                     TestPlayer* served = nullptr) {
    client.send(id, payload);
    std::optional<DebuggerMessage> reply;
    serveUntil([&] { return (reply = client.read(0)).has_value() && !reply->is(Report::PlayerSwitch); },
               served);
    while (reply && reply->is(Report::PlayerSwitch)) reply = client.read(1000);
    return reply;
  }

  // A root movie of empty frames on a stage of width x height twips, its bytes pushed in whole.
  coreplayer::ScriptPlayer* pushRootMovie(int32_t width, int32_t height, uint16_t frames) {
    coreplayer::SwfWriter w = tarro::movie_tags::header(8, width, height, 12, frames);
    for (int i = 0; i < frames; ++i) tarro::movie_tags::showFrame(w);
    std::vector<uint8_t> movie = tarro::movie_tags::finish(w);
    coreplayer::ScriptPlayer* root = player->rootMovie();
    player->enter([&] { root->pushStreamData(movie.data(), int32_t(movie.size()), nullptr, true); });
    return root;
  }
  // Plays a movie's bytes as the root movie through the local load road, up to its first frame.
  bool loadRootMovie(const std::vector<uint8_t>& movie) {
    std::string file = ::testing::TempDir() + "debugged_root.swf";
    {
      std::ofstream out(file, std::ios::binary);
      out.write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    }
    coreplayer::LocalLoadServices loads(player);
    player->enter([&] { coreplayer::loadMovie(*player, loads, "file://" + file); });
    for (int i = 0; i < 100 && !player->firstFrameShown; i++) player->processAsyncMessages(1);
    std::remove(file.c_str());
    return player->firstFrameShown;
  }

  tarro::support::LoopbackListener listener;
  DebuggerParts parts;
  TestPlayerWorld world;
  TestPlayer* player = nullptr;
  DebuggerClient client;
};

}  // namespace tarro::testing
