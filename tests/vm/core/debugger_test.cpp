#include "vm/core/debugger.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "vm/core/call_stack.h"
#include "vm/core/platform_services.h"

namespace korvex::testing {
namespace {

std::string gConsole;
void captureConsole(const char* text) {
  gConsole += text;
}

// Methods are opaque here; method i is named "m<i>", method 7 has an empty name.
class NamingCore : public TestCore {
 public:
  using TestCore::TestCore;
  String* methodNameString(const MethodInfo* m) override {
    auto i = int32_t(reinterpret_cast<uintptr_t>(m) / 16);
    if (i == 7) return emptyString();
    return newStringLatin1(("m" + std::to_string(i)).c_str());
  }
};

// Records the depth and line of every stop; runs a scripted action at each one.
class RecordingDebugger : public Debugger {
 public:
  using Debugger::Debugger;
  struct Stop {
    int32_t depth;
    int32_t line;
    bool operator==(const Stop&) const = default;
  };
  std::vector<Stop> stops;
  std::vector<void (Debugger::*)()> actions;  // one per stop; none: plain continue
  bool pause = false;

 protected:
  void enterDebugger() override {
    CallStackNode* n = core()->callStack;
    stops.push_back({n->depth(), n->line()});
    if (stops.size() <= actions.size() && actions[stops.size() - 1]) (this->*actions[stops.size() - 1])();
  }
  bool pauseRequested() override {
    bool p = pause;
    pause = false;
    return p;
  }
};

class DebuggerTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    core.reset();
    core = std::make_unique<NamingCore>(gc.get(), 0);
    gConsole.clear();
    setConsoleOutputHook(&captureConsole);
  }
  void TearDown() override {
    setConsoleOutputHook(nullptr);
    CoreTest::TearDown();
  }
  static MethodInfo* method(int i) { return reinterpret_cast<MethodInfo*>(uintptr_t(i) * 16); }
  // The console text with the leading elapsed-time numbers of each line removed.
  static std::string untimed() {
    std::string out;
    size_t start = 0;
    while (start < gConsole.size()) {
      size_t end = gConsole.find('\n', start);
      end = end == std::string::npos ? gConsole.size() : end + 1;
      std::string line = gConsole.substr(start, end - start);
      size_t digits = line.find_first_not_of("0123456789");
      EXPECT_GT(digits, 0u) << line;
      out += line.substr(digits);
      start = end;
    }
    return out;
  }
};

TEST_F(DebuggerTest, TraceLinesByLevel) {
  struct Case {
    int32_t level;
    const char* expected;
  };
  const Case cases[] = {
      {0, ""},
      {1, " AVMINF: MTHD m1 ()\n AVMINF: MTHD <unknown> ()\n"},
      {2, " AVMINF: MTHD m1 ()\n AVMINF: MTHD <unknown> ()\n"},
      {3,
       " AVMINF: MTHD m1 ()\n AVMINF: LINE    12\t\t ??? \n AVMINF: LINE    13\t\t a.as\n"
       " AVMINF: MTHD <unknown> ()\n"},
  };
  for (const Case& c : cases) {
    gConsole.clear();
    RecordingDebugger d(core.get(), c.level);
    {
      CallStackNode n(core.get(), nullptr, method(1));
      d.traceMethod(method(1), 1);
      d.debugLine(12);
      d.debugLine(12);  // the same line again traces nothing
      d.debugFile(core->internStringLatin1("a.as"));
      d.debugLine(13);
      d.traceMethod(method(7), 1);
    }
    EXPECT_EQ(untimed(), c.expected) << "level " << c.level;
  }
}

TEST_F(DebuggerTest, TraceWithoutNodeOrMethod) {
  RecordingDebugger d(core.get(), 4);
  d.traceMethod(nullptr, 0);
  d.debugLine(5);  // no node: no event
  d.debugFile(core->internStringLatin1("x"));
  d.traceLine(9);
  EXPECT_EQ(untimed(), " AVMINF: LINE    9\t\t ??? \n");
}

TEST_F(DebuggerTest, FrameCountCapsAndFrameAtBounds) {
  RecordingDebugger d(core.get(), 0);
  EXPECT_EQ(d.frameCount(), 0);
  EXPECT_EQ(d.frameAt(0), nullptr);
  std::vector<std::unique_ptr<CallStackNode>> nodes;
  for (int i = 1; i <= 600; i++)
    nodes.push_back(std::make_unique<CallStackNode>(core.get(), nullptr, method(i)));
  EXPECT_EQ(d.frameCount(), 500);
  EXPECT_EQ(d.frameAt(-1), nullptr);
  EXPECT_EQ(d.frameAt(600), nullptr);
  DebugFrame* f = d.frameAt(599);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->node(), nodes.front().get());
  EXPECT_EQ(d.frameAt(0)->node(), nodes.back().get());
  nodes.back()->setFile(core->internStringLatin1("f.as"));
  nodes.back()->setLine(3);
  String* file = nullptr;
  int32_t line = 0;
  EXPECT_TRUE(d.frameAt(0)->sourceLocation(file, line));
  EXPECT_EQ(text(file), "f.as");
  EXPECT_EQ(line, 3);
  EXPECT_FALSE(d.frameAt(1)->sourceLocation(file, line));
  Atom self = 0;
  EXPECT_FALSE(d.frameAt(0)->thisValue(self));  // no value area
  EXPECT_EQ(self, kUndefinedAtom);
}

// A caller at depth 1 on lines 1, 2 (calling a callee at depth 2 with lines 10, 11) and 3.
class SteppingTest : public DebuggerTest {
 protected:
  void run(RecordingDebugger& d) {
    CallStackNode caller(core.get(), nullptr, method(1));
    d.debugLine(1);
    d.debugLine(2);
    {
      CallStackNode callee(core.get(), nullptr, method(2));
      d.debugLine(10);
      d.debugLine(11);
    }
    d.methodReturned();
    d.debugLine(3);
  }
  using Stops = std::vector<RecordingDebugger::Stop>;
};

TEST_F(SteppingTest, StepIntoOverOutAndPause) {
  struct Case {
    const char* name;
    std::vector<void (Debugger::*)()> actions;
    Stops expected;
  };
  // The pause stops on line 1; the actions then pick the next stop.
  const Case cases[] = {
      {"continue", {nullptr}, {{1, 1}}},
      {"into",
       {&Debugger::stepInto, &Debugger::stepInto, &Debugger::stepInto, &Debugger::stepInto,
        &Debugger::stepInto},
       {{1, 1}, {1, 2}, {2, 10}, {2, 11}, {1, 2}, {1, 3}}},
      {"over", {&Debugger::stepOver, &Debugger::stepOver}, {{1, 1}, {1, 2}, {1, 3}}},
      {"into then out",
       {&Debugger::stepInto, &Debugger::stepInto, &Debugger::stepOut},
       {{1, 1}, {1, 2}, {2, 10}, {1, 2}}},
  };
  for (const Case& c : cases) {
    RecordingDebugger d(core.get(), 0);
    d.pause = true;
    d.actions = c.actions;
    run(d);
    EXPECT_EQ(d.stops, c.expected) << c.name;
    EXPECT_FALSE(d.stepping()) << c.name;
  }
}

TEST_F(SteppingTest, SavedRequestResumes) {
  RecordingDebugger d(core.get(), 0);
  d.pause = true;
  d.actions = {&Debugger::stepOver, &Debugger::resumeSavedStep, nullptr};
  run(d);
  // Line 2 is stopped by the step over; resuming the saved request (that step) stops again on line 3.
  EXPECT_EQ(d.stops, (Stops{{1, 1}, {1, 2}, {1, 3}}));
}

TEST(SourceFileTest, BreakpointsOnlyOnValidLines) {
  SourceFile f("a.as");
  f.addLine(4, nullptr);
  f.addLine(700, nullptr);  // grows the bit set past its four inline words
  EXPECT_EQ(f.functionCount(), 1);
  EXPECT_FALSE(f.setBreakpoint(5));
  EXPECT_FALSE(f.clearBreakpoint(5));
  EXPECT_FALSE(f.hasBreakpoint(100000));
  EXPECT_TRUE(f.setBreakpoint(4));
  EXPECT_TRUE(f.setBreakpoint(700));
  EXPECT_TRUE(f.hasBreakpoint(700));
  EXPECT_TRUE(f.clearBreakpoint(700));
  EXPECT_FALSE(f.clearBreakpoint(700));
  EXPECT_TRUE(f.hasBreakpoint(4));
  EXPECT_FALSE(f.isValidLine(-1));
}

}  // namespace
}  // namespace korvex::testing
