// Arbitrary bytes as the stream the debugging tool sends to a connected player debugger: the debugger of a
// test player started for debugging, with a root movie that registered its debug information and a view, is
// connected to one end of a socket pair whose other end is the tool's (the tests' debugging client). The
// first byte chooses how many writes the bytes arrive in, each read by the socket thread before the next is
// written; the socket thread frames them and the player's service pass hands every message to the command
// dispatch. A question of the target's own follows the bytes: its answer marks the end of what they caused.
// A length word past the accepted payload size (2^31 and above among them) ends the connection before
// anything of that size is allocated, as the tool's exit command does; otherwise the connection stays and
// the question is answered. The same writes through a framer of their own keep its buffer within one frame
// and one write.
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/sockios.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "diag/debugger/debugger_messages.h"
#include "diag/debugger/message_reader.h"
#include "diag/debugger/player_debugger.h"
#include "diag/debugger/player_debugger_agent.h"
#include "player/movie/timeline/script_player.h"
#include "tests/diag/debugger/debug_info_writer.h"
#include "tests/diag/debugger/debugger_client.h"
#include "tests/player/core/playing_movie.h"
#include "tests/player/test_player.h"
#include "tools/bundle/movie_tags.h"

namespace {

using diag::Command;
using diag::Report;

constexpr size_t kMaxInput = 4096;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "debugger_wire: %s\n", what);
  std::abort();
}

// The parts a debugging platform gives its players.
struct DebuggerParts : coreplayer::PlayerParts {
  std::unique_ptr<coreplayer::PlayerDebugger> debugger(coreplayer::CorePlayer* p) override {
    return diag::makePlayerDebugger(p);
  }
  coreplayer::DebuggerAgent* debuggerAgent(coreplayer::CorePlayer* p) override {
    return diag::makeDebuggerAgent(p);
  }
};

struct World {
  World() : world(parts, "", true) {
    player = world.makePlayer();
    debugger = dynamic_cast<diag::PlayerDebugger*>(player->debugger.get());
    if (!debugger) fail("the player has no debugger");
    auto* stage = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
    if (stage) stage->setView(&view);
    // A root movie of three frames with one registered script, so that the timeline, zoom, movie and
    // breakpoint commands have something to act on.
    coreplayer::SwfWriter w = tarro::movie_tags::header(8, 4000, 3000, 12, 3);
    for (int i = 0; i < 3; ++i) tarro::movie_tags::showFrame(w);
    movie = tarro::movie_tags::finish(w);
    coreplayer::ScriptPlayer* root = player->rootMovie();
    player->enter([&] { root->pushStreamData(movie.data(), int32_t(movie.size()), nullptr, true); });
    std::vector<uint8_t> info = tarro::testing::DebugInfoWriter()
                                    .script(1, 0, "main.as", "trace(1);")
                                    .line(1, 3, 10)
                                    .line(1, 4, 20)
                                    .breakpoint(1, 4)
                                    .bytes();
    debugger->registerDebugInfo(info, root);
    // The movie's password, without the tag's own connection attempt: each input connects anew.
    player->debuggerAgent->coreplayer::DebuggerAgent::enable("fuzz");
    player->debuggerConnectionAccept = [this](const std::string&, int32_t) {
      int descriptor = playerEnd;
      playerEnd = -1;
      return descriptor;
    };
  }

  // Ends the last input's connection and connects the debugger to a new pair; false when no greeting came.
  bool reconnect() {
    if (debugger->isConnected()) debugger->disconnect(false, false);
    // Waits for the socket thread's pass to end (the state is read under its monitor), so that nothing of
    // the last connection is queued after the drain.
    agent()->remote().state();
    debugger->poll();
    client.close();
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    playerEnd = pair[0];
    toolEnd = pair[1];
    client.adopt(pair[1]);
    debugger->listenOn("127.0.0.1", 0);
    if (playerEnd >= 0) {
      ::close(playerEnd);
      playerEnd = -1;
    }
    return debugger->isConnected() && client.readUntil(Report::BreakpointsWanted).has_value();
  }

  diag::PlayerDebuggerAgent* agent() const {
    return dynamic_cast<diag::PlayerDebuggerAgent*>(player->debuggerAgent);
  }

  // Lets the socket thread read everything written so far: the pair's send queue is empty once it did.
  bool waitUntilRead() {
    for (int i = 0; i < 20000; ++i) {
      int unread = 0;
      if (::ioctl(toolEnd, SIOCOUTQ, &unread) != 0 || unread == 0) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
  }

  DebuggerParts parts;
  tarro::testing::FixedView view;
  tarro::testing::TestPlayerWorld world;
  tarro::testing::TestPlayer* player = nullptr;
  diag::PlayerDebugger* debugger = nullptr;
  std::vector<uint8_t> movie;
  tarro::testing::DebuggerClient client;
  int playerEnd = -1;
  int toolEnd = -1;
  uint64_t inputs = 0;
};

World& world() {
  static World* w = new World();
  return *w;
}

uint32_t wordAt(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

// What the tool's bytes do to the connection, read as the player frames them.
struct Outcome {
  size_t length = 0;    // the bytes sent: whole frames, or up to the end after a frame that ends it
  bool broken = false;  // a length word past the accepted size
  bool exited = false;  // the tool's exit command
};

Outcome readFrames(const uint8_t* data, size_t size) {
  Outcome o;
  for (size_t at = 0; size - at >= 4;) {
    const uint32_t length = wordAt(data + at);
    if (length > diag::kMaxReceivedPayload) {
      o.broken = true;
      o.length = size;
      return o;
    }
    if (size - at < diag::kFrameHeaderSize + length) break;  // a frame cut short is not sent
    at += diag::kFrameHeaderSize + length;
    o.length = at;
    if (wordAt(data + at - length - 4) == static_cast<uint32_t>(Command::Exit)) {
      o.exited = true;
      o.length = size;
      return o;
    }
  }
  return o;
}

}  // namespace

// The player lives in collected pages, which the leak checker does not scan: what it owns would look lost.
// Memory growth is what the fuzzer's RSS limit watches instead.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  const size_t writes = 1 + (data[0] & 3);
  data++;
  size--;
  World& w = world();
  if (!w.reconnect()) fail("no greeting");
  const Outcome outcome = readFrames(data, size);

  // The bytes, then the question that marks their end, named by the input's number (which no input knows).
  std::vector<uint8_t> stream(data, data + outcome.length);
  const std::string endName = "end of input " + std::to_string(++w.inputs);
  if (!outcome.broken && !outcome.exited) {
    std::vector<uint8_t> question = tarro::testing::DebuggerClient::frame(
        Command::GetOption, tarro::testing::CommandBuilder().str(endName).bytes());
    stream.insert(stream.end(), question.begin(), question.end());
  }

  const size_t piece = (stream.size() + writes - 1) / writes;
  diag::MessageFramer framer;
  for (size_t at = 0; at < stream.size(); at += piece) {
    const size_t n = std::min(piece, stream.size() - at);
    // The player's framing of the same writes: its buffer never holds more than one frame and one write.
    if (framer.append(stream.data() + at, n)) {
      std::span<const uint8_t> message;
      while (framer.front(&message) == diag::MessageFramer::Status::kMessage) framer.drop();
      if (static_cast<size_t>(framer.buffered()) > diag::kMaxReceivedPayload + diag::kFrameHeaderSize + n)
        fail("the framer's buffer outgrew a frame and a write");
    }
    std::vector<uint8_t> bytes(stream.begin() + at, stream.begin() + at + n);
    // A player that closed its end takes no more.
    if (!w.client.sendRaw(bytes)) break;
    if (!w.waitUntilRead()) fail("the socket thread reads nothing");
    w.debugger->poll();
  }
  if (!outcome.exited && framer.broken() != outcome.broken)
    fail("the framer's verdict differs from the length words");

  // Serves the tool until the connection ends or the question is answered, reading every reply.
  for (int i = 0; i < 50000; ++i) {
    w.debugger->poll();
    if (outcome.broken || outcome.exited) {
      if (w.client.closedByPeer(0)) return 0;
    } else {
      while (std::optional<tarro::testing::DebuggerMessage> m = w.client.read(0)) {
        if (!m->is(Report::Option)) continue;
        diag::MessageReader r = m->reader();
        if (r.readString() == endName) return 0;
      }
      if (!w.debugger->isConnected()) fail("the connection ended without a reason");
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  fail(outcome.broken || outcome.exited ? "the connection stays open" : "the question is never answered");
}
