// The remote debugger end to end: the probe program (which links the debugger movie's block,
// tests/platform/ios/e2e/debugger_movie/) runs a bundle set to wait for the debugging tool on a port, on the
// real clock; the test is the tool. The movie carries the debugger-enable tag, traces "tick" every frame and
// carries debug lines, so the script machine's debugger stops it where the tool asks.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "debugger_movie/debugger_movie_natives.h"
#include "diag/debugger/player_debugger.h"
#include "platform/host/net/listening_socket.h"
#include "tests/diag/debugger/debugger_client.h"
#include "tests/diag/debugger/vm/tool_reads.h"
#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/support/document_movie.h"
#include "tools/bundle/bundle_writer.h"

namespace tarro::e2e {
namespace {

using diag::Command;
using diag::Report;
using testing::at;
using testing::breakStack;
using testing::CommandBuilder;
using testing::DebuggerClient;
using testing::DebuggerMessage;
using testing::loadStop;
using testing::LoadStop;
using testing::named;
using testing::nextStop;
using testing::Record;
using testing::Stack;
using testing::textOf;

// A stop's location word when the frame has no source.
constexpr uint32_t kNoSource = 0xFFFFFFFFu;

bool hasTrace(const std::vector<DebuggerMessage>& messages, const std::string& text) {
  return std::any_of(messages.begin(), messages.end(),
                     [&](const DebuggerMessage& m) { return m.is(Report::Trace) && textOf(m) == text; });
}

class DebuggerE2E : public ScratchTest {
 protected:
  DebuggerE2E() { program = TARRO_PROBE_EXE; }

  // A port free a moment ago (the program binds it itself).
  static int freePort() {
    host::net::ListeningSocket probe;
    return probe.open("127.0.0.1", 0) ? probe.port() : 0;
  }
  std::string bundle(bool debugMode, int port) {
    std::vector<uint8_t> enable = {0, 0};
    for (char c : std::string("s3cret")) enable.push_back(static_cast<uint8_t>(c));
    enable.push_back(0);
    bundle::BundleSpec spec;
    spec.name = "Debugged";
    spec.movie = support::documentMovie(debugger_movie::record, "debuggertest.DebuggerMovie", 23, 0, 0,
                                        {{64, enable}});
    spec.info.set("DebugMode", host::PlistValue::boolean(debugMode));
    spec.info.set("incomingDebugPort", host::PlistValue::integer(port));
    std::string path, error;
    EXPECT_TRUE(bundle::writeBundle((dir / "bundles").string(), spec, &path, &error)) << error;
    return path;
  }
  RunningTarro start(const std::string& bundlePath, int frames) {
    return startTarro(dir,
                      {"--data-dir", (dir / "data").string(), "--headless", "--clock", "real", "--frames",
                       std::to_string(frames), bundlePath},
                      {}, program);
  }
  // Connects within `seconds`, trying every 50 ms.
  static bool connectWithin(DebuggerClient& client, int port, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (client.connect(port)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Every read of the conversations below waits at most this long.
  static constexpr int kReadMs = 30000;

  // Connects to the program waiting for the tool and reads its greeting.
  static bool greeted(DebuggerClient& client, int port) {
    return connectWithin(client, port, 60) && client.readUntil(Report::BreakpointsWanted, kReadMs);
  }
  // Reads on, letting every frame that sent something go, until a message that `wanted` accepts, keeping
  // the ones before it in *skipped when given; bounded.
  template <typename Wanted>
  static std::optional<DebuggerMessage> readResuming(DebuggerClient& client, Wanted&& wanted,
                                                     std::vector<DebuggerMessage>* skipped = nullptr) {
    for (int i = 0; i < 60; i++) {
      std::optional<DebuggerMessage> m = client.read(kReadMs);
      if (!m || wanted(*m)) return m;
      if (m->is(Report::Paused)) client.send(Command::ResumeProcessing);
      if (skipped) skipped->push_back(std::move(*m));
    }
    return std::nullopt;
  }
  static bool tracedAfterResuming(DebuggerClient& client, const std::string& text) {
    return readResuming(client,
                        [&](const DebuggerMessage& m) { return m.is(Report::Trace) && textOf(m) == text; })
        .has_value();
  }
  // The id of "this" in the frame at that depth (0: none).
  static uint64_t thisOfFrame(DebuggerClient& client, uint32_t depth) {
    client.send(Command::GetFrame, CommandBuilder().u32(depth));
    const std::vector<Record> frame = recordsOfReply(client, Report::Frame, 2);
    const Record* self = named(frame, "this");
    return self ? self->id : 0;
  }
  // The variable records of the reply of that kind, after `skip` leading 32-bit words.
  static std::vector<Record> recordsOfReply(DebuggerClient& client, Report report, int skip = 0) {
    std::optional<DebuggerMessage> m = client.readUntil(report, kReadMs);
    if (!m) return {};
    diag::MessageReader r = m->reader();
    for (int i = 0; i < skip; i++) r.readU32();
    return testing::recordsOf(r);
  }
};

TEST_F(DebuggerE2E, TheToolConnectsToTheWaitingApplicationAndIsToldOfEveryTracingFrame) {
  int port = freePort();
  ASSERT_NE(port, 0);
  RunningTarro running = start(bundle(true, port), 240);
  DebuggerClient client;
  ASSERT_TRUE(connectWithin(client, port, 60));

  std::vector<DebuggerMessage> greeting;
  ASSERT_TRUE(client.readUntil(Report::BreakpointsWanted, 30000, &greeting));
  std::vector<uint32_t> ids;
  for (const DebuggerMessage& m : greeting)
    if (!m.is(Report::PlayerSwitch)) ids.push_back(m.id);
  ASSERT_GE(ids.size(), 3u);
  EXPECT_EQ(ids[0], static_cast<uint32_t>(Report::Version));
  EXPECT_EQ(ids[1], static_cast<uint32_t>(Report::Parameter));
  auto password = std::find_if(greeting.begin(), greeting.end(), [](const DebuggerMessage& m) {
    return m.is(Report::Parameter) && textOf(m) == "password";
  });
  ASSERT_NE(password, greeting.end());
  EXPECT_EQ(textOf(*password, 1), "s3cret");
  // The movie's code has debug lines: its pool's load stops the script machine first.
  ASSERT_NE(loadStop(client, kReadMs).location, 0u);
  client.send(Command::Continue);

  // A frame's trace, then the pause after the frame that sent it.
  std::optional<DebuggerMessage> trace = client.readUntil(Report::Trace, 30000);
  ASSERT_TRUE(trace);
  EXPECT_EQ(textOf(*trace), "tick");
  ASSERT_TRUE(client.readUntil(Report::Paused, 30000));
  client.send(Command::ResumeProcessing);
  std::vector<DebuggerMessage> between;
  ASSERT_TRUE(client.readUntil(Report::Paused, 30000, &between));
  EXPECT_TRUE(std::any_of(between.begin(), between.end(), [](const DebuggerMessage& m) {
    return m.is(Report::Trace) && textOf(m) == "tick";
  })) << "a later frame's trace comes before the next pause";

  // The script machine's switches: caught exceptions are passed on, and the application could be ended.
  client.send(Command::PassAllExceptions, CommandBuilder().u8(1));
  std::optional<DebuggerMessage> passing = client.readUntil(Report::PassAllExceptions, 30000);
  ASSERT_TRUE(passing);
  EXPECT_EQ(passing->payload, std::vector<uint8_t>{1});
  client.send(Command::GetOption, CommandBuilder().str("can_terminate"));
  std::optional<DebuggerMessage> terminate = client.readUntil(Report::Option, 30000);
  ASSERT_TRUE(terminate);
  EXPECT_EQ(textOf(*terminate, 1), "true");

  // The tool leaves and asks the application to exit: the connection ends, the platform player refuses the
  // exit and the application plays on to its last frame.
  client.send(Command::Exit, CommandBuilder().u8(1));
  EXPECT_TRUE(client.closedByPeer(30000));
  TarroRun r = waitForTarro(running);
  EXPECT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE((r.out + r.err).find("exit(0) refused"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(r.out.find("s3cret"), std::string::npos);
  EXPECT_EQ(r.err.find("s3cret"), std::string::npos);
}

// The movie's script machine stops, steps and is inspected in the running application: the pool's load stop,
// a breakpoint in `f` reached on the third frame, its frame changed by the tool, a call and an operator run
// for the tool, the three steps, and the uncaught Error of `g`. Before that, a frame that sent messages holds
// the player until the tool lets it go.
TEST_F(DebuggerE2E, TheScriptMachineStopsAtABreakpointStepsAndIsInspected) {
  int port = freePort();
  ASSERT_NE(port, 0);
  RunningTarro running = start(bundle(true, port), 80);
  DebuggerClient client;
  ASSERT_TRUE(greeted(client, port));

  // The pool's load announces its one source file and stops with the awaiting-movie reason, in a frame
  // without source.
  const LoadStop load = loadStop(client, kReadMs);
  EXPECT_EQ(load.location, kNoSource);
  EXPECT_EQ(load.reason, diag::PlayerDebugger::kAwaitingMovie);
  EXPECT_EQ(load.scriptCount, 1);
  EXPECT_EQ(load.scriptName, "debugger_movie.as");
  const uint32_t script = load.scriptId;
  client.send(Command::SetBreakpoint, CommandBuilder().u32(at(script, 20)));
  std::optional<DebuggerMessage> set = client.readUntil(Report::BreakpointsSet, kReadMs);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->reader().readU32(), 1u);
  client.send(Command::Continue);

  // The first frame traces and pauses; nothing more comes (no frame script runs) until the tool lets the
  // player go. Its Error's stack text has the source line, as only a player with a script machine debugger
  // gives.
  std::vector<DebuggerMessage> first;
  ASSERT_TRUE(client.readUntil(Report::Paused, kReadMs, &first));
  EXPECT_TRUE(hasTrace(first, "tick"));
  auto probe = std::find_if(first.begin(), first.end(), [](const DebuggerMessage& m) {
    return m.is(Report::Trace) && textOf(m).starts_with("Error: probe");
  });
  ASSERT_NE(probe, first.end());
  EXPECT_EQ(textOf(*probe), "Error: probe\n\tat onFrame[debugger_movie.as:12]");
  EXPECT_FALSE(client.readUntil(Report::Trace, 400)) << "a frame script of the paused player ran";
  client.send(Command::ResumeProcessing);

  // The third frame calls f(4): the breakpoint stops it there, f newest, its caller at line 13.
  std::vector<DebuggerMessage> toBreak;
  ASSERT_EQ(nextStop(client, &toBreak, kReadMs), at(script, 20));
  EXPECT_EQ(
      std::count_if(toBreak.begin(), toBreak.end(),
                    [](const DebuggerMessage& m) { return m.is(Report::Trace) && textOf(m) == "tick"; }),
      2)
      << "the second and third frames ran after the resume";
  const Stack inF = breakStack(client, kReadMs);
  ASSERT_GE(inF.locations.size(), 2u);
  EXPECT_EQ(inF.locations[0].narrow(), at(script, 20));
  EXPECT_EQ(inF.locations[1].narrow(), at(script, 13));
  EXPECT_EQ(inF.names[0], "f");
  EXPECT_EQ(inF.names[1], "onFrame");

  // The frame shows "this" and x.
  client.send(Command::GetFrame, CommandBuilder().u32(0));
  const std::vector<Record> frame = recordsOfReply(client, Report::Frame, 2);
  const Record* self = named(frame, "this");
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->type, diag::kObjectType);
  EXPECT_NE(self->text.find("DebuggerMovie"), std::string::npos) << self->text;
  ASSERT_NE(named(frame, "x"), nullptr);
  EXPECT_EQ(named(frame, "x")->text, "4");
  const std::string thisId = std::to_string(self->id);

  // Script run for the tool: toString of this, and "is" of this and its class.
  client.send(Command::CallFunction,
              CommandBuilder().u32(0).u32(0).str("object").str(thisId).str("toString").u32(0));
  const std::vector<Record> text = recordsOfReply(client, Report::CallResult);
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(text[0].type, diag::kStringType);
  EXPECT_EQ(text[0].text, "[object DebuggerMovie]");
  client.send(Command::GetVariable, CommandBuilder().u64(0).str("DebuggerMovie").u32(0));
  const std::vector<Record> cls = recordsOfReply(client, Report::VariableValue);
  ASSERT_EQ(cls.size(), 1u);
  ASSERT_EQ(cls[0].type, diag::kObjectType) << cls[0].text;
  client.send(Command::EvaluateOperator, CommandBuilder()
                                             .u32(9)
                                             .u8(diag::PlayerVmDebugger::kIs)
                                             .str("object")
                                             .str(thisId)
                                             .str("object")
                                             .str(std::to_string(cls[0].id)));
  const std::vector<Record> is = recordsOfReply(client, Report::OperatorResult, 1);
  ASSERT_EQ(is.size(), 1u);
  EXPECT_EQ(is[0].type, diag::kBooleanType);
  EXPECT_EQ(is[0].text, "true");

  // x becomes 5 (squelched: no report of the change).
  client.send(Command::SetVariable, CommandBuilder().u64(0).str("x").str("number").str("5"));

  // Over to line 21, out to the caller (line 21 traces the changed x), over to line 14, into g.
  client.send(Command::StepOver);
  EXPECT_EQ(nextStop(client, nullptr, kReadMs), at(script, 21));
  EXPECT_EQ(testing::askBreakReason(client), diag::PlayerDebugger::kStep);
  client.send(Command::StepOut);
  std::vector<DebuggerMessage> out;
  EXPECT_EQ(nextStop(client, &out, kReadMs), at(script, 13));
  EXPECT_TRUE(hasTrace(out, "5")) << "f traced the value the tool set";
  EXPECT_FALSE(hasTrace(out, "4"));
  const Stack back = breakStack(client, kReadMs);
  EXPECT_EQ(back.locations.size() + 1, inF.locations.size());
  client.send(Command::StepOver);
  EXPECT_EQ(nextStop(client, nullptr, kReadMs), at(script, 14));
  const Stack atG = breakStack(client, kReadMs);
  client.send(Command::StepInto);
  EXPECT_EQ(nextStop(client, nullptr, kReadMs), at(script, 30));
  const Stack inG = breakStack(client, kReadMs);
  ASSERT_FALSE(inG.names.empty());
  EXPECT_EQ(inG.names[0], "g");
  EXPECT_EQ(inG.locations.size(), atG.locations.size() + 1) << "one frame deeper";

  // g's uncaught Error: its text with the stack, the caught byte and the Error's record. Caught ones are
  // passed on from now.
  client.send(Command::PassAllExceptions, CommandBuilder().u8(1));
  ASSERT_TRUE(client.readUntil(Report::PassAllExceptions, kReadMs));
  client.send(Command::Continue);
  std::optional<DebuggerMessage> thrown = client.readUntil(Report::Exception, kReadMs);
  ASSERT_TRUE(thrown);
  diag::MessageReader r = thrown->reader();
  r.readU32();
  const std::string message(r.readString());
  EXPECT_EQ(message, "Error: kaboom\n\tat g[debugger_movie.as:30]\n\tat onFrame[debugger_movie.as:14]");
  ASSERT_EQ(r.readU8(), 1) << "a value record follows";
  EXPECT_EQ(r.readU8(), 0) << "nothing in the script catches it";
  const std::vector<Record> value = testing::recordsOf(r);
  ASSERT_EQ(value.size(), 1u);
  EXPECT_EQ(value[0].type, diag::kObjectType);
  EXPECT_NE(value[0].text.find("Error"), std::string::npos) << value[0].text;

  // The fourth frame's Error, which h catches.
  std::vector<DebuggerMessage> toCaught;
  std::optional<DebuggerMessage> caught = readResuming(
      client, [](const DebuggerMessage& m) { return m.is(Report::Exception); }, &toCaught);
  ASSERT_TRUE(caught);
  diag::MessageReader c = caught->reader();
  c.readU32();
  EXPECT_EQ(c.readString(),
            "Error: caught\n\tat h[debugger_movie.as:35]\n\tat onFrame[debugger_movie.as:15]");
  ASSERT_EQ(c.readU8(), 1);
  EXPECT_EQ(c.readU8(), 1) << "h catches it";
  EXPECT_FALSE(hasTrace(toCaught, "handled"));
  EXPECT_TRUE(tracedAfterResuming(client, "handled"));

  // The rest plays on: the fifth frame's loop does not spin.
  EXPECT_TRUE(tracedAfterResuming(client, "spun"));
  client.close();
  TarroRun run = waitForTarro(running, 60);
  EXPECT_TRUE(run.exited && run.exitCode == 0) << run.out << run.err;
}

// The tool's stop request while the script loops over a compiled platform method: the player stops at that
// method's entry, in a frame without source (in the wide location form, both words with all bits set), and
// goes on when the tool ends the loop; a tool that goes away at a stop lets the player play on.
TEST_F(DebuggerE2E, ASuspendStopsTheLoopAtTheCompiledMethodsEntry) {
  int port = freePort();
  ASSERT_NE(port, 0);
  RunningTarro running = start(bundle(true, port), 60);
  DebuggerClient client;
  ASSERT_TRUE(greeted(client, port));
  const LoadStop load = loadStop(client, kReadMs);
  ASSERT_EQ(load.location, kNoSource);
  client.send(Command::SetBreakpoint, CommandBuilder().u32(at(load.scriptId, 40)));
  client.send(Command::Continue);

  // The fifth frame's loop is turned on; it has no line event.
  ASSERT_EQ(nextStop(client, nullptr, kReadMs), at(load.scriptId, 40));
  const uint64_t self = thisOfFrame(client, 0);
  ASSERT_NE(self, 0u);
  client.send(Command::SetVariable, CommandBuilder().u64(self).str("spin").str("boolean").str("true"));
  client.send(Command::Continue);
  ASSERT_TRUE(tracedAfterResuming(client, "spin"));
  // Locations in the wide form from now: the loop's line is past the narrow form's 16 bits.
  client.send(Command::SetOption, CommandBuilder().str("wide_line_debugger").str("on"));
  client.send(Command::Suspend);
  std::vector<DebuggerMessage> before;
  std::optional<DebuggerMessage> stop = readResuming(
      client, [](const DebuggerMessage& m) { return m.is(Report::Break); }, &before);
  ASSERT_TRUE(stop);
  diag::MessageReader where = stop->reader();
  EXPECT_EQ(diag::readLocation(where, true), (diag::CodeLocation{kNoSource, kNoSource}));
  EXPECT_FALSE(hasTrace(before, "spun")) << "the loop was still running";
  const Stack stack = breakStack(client, kReadMs, true);
  EXPECT_EQ(testing::askBreakReason(client), diag::PlayerDebugger::kStopRequest);
  ASSERT_GE(stack.locations.size(), 2u);
  EXPECT_EQ(stack.locations[0], (diag::CodeLocation{kNoSource, kNoSource})) << "a frame without source";
  EXPECT_EQ(stack.names[0], "add");
  EXPECT_EQ(stack.locations[1], (diag::CodeLocation{load.scriptId, 70041}));
  EXPECT_EQ(stack.names[1], "spinOverPoints");

  // The loop's owner is the calling frame's this: the tool ends the loop and the movie says so.
  EXPECT_EQ(thisOfFrame(client, 1), self) << "the same object is named by the same id in the next stop";
  client.send(Command::SetVariable, CommandBuilder().u64(self).str("spin").str("boolean").str("false"));
  // A breakpoint in the wide form on the line after the loop, past 65535 too.
  client.send(Command::SetBreakpoint, CommandBuilder().u32(load.scriptId).u32(70042));
  std::optional<DebuggerMessage> set = client.readUntil(Report::BreakpointsSet, kReadMs);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->reader().readU32(), 1u);
  client.send(Command::Continue);
  stop = readResuming(
      client, [](const DebuggerMessage& m) { return m.is(Report::Break); }, &before);
  ASSERT_TRUE(stop);
  where = stop->reader();
  EXPECT_EQ(diag::readLocation(where, true), (diag::CodeLocation{load.scriptId, 70042}));

  // The tool goes away during the stop: the player runs on without it, to its last frame.
  client.close();
  TarroRun run = waitForTarro(running, 60);
  EXPECT_TRUE(run.exited && run.exitCode == 0) << run.out << run.err;
  EXPECT_NE(run.err.find("spin\nspun\ntick\n"), std::string::npos) << run.err;
}

TEST_F(DebuggerE2E, WithoutDebugModeNothingListensOnThePort) {
  int port = freePort();
  ASSERT_NE(port, 0);
  RunningTarro running = start(bundle(false, port), 48);
  DebuggerClient client;
  EXPECT_FALSE(connectWithin(client, port, 2));
  TarroRun r = waitForTarro(running);
  EXPECT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
  EXPECT_NE((r.out + r.err).find("tick"), std::string::npos) << "the movie played undebugged";
  // No script machine debugger: an Error's stack text names its frames without their source lines.
  EXPECT_NE(r.err.find("Error: probe\n\tat onFrame\n"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tarro::e2e
