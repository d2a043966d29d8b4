#include "player/core/avm/player_avm_core.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "player/core/player/player_display_list.h"
#include "player/movie/node/sobject.h"
#include "render/soft/surface_canvas.h"
#include "render/soft/window.h"
#include "scripts/core/builtin_library.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/player/test_player.h"
#include "vm/core/call_stack.h"
#include "vm/core/exceptions.h"
#include "vm/core/pool_object.h"
#include "vm/core/sampler.h"
#include "vm/core/toplevel.h"
#include "vm/gc/gc_root.h"
#include "vm/lib/vm_string.h"

namespace {

using coreplayer::PlayerAvmCore;
using tarro::testing::TestPlayer;
using tarro::testing::TestPlayerWorld;

std::string utf8(korvex::String* s) {
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

// What a thrown script error carried: its text and whether script handlers may see it.
struct Thrown {
  std::string text;
  bool catchable = true;
};

class PlayerAvmCoreTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (auto it = players.rbegin(); it != players.rend(); ++it) TestPlayerWorld::destroyPlayer(*it);
  }

  // A player (the root one unless root is given) owning a new core.
  PlayerAvmCore* makeCore(TestPlayer* root = nullptr) {
    TestPlayer* p = world.makePlayer(root);
    players.push_back(p);
    p->enter([p] { p->avmCore = std::make_unique<PlayerAvmCore>(p, false); });
    return static_cast<PlayerAvmCore*>(p->avmCore.get());
  }
  TestPlayer* player() { return players.back(); }
  // A core of a player below a root player: no watchdog thread runs, the test drives the checks.
  PlayerAvmCore* makeCoreWithoutWatchdog() {
    TestPlayer* root = world.makePlayer();
    players.push_back(root);
    return makeCore(root);
  }
  template <class Work>
  void run(Work&& work) {
    player()->enter(work);
  }
  template <class Work>
  Thrown thrownBy(PlayerAvmCore* core, Work&& work) {
    Thrown t;
    try {
      work();
      ADD_FAILURE() << "nothing was thrown";
    } catch (const korvex::ScriptThrow& e) {
      t.text = utf8(core->atomToString(e.exception->value()));
      t.catchable = e.exception->isCatchableByScript();
    }
    return t;
  }

  TestPlayerWorld world;
  std::vector<TestPlayer*> players;
};

TEST_F(PlayerAvmCoreTest, ConstantStringsByIndex) {
  PlayerAvmCore* core = makeCore();
  run([&] {
    const std::pair<int, const char*> cases[] = {
        {0, ""},
        {1, "activate"},
        {7, "added"},
        {8, "addedToStage"},
        {20, "deactivate"},
        {22, "enterFrame"},
        {23, "exitFrame"},
        {27, "frameConstructed"},
        {28, "frameLabel"},
        {95, "render"},
        {100, "resize"},
        {145, "fullScreen"},
        {348, "allComplete"},
        {502, "throttle"},
        {504, "resume"},
        {400, "BT.601"},
        {572, "locationAccuracyThreeKilometers"},
    };
    for (auto [index, text] : cases) {
      korvex::String* s = core->constantString(index);
      EXPECT_EQ(utf8(s), text) << index;
      EXPECT_EQ(s, core->internStringLatin1(text)) << index;  // interned
    }
    // Duplicate texts are separate entries with the one interned string.
    EXPECT_EQ(core->constantString(84), core->constantString(122));
    EXPECT_EQ(core->constantString(84), core->constantString(559));
    EXPECT_EQ(utf8(core->constantString(84)), "unknown");
  });
}

// A collection may run at any allocation, also while the core's own lists are made: what they allocated then
// is still theirs afterwards (the list guards trap on storage that was collected and reused).
TEST_F(PlayerAvmCoreTest, ItsListsSurviveCollectionsRunWhileTheCoreIsBuilt) {
  TestPlayer* p = world.makePlayer(nullptr);
  players.push_back(p);
  p->gc->testKnobs().stressInterval = 1;
  p->enter([p] { p->avmCore = std::make_unique<PlayerAvmCore>(p, false); });
  auto* core = static_cast<PlayerAvmCore*>(p->avmCore.get());
  run([&] {
    for (int i = 0; i < 3; i++) core->executeQueued();
    EXPECT_EQ(core->readyRootsOfLastPass().length(), 0u);
  });
  p->gc->testKnobs().stressInterval = 0;
}

TEST_F(PlayerAvmCoreTest, ConsoleTurnsOutputIntoTraceLines) {
  PlayerAvmCore* core = makeCore();
  size_t before = player()->logLines.size();
  run([&] {
    core->console().write("a");
    core->console().write("b\nc");
  });
  ASSERT_EQ(player()->logLines.size(), before + 1);
  EXPECT_EQ(player()->logLines.back(), "ab");
  EXPECT_EQ(core->consoleStream().pending(), "c");
  run([&] {
    core->console().write("\n");
    core->console().writeChar('\n');
  });
  ASSERT_EQ(player()->logLines.size(), before + 3);
  EXPECT_EQ(player()->logLines[before + 1], "c");
  EXPECT_EQ(player()->logLines[before + 2], "");  // a lone line feed
}

TEST_F(PlayerAvmCoreTest, CompatibilityFlagsByLevel) {
  const std::pair<int32_t, uint64_t> cases[] = {
      {0, 0},
      {1, 0},
      {2, 0x3f},
      {3, 0x7f},
      {4, 0x7ffff},
      {10, 0x3ffffffffff},
      {11, 0x7ffffffffff},
      {12, 0x7ffffffffff},
      {13, 0xfffffffffff},
      {16, 0xfffffffffff},
      {17, 0x1fffffffffff},
      {28, 0x1fffffffffff},
      {29, 0x3fffffffffff},
      {200, 0x3fffffffffff},
  };
  for (auto [level, mask] : cases) {
    coreplayer::PlayerCompatibilityFlags f = PlayerAvmCore::newCompatibilityFlags(level);
    EXPECT_EQ(f.playerMask, mask) << level;
    EXPECT_EQ(f.vm.bits(), korvex::CompatibilityFlags(uint32_t(level)).bits()) << level;
  }
  EXPECT_TRUE(PlayerAvmCore::newCompatibilityFlags(12).has(14));
  EXPECT_FALSE(PlayerAvmCore::newCompatibilityFlags(3).has(14));
}

TEST_F(PlayerAvmCoreTest, FourthOverflowWithoutRecoveryIsUncatchable) {
  PlayerAvmCore* core = makeCore();
  run([&] {
    uintptr_t normal = core->normalStackLimit();
    EXPECT_EQ(normal, core->stackBase() + PlayerAvmCore::kStackMargin);
    std::vector<bool> catchable;
    for (int i = 0; i < 5; i++) {
      Thrown t = thrownBy(core, [&] { core->handleStackOverflow(nullptr); });
      EXPECT_NE(t.text.find("1023"), std::string::npos) << t.text;
      catchable.push_back(t.catchable);
      EXPECT_EQ(core->stackLimit(), normal - 5120);  // room for the handlers
    }
    EXPECT_EQ(catchable, (std::vector<bool>{true, true, true, false, false}));
    // Back above the normal limit: the count starts again.
    core->checkStackRecovery(0);
    EXPECT_EQ(core->overflowCount(), 0);
    EXPECT_EQ(core->stackLimit(), normal);
    EXPECT_TRUE(thrownBy(core, [&] { core->handleStackOverflow(nullptr); }).catchable);
    core->checkStackRecovery(0);
  });
}

TEST_F(PlayerAvmCoreTest, StackCheckBelowTheLimitThrows1023) {
  PlayerAvmCore* core = makeCore();
  run([&] {
    korvex::Toplevel* toplevel = korvex::Toplevel::create(core);
    volatile char here = 0;
    // A base just below this frame puts the limit above it.
    core->setStackBase(reinterpret_cast<uintptr_t>(&here) - 1024);
    Thrown t = thrownBy(core, [&] { core->stackCheck(toplevel); });
    EXPECT_NE(t.text.find("1023"), std::string::npos);
    EXPECT_TRUE(t.catchable);
    core->initStackLimit();
    core->checkStackRecovery(0);
    EXPECT_EQ(core->overflowCount(), 0);
    core->stackCheck(toplevel);  // a normal depth passes
  });
}

TEST_F(PlayerAvmCoreTest, OnlyTheRootPlayersCoreRunsTheWatchdog) {
  EXPECT_TRUE(makeCore()->watchdogRunning());
}

TEST_F(PlayerAvmCoreTest, TimeoutArmsAtOutermostEntryThenWarnsOnceThenIsFatal) {
  PlayerAvmCore* core = makeCoreWithoutWatchdog();
  EXPECT_FALSE(core->watchdogRunning());
  TestPlayer* p = player();
  p->now = 1000;
  run([&] {
    {
      korvex::ExceptionFrame outermost(core);
      korvex::ExceptionFrame inner(core);  // only the outermost entry arms
    }
    PlayerAvmCore::TimeoutState s = core->timeoutState();
    EXPECT_TRUE(s.armed);
    EXPECT_EQ(s.deadline, 1000u + PlayerAvmCore::kDefaultScriptTimeoutMs);

    p->now = 16000;
    EXPECT_FALSE(core->watchdogCheck());
    p->now = 16001;
    core->setScriptTimeoutSuppressed(true);
    EXPECT_FALSE(core->watchdogCheck());
    core->setScriptTimeoutSuppressed(false);
    ASSERT_TRUE(core->watchdogCheck());
    EXPECT_EQ(core->interruptReason(), korvex::kScriptTimeout);

    Thrown first = thrownBy(core, [&] { core->pollInterrupt(0); });
    EXPECT_NE(first.text.find("1502"), std::string::npos);
    EXPECT_TRUE(first.catchable);
    s = core->timeoutState();
    EXPECT_TRUE(s.armed);
    EXPECT_EQ(s.deadline, 16001u + 15000u);

    p->now = 40000;
    ASSERT_TRUE(core->watchdogCheck());
    Thrown second = thrownBy(core, [&] { core->pollInterrupt(0); });
    EXPECT_NE(second.text.find("1503"), std::string::npos);
    EXPECT_FALSE(second.catchable);
    EXPECT_FALSE(core->fatalTimeoutRaised());

    Thrown terminated = thrownBy(core, [&] { core->handleScriptTimeout(nullptr, 2); });
    EXPECT_FALSE(terminated.catchable);
    EXPECT_TRUE(core->fatalTimeoutRaised());

    // A timeout posted after the last script returned does not reach the next one.
    core->raiseInterrupt(korvex::kScriptTimeout);
    { korvex::ExceptionFrame next(core); }
    EXPECT_EQ(core->interruptReason(), korvex::kNoInterrupt);
    EXPECT_FALSE(core->timeoutState().warned);

    // A scope outside script arms and disarms.
    {
      coreplayer::ScriptTimeoutScope scope(core);
      EXPECT_TRUE(core->timeoutState().armed);
    }
    EXPECT_FALSE(core->timeoutState().armed);
  });
}

// Entries within one millisecond find the deadline already where an arm puts it; each other part of the
// state an earlier step left is still put back by the next entry.
TEST_F(PlayerAvmCoreTest, AnEntryInTheSameMillisecondStillRearmsTheWholeState) {
  PlayerAvmCore* core = makeCoreWithoutWatchdog();
  TestPlayer* p = player();
  p->now = 5000;
  const uint32_t deadline = 5000u + PlayerAvmCore::kDefaultScriptTimeoutMs;
  auto armedWith = [&](bool warned, bool realClock) {
    core->restoreTimeoutState({deadline, 0, true, false, warned, realClock});
  };
  struct Case {
    const char* what;
    std::function<void()> leave;
  } cases[] = {
      {"disarmed", [&] { core->disarmScriptTimeout(); }},
      {"paused", [&] { core->pauseScriptTimeout(); }},
      {"warned", [&] { armedWith(true, false); }},
      {"on the tool's clock", [&] { armedWith(false, true); }},
      {"a timeout posted", [&] { core->raiseInterrupt(korvex::kScriptTimeout); }},
  };
  run([&] {
    for (const Case& c : cases) {
      { korvex::ExceptionFrame first(core); }
      c.leave();
      { korvex::ExceptionFrame next(core); }
      const PlayerAvmCore::TimeoutState s = core->timeoutState();
      EXPECT_TRUE(s.armed) << c.what;
      EXPECT_FALSE(s.paused) << c.what;
      EXPECT_FALSE(s.warned) << c.what;
      EXPECT_FALSE(s.realClock) << c.what;
      EXPECT_EQ(s.deadline, deadline) << c.what;
      EXPECT_EQ(core->interruptReason(), korvex::kNoInterrupt) << c.what;
    }
  });
}

TEST_F(PlayerAvmCoreTest, PauseMovesTheDeadlineByTheWholePause) {
  PlayerAvmCore* core = makeCoreWithoutWatchdog();
  TestPlayer* p = player();
  p->now = 0;
  run([&] {
    core->armScriptTimeout();
    p->now = 2000;
    core->pauseScriptTimeout();
    p->now = 3000;
    core->pauseScriptTimeout();  // already paused: the first start counts
    p->now = 40000;              // longer than the time that was left
    EXPECT_FALSE(core->watchdogCheck());
    core->resumeScriptTimeout();
    EXPECT_EQ(core->timeoutState().deadline, 15000u + 38000u);
    EXPECT_FALSE(core->timeoutState().paused);
    p->now = 41000;
    core->resumeScriptTimeout();  // not paused: nothing changes
    EXPECT_EQ(core->timeoutState().deadline, 53000u);
    // The clock wraps: a deadline just past 2^32 has not passed yet.
    p->now = -100;
    core->armScriptTimeout();
    p->now = 10000;
    EXPECT_FALSE(core->watchdogCheck());
    p->now = 15000;
    EXPECT_TRUE(core->watchdogCheck());
    core->clearInterrupt();
  });
}

TEST_F(PlayerAvmCoreTest, WatchdogInterruptsARunawayScript) {
  PlayerAvmCore* core = makeCore();
  player()->setScriptTimeLimit(1);
  run([&] {
    korvex::ExceptionFrame entry(core);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (core->interruptReason() != korvex::kScriptTimeout && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(core->interruptReason(), korvex::kScriptTimeout);
    Thrown t = thrownBy(core, [&] { core->pollInterrupt(0); });
    EXPECT_NE(t.text.find("1502"), std::string::npos);
    core->disarmScriptTimeout();
  });
}

TEST_F(PlayerAvmCoreTest, PlatformLibraryIsParsedIntoItsDomainOverTheBuiltins) {
  PlayerAvmCore* bare = makeCore();
  EXPECT_EQ(bare->platformPool(), nullptr);  // nothing to build the platform's classes on
  TestPlayer* p = world.makePlayer(player());
  players.push_back(p);
  p->enter([p] {
    coreplayer::ScriptLibraries libraries;
    libraries.builtins = &scripts_core::builtinLibrary();
    p->avmCore = std::make_unique<PlayerAvmCore>(p, false, libraries);
  });
  PlayerAvmCore* core = static_cast<PlayerAvmCore*>(p->avmCore.get());
  ASSERT_NE(core->platformPool(), nullptr);
  EXPECT_EQ(core->platformPool()->origin(), &scripts_platform::record);
  EXPECT_NE(core->platformDomain(), nullptr);
}

// The render walk gives a running sampler its check at every child it visits: a sample that fell due while
// the frame was drawn is taken then, on the stack of the code that drew it.
uint64_t gSamplerNow = 0;
uint64_t samplerNow() {
  return gSamplerNow;
}

TEST_F(PlayerAvmCoreTest, TheRenderWalkTakesASampleThatFellDue) {
  PlayerAvmCore* core = makeCore();
  TestPlayer* p = player();
  run([&] {
    gSamplerNow = 5'000'000;
    auto sampler = std::make_unique<korvex::Sampler>(core);
    sampler->setClock(samplerNow);
    sampler->startSampling();
    ASSERT_TRUE(sampler->isActive());
    coreplayer::MemoryCanvas canvas(20, 20, coreplayer::kPixelArgb32);
    auto list = std::make_unique<coreplayer::PlayerDisplayList>(p);
    list->window()->mainList().setCanvas(&canvas);
    coreplayer::SObject* nodes[3] = {};
    QZgc::GCRoot keep(p->gc, nodes, sizeof nodes);
    for (coreplayer::SObject*& n : nodes) {
      n = coreplayer::SObject::create(p->gc);
      n->flags |= coreplayer::SObject::kVisible;
    }
    list->root = nodes[0];
    korvex::CallStackNode frame(core, core->internStringLatin1("[render]"));
    for (bool withChildren : {false, true}) {
      SCOPED_TRACE(withChildren ? "with children" : "a root alone");
      if (withChildren) {
        nodes[0]->linkChild(nodes[1]);
        nodes[0]->linkChild(nodes[2]);
      }
      uint32_t before = 0, after = 0;
      sampler->getSamples(&before);
      sampler->sampleDueFlag()->store(1);
      gSamplerNow += 1000;
      list->window()->invalidateWholeStage();
      list->redraw();
      sampler->getSamples(&after);
      EXPECT_EQ(after > before, withChildren);
      EXPECT_EQ(sampler->sampleDue(), !withChildren);
    }
    list.reset();
    sampler.reset();
  });
}

}  // namespace
