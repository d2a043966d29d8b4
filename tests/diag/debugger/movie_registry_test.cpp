// The player debugger's registry of movies and their debug-information files, against the test tool: what
// a file registers, the script ids the player hands out, the replies about movies, the out-of-sync notice,
// and the stops at breakpoints and steps of a registered legacy movie's lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "diag/debugger/player_debugger.h"
#include "net/loader/url_stream_client.h"
#include "platform/host/net/url_connection.h"
#include "platform/host/runloop/run_loop.h"
#include "player/core/player/load_movie.h"
#include "player/core/player/local_file_load.h"
#include "player/movie/timeline/script_player.h"
#include "tests/diag/debugger/debug_info_writer.h"
#include "tests/diag/debugger/driven_frame.h"
#include "tests/diag/debugger/player_under_debug.h"
#include "tests/support/http_test_server.h"
#include "tools/bundle/movie_tags.h"

namespace tarro::testing {
namespace {

namespace tags = tarro::movie_tags;
using coreplayer::ScriptPlayer;

std::vector<uint8_t> smallMovie() {
  coreplayer::SwfWriter w = tags::header(8, 2000, 2000, 12, 1);
  tags::showFrame(w);
  return tags::finish(w);
}

// Another movie of the player, deleted with the fixture.
struct ExtraMovies {
  explicit ExtraMovies(TestPlayer* p) : player(p) {}
  ~ExtraMovies() {
    player->enter([&] {
      for (ScriptPlayer* m : movies) delete m;
    });
  }
  ScriptPlayer* make(const char* url) {
    ScriptPlayer* m = nullptr;
    player->enter([&] {
      m = ScriptPlayer::create(player->gc, player);
      m->url = url;
    });
    movies.push_back(m);
    return m;
  }
  TestPlayer* player;
  std::vector<ScriptPlayer*> movies;
};

struct SwfInfoEntry {
  uint32_t index = 0;
  uint64_t id = 0;
  uint8_t noDebugInfo = 0;
  uint32_t swfSize = 0, swdSize = 0, scripts = 0, offsets = 0, breakpoints = 0, port = 0;
  std::string path, url, host;
};

std::vector<SwfInfoEntry> swfInfo(const DebuggerMessage& m) {
  MessageReader r = m.reader();
  std::vector<SwfInfoEntry> entries(r.readU16());
  for (SwfInfoEntry& e : entries) {
    e.index = r.readU32();
    e.id = r.readU64();
    if (!e.id) continue;
    e.noDebugInfo = r.readU8();
    r.readU8();
    r.readU16();
    e.swfSize = r.readU32();
    e.swdSize = r.readU32();
    e.scripts = r.readU32();
    e.offsets = r.readU32();
    e.breakpoints = r.readU32();
    e.port = r.readU32();
    e.path = r.readString();
    e.url = r.readString();
    e.host = r.readString();
    for (uint32_t pairs = r.readU32(); pairs; --pairs) {
      r.readU64();
      r.readU32();
    }
  }
  return entries;
}

TEST(DebuggerMovieRegistry, FileHeaderAndRecordsCutShort) {
  PlayerUnderDebug p;
  ExtraMovies extra(p.player);
  PlayerDebugger* d = p.debugger();
  ScriptPlayer* movie = extra.make("http://127.0.0.1:8080/dir/m.swf");

  // Version 5 is refused and changes nothing.
  std::vector<uint8_t> old = DebugInfoWriter(5).script(1, 0, "a.as", "x").bytes();
  EXPECT_FALSE(d->registerDebugInfo(old, movie));
  EXPECT_FALSE(d->isRegistered(movie));
  EXPECT_EQ(d->movieListSize(), 0u);
  EXPECT_EQ(d->breakReason(), PlayerDebugger::kNoBreak);

  // A first record of tag 4 registers the movie with no scripts.
  ASSERT_TRUE(d->registerDebugInfo(DebugInfoWriter(6).tag(4).script(1, 0, "a.as", "x").bytes(), movie));
  EXPECT_TRUE(d->isRegistered(movie));
  EXPECT_EQ(movie->debug.findDebugFile(1), nullptr);
  // Not connected yet: the movie waits for the tool before it runs.
  EXPECT_EQ(d->breakReason(), PlayerDebugger::kAwaitingMovie);
  EXPECT_TRUE(p.player->breakRequested);

  // A record cut short ends the read; the records before it stay.
  std::vector<uint8_t> cut =
      DebugInfoWriter(6).script(3, 1, "b.as", "y").line(3, 7, 40).script(4, 0, "c.as", "z").bytes();
  cut.resize(cut.size() - 3);
  ScriptPlayer* second = extra.make("http://127.0.0.1/other.swf");
  ASSERT_TRUE(d->registerDebugInfo(cut, second));
  ASSERT_TRUE(p.enableAndAccept());
  std::vector<DebuggerMessage> greeting;
  ASSERT_TRUE(p.client.readUntil(Report::BreakpointsWanted, 5000, &greeting));
  std::vector<std::string> scripts;
  for (const DebuggerMessage& m : greeting) {
    if (!m.is(Report::Script)) continue;
    MessageReader r = m.reader();
    uint32_t id = r.readU32();
    r.readU32();
    std::string name(r.readString());
    r.readString();
    scripts.push_back(name + "#" + std::to_string(id) + "@" + std::to_string(r.readU32()));
  }
  EXPECT_EQ(scripts, (std::vector<std::string>{"b.as#1@1"}));

  std::optional<DebuggerMessage> info = p.ask(Command::GetSwfInfo, CommandBuilder().u16(1).u16(0));
  ASSERT_TRUE(info && info->is(Report::SwfInfo));
  std::vector<SwfInfoEntry> entries = swfInfo(*info);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].index, 1u);
  EXPECT_NE(entries[0].id, 0u);
  EXPECT_EQ(entries[0].scripts, 1u);
  EXPECT_EQ(entries[0].offsets, 1u);
  EXPECT_EQ(entries[0].swdSize, cut.size());
  EXPECT_EQ(entries[0].port, 0xFFFFFFFFu);
  EXPECT_EQ(entries[0].host, "127.0.0.1");
  EXPECT_EQ(entries[0].path, "/other.swf");

  info = p.ask(Command::GetSwfInfo, CommandBuilder().u16(0).u16(0));
  ASSERT_TRUE(info);
  entries = swfInfo(*info);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].port, 8080u);
  EXPECT_EQ(entries[0].path, "/dir/m.swf");
  EXPECT_EQ(entries[0].scripts, 0u);
}

TEST(DebuggerMovieRegistry, ScriptIdsPerMovieAndTheRepliesAboutMovies) {
  PlayerUnderDebug p;
  ExtraMovies extra(p.player);
  PlayerDebugger* d = p.debugger();
  ASSERT_TRUE(p.greeted());

  ScriptPlayer* first = extra.make("http://127.0.0.1/first.swf");
  ScriptPlayer* second = extra.make("http://127.0.0.1/second.swf");
  std::vector<uint8_t> movieBytes = smallMovie();
  p.player->enter(
      [&] { first->pushStreamData(movieBytes.data(), int32_t(movieBytes.size()), nullptr, true); });
  std::vector<uint8_t> file = DebugInfoWriter().script(1, 0, "main.as", "trace(1)").line(1, 3, 10).bytes();

  // Connected: each registration announces its scripts at once, under ids of the player's own.
  std::vector<uint32_t> ids;
  for (ScriptPlayer* movie : {first, second}) {
    ASSERT_TRUE(d->registerDebugInfo(file, movie));
    std::vector<DebuggerMessage> seen;
    ASSERT_TRUE(p.client.readUntil(Report::BreakpointsWanted, 5000, &seen));
    std::vector<uint32_t> kinds;
    for (const DebuggerMessage& m : seen) {
      kinds.push_back(m.id);
      if (m.is(Report::Script)) ids.push_back(m.reader().readU32());
    }
    EXPECT_EQ(kinds, (std::vector<uint32_t>{20, 14, 19}));
  }
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2}));

  std::optional<DebuggerMessage> swf = p.ask(Command::GetSwf, CommandBuilder().u16(0));
  ASSERT_TRUE(swf && swf->is(Report::Swf));
  EXPECT_EQ(swf->payload, movieBytes);
  std::optional<DebuggerMessage> swd = p.ask(Command::GetSwd, CommandBuilder().u16(1));
  ASSERT_TRUE(swd && swd->is(Report::Swd));
  EXPECT_EQ(swd->payload, file);
  std::optional<DebuggerMessage> none = p.ask(Command::GetSwd, CommandBuilder().u16(9));
  ASSERT_TRUE(none && none->is(Report::Swd));
  EXPECT_TRUE(none->payload.empty());
  std::optional<DebuggerMessage> names = p.ask(Command::GetFunctionNames, CommandBuilder().u32(2).u32(0));
  ASSERT_TRUE(names && names->is(Report::FunctionNames));
  EXPECT_EQ(names->payload, (CommandBuilder().u32(2).u32(0).bytes()));

  // An unloaded movie leaves its index empty; the others keep theirs.
  EXPECT_TRUE(d->movieUnloaded(first));
  std::optional<DebuggerMessage> all = p.ask(Command::GetSwfInfo, CommandBuilder().u16(0xFFFF).u16(0));
  ASSERT_TRUE(all);
  std::vector<SwfInfoEntry> entries = swfInfo(*all);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].index, 0u);
  EXPECT_EQ(entries[0].id, 0u);
  EXPECT_EQ(entries[1].index, 1u);
  EXPECT_NE(entries[1].id, 0u);
  EXPECT_EQ(d->movieIndex(second), 1);

  // A destroyed movie's scripts are withdrawn.
  p.player->enter([&] { delete second; });
  extra.movies.pop_back();
  std::optional<DebuggerMessage> removed = p.client.readUntil(Report::ScriptRemoved);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->reader().readU32(), 2u);
  EXPECT_FALSE(d->isRegistered(second));
}

TEST(DebuggerMovieRegistry, TheGreetingListsEveryMoviesScriptsThenEveryMoviesBreakpoints) {
  PlayerUnderDebug p;
  ExtraMovies extra(p.player);
  PlayerDebugger* d = p.debugger();
  // Three movies registered before the tool connects: two scripts and two stored breakpoints, one script
  // and none, no scripts at all.
  ScriptPlayer* first = extra.make("http://127.0.0.1/first.swf");
  ScriptPlayer* second = extra.make("http://127.0.0.1/second.swf");
  ScriptPlayer* third = extra.make("http://127.0.0.1/third.swf");
  ASSERT_TRUE(d->registerDebugInfo(DebugInfoWriter()
                                       .script(1, 0, "a1.as", "")
                                       .script(2, 0, "a2.as", "")
                                       .line(1, 3, 10)
                                       .line(2, 5, 20)
                                       .breakpoint(2, 5)
                                       .breakpoint(1, 3)
                                       .bytes(),
                                   first));
  ASSERT_TRUE(
      d->registerDebugInfo(DebugInfoWriter().script(1, 0, "b.as", "").line(1, 7, 30).bytes(), second));
  ASSERT_TRUE(d->registerDebugInfo(DebugInfoWriter().bytes(), third));
  ASSERT_TRUE(p.enableAndAccept());
  std::vector<DebuggerMessage> greeting;
  std::optional<DebuggerMessage> wanted = p.client.readUntil(Report::BreakpointsWanted, 5000, &greeting);
  ASSERT_TRUE(wanted);
  greeting.push_back(*wanted);

  // Past the version, the parameters and the legacy listing: per movie its scripts, then per movie its
  // breakpoints, then the request for the tool's own.
  auto scripts = std::find_if(greeting.begin(), greeting.end(),
                              [](const DebuggerMessage& m) { return m.is(Report::ScriptCount); });
  ASSERT_NE(scripts, greeting.end());
  std::vector<uint32_t> kinds;
  std::vector<std::string> fields;
  for (auto m = scripts; m != greeting.end(); ++m) {
    kinds.push_back(m->id);
    MessageReader r = m->reader();
    if (m->is(Report::ScriptCount)) {
      uint32_t count = r.readU32();
      fields.push_back("count " + std::to_string(count) + " of movie " + std::to_string(r.readU32()));
    } else if (m->is(Report::Script)) {
      uint32_t id = r.readU32();
      r.readU32();
      std::string name(r.readString());
      r.readString();
      fields.push_back(name + "#" + std::to_string(id) + " of movie " + std::to_string(r.readU32()));
    } else if (m->is(Report::BreakpointsSet)) {
      std::string set = "set";
      for (uint32_t count = r.readU32(); count; --count) {
        diag::CodeLocation at = diag::CodeLocation::fromNarrow(r.readU32());
        set += " " + std::to_string(at.script) + ":" + std::to_string(at.line);
      }
      fields.push_back(set);
    }
  }
  const auto id = [](Report report) { return static_cast<uint32_t>(report); };
  EXPECT_EQ(kinds, (std::vector<uint32_t>{id(Report::ScriptCount), id(Report::Script), id(Report::Script),
                                          id(Report::ScriptCount), id(Report::Script),
                                          id(Report::BreakpointsSet), id(Report::BreakpointsSet),
                                          id(Report::BreakpointsSet), id(Report::BreakpointsWanted)}));
  EXPECT_EQ(fields, (std::vector<std::string>{"count 2 of movie 0", "a1.as#1 of movie 0",
                                              "a2.as#2 of movie 0", "count 1 of movie 1", "b.as#3 of movie 1",
                                              "set 1:3 2:5", "set", "set"}));
}

TEST(DebuggerMovieRegistry, OutOfSyncIsSentOnceUntilAMovieRegistersAgain) {
  PlayerUnderDebug p;
  ExtraMovies extra(p.player);
  PlayerDebugger* d = p.debugger();
  ASSERT_TRUE(p.greeted());
  ScriptPlayer* plain = extra.make("http://127.0.0.1/plain.swf");
  ScriptPlayer* marked = extra.make("http://127.0.0.1/marked.swf");
  std::fill(std::begin(marked->debugId), std::end(marked->debugId), uint8_t{0x11});

  auto countOutOfSync = [&] {
    // A question marks the end of what the registration sent.
    p.client.send(Command::GetOption, CommandBuilder().str("x"));
    int count = 0;
    p.serveUntil([&] {
      while (std::optional<DebuggerMessage> m = p.client.read(0)) {
        count += m->is(Report::OutOfSync);
        if (m->is(Report::Option)) return true;
      }
      return false;
    });
    return count;
  };
  ASSERT_TRUE(d->registerDebugInfo(DebugInfoWriter().identifier(0x22).bytes(), plain));
  EXPECT_EQ(countOutOfSync(), 0) << "an identifier against a movie without one is in sync";
  ASSERT_TRUE(d->registerDebugInfo(DebugInfoWriter().identifier(0x33).bytes(), marked));
  EXPECT_EQ(countOutOfSync(), 1);
  d->movieLoaded(plain);
  EXPECT_EQ(countOutOfSync(), 0);
  ASSERT_TRUE(d->registerDebugInfo(DebugInfoWriter().identifier(0x33).bytes(), marked));
  EXPECT_EQ(countOutOfSync(), 1);
  ASSERT_TRUE(d->registerDebugInfo(DebugInfoWriter().identifier(0x11).bytes(), marked));
  EXPECT_EQ(countOutOfSync(), 0);
}

TEST(DebuggerMovieRegistry, BreakpointStopsHoldThePlayerUntilTheToolContinuesOrSteps) {
  PlayerUnderDebug p;
  ExtraMovies extra(p.player);
  PlayerDebugger* d = p.debugger();
  ScriptPlayer* movie = extra.make("http://127.0.0.1/legacy.swf");
  // Lines 3, 4 and 5 of script 1 start at offsets 10, 20 and 30; line 4 was saved with a breakpoint.
  std::vector<uint8_t> file = DebugInfoWriter()
                                  .script(1, 0, "main.as", "")
                                  .line(1, 3, 10)
                                  .line(1, 4, 20)
                                  .line(1, 5, 30)
                                  .breakpoint(1, 4)
                                  .bytes();
  ASSERT_TRUE(d->registerDebugInfo(file, movie));
  ASSERT_TRUE(p.enableAndAccept());
  std::vector<DebuggerMessage> greeting;
  ASSERT_TRUE(p.client.readUntil(Report::BreakpointsWanted, 5000, &greeting));
  auto stored = std::find_if(greeting.begin(), greeting.end(),
                             [](const DebuggerMessage& m) { return m.is(Report::BreakpointsSet); });
  ASSERT_NE(stored, greeting.end());
  EXPECT_EQ(stored->payload, (CommandBuilder().u32(1).u32((4u << 16) | 1).bytes()));

  // The tool sets line 5 too; a line without code is not accepted.
  std::optional<DebuggerMessage> set = p.ask(Command::SetBreakpoint, CommandBuilder().u32((5u << 16) | 1));
  ASSERT_TRUE(set && set->is(Report::BreakpointsSet));
  EXPECT_EQ(set->payload, (CommandBuilder().u32(1).u32((5u << 16) | 1).bytes()));
  ASSERT_TRUE(p.ask(Command::SetOption, CommandBuilder().str("notify_on_failure").str("true")));
  set = p.ask(Command::SetBreakpoint, CommandBuilder().u32((6u << 16) | 1));
  ASSERT_TRUE(set);
  EXPECT_EQ(set->payload, (CommandBuilder().u32(0).bytes()));
  // The registration's wait for the tool is over.
  p.client.send(Command::Continue);
  ASSERT_TRUE(p.ask(Command::GetOption, CommandBuilder().str("x")));
  EXPECT_EQ(d->breakReason(), PlayerDebugger::kNoBreak);

  // A line without a breakpoint runs on.
  DrivenFrame outer(nullptr, 5, "");
  DrivenFrame inner(&outer, 10, "f");
  outer.thisId = inner.thisId = 77;
  EXPECT_FALSE(movie->debug.debuggerShouldBreak(movie, d, 10, 1, &inner, 10));

  // The breakpoint stops; what the tool sent is served during the wait, and its continue ends it.
  p.client.send(Command::GetBreakReason);
  p.client.send(Command::Continue);
  inner.at = 20;
  EXPECT_TRUE(movie->debug.debuggerShouldBreak(movie, d, 20, 1, &inner, 20));
  std::optional<DebuggerMessage> stop = p.client.readUntil(Report::Break);
  ASSERT_TRUE(stop);
  MessageReader r = stop->reader();
  EXPECT_EQ(r.readU32(), (4u << 16) | 1);
  EXPECT_EQ(r.readU64(), 77u);
  EXPECT_EQ(r.readString(), "f()\n");
  std::optional<DebuggerMessage> stack = p.client.read();
  ASSERT_TRUE(stack && stack->is(Report::BreakStack));
  r = stack->reader();
  EXPECT_EQ(r.readU32(), (4u << 16) | 1);
  EXPECT_EQ(r.readU32(), 2u);
  std::optional<DebuggerMessage> reason = p.client.read();
  ASSERT_TRUE(reason && reason->is(Report::BreakReason));
  r = reason->reader();
  EXPECT_EQ(r.readU16(), PlayerDebugger::kBreakpoint);
  EXPECT_EQ(r.readU16(), d->movieIndex(movie));
  std::optional<DebuggerMessage> continued = p.client.read();
  ASSERT_TRUE(continued && continued->is(Report::Continued));
  EXPECT_EQ(d->stoppedMovie(), nullptr);

  // Stepping over from a stop halts at the next line start as a finished step.
  p.client.send(Command::RemoveBreakpoint, CommandBuilder().u32((5u << 16) | 1));
  p.client.send(Command::StepOver);
  EXPECT_TRUE(movie->debug.debuggerShouldBreak(movie, d, 20, 1, &inner, 20));
  ASSERT_TRUE(p.client.readUntil(Report::Continued));
  EXPECT_FALSE(movie->debug.debuggerShouldBreak(movie, d, 25, 1, &inner, 25)) << "not a line start";
  p.client.send(Command::Continue);
  inner.at = 30;
  EXPECT_TRUE(movie->debug.debuggerShouldBreak(movie, d, 30, 1, &inner, 30));
  EXPECT_EQ(d->breakReason(), PlayerDebugger::kNoBreak) << "the continue cleared it";
  std::vector<DebuggerMessage> seen;
  ASSERT_TRUE(p.client.readUntil(Report::Continued, 5000, &seen));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().reader().readU32(), (5u << 16) | 1);

  // A stop with the tool gone does not wait.
  p.client.send(Command::Exit, CommandBuilder().u8(0));
  ASSERT_TRUE(p.serveUntil([&] { return !d->isConnected(); }));
  EXPECT_TRUE(movie->debug.debuggerShouldBreak(movie, d, 20, 1, &inner, 20));
}

// The player's loads over http, as the shell chooses them.
class HttpLoads : public coreplayer::LocalLoadServices {
 public:
  explicit HttpLoads(coreplayer::CorePlayer* player) : LocalLoadServices(player), player_(player) {}
  coreplayer::StreamLoader* createLoader(const coreplayer::StreamLoadRequest& request) override {
    if (coreplayer::StreamLoader* http = coreplayer::createUrlStreamLoader(player_, request)) return http;
    return LocalLoadServices::createLoader(request);
  }

 private:
  coreplayer::CorePlayer* player_;
};

TEST(DebuggerMovieRegistry, ALegacyMovieLoadedByUrlWaitsForItsDebugInformationBesideIt) {
  host::net::setLoopbackOnly(true);
  coreplayer::SwfWriter w = tags::header(8, 2000, 2000, 12, 2);
  tags::enableDebugger2(w, "s3cret");
  tags::showFrame(w);
  tags::showFrame(w);
  std::vector<uint8_t> movie = tags::finish(w);
  std::vector<uint8_t> file = DebugInfoWriter().script(1, 0, "main.as", "").line(1, 3, 10).bytes();
  // The file arrives late, or not at all (the server answers 404): either way the movie waits for the
  // answer and then plays.
  for (bool served : {true, false}) {
    HttpTestServer server;
    server.route("/dir/m.swf", HttpTestServer::Route().chunk(std::string(movie.begin(), movie.end())));
    if (served)
      server.route("/dir/m.swd",
                   HttpTestServer::Route().delayMs(400).chunk(std::string(file.begin(), file.end())));
    ASSERT_TRUE(server.start());

    PlayerUnderDebug p;
    PlayerDebugger* d = p.debugger();
    HttpLoads loads(p.player);
    p.player->enter(
        [&] { EXPECT_NE(coreplayer::loadMovie(*p.player, loads, server.url("/dir/m.swf")), nullptr); });
    auto pump = [&](const std::function<bool()>& done) {
      for (int i = 0; i < 1000 && !done(); i++) {
        host::RunLoop::current().runFor(5'000'000);
        p.player->processAsyncMessages(1);
      }
      return done();
    };
    ScriptPlayer* root = p.player->rootMovie();
    if (served) {
      ASSERT_TRUE(pump([&] { return d->isAwaitingDebugInfo(root) && root->loadedCompletely; }));
      EXPECT_FALSE(p.player->firstFrameShown) << "the movie is in, its debug information is not";
    }
    ASSERT_TRUE(pump([&] { return p.player->firstFrameShown; })) << served;
    EXPECT_FALSE(d->isAwaitingDebugInfo(root));
    EXPECT_EQ(d->isRegistered(root), served);
    if (served) {
      ASSERT_NE(root->debug.findDebugFile(1), nullptr);
      EXPECT_EQ(root->debug.findDebugFile(1)->name, "main.as");
    }
    std::vector<std::string> targets;
    for (const HttpTestServer::Request& r : server.requests()) targets.push_back(r.target);
    EXPECT_EQ(targets, (std::vector<std::string>{"/dir/m.swf", "/dir/m.swd"}));
  }
  host::net::setLoopbackOnly(false);
}

TEST(DebuggerMovieRegistry, OnConnectingEveryUnregisteredLegacyMovieAsksForItsFile) {
  host::net::setLoopbackOnly(true);
  std::vector<uint8_t> file = DebugInfoWriter().script(1, 0, "late.as", "").bytes();
  HttpTestServer server;
  server.route("/late.swd", HttpTestServer::Route().chunk(std::string(file.begin(), file.end())));
  ASSERT_TRUE(server.start());
  PlayerUnderDebug p;
  PlayerDebugger* d = p.debugger();
  ScriptPlayer* root = p.player->rootMovie();
  root->url = server.url("/late.swf");
  ASSERT_TRUE(p.greeted());
  EXPECT_TRUE(d->isAwaitingDebugInfo(root));
  for (int i = 0; i < 1000 && !d->isRegistered(root); i++) {
    host::RunLoop::current().runFor(5'000'000);
    p.player->processAsyncMessages(1);
  }
  EXPECT_TRUE(d->isRegistered(root));
  EXPECT_FALSE(d->isAwaitingDebugInfo(root));
  // Registered while connected: its scripts are announced at once.
  std::optional<DebuggerMessage> script = p.client.readUntil(Report::Script);
  ASSERT_TRUE(script);
  MessageReader r = script->reader();
  r.readU32();
  r.readU32();
  EXPECT_EQ(r.readString(), "late.as");
  host::net::setLoopbackOnly(false);
}

}  // namespace
}  // namespace tarro::testing
