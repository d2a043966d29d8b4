// A legacy movie's debugger tables: breakpoints over every offset of a line, stepping by line starts and by
// call depth, the step commands, the call stack text and frame records, and script-VM content never using
// the tables.
#include "player/movie/timeline/movie_debug_tables.h"

#include <gtest/gtest.h>

#include "tests/support/movie_test_env.h"

namespace coreplayer {
namespace {

struct RecordingAgent : MovieDebugAgent {
  int32_t nextFileNumber() override { return ++files; }
  int32_t stepMode() const override { return mode; }
  bool stepping() const override { return isStepping; }
  void setStepping(bool on) override { isStepping = on; }
  void setStopReason(int32_t r) override { reason = r; }
  void reportStop(ScriptPlayer*, int32_t lineKey, int64_t objectId, const std::string& text,
                  const std::vector<DebugStackRecord>& frames, int64_t total) override {
    stops.push_back(lineKey);
    lastObject = objectId;
    lastText = text;
    lastFrames = frames;
    lastTotal = total;
  }
  bool setVmBreakpoint(ScriptPlayer*, int32_t, int32_t, int32_t) override {
    vmBreakpoints++;
    return true;
  }
  int files = 0;
  int32_t mode = 0;
  bool isStepping = false;
  int32_t reason = -1;
  std::vector<int32_t> stops;
  int64_t lastObject = 0;
  std::string lastText;
  std::vector<DebugStackRecord> lastFrames;
  int64_t lastTotal = 0;
  int vmBreakpoints = 0;
};

struct Frame : DebugFrameView {
  Frame(const Frame* outerFrame, int32_t at, std::string fn, std::string cls, int64_t id)
      : outerFrame(outerFrame), at(at), fn(std::move(fn)), cls(std::move(cls)), id(id) {}
  const DebugFrameView* outer() const override { return outerFrame; }
  int32_t offset() const override { return at; }
  bool scriptFunction(std::string* name, std::string* className, std::string* arguments) const override {
    if (fn.empty()) return false;
    *name = fn;
    *className = cls;
    *arguments = "1";
    return true;
  }
  int64_t thisObjectId(const DebugFunctionRecord*) const override { return id; }
  int64_t rootObjectId() const override { return root; }
  const Frame* outerFrame;
  int32_t at;
  std::string fn, cls;
  int64_t id;
  int64_t root = -1;
};

class MovieDebugTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    movie = env.movie(&host);
    // File 7: line 3 starts at offsets 10, 40 and 70; line 4 at 20.
    for (int32_t offset : {10, 40, 70}) t().addDebugLine(7, 3, offset);
    t().addDebugLine(7, 4, 20);
  }
  MovieDebugTables& t() { return movie->debug; }
  bool shouldBreak(int32_t offset, int32_t depth = 1, const DebugFrameView* frames = nullptr) {
    return t().debuggerShouldBreak(movie, &agent, offset, depth, frames, -1);
  }

  tarro::testing::RecordingHost host;
  tarro::testing::MovieTestEnv env;
  ScriptPlayer* movie = nullptr;
  RecordingAgent agent;
};

TEST_F(MovieDebugTablesTest, ABreakpointStopsAtEveryOffsetOfItsLineUntilCleared) {
  int32_t line3 = MovieDebugTables::lineKey(7, 3);
  EXPECT_FALSE(t().setBreakpoint(movie, &agent, MovieDebugTables::lineKey(7, 9), 0, 0));
  ASSERT_TRUE(t().setBreakpoint(movie, &agent, line3, 0, 0));
  // After each stop the debugger continues (command 3), which ends stepping.
  for (int32_t offset : {10, 40, 70}) {
    EXPECT_TRUE(shouldBreak(offset)) << offset;
    EXPECT_EQ(agent.reason, 1);
    t().setStepMode(&agent, 3);
  }
  EXPECT_FALSE(shouldBreak(20));
  EXPECT_EQ(agent.stops, (std::vector<int32_t>{line3, line3, line3}));
  EXPECT_EQ(t().listBreakpoints(), std::vector<int32_t>{line3});
  t().clearBreakpoint(movie, &agent, line3, 0, 0);
  for (int32_t offset : {10, 40, 70}) EXPECT_FALSE(shouldBreak(offset));
  EXPECT_TRUE(t().listBreakpoints().empty());
}

TEST_F(MovieDebugTablesTest, SteppingStopsAtLineStartsWithinTheStepDepth) {
  agent.isStepping = true;
  EXPECT_FALSE(shouldBreak(15));  // not a line start
  EXPECT_TRUE(shouldBreak(20));
  EXPECT_EQ(agent.reason, 5);
  EXPECT_EQ(agent.stops.back(), MovieDebugTables::lineKey(7, 4));
  // The stop set the step depth to its call depth: deeper calls pass, shallower ones stop.
  EXPECT_EQ(t().stepDepth, 1);
  EXPECT_FALSE(shouldBreak(40, 2));
  EXPECT_TRUE(shouldBreak(40, 1));
  // Mode 3 stops anywhere, at the line that holds the offset.
  agent.mode = 3;
  EXPECT_TRUE(shouldBreak(45, 1));
  EXPECT_EQ(agent.stops.back(), MovieDebugTables::lineKey(7, 3));
}

TEST_F(MovieDebugTablesTest, StepCommandsChangeTheDepthAndTheSteppingMark) {
  struct Case {
    int32_t before, saved, command, after;
    bool stepping;
  } cases[] = {
      {3, 0, 1, 2, true},  // step out
      {1, 0, 1, 1, true},  // step out from depth 1 keeps 1
      {0, 0, 2, 1, true},  // step into
      {2, 0, 2, 2, true}, {5, 0, 0, 0, true}, {5, 0, 3, 0, false}, {1, 4, 4, 4, false},
  };
  for (const Case& c : cases) {
    t().stepDepth = c.before;
    t().savedStepDepth = c.saved;
    agent.isStepping = false;
    agent.reason = 7;
    t().setStepMode(&agent, c.command);
    EXPECT_EQ(t().stepDepth, c.after) << "command " << c.command << " from " << c.before;
    EXPECT_EQ(agent.isStepping, c.stepping) << "command " << c.command;
    EXPECT_EQ(agent.reason, 0);
  }
}

TEST_F(MovieDebugTablesTest, TheStopCarriesTheCallStackAndFrameRecords) {
  // Innermost first: a method with an object, a frame without an offset (passed over), a function whose
  // object comes from the outermost frame's root.
  Frame outermost(nullptr, 20, "main", "", -1);
  outermost.root = 99;
  Frame middle(&outermost, -1, "", "", 5);
  Frame inner(&middle, 40, "draw", "Board", -1);
  ASSERT_TRUE(t().setBreakpoint(movie, &agent, MovieDebugTables::lineKey(7, 3), 0, 0));
  ASSERT_TRUE(shouldBreak(40, 2, &inner));
  EXPECT_EQ(agent.lastText, "Board::draw(1)\nmain(1)\n");
  ASSERT_EQ(agent.lastFrames.size(), 2u);
  EXPECT_EQ(agent.lastFrames[0].text, "Board::draw(1)");
  EXPECT_EQ(agent.lastFrames[0].lineKey, MovieDebugTables::lineKey(7, 3));
  EXPECT_EQ(agent.lastFrames[1].lineKey, MovieDebugTables::lineKey(7, 4));
  EXPECT_EQ(agent.lastFrames[1].objectId, 99);
  EXPECT_EQ(agent.lastFrames[0].objectId, 99);  // taken from the next outer frame
  EXPECT_EQ(agent.lastObject, 99);
  EXPECT_EQ(agent.lastTotal, int64_t(15 + 12 + 8 + 12));
}

TEST_F(MovieDebugTablesTest, ScriptVmContentNeverUsesTheTables) {
  ASSERT_TRUE(t().setBreakpoint(movie, &agent, MovieDebugTables::lineKey(7, 3), 0, 0));
  host.debuggerKind = 1;
  EXPECT_FALSE(shouldBreak(10));
  movie->actionScript3 = true;
  EXPECT_TRUE(t().setBreakpoint(movie, &agent, MovieDebugTables::lineKey(7, 4), 1, 2));
  EXPECT_EQ(agent.vmBreakpoints, 1);
  EXPECT_EQ(t().listBreakpoints().size(), 1u);
}

TEST_F(MovieDebugTablesTest, FilesFunctionsIdentifiersAndTheReset) {
  EXPECT_EQ(t().debugFileNumber(&agent, 7), 1);
  EXPECT_EQ(t().debugFileNumber(&agent, 8), 2);
  EXPECT_EQ(t().debugFileNumber(&agent, 7), 1);
  t().addDebugFile({1, 7, "Board.as", "text", 0});
  t().addDebugFile({1, 9, "other", "", 0});  // the first record stays
  ASSERT_NE(t().findDebugFile(1), nullptr);
  EXPECT_EQ(t().findDebugFile(1)->name, "Board.as");
  t().addDebugFunction(100, {{"this", "x"}});
  EXPECT_EQ(t().findDebugFunction(99), nullptr);
  ASSERT_NE(t().findDebugFunction(150), nullptr);
  EXPECT_EQ(t().findDebugFunction(150)->registerNames[1], "x");
  int32_t index = -1;
  EXPECT_EQ(t().lineOffsetNear(30, false, &index), 20);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(t().lineOffsetNear(30, true), 40);
  EXPECT_EQ(t().lineOffsetNear(5, false), -1);

  uint8_t id[16] = {1, 2, 3};
  EXPECT_TRUE(t().debugIdsMatch(id));  // no debug information identifier yet
  t().setDebugInfoId(movie, &agent, id);
  EXPECT_TRUE(t().debugIdsMatch(id));
  uint8_t other[16] = {9};
  EXPECT_FALSE(t().debugIdsMatch(other));
  movie->reset();
  EXPECT_EQ(movie->debug.findDebugFile(1), nullptr);
  EXPECT_EQ(movie->debug.lineOffsetNear(30, false), -1);
}

}  // namespace
}  // namespace coreplayer
