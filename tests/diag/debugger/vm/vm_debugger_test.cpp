// The script machine's debugger in a player started for debugging: a movie with a debugger tag and a block
// with debug lines, played through the load road, stops where the tool asks, steps, reports the thrown
// value (neither flagged exceptions nor a stack overflow's record), stops again for a second block of the
// movie, and a player not started for debugging attaches no debugger at all. The tool is the test's client
// on 127.0.0.1, served from a thread of its own while the player waits at its stops.
#include "tests/diag/debugger/vm/vm_debug_session.h"
#include "vm/core/avm_core.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/lib/vm_string.h"

namespace dbgtest_movie::compiled {

// Main.offer: raises an exception with the given flags (its value the text "offered" and the flags) and
// absorbs it itself.
void Main_offer(korvex::MovieClipObject*, int32_t flags, korvex::MethodEnv* env) {
  korvex::AvmCore* core = env->core();
  const std::string text = "offered " + std::to_string(flags);
  korvex::Exception* e = korvex::Exception::create(core, core->newStringLatin1(text.c_str())->toAtom());
  e->setFlags(flags);
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kIgnore);
  try {
    core->throwException(e);
  } catch (const korvex::ScriptThrow&) {
    frame.beginCatch();
  }
}

}  // namespace dbgtest_movie::compiled

namespace tarro::testing {
namespace {

// What the tool saw, checked on the test's thread once the conversation is over.
struct Conversation {
  bool accepted = false;
  LoadStop load;
  std::string getterTimeout;
  int32_t breakpointsSet = -1;
  uint32_t breakpointStop = 0;
  Stack stack;
  uint32_t stepStop = 0;
  int32_t stepReason = -1;
  uint32_t outStop = 0;
  std::string exceptionText;
  std::vector<uint8_t> exceptionPayload;
};

void talk(tarro::support::LoopbackListener& listener, Conversation& seen) {
  DebuggerClient client;
  int fd = listener.accept(5000);
  seen.accepted = fd >= 0;
  if (fd < 0) return;
  client.adopt(fd);
  seen.load = loadStop(client);
  client.send(Command::SetOption, CommandBuilder().str("getter_timeout").str("40"));
  if (auto option = client.readUntil(Report::Option)) seen.getterTimeout = textOf(*option, 1);

  client.send(Command::SetBreakpoint, CommandBuilder().u32(at(seen.load.scriptId, 20)));
  if (auto set = client.readUntil(Report::BreakpointsSet))
    seen.breakpointsSet = int32_t(set->reader().readU32());
  client.send(Command::Continue);
  seen.breakpointStop = nextStop(client);
  seen.stack = breakStack(client);
  client.send(Command::StepOver);
  seen.stepStop = nextStop(client);
  seen.stepReason = askBreakReason(client);
  client.send(Command::StepOut);
  seen.outStop = nextStop(client);

  client.send(Command::Continue);
  if (auto thrown = client.readUntil(Report::Exception)) {
    diag::MessageReader r = thrown->reader();
    r.readU32();
    seen.exceptionText = std::string(r.readString());
    if (r.readU8() != 0) {
      std::span<const uint8_t> rest = r.rest();
      seen.exceptionPayload.assign(rest.begin(), rest.end());
    }
  }
  client.close();
}

TEST_F(VmDebuggerTest, StopsAtLoadBreakpointAndStepAndReportsTheThrownString) {
  PlayingMovie movie(PlayingMovie::kViewWidth, PlayingMovie::kViewHeight, &parts, "", true);
  ASSERT_TRUE(movie.start());
  Conversation seen;
  playWhileTheToolTalks(movie, [&] { talk(listener, seen); });

  ASSERT_TRUE(seen.accepted);
  auto* core = dynamic_cast<coreplayer::PlayerAvmCore*>(movie.p->avmCore.get());
  ASSERT_NE(core, nullptr);
  EXPECT_NE(dynamic_cast<diag::PlayerVmDebugger*>(core->debugger()), nullptr);

  // The pool's load announces its source file and stops before the script runs, in a frame that has no
  // source yet.
  EXPECT_EQ(seen.load.scriptCount, 1);
  EXPECT_EQ(seen.load.scriptName, "main.as");
  EXPECT_EQ(seen.load.location, 0xFFFFFFFFu);
  EXPECT_EQ(seen.load.reason, diag::PlayerDebugger::kAwaitingMovie);

  EXPECT_EQ(seen.getterTimeout, "40") << "the option is the VM debugger's";
  EXPECT_EQ(seen.breakpointsSet, 1);
  EXPECT_EQ(seen.breakpointStop, at(seen.load.scriptId, 20));
  ASSERT_GE(seen.stack.locations.size(), 2u);
  EXPECT_EQ(seen.stack.locations[0].narrow(), at(seen.load.scriptId, 20));
  EXPECT_EQ(seen.stack.locations[1].narrow(), at(seen.load.scriptId, 10));
  EXPECT_EQ(seen.stack.names[0], "f") << seen.stack.names[1];

  EXPECT_EQ(seen.stepStop, at(seen.load.scriptId, 21));
  EXPECT_EQ(seen.stepReason, diag::PlayerDebugger::kStep);
  EXPECT_EQ(seen.outStop, at(seen.load.scriptId, 10)) << "back at the calling line";

  // An uncaught string: its text, the caught byte 0 and a string record without parent or name.
  EXPECT_EQ(seen.exceptionText.substr(0, 4), "boom") << seen.exceptionText;
  CommandBuilder record;
  record.u8(0).u64(0).str("").u16(diag::kStringType).u32(0).str("boom");
  EXPECT_EQ(seen.exceptionPayload, record.bytes());
}

// With caught exceptions passed on, line 12 first raises exceptions of the flags 1, 4 and 0 that its platform
// method absorbs, then recurses until the stack overflows and catches that, then throws "boom".
TEST_F(VmDebuggerTest, FlaggedExceptionsAreNotReportedAndAStackOverflowIsItsTextAlone) {
  PlayingMovie movie(PlayingMovie::kViewWidth, PlayingMovie::kViewHeight, &parts, "", true);
  ASSERT_TRUE(movie.start());
  struct Reported {
    std::string text;
    std::vector<uint8_t> rest;  // the payload's byte and the payload
  };
  std::vector<Reported> reports;
  int32_t passing = -1;
  playWhileTheToolTalks(movie, [&] {
    DebuggerClient client;
    const int fd = listener.accept(5000);
    if (fd < 0) return;
    client.adopt(fd);
    loadStop(client);
    client.send(Command::PassAllExceptions, CommandBuilder().u8(1));
    if (auto m = client.readUntil(Report::PassAllExceptions)) passing = m->reader().readU8();
    client.send(Command::Continue);
    for (int i = 0; i < 8; i++) {
      auto thrown = client.readUntil(Report::Exception);
      if (!thrown) break;
      diag::MessageReader r = thrown->reader();
      r.readU32();
      Reported seen{std::string(r.readString()), {}};
      std::span<const uint8_t> rest = r.rest();
      seen.rest.assign(rest.begin(), rest.end());
      reports.push_back(std::move(seen));
      if (reports.back().text.substr(0, 4) == "boom") break;
    }
    client.close();
  });

  EXPECT_EQ(passing, 1);
  ASSERT_EQ(reports.size(), 3u);
  // Of the three absorbed exceptions only the one without flags is reported: caught, with its string record.
  EXPECT_EQ(reports[0].text.substr(0, reports[0].text.find('\n')), "offered 0");
  CommandBuilder offered;
  offered.u8(1).u8(1).u64(0).str("").u16(diag::kStringType).u32(0).str("offered 0");
  EXPECT_EQ(reports[0].rest, offered.bytes());
  // The overflow: the error's message and no flag byte or record (the byte that says "no payload" only).
  EXPECT_EQ(reports[1].text.substr(0, 11), "Error #1023") << reports[1].text;
  EXPECT_EQ(reports[1].rest, std::vector<uint8_t>{0});
  EXPECT_EQ(reports[2].text.substr(0, 4), "boom");
}

TEST_F(VmDebuggerTest, ASecondBlockOfTheAnnouncedMovieStopsAfterItsScriptIsAnnounced) {
  PlayingMovie movie(PlayingMovie::kViewWidth, PlayingMovie::kViewHeight, &parts, "", true);
  ASSERT_TRUE(movie.start());
  LoadStop first, second;
  playWhileTheToolTalks(
      movie,
      [&] {
        DebuggerClient client;
        if (int fd = listener.accept(5000); fd >= 0) {
          client.adopt(fd);
          first = loadStop(client);
          client.send(Command::Continue);
          second = loadStop(client);
          client.close();
        }
      },
      true);

  EXPECT_EQ(first.scriptCount, 1);
  EXPECT_EQ(first.scriptName, "main.as");
  EXPECT_EQ(first.reason, diag::PlayerDebugger::kAwaitingMovie);
  // The second block's file joins the movie's scripts: the count of all of them and the new one, then the
  // stop before its code runs.
  EXPECT_EQ(second.scriptCount, 2);
  EXPECT_EQ(second.scriptName, "extra.as");
  EXPECT_NE(second.scriptId, first.scriptId);
  EXPECT_NE(second.location, 0u) << "no second stop";
  EXPECT_EQ(second.reason, diag::PlayerDebugger::kAwaitingMovie);
}

TEST_F(VmDebuggerTest, AToolThatGoesAwayTurnsTheDebuggerOffAndThePlayerRunsOn) {
  PlayingMovie movie(PlayingMovie::kViewWidth, PlayingMovie::kViewHeight, &parts, "", true);
  ASSERT_TRUE(movie.start());
  uint32_t stop = 0;
  playWhileTheToolTalks(movie, [&] {
    DebuggerClient client;
    if (int fd = listener.accept(5000); fd >= 0) {
      client.adopt(fd);
      stop = nextStop(client);
      client.close();
    }
  });
  movie.runFor(100, 20);

  EXPECT_EQ(stop, 0xFFFFFFFFu) << "the pool's load stopped the player first";
  auto* core = dynamic_cast<coreplayer::PlayerAvmCore*>(movie.p->avmCore.get());
  ASSERT_NE(core, nullptr);
  auto* vm = dynamic_cast<diag::PlayerVmDebugger*>(core->debugger());
  ASSERT_NE(vm, nullptr);
  EXPECT_FALSE(vm->enabled());
  EXPECT_FALSE(vm->inStop());
  EXPECT_FALSE(movie.p->breakRequested);
}

TEST_F(VmDebuggerTest, APlayerNotStartedForDebuggingAttachesNoDebugger) {
  PlayingMovie movie(PlayingMovie::kViewWidth, PlayingMovie::kViewHeight, &parts, "", false);
  ASSERT_TRUE(movie.start());
  movie.load(debuggableMovie());
  movie.runFor(40, 20);
  auto* core = dynamic_cast<coreplayer::PlayerAvmCore*>(movie.p->avmCore.get());
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->debugger(), nullptr);
  EXPECT_LT(listener.accept(50), 0);
}

}  // namespace
}  // namespace tarro::testing
