// The player debugger of a real core player, started for debugging or not, against the test tool on
// 127.0.0.1: when it connects, the greeting, the trace, the pause after a frame that sent something, and the
// answers to the tool's commands and options.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "diag/debugger/player_debugger.h"
#include "legacy/object/script_atom.h"
#include "platform/host/clock.h"
#include "player/core/player/local_file_load.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/settings_manager.h"
#include "player/core/util/vexil_string16.h"
#include "player/movie/timeline/script_player.h"
#include "tests/diag/debugger/debug_info_writer.h"
#include "tests/diag/debugger/debugger_client.h"
#include "tests/diag/debugger/player_under_debug.h"
#include "tests/player/core/playing_movie.h"
#include "tests/player/test_player.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/stub_resolver.h"
#include "tools/bundle/movie_tags.h"

namespace diag {
namespace {

using tarro::testing::CommandBuilder;
using tarro::testing::DebuggerClient;
using tarro::testing::DebuggerMessage;
using tarro::testing::PlayerUnderDebug;
using tarro::testing::textOf;

TEST(PlayerDebugger, NoConnectionWithoutTheTagOrWithoutTheDebuggingSwitch) {
  {
    PlayerUnderDebug p;
    EXPECT_NE(p.debugger(), nullptr);
    p.player->debugger->poll();
    EXPECT_EQ(p.listener.accept(100), -1);
  }
  {
    PlayerUnderDebug p(false);
    EXPECT_EQ(p.debugger(), nullptr);
    p.player->enableDebugger("s3cret");
    EXPECT_EQ(p.listener.accept(100), -1);
  }
}

TEST(PlayerDebugger, GreetingInOrderThenTraceAndPauseAfterTheFrame) {
  PlayerUnderDebug p;
  p.player->rootMovie()->url = "http://127.0.0.1/root.swf";
  ASSERT_TRUE(p.enableAndAccept());
  std::vector<DebuggerMessage> greeting;
  ASSERT_TRUE(p.client.readUntil(Report::BreakpointsWanted, 5000, &greeting));
  std::vector<uint32_t> ids;
  for (const DebuggerMessage& m : greeting) ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<uint32_t>{62, 26, 12, 12, 13}));
  EXPECT_EQ(greeting[1].reader().readU32(), static_cast<uint32_t>(p.player->contentVersion()));
  EXPECT_EQ(greeting[1].payload.back(), 8);
  EXPECT_EQ(textOf(greeting[2]), "movie");
  EXPECT_EQ(textOf(greeting[2], 1), "http://127.0.0.1/root.swf");
  EXPECT_EQ(textOf(greeting[3]), "password");
  EXPECT_EQ(textOf(greeting[3], 1), "s3cret");
  // The password went to the tool and nowhere else.
  for (const std::string& line : p.player->logLines)
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;

  // The same tag again greets nobody: the next message is the answer to the tool's question.
  p.player->enableDebugger("s3cret");
  std::optional<DebuggerMessage> reply = p.ask(Command::GetOption, CommandBuilder().str("wide_line_player"));
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->is(Report::Option));

  p.player->legacyTrace("tick");
  std::optional<DebuggerMessage> trace = p.client.read();
  ASSERT_TRUE(trace && trace->is(Report::Trace));
  EXPECT_EQ(textOf(*trace), "tick");

  EXPECT_FALSE(p.debugger()->isSuspended());
  p.player->debugger->endOfFrame();
  std::optional<DebuggerMessage> paused = p.client.read();
  ASSERT_TRUE(paused && paused->is(Report::Paused));
  EXPECT_TRUE(p.debugger()->isSuspended());
  // A frame that sent nothing but the pause does not pause again.
  p.client.send(Command::ResumeProcessing);
  EXPECT_TRUE(p.serveUntil([&] { return !p.debugger()->isSuspended(); }));
  p.player->debugger->endOfFrame();
  EXPECT_FALSE(p.debugger()->isSuspended());

  // CommandExit ends the connection; the player plays on undebugged.
  p.client.send(Command::Exit, CommandBuilder().u8(1));
  EXPECT_TRUE(p.serveUntil([&] { return !p.debugger()->isConnected(); }));
  EXPECT_TRUE(p.client.closedByPeer());
}

TEST(PlayerDebugger, APausedLegacyPlayerPlaysNoFrameUntilTheToolResumes) {
  PlayerUnderDebug p;
  // The player's clock is the test's, from before the movie starts.
  int32_t now = 10000;
  p.player->now = now;
  coreplayer::SwfWriter w = tarro::movie_tags::header(8, 2000, 2000, 12, 4);
  for (int i = 0; i < 4; ++i) tarro::movie_tags::showFrame(w);
  ASSERT_TRUE(p.loadRootMovie(tarro::movie_tags::finish(w)));
  ASSERT_TRUE(p.greeted());
  coreplayer::ScriptPlayer* root = p.player->rootMovie();
  auto tick = [&] {
    now += 100;
    p.player->now = now;
    p.player->doPlayTick(true);
  };
  // The first frame the tool hears of (its menu state, at least) ends in a pause.
  for (int i = 0; i < 20 && !p.debugger()->isSuspended(); ++i) tick();
  ASSERT_TRUE(p.debugger()->isSuspended());
  ASSERT_TRUE(p.client.readUntil(Report::Paused));
  int32_t held = root->currentFrame;
  for (int i = 0; i < 5; ++i) tick();
  EXPECT_EQ(root->currentFrame, held) << "no frame work while paused";
  // The resume is read by the held ticks themselves.
  p.client.send(Command::ResumeProcessing);
  for (int i = 0; i < 200 && root->currentFrame == held; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    tick();
  }
  EXPECT_NE(root->currentFrame, held);
}

TEST(PlayerDebugger, OptionsAsTheToolSetsAndReadsThem) {
  PlayerUnderDebug p;
  ASSERT_TRUE(p.greeted());
  struct Case {
    Command command;
    const char* name;
    const char* value;
    const char* replyName;
    const char* replyValue;
  };
  const Case cases[] = {
      {Command::SetOption, "disable_script_stuck", "true", "disable_script_stuck", "false"},
      {Command::GetOption, "no_such_option", nullptr, "no_such_option", "undefined"},
      {Command::SetOption, "break_on_fault", "yes", "break_on_fault", "false"},
      {Command::SetOption, "BREAK_ON_FAULT", "TRUE", "BREAK_ON_FAULT", "true"},
      {Command::GetOption, "break_on_fault", nullptr, "break_on_fault", "true"},
      {Command::GetOption, "wide_line_player", nullptr, "wide_line_player", "true"},
      {Command::GetOption, "concurrent_player", nullptr, "concurrent_player", "true"},
      {Command::SetOption, "notify_on_failure", "on", "notify_on_failure", "true"},
      {Command::SetOption, "concurrent_debugger", "1", "concurrent_debugger", "true"},
      {Command::SetOption, "script_timeout", "2500", "script_timeout", "2500"},
      {Command::SetOption, "Disable_Script_Stuck_Dialog", "on", "Disable_Script_Stuck_Dialog", "true"},
      // Options of the script machine and its debugger: this player has neither.
      {Command::SetOption, "verbose", "true", "verbose", "undefined"},
      {Command::GetOption, "getter_timeout", nullptr, "getter_timeout", "0"},
      {Command::GetOption, "can_terminate", nullptr, "can_terminate", "false"},
      {Command::GetOption, "can_call_functions", nullptr, "can_call_functions", "true"},
  };
  for (const Case& c : cases) {
    CommandBuilder b;
    b.str(c.name);
    if (c.value) b.str(c.value);
    std::optional<DebuggerMessage> reply = p.ask(c.command, b);
    ASSERT_TRUE(reply) << c.name;
    EXPECT_TRUE(reply->is(Report::Option)) << c.name;
    EXPECT_EQ(textOf(*reply), c.replyName);
    EXPECT_EQ(textOf(*reply, 1), c.replyValue) << c.name;
  }
  // A set option is remembered for players that join later.
  std::vector<std::string> stored;
  auto* agent = dynamic_cast<PlayerDebuggerAgent*>(p.player->debuggerAgent);
  ASSERT_NE(agent, nullptr);
  agent->replayOptions(
      [&](const std::string& name, const std::string& value) { stored.push_back(name + "=" + value); });
  EXPECT_NE(std::find(stored.begin(), stored.end(), "BREAK_ON_FAULT=TRUE"), stored.end());
  EXPECT_EQ(p.player->scriptTimeLimit(), 2500);
  EXPECT_TRUE(p.player->disableScriptStuckDialog);

  // A load the player cannot open reaches the tool (the local load road has no loader for http); one it
  // starts does not. With break_on_fault on, the failed URL asks for a stop with reason 3 after its report.
  coreplayer::LocalLoadServices loads(p.player);
  coreplayer::LoadTarget level;
  level.level = 1;
  for (const char* url : {"file:///dev/null", "http://127.0.0.1:1/missing.swf"}) {
    p.player->enter([&] {
      coreplayer::loadFile(*p.player, loads, url, level, std::nullopt, 0, std::string(), nullptr, nullptr);
    });
  }
  std::vector<DebuggerMessage> before;
  std::optional<DebuggerMessage> urlError = p.client.readUntil(Report::UrlError, 5000, &before);
  ASSERT_TRUE(urlError);
  EXPECT_EQ(textOf(*urlError), "http://127.0.0.1:1/missing.swf");
  for (const DebuggerMessage& m : before) EXPECT_FALSE(m.is(Report::UrlError)) << textOf(m);
  EXPECT_EQ(p.debugger()->breakReason(), PlayerDebugger::kFault);
  EXPECT_TRUE(p.debugger()->stopRequested());
}

TEST(PlayerDebugger, CommandsAnswerAsWhenNothingIsStopped) {
  PlayerUnderDebug p;
  ASSERT_TRUE(p.greeted());

  std::optional<DebuggerMessage> reason = p.ask(Command::GetBreakReason);
  ASSERT_TRUE(reason && reason->is(Report::BreakReason));
  MessageReader r = reason->reader();
  EXPECT_EQ(r.readU16(), 0);
  EXPECT_EQ(r.readU16(), 0xFFFF);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.readU32(), 0xFFFFFFFFu);

  std::optional<DebuggerMessage> players = p.ask(Command::ListPlayers);
  ASSERT_TRUE(players && players->is(Report::PlayerList));
  EXPECT_EQ(players->payload.size(), 4u);
  EXPECT_EQ(players->reader().readU32(), p.debugger()->playerId());

  std::optional<DebuggerMessage> active =
      p.ask(Command::SelectPlayer, CommandBuilder().u32(p.debugger()->playerId()));
  ASSERT_TRUE(active && active->is(Report::ActivePlayer));
  EXPECT_EQ(active->payload, (CommandBuilder().u32(p.debugger()->playerId()).u8(1).bytes()));

  // No movie accepts the line: nothing with notify_on_failure off, an empty set with it on.
  p.client.send(Command::SetBreakpoint, CommandBuilder().u32((12u << 16) | 1));
  std::optional<DebuggerMessage> next = p.ask(Command::GetOption, CommandBuilder().str("notify_on_failure"));
  ASSERT_TRUE(next && next->is(Report::Option));
  p.ask(Command::SetOption, CommandBuilder().str("notify_on_failure").str("true"));
  std::optional<DebuggerMessage> none = p.ask(Command::SetBreakpoint, CommandBuilder().u32((12u << 16) | 1));
  ASSERT_TRUE(none && none->is(Report::BreakpointsSet));
  EXPECT_EQ(none->payload, (CommandBuilder().u32(0).bytes()));

  // Ignored ids, and those that need a script machine (this player has none), then a question: its answer
  // comes next.
  for (uint32_t id : {10u, 41u, 44u, 47u, 48u, 51u, 52u, 55u, 200u})
    p.client.send(static_cast<Command>(id), CommandBuilder().u32(7));
  std::optional<DebuggerMessage> after = p.ask(Command::GetFrame, CommandBuilder().u32(0));
  ASSERT_TRUE(after && after->is(Report::Frame));
  EXPECT_EQ(after->payload, (CommandBuilder().u32(0xFFFFFFFFu).bytes()));

  // A short command runs with zeros: a GetOption without its name answers the empty name.
  std::optional<DebuggerMessage> empty = p.ask(Command::GetOption);
  ASSERT_TRUE(empty && empty->is(Report::Option));
  EXPECT_EQ(textOf(*empty, 1), "undefined");
}

TEST(PlayerDebugger, ThePlayerListHoldsEveryRegisteredPlayerOfTheTree) {
  PlayerUnderDebug p;
  ASSERT_TRUE(p.greeted());
  const uint32_t root = p.debugger()->playerId();
  auto listed = [&] {
    std::optional<DebuggerMessage> reply = p.ask(Command::ListPlayers);
    EXPECT_TRUE(reply && reply->is(Report::PlayerList));
    return reply ? reply->payload : std::vector<uint8_t>{};
  };
  EXPECT_EQ(listed(), (CommandBuilder().u32(root).bytes()));
  // A child player registers with the tree's agent; the tool did not ask to hear from it, and yet it is a
  // player of the list.
  tarro::testing::TestPlayer* child = p.world.makePlayer(p.player);
  auto* childDebugger = dynamic_cast<PlayerDebugger*>(child->debugger.get());
  ASSERT_NE(childDebugger, nullptr);
  ASSERT_NE(childDebugger->playerId(), root);
  EXPECT_EQ(listed(), (CommandBuilder().u32(root).u32(childDebugger->playerId()).bytes()));
  tarro::testing::TestPlayerWorld::destroyPlayer(child);
  EXPECT_EQ(listed(), (CommandBuilder().u32(root).bytes()));
}

TEST(PlayerDebugger, AMessageTooShortForItsIdIsAZoomIn) {
  // The view outlives the player that shows through it.
  tarro::testing::FixedView view;
  PlayerUnderDebug p;
  auto* stage = dynamic_cast<coreplayer::PlayerDisplayList*>(p.player->mainDisplayList.get());
  ASSERT_NE(stage, nullptr);
  stage->setView(&view);
  coreplayer::ScriptPlayer* root = p.pushRootMovie(4000, 3000, 3);
  ASSERT_TRUE(p.greeted());
  // What the tool's own zoom in does.
  p.client.send(Command::ZoomIn);
  ASSERT_TRUE(p.serveUntil([&] { return !stage->zoomRect.isEmpty(); }));
  const coreplayer::SRECT zoomed = stage->zoomRect;
  const int32_t frame = root->currentFrame;
  const bool playing = root->playing();

  // The bytes of a message that holds less than its id, as the socket's queue hands them over: read as a
  // whole word, the id is 0, never the exit, the step forward or the play toggle their bytes begin.
  const std::vector<std::vector<uint8_t>> cases = {{}, {13}, {8, 0}, {5, 0, 0}};
  for (const std::vector<uint8_t>& bytes : cases) {
    stage->zoomShowAll();
    ASSERT_TRUE(stage->zoomRect.isEmpty());
    p.debugger()->queue().push({DebuggerSocketEvent::Kind::Data, 0, bytes});
    p.player->debugger->poll();
    EXPECT_EQ(stage->zoomRect, zoomed) << bytes.size() << " bytes";
    EXPECT_TRUE(p.debugger()->isConnected()) << bytes.size() << " bytes";
    EXPECT_EQ(root->currentFrame, frame) << bytes.size() << " bytes";
    EXPECT_EQ(root->playing(), playing) << bytes.size() << " bytes";
  }
  // The tool is still served.
  p.client.send(Command::GetOption, CommandBuilder().str("x"));
  std::optional<DebuggerMessage> reply;
  EXPECT_TRUE(p.serveUntil([&] { return (reply = p.client.readUntil(Report::Option, 0)).has_value(); }));
  stage->setView(nullptr);
}

TEST(PlayerDebugger, QualityAndRootTimelineCommands) {
  PlayerUnderDebug p;
  ASSERT_TRUE(p.greeted());
  auto run = [&](Command id, const CommandBuilder& b = {}) {
    // The commands have no reply: a question after them shows they ran.
    p.client.send(id, b);
    ASSERT_TRUE(p.ask(Command::GetOption, CommandBuilder().str("x")));
  };
  run(Command::SetQuality, CommandBuilder().str("BEST"));
  EXPECT_STREQ(p.player->qualityName(), "BEST");
  run(Command::SetQuality, CommandBuilder().str("SHINY"));
  EXPECT_STREQ(p.player->qualityName(), "BEST");
  run(Command::SetQuality, CommandBuilder().str("low"));
  EXPECT_STREQ(p.player->qualityName(), "LOW");

  coreplayer::ScriptPlayer* root = p.player->rootMovie();
  bool playing = root->playing();
  run(Command::TogglePlay);
  EXPECT_NE(root->playing(), playing);
  run(Command::TogglePlay);
  EXPECT_EQ(root->playing(), playing);
  uint16_t loop = root->flags & coreplayer::ScriptThread::kLoop;
  run(Command::ToggleLoop);
  EXPECT_NE(root->flags & coreplayer::ScriptThread::kLoop, loop);
  run(Command::Back);
  EXPECT_FALSE(root->playing());
  EXPECT_LE(root->currentFrame, 0);
}

TEST(PlayerDebugger, TheRootTimelineStepsForwardAndBackAndRewinds) {
  PlayerUnderDebug p;
  coreplayer::ScriptPlayer* root = p.pushRootMovie(2000, 2000, 3);
  ASSERT_TRUE(p.greeted());
  struct Case {
    Command command;
    int32_t frame;
  };
  const Case cases[] = {{Command::Rewind, 0}, {Command::Forward, 1}, {Command::Forward, 2},
                        {Command::Back, 1},   {Command::Rewind, 0},  {Command::Back, 0}};
  for (const Case& c : cases) {
    p.client.send(c.command);
    ASSERT_TRUE(p.ask(Command::GetOption, CommandBuilder().str("x")));
    EXPECT_EQ(root->currentFrame, c.frame) << static_cast<int>(c.command);
    EXPECT_FALSE(root->playing());
  }
}

TEST(PlayerDebugger, ErrorsAreReportedByKindAndStopWithBreakOnFault) {
  PlayerUnderDebug p;
  ASSERT_TRUE(p.greeted());
  struct Case {
    PlayerDebugger::ErrorKind kind;
    Report report;
    std::vector<uint8_t> payload;
  };
  const std::vector<uint8_t> thrown = {1, 5, 0};
  const Case cases[] = {
      {PlayerDebugger::kRecursionLimit, Report::RecursionLimit, {}},
      {PlayerDebugger::kPrototypeLimit, Report::PrototypeLimit, {}},
      {PlayerDebugger::kUrlFailed, Report::UrlError, CommandBuilder().str("http://127.0.0.1:1/x").bytes()},
      {PlayerDebugger::kScriptException, Report::Exception,
       CommandBuilder().u32(0).str("Error: boom").u8(1).u8(1).u8(5).u8(0).bytes()},
  };
  for (bool breakOnFault : {false, true}) {
    p.ask(Command::SetOption, CommandBuilder().str("break_on_fault").str(breakOnFault ? "true" : "false"));
    for (const Case& c : cases) {
      p.client.send(Command::Continue);
      ASSERT_TRUE(p.ask(Command::GetOption, CommandBuilder().str("x")));
      const char* text = c.kind == PlayerDebugger::kUrlFailed ? "http://127.0.0.1:1/x" : "Error: boom";
      p.debugger()->reportError(c.kind, text,
                                c.kind == PlayerDebugger::kScriptException ? thrown : std::vector<uint8_t>{});
      std::optional<DebuggerMessage> m = p.client.read();
      ASSERT_TRUE(m);
      EXPECT_EQ(m->id, static_cast<uint32_t>(c.report));
      EXPECT_EQ(m->payload, c.payload);
      EXPECT_EQ(p.debugger()->breakReason(),
                breakOnFault ? PlayerDebugger::kFault : PlayerDebugger::kNoBreak);
      EXPECT_EQ(p.debugger()->stopRequested(), breakOnFault);
    }
  }
}

TEST(PlayerDebugger, ChildPlayerJoiningAConcurrentToolIsAnnouncedAndTakesTheStoredOptions) {
  PlayerUnderDebug p;
  ASSERT_TRUE(p.greeted());
  ASSERT_TRUE(p.ask(Command::SetOption, CommandBuilder().str("concurrent_debugger").str("true")));
  ASSERT_TRUE(p.ask(Command::SetOption, CommandBuilder().str("wide_line_debugger").str("on")));

  tarro::testing::TestPlayer* child = p.world.makePlayer(p.player);
  auto* childDebugger = dynamic_cast<PlayerDebugger*>(child->debugger.get());
  ASSERT_NE(childDebugger, nullptr);
  EXPECT_NE(childDebugger->playerId(), p.debugger()->playerId());
  std::vector<DebuggerMessage> before;
  std::optional<DebuggerMessage> created = p.client.readUntil(Report::PlayerCreated, 5000, &before);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->payload, (CommandBuilder().u32(childDebugger->playerId()).bytes()));
  // The child's greeting is its own: announced by a switch to its id.
  ASSERT_GE(before.size(), 2u);
  EXPECT_TRUE(before[before.size() - 2].is(Report::PlayerSwitch));
  EXPECT_EQ(before[before.size() - 2].reader().readU32(), childDebugger->playerId());
  EXPECT_TRUE(before.back().is(Report::Version));
  ASSERT_TRUE(p.client.readUntil(Report::BreakpointsWanted));
  EXPECT_EQ(childDebugger->getOption("wide_line_debugger"), "true");
  EXPECT_EQ(childDebugger->getOption("break_on_fault"), "false");

  // The tool selects the child, which answers; when the child leaves, the tool hears of it and the root is
  // active again.
  std::optional<DebuggerMessage> selected =
      p.ask(Command::SelectPlayer, CommandBuilder().u32(childDebugger->playerId()), child);
  ASSERT_TRUE(selected && selected->is(Report::ActivePlayer));
  EXPECT_EQ(selected->payload, (CommandBuilder().u32(childDebugger->playerId()).u8(1).bytes()));
  tarro::testing::TestPlayerWorld::destroyPlayer(child);
  std::optional<DebuggerMessage> exit = p.client.readUntil(Report::PlayerExit);
  ASSERT_TRUE(exit);
  std::optional<DebuggerMessage> active = p.client.readUntil(Report::ActivePlayer);
  ASSERT_TRUE(active);
  EXPECT_EQ(active->reader().readU32(), p.debugger()->playerId());
}

TEST(PlayerDebugger, ControlCommandsInXml) {
  PlayerUnderDebug p;
  PlayerDebugger* d = p.debugger();
  coreplayer::ScriptPlayer* root = p.player->rootMovie();
  struct Case {
    const char* text;
    const char* quality;
  };
  const Case cases[] = {
      {"<SETQUALITY VALUE='LOW'/>", "LOW"},
      {"<toggle id='highquality'/>", "HIGH"},
      {"<TOGGLE ID='HIGHQUALITY'/>", "LOW"},
      {"SETQUALITY VALUE='BEST'", "LOW"},
      {"<!-- <SETQUALITY VALUE='BEST'/> -->", "LOW"},
      {"<SETQUALITY/>", "LOW"},
      {"<NOSUCH VALUE='BEST'/>", "LOW"},
      {"", "LOW"},
  };
  for (const Case& c : cases) {
    d->handleControlXml(c.text);
    EXPECT_STREQ(p.player->qualityName(), c.quality) << c.text;
  }
  EXPECT_FALSE(p.player->autoQuality);
  bool playing = root->playing();
  d->handleControlXml("<TOGGLE ID='PLAY'/>");
  EXPECT_NE(root->playing(), playing);
  uint16_t loop = root->flags & coreplayer::ScriptThread::kLoop;
  d->handleControlXml("<TOGGLE ID='LOOP'/>");
  EXPECT_NE(root->flags & coreplayer::ScriptThread::kLoop, loop);
}

TEST(PlayerDebugger, MenuMasksFollowTheRootMovieAndTheView) {
  PlayerUnderDebug p;
  coreplayer::ScriptPlayer* root = p.player->rootMovie();
  auto* view = dynamic_cast<coreplayer::PlayerDisplayList*>(p.player->mainDisplayList.get());
  ASSERT_NE(view, nullptr);
  struct Case {
    const char* name;
    bool loaded;
    int32_t frames, frame;
    uint16_t flags;  // playing, loop, ended
    bool zoomed, actualSize;
    int32_t quality;
    uint32_t enabled, selected;
  };
  using T = coreplayer::ScriptThread;
  const Case cases[] = {
      {"loading", false, 5, 2, T::kPlaying, false, false, 1, 0, 0},
      {"one frame, stopped", true, 1, 0, 0, false, false, 1, 0x107D | 0x400, 0x8 | 0x20},
      {"ended", true, 1, 0, T::kEnded, false, false, 0, 0x107D, 0x8 | 0x10},
      {"many frames, later frame, playing, looping", true, 9, 3, T::kPlaying | T::kLoop, false, false, 2,
       0x107D | 0x180 | 0x400 | 0xA00, 0x8 | 0x40 | 0x80 | 0x100},
      {"zoomed", true, 2, 0, 0, true, false, 1, 0x107F | 0x180 | 0x400, 0x20},
      {"100 %", true, 1, 0, 0, false, true, 1, 0x107D | 0x400, 0x4 | 0x20},
  };
  for (const Case& c : cases) {
    root->loadedCompletely = c.loaded;
    root->frameCount = c.frames;
    root->currentFrame = c.frame;
    root->flags = c.flags;
    view->zoomRect = c.zoomed ? coreplayer::SRECT{0, 200, 0, 200} : coreplayer::SRECT{};
    view->viewFlags = c.actualSize ? coreplayer::kScaleNoScale : coreplayer::kScaleShowAll;
    p.player->frameQuality = c.quality;
    uint32_t enabled = 1, selected = 1;
    p.debugger()->menuMasks(&enabled, &selected);
    EXPECT_EQ(enabled, c.enabled) << c.name;
    EXPECT_EQ(selected, c.selected) << c.name;
  }

  // Connected, the state goes once per change.
  root->flags = 0;
  ASSERT_TRUE(p.greeted());
  p.player->debugger->poll();
  p.player->debugger->poll();
  root->flags = T::kLoop;
  p.player->debugger->poll();
  p.client.send(Command::GetOption, CommandBuilder().str("y"));
  std::vector<DebuggerMessage> seen;
  ASSERT_TRUE(p.serveUntil([&] {
    while (std::optional<DebuggerMessage> m = p.client.read(0)) {
      seen.push_back(*m);
      if (m->is(Report::Option)) return true;
    }
    return false;
  }));
  std::vector<uint32_t> selected;
  for (const DebuggerMessage& m : seen) {
    if (!m.is(Report::MenuState)) continue;
    MessageReader r = m.reader();
    r.readU32();
    selected.push_back(r.readU32());
  }
  EXPECT_EQ(selected, (std::vector<uint32_t>{0x4 | 0x20, 0x4 | 0x20 | 0x100}));
}

TEST(PlayerDebugger, ARefusingMachineGetsFourAttemptsTenMillisecondsApart) {
  host::ScopedVirtualClock clock(0);
  int refusing;
  {
    tarro::support::LoopbackListener closed;
    refusing = closed.port();
  }
  PlayerUnderDebug p;
  PlayerDebuggerAgent::setOutgoingPortForTesting(refusing);
  p.player->enter([&] {
    coreplayer::SettingsManager& settings = *p.player->settings;
    settings.setBool("debuggerLocalhost", false);
    settings.setBool("debuggerDontShow", false);
    coreplayer::VexilString16 machine = coreplayer::VexilString16::fromUtf8(*p.player, "127.0.0.1", 10);
    settings.setAtom("debuggerMachine", coreplayer::stringAtom(p.player->internString16(machine.rep())));
  });
  // The prompt, by the time on the clock it came at.
  std::vector<int64_t> prompts;
  p.player->debuggerHostPrompt = [&]() -> std::optional<std::string> {
    prompts.push_back(host::monotonicNanos());
    return std::nullopt;
  };
  int64_t before = host::monotonicNanos();
  p.player->breakRequested = true;
  p.player->enableDebugger("s3cret");
  // Three pauses between four attempts, on the clock, and only then the prompt.
  const int64_t pause = PlayerDebugger::kConnectRetryMs * 1000000ll;
  EXPECT_EQ(host::monotonicNanos() - before, 3 * pause);
  EXPECT_EQ(prompts, (std::vector<int64_t>{before + 3 * pause}));
  EXPECT_FALSE(p.debugger()->isConnected());
  // The player runs on undebugged: no break is pending, no frame is held.
  EXPECT_FALSE(p.player->breakRequested);
  p.player->debugger->endOfFrame();
  p.player->debugger->poll();
  EXPECT_FALSE(p.debugger()->isSuspended());
}

TEST(PlayerDebugger, OnlyLoopbackHostsAreConnectedTo) {
  PlayerUnderDebug p;
  // The tag's connect tries the configured host ("localhost" by default) and reaches the tool.
  ASSERT_TRUE(p.greeted());
  p.client.send(Command::Exit, CommandBuilder().u8(0));
  ASSERT_TRUE(p.serveUntil([&] { return !p.debugger()->isConnected(); }));

  tarro::support::LoopbackListener other;
  p.debugger()->connectTo("192.0.2.7", other.port());
  EXPECT_FALSE(p.debugger()->isConnected());
  EXPECT_EQ(other.accept(100), -1);
  int naming = 0;
  for (const std::string& line : p.player->logLines) naming += line.find("192.0.2.7") != std::string::npos;
  EXPECT_EQ(naming, 1);

  // "localhost" counts only as far as every address it resolves to is loopback.
  auto resolver = std::make_shared<tarro::testing::StubResolver>();
  resolver->names["localhost"] = {"127.0.0.1", "192.0.2.9"};
  host::net::setSocketCalls(resolver);
  p.debugger()->connectTo("localhost", other.port());
  host::net::setSocketCalls(nullptr);
  EXPECT_FALSE(p.debugger()->isConnected());
  EXPECT_EQ(other.accept(100), -1);
}

}  // namespace
}  // namespace diag

namespace tarro::testing {
namespace {

// The settings a debugging launch writes, inside the player.
void configure(TestPlayer* player, const std::function<void(coreplayer::SettingsManager&)>& write) {
  player->enter([&] { write(*player->settings); });
}

TEST(PlayerDebuggerConnecting, ListenModeAcceptsOnLoopbackAndNeverConnectsOut) {
  PlayerUnderDebug p;
  configure(p.player, [](coreplayer::SettingsManager& s) {
    s.setString("debuggerMachine", "127.0.0.1");
    s.setBool("debuggerLocalhost", false);
    s.setBool("debuggerListenForConnection", true);
    s.setInt("debuggerPort", 7999);
  });
  std::vector<std::string> asked;
  int toolEnd = -1;
  p.player->debuggerConnectionAccept = [&](const std::string& address, int32_t port) {
    asked.push_back(address + ":" + std::to_string(port));
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    toolEnd = pair[1];
    return pair[0];
  };
  p.player->enableDebugger("s3cret");
  EXPECT_EQ(asked, (std::vector<std::string>{"127.0.0.1:7999"}));
  EXPECT_EQ(p.listener.accept(100), -1) << "nothing goes out";
  ASSERT_GE(toolEnd, 0);
  p.client.adopt(toolEnd);
  std::vector<DebuggerMessage> greeting;
  ASSERT_TRUE(p.client.readUntil(Report::BreakpointsWanted, 5000, &greeting));
  EXPECT_TRUE(greeting.at(1).is(Report::Version));
  EXPECT_TRUE(p.debugger()->isConnected());
}

TEST(PlayerDebuggerConnecting, ThePromptIsAskedUntilAHostConnectsAndAnEmptyAnswerIsNoHost) {
  struct Case {
    const char* name;
    bool dontShow;
    std::vector<std::optional<std::string>> answers;
    int prompts;
    bool connected;
  };
  const Case cases[] = {
      {"a host not allowed, then the tool", false, {"192.0.2.1", "127.0.0.1"}, 2, true},
      {"cancelled", false, {std::nullopt, "127.0.0.1"}, 1, false},
      {"never prompted", true, {"127.0.0.1"}, 0, false},
  };
  for (const Case& c : cases) {
    PlayerUnderDebug p;
    configure(p.player, [&](coreplayer::SettingsManager& s) {
      s.setBool("debuggerLocalhost", false);
      s.setBool("debuggerDontShow", c.dontShow);
    });
    size_t asked = 0;
    p.player->debuggerHostPrompt = [&]() -> std::optional<std::string> {
      return asked < c.answers.size() ? c.answers[asked++] : std::nullopt;
    };
    p.player->breakRequested = true;
    p.player->enableDebugger("s3cret");
    EXPECT_EQ(static_cast<int>(asked), c.prompts) << c.name;
    EXPECT_EQ(p.debugger()->isConnected(), c.connected) << c.name;
    if (c.connected) {
      int fd = p.listener.accept(2000);
      ASSERT_GE(fd, 0) << c.name;
      p.client.adopt(fd);
      EXPECT_TRUE(p.client.readUntil(Report::BreakpointsWanted)) << c.name;
    } else {
      // The player runs on undebugged.
      EXPECT_FALSE(p.player->breakRequested) << c.name;
      EXPECT_EQ(p.listener.accept(50), -1) << c.name;
    }
  }
}

TEST(PlayerDebuggerConnecting, ARegisteredMovieWaitsAndConnectsOnceEveryRegisteredMovieIsComplete) {
  PlayerUnderDebug p;
  PlayerDebugger* d = p.debugger();
  configure(p.player, [](coreplayer::SettingsManager& s) {
    s.setBool("debuggerLocalhost", false);
    s.setBool("debuggerDontShow", false);
  });
  int prompts = 0;
  p.player->debuggerHostPrompt = [&]() -> std::optional<std::string> {
    return ++prompts == 1 ? std::optional<std::string>("127.0.0.1") : std::nullopt;
  };
  // The tag's password without the tag's own attempt (a tag read before debugging was allowed).
  p.player->debuggerAgent->coreplayer::DebuggerAgent::enable("s3cret");
  coreplayer::ScriptPlayer* root = p.player->rootMovie();
  root->loadedCompletely = false;
  std::vector<uint8_t> file = DebugInfoWriter().script(1, 0, "main.as", "").bytes();
  ASSERT_TRUE(d->registerDebugInfo(file, root));
  EXPECT_EQ(d->breakReason(), PlayerDebugger::kAwaitingMovie);
  EXPECT_TRUE(p.player->breakRequested);
  EXPECT_EQ(prompts, 0) << "the movie is not complete";
  root->loadedCompletely = true;
  d->movieLoaded(root);
  EXPECT_EQ(prompts, 1);
  int fd = p.listener.accept(2000);
  ASSERT_GE(fd, 0);
  p.client.adopt(fd);
  std::vector<DebuggerMessage> greeting;
  ASSERT_TRUE(p.client.readUntil(Report::BreakpointsWanted, 5000, &greeting));
  EXPECT_TRUE(std::any_of(greeting.begin(), greeting.end(),
                          [](const DebuggerMessage& m) { return m.is(Report::Script); }));
}

TEST(PlayerDebuggerConnecting, WithoutAPasswordACompleteMovieClearsTheBreak) {
  PlayerUnderDebug p;
  PlayerDebugger* d = p.debugger();
  coreplayer::ScriptPlayer* root = p.player->rootMovie();
  ASSERT_TRUE(d->registerDebugInfo(DebugInfoWriter().bytes(), root));
  EXPECT_TRUE(p.player->breakRequested);
  root->loadedCompletely = true;
  d->movieLoaded(root);
  EXPECT_FALSE(p.player->breakRequested);
  EXPECT_EQ(p.listener.accept(50), -1);
}

}  // namespace
}  // namespace tarro::testing
