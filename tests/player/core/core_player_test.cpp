// The core player object: construction and teardown order, the close protocol of the entry guard, name
// interning, the render mode, unloading the movies, telemetry set-up and the foreign-storage decision.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "legacy/object/script_object.h"
#include "player/core/player/settings_manager.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/test_player.h"
#include "vm/gc/gc_callback.h"
#include "vm/gc/weak_ref.h"

namespace tarro::testing {
namespace {

using coreplayer::CorePlayer;
using coreplayer::ScriptAtom;
using coreplayer::ScriptPlayer;

class CorePlayerTest : public ::testing::Test {
 protected:
  TestPlayer* make(CorePlayer* root = nullptr) {
    TestPlayer* p = world.makePlayer(root);
    p->destroyedCounter = &destroyed;
    return p;
  }
  int count(const std::string& line) const {
    return static_cast<int>(std::count(world.log.begin(), world.log.end(), line));
  }

  TestPlayerWorld world;
  int destroyed = 0;
};

TEST_F(CorePlayerTest, ConstructionAndTeardownRunInTheirOrder) {
  TestPlayer* p = make();
  EXPECT_TRUE(
      inOrder(world.log,
              {"make touchPoints",   "rootNode displayList", "make gradients",     "initialise displayList",
               "make microphones",   "make cameras",         "make sharedObjects", "make settings",
               "make netMonitor",    "make gameInput",       "attach displayList", "make agent",
               "make actionsWorker", "make strictMode",      "make legacy",        "make placeholder",
               "make readAccessor",  "make writeAccessor",   "make AssetCache",    "make intervals"}));
  EXPECT_TRUE(coreplayer::PlatformGlobals::isLivePlayer(p));
  EXPECT_TRUE(world.globals->isLifecycleRegistered(p));
  EXPECT_EQ(world.parts.lastDisplayList->attached, p->rootMovie());
  EXPECT_EQ(world.parts.actionThreadsStarted, 0);
  EXPECT_EQ(p->debugger->registration, 7);
  EXPECT_EQ(world.parts.versionText.rfind("IOS ", 0), 0u);
  EXPECT_EQ(std::count(world.parts.versionText.begin(), world.parts.versionText.end(), ','), 3);

  world.log.clear();
  TestPlayerWorld::destroyPlayer(p);
  EXPECT_EQ(destroyed, 1);
  EXPECT_TRUE(inOrder(
      world.log, {"delete intervals", "reset readAccessor", "reset writeAccessor", "shutdown debugger",
                  "delete actionsWorker", "delete agent", "delete settings", "delete gameInput",
                  "delete cameras", "delete microphones", "delete sharedObjects", "close netConnections",
                  "urls", "clear (root)", "dropAll debugger", "detachTree displayList", "delete AssetCache",
                  "delete placeholder", "delete netMonitor"}));
  // The platform path ran teardown; destruction does not run it again.
  EXPECT_EQ(count("shutdown debugger"), 1);
  EXPECT_EQ(count("delete debugger"), 1);
  EXPECT_FALSE(coreplayer::PlatformGlobals::isLivePlayer(p));
}

TEST_F(CorePlayerTest, AnEntryThatFindsACloseRequestDestroysThePlayerInstead) {
  TestPlayer* p = make();
  bool ran = false;
  EXPECT_TRUE(p->enter([&] {
    // A nested entry on the same thread runs too.
    EXPECT_TRUE(p->enter([&] { ran = true; }));
  }));
  EXPECT_TRUE(ran);

  ran = false;
  p->requestClose();
  EXPECT_FALSE(p->enter([&] { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(count("shutdown debugger"), 1);
}

TEST_F(CorePlayerTest, TheRefusingEntryRunsNothingForAThreadAlreadyInside) {
  TestPlayer* p = make();
  bool nested = true, outside = false;
  EXPECT_TRUE(p->enter([&] { nested = p->enterUnlessInside([] {}); }));
  EXPECT_FALSE(nested);
  EXPECT_TRUE(p->enterUnlessInside([&] { outside = true; }));
  EXPECT_TRUE(outside);

  outside = false;
  p->requestClose();
  EXPECT_FALSE(p->enterUnlessInside([&] { outside = true; }));
  EXPECT_FALSE(outside);
  EXPECT_EQ(destroyed, 1);
}

TEST_F(CorePlayerTest, EveryEntryOpensTheVmCoreScope) {
  TestPlayer* p = make();
  auto vm = std::make_unique<RecordingVm>(world.log, "vm");
  RecordingVm* core = vm.get();
  p->avmCore = std::move(vm);
  int depthInside = -1;
  p->enter([&] { depthInside = core->depth; });
  EXPECT_EQ(depthInside, 1);
  EXPECT_EQ(core->depth, 0);
  p->closeProtected();
  EXPECT_TRUE(inOrder(world.log, {"prepareShutdown vm", "clear (root)", "delete vm"}));
}

TEST_F(CorePlayerTest, ChildPlayersHaveTheirOwnDepthLimitAndShareTheRootsAgent) {
  TestPlayer* root = make();
  TestPlayer* child = make(root);
  EXPECT_EQ(root->callDepthLimit, 256);
  EXPECT_EQ(child->callDepthLimit, 175);
  EXPECT_EQ(child->rootPlayer, root);
  EXPECT_EQ(root->rootPlayer, root);
  EXPECT_EQ(child->debuggerAgent, root->debuggerAgent);
  EXPECT_EQ(count("make agent"), 1);
  child->closeProtected();
  EXPECT_EQ(count("delete agent"), 0);
  root->closeProtected();
  EXPECT_EQ(count("delete agent"), 1);
  EXPECT_EQ(destroyed, 2);
}

TEST_F(CorePlayerTest, InterningGivesOneValuePerText) {
  TestPlayer* p = make();
  p->enter([&] {
    EXPECT_EQ(p->internName(""), p->internName(nullptr));
    EXPECT_EQ(p->internName(""), p->constantName(coreplayer::kNameEmpty));
    EXPECT_EQ(p->eventNames[17], p->constantName(coreplayer::kNameEmpty));
    EXPECT_EQ(p->internName("$version"), p->constantName(coreplayer::kNameVersion));
    EXPECT_EQ(p->booleanNames[1], p->constantName(coreplayer::kNameTrue));

    int32_t before = p->nameCount();
    ScriptAtom a = p->internName("gameBoard");
    EXPECT_EQ(p->nameCount(), before + 1);
    EXPECT_EQ(p->internName("gameBoard"), a);
    EXPECT_EQ(p->nameCount(), before + 1);
    EXPECT_NE(p->internName("gameBoards"), a);
    EXPECT_EQ(a & 7, coreplayer::kLegacyNameTag);
  });
  EXPECT_EQ(p->propertyIndex("_x"), 1);
  EXPECT_EQ(p->propertyIndex("_ymouse"), 22);
  EXPECT_EQ(p->propertyIndex("_alpha"), 7);
  EXPECT_EQ(p->propertyIndex("alpha"), 0);
  p->closeProtected();
}

TEST_F(CorePlayerTest, TheNameTableGrowsAndKeepsEveryName) {
  TestPlayer* p = make();
  p->enter([&] {
    // The table holds its names weakly: the test keeps them.
    std::vector<ScriptAtom> atoms(2000);
    QZgc::GCRoot keep(p->gc, atoms.data(), atoms.size() * sizeof(ScriptAtom));
    for (int i = 0; i < 2000; i++) atoms[i] = p->internName(("tile" + std::to_string(i)).c_str());
    EXPECT_GE(p->nameCapacity(), 4096);
    int32_t count = p->nameCount();
    for (int i = 0; i < 2000; i++) EXPECT_EQ(p->internName(("tile" + std::to_string(i)).c_str()), atoms[i]);
    EXPECT_EQ(p->nameCount(), count);
  });
  p->closeProtected();
}

TEST_F(CorePlayerTest, NamesNothingKeepsLeaveTheTableAtTheNextCollection) {
  TestPlayer* p = make();
  p->enter([&] {
    int32_t before = p->nameCount();
    p->internName("transient-name");
    EXPECT_EQ(p->nameCount(), before + 1);
    p->gc->collect(false, false);
    EXPECT_EQ(p->nameCount(), before);
    EXPECT_GE(p->deletedNameCount(), 1);
    // The constant names are held by the player and stay.
    EXPECT_EQ(p->internName("prototype"), p->constantName(coreplayer::kNamePrototype));
    EXPECT_EQ(p->nameCount(), before);
    p->internName("transient-name");
    EXPECT_EQ(p->nameCount(), before + 1);
  });
  p->closeProtected();
}

// Reads a weak reference in presweep: its target, unmarked until then, comes back.
class PresweepWeakReader : public QZgc::GCCallback {
 public:
  PresweepWeakReader(QZgc::GC* gc, QZgc::GCWeakRef* ref) : GCCallback(gc), ref_(ref) {}
  void presweep() override { ref_->get(); }

 private:
  QZgc::GCWeakRef* ref_;
};

// An object revived in presweep holds a property whose name nothing else keeps: the name stays in the
// table, so interning its text again finds the object's property.
TEST_F(CorePlayerTest, AnObjectRevivedInPresweepKeepsItsPropertyUnderItsInternedName) {
  TestPlayer* p = make();
  p->enter([&] {
    p->gc->testKnobs().stressInterval = 0;  // the test makes the collection it counts on
    const char* name = "name-on-a-revived-object";
    // The object's address is kept inverted, so that no stack word pins it or its name.
    uintptr_t hidden = 0;
    QZgc::GCWeakRef* ref = [&]() __attribute__((noinline)) {
      coreplayer::ScriptObject* o = coreplayer::ScriptObject::make(p->gc);
      EXPECT_NE(o->setSlot(p->internName(name), coreplayer::intAtom(5), 0), nullptr);
      hidden = ~reinterpret_cast<uintptr_t>(o);
      return p->gc->getWeakRef(o);
    }
    ();
    const int32_t names = p->nameCount();
    {
      PresweepWeakReader reader(p->gc, ref);
      p->gc->collect(false, false);
    }
    auto* o = reinterpret_cast<coreplayer::ScriptObject*>(~hidden);
    ASSERT_EQ(ref->peek(), o);  // it survived the sweep
    EXPECT_EQ(p->nameCount(), names);
    coreplayer::PropertyEntry* e = o->findOwn(p->internName(name), true);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(p->nameCount(), names);
  });
  p->closeProtected();
}

// Interns a name in presweep. Made before the player, it runs after the player's presweep, while the
// sweep's marks may still change.
class PresweepInterning : public QZgc::GCCallback {
 public:
  PresweepInterning(QZgc::GC* gc, CorePlayer** player, const char* name, ScriptAtom* answer)
      : GCCallback(gc), player_(player), name_(name), answer_(answer) {}
  void presweep() override {
    if (*player_) *answer_ = (*player_)->internName(name_);
  }

 private:
  CorePlayer** player_;
  const char* name_;
  ScriptAtom* answer_;
};

// Interning in presweep the text of a name about to die judges the table first: the answer is a new name
// that lives on and stays the table's entry, not the dying one.
TEST_F(CorePlayerTest, InterningInPresweepNeverAnswersANameAboutToDie) {
  const char* name = "name-about-to-die";
  CorePlayer* interning = nullptr;
  ScriptAtom answer = 0;
  PresweepInterning user(world.gc.get(), &interning, name, &answer);
  TestPlayer* p = make();
  p->enter([&] {
    p->gc->testKnobs().stressInterval = 0;  // the test makes the collection it counts on
    [&]() __attribute__((noinline)) {
      p->internName(name);
    }
    ();
    const int32_t names = p->nameCount();
    interning = p;
    p->gc->collect(false, false);
    interning = nullptr;
    ASSERT_NE(answer, 0u);
    EXPECT_EQ(p->nameCount(), names);
    EXPECT_EQ(p->internName(name), answer);
  });
  p->closeProtected();
}

struct RenderModeCase {
  const char* mode;          // null: no renderMode element
  const char* depthStencil;  // null: no depthAndStencil element
  uint32_t expected;
  int requests;
  bool depthAndStencil;
};

TEST_F(CorePlayerTest, RenderModeComesFromTheDescriptor) {
  const RenderModeCase cases[] = {
      {"gpu", nullptr, 2, 0, false},    {"GPU", nullptr, 0, 0, false},   {"cpu", nullptr, 1, 0, false},
      {"direct", "TRUEx", 3, 1, true},  {"direct", "tru", 3, 1, false},  {"direct", nullptr, 3, 1, false},
      {"direct", "false", 3, 1, false}, {nullptr, nullptr, 0, 0, false}, {"auto", "true", 0, 0, false},
  };
  for (const RenderModeCase& c : cases) {
    TestPlayer* p = make();
    if (c.mode) p->descriptor.elements["renderMode"] = c.mode;
    if (c.depthStencil) p->descriptor.elements["depthAndStencil"] = c.depthStencil;
    SCOPED_TRACE(c.mode ? c.mode : "(none)");
    EXPECT_EQ(p->renderMode(), c.expected);
    EXPECT_TRUE(p->renderModeKnown);
    EXPECT_EQ(p->depthAndStencilRequests, c.requests);
    EXPECT_EQ(p->depthAndStencilResult, c.depthAndStencil);
    p->closeProtected();
  }
}

TEST_F(CorePlayerTest, RenderModeWaitsForTheDescriptorAndChildrenCopyTheRoot) {
  TestPlayer* root = make();
  root->hasDescriptor = false;
  EXPECT_EQ(root->renderMode(), 0u);
  EXPECT_FALSE(root->renderModeKnown);
  root->hasDescriptor = true;
  root->descriptor.elements["renderMode"] = "gpu";
  TestPlayer* child = make(root);
  child->hasDescriptor = false;
  EXPECT_EQ(child->renderMode(), 2u);
  EXPECT_TRUE(root->renderModeKnown);

  world.log.clear();
  root->setRenderMode(2);
  EXPECT_EQ(count("rebuild displayList"), 0);
  root->setRenderMode(1);
  EXPECT_EQ(count("rebuild displayList"), 1);
  child->closeProtected();
  root->closeProtected();
}

TEST_F(CorePlayerTest, UnloadMoviesEmptiesTheLevelChainAndTheLayers) {
  TestPlayer* p = make();
  p->enter([&] {
    ScriptPlayer* root = p->rootMovie();
    root->actionScript3 = true;
    auto movie = [&](const char* url, bool vm) {
      ScriptPlayer* m = ScriptPlayer::create(p->gc, p);
      m->url = url;
      m->actionScript3 = vm;
      return m;
    };
    ScriptPlayer* level1 = movie("level1", true);
    ScriptPlayer* level2 = movie("level2", false);
    root->nextLevel = level1;
    level1->nextLevel = level2;
    ScriptPlayer* layerA = movie("layerA", true);
    ScriptPlayer* layerB = movie("layerB", false);
    p->layerMovies = layerA;
    layerA->nextLevel = layerB;

    world.log.clear();
    p->unloadMovies();
    EXPECT_EQ(world.log, (EventLog{"clear level1", "unload level1", "unload level2", "clear (root)",
                                   "dropMovie debugger", "attach displayList", "setMovie displayList",
                                   "clear layerA", "unload layerB"}));
    EXPECT_NE(p->rootMovie(), root);
    EXPECT_EQ(p->versionMovie, p->rootMovie());
    EXPECT_EQ(p->rootMovie()->nextLevel.get(), nullptr);
    EXPECT_EQ(p->layerMovies, nullptr);
    EXPECT_EQ(layerA->nextLevel.get(), nullptr);
    // The old movies were cut loose: only the new root is still the player's.
    EXPECT_EQ(p->timelineCount(), 1u);
  });
  p->closeProtected();
}

TEST_F(CorePlayerTest, AFirstEngineRootStaysAndAQuitMakesNoFreshRoot) {
  TestPlayer* p = make();
  p->enter([&] {
    ScriptPlayer* root = p->rootMovie();
    world.log.clear();
    p->unloadMovies();
    EXPECT_EQ(world.log, EventLog{"clear (root)"});
    EXPECT_EQ(p->rootMovie(), root);

    root->actionScript3 = true;
    p->quitRequested = true;
    world.log.clear();
    p->unloadMovies();
    EXPECT_EQ(world.log, (EventLog{"clear (root)", "dropMovie debugger"}));
    EXPECT_EQ(p->rootMovie(), root);
    EXPECT_EQ(p->versionMovie, root);
    EXPECT_EQ(root->player, p);
  });
  p->closeProtected();
}

TEST_F(CorePlayerTest, TelemetryStaysOffUnlessTheLocalSettingsTurnItOn) {
  TestPlayer* off = make();
  EXPECT_EQ(off->telemetryObject(), nullptr);
  EXPECT_EQ(count("make telemetry"), 0);
  off->closeProtected();

  world.parts.telemetryConfig.host.assignCString("127.0.0.1");
  TestPlayer* on = make();
  ASSERT_NE(on->telemetryObject(), nullptr);
  EXPECT_TRUE(on->telemetryObject()->active);
  EXPECT_TRUE(inOrder(world.log, {"make transport 127.0.0.1:7934", "make telemetry", "make playerTelemetry",
                                  "link transport 127.0.0.1:7934"}));
  world.log.clear();
  on->closeProtected();
  EXPECT_TRUE(inOrder(world.log, {"unlink transport 127.0.0.1:7934", "delete playerTelemetry",
                                  "delete telemetry", "delete transport 127.0.0.1:7934"}));
}

TEST_F(CorePlayerTest, ForeignStorageAsksThePlatformWhenNothingElseDecides) {
  TestPlayer* p = make();
  p->enter([&] {
    // The settings allow it by default, without asking.
    EXPECT_TRUE(p->allowForeignStorage());
    EXPECT_EQ(p->storageQuestions, 0);
    p->settings->setBool("allowThirdPartyLSOAccess", false);
    p->storageAnswer = true;
    EXPECT_TRUE(p->allowForeignStorage());
    EXPECT_EQ(p->storageQuestions, 1);
    p->storageAnswer = false;
    EXPECT_FALSE(p->allowForeignStorage());
    EXPECT_EQ(p->storageQuestions, 2);
  });
  p->closeProtected();
}

}  // namespace
}  // namespace tarro::testing

namespace tarro::testing {
namespace {

// A directory of configuration files for one test.
class ConfigurationFiles {
 public:
  explicit ConfigurationFiles(const std::string& name, const std::string& qzs)
      : dir_((std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))).string()) {
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ + "/qzs.cfg") << qzs;
  }
  ~ConfigurationFiles() { std::filesystem::remove_all(dir_); }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

TEST(CorePlayerConfigurationTest, TheConfigurationDecidesForeignStorageBeforeThePlatform) {
  struct Case {
    const char* file;
    bool answer;
    bool allowed;
    int questions;
  };
  const Case cases[] = {{"ThirdPartyStorage=true\n", false, true, 0},
                        {"ThirdPartyStorage=false\n", true, true, 1},
                        {"ThirdPartyStorage=false\n", false, false, 1}};
  for (const Case& c : cases) {
    ConfigurationFiles files("core25-storage", c.file);
    TestPlayerWorld world(files.dir());
    TestPlayer* p = world.makePlayer();
    p->storageAnswer = c.answer;
    EXPECT_EQ(p->allowForeignStorage(), c.allowed) << c.file;
    EXPECT_EQ(p->storageQuestions, c.questions) << c.file;
    p->closeProtected();
  }
}

TEST_F(CorePlayerTest, TheActivityStateIsTheHighestOverTheLivePlayers) {
  TestPlayer* a = make();
  TestPlayer* b = make();
  world.log.clear();
  b->soundActivity = 1;
  world.globals->updateActivityState();
  a->videoActivity = 1;
  world.globals->updateActivityState();
  a->paused = true;
  world.globals->updateActivityState();
  a->closeProtected();
  b->closeProtected();
  EXPECT_EQ(world.log.front(), "activity 2");
  EXPECT_TRUE(inOrder(world.log, {"activity 2", "activity 1", "activity 2", "activity 2", "activity 0"}))
      << ::testing::PrintToString(world.log);
}

}  // namespace
}  // namespace tarro::testing

namespace tarro::testing {
namespace {

// A factory that counts its destructions and the drag managers it made.
class CountedFactory final : public coreplayer::ComponentFactory {
 public:
  explicit CountedFactory(int* destroyed) : destroyed_(destroyed) {}
  ~CountedFactory() override { ++*destroyed_; }
  std::unique_ptr<coreplayer::DragManager> makeDragManager(CorePlayer*) override {
    ++made;
    return nullptr;
  }
  int made = 0;

 private:
  int* destroyed_;
};

// Installing a factory destroys the one it replaces exactly once (and the last one goes with the player);
// the drag manager is asked of the factory in place.
TEST_F(CorePlayerTest, InstallingAFactoryDestroysThePreviousOneOnce) {
  int firstGone = 0, secondGone = 0;
  {
    TestPlayer* p = make();
    auto first = std::make_unique<CountedFactory>(&firstGone);
    CountedFactory* firstSeen = first.get();
    p->setComponentFactory(std::move(first));
    p->dragManager();
    EXPECT_EQ(firstSeen->made, 1);
    auto second = std::make_unique<CountedFactory>(&secondGone);
    CountedFactory* secondSeen = second.get();
    p->setComponentFactory(std::move(second));
    EXPECT_EQ(firstGone, 1);
    EXPECT_EQ(secondGone, 0);
    p->dragManager();
    EXPECT_EQ(secondSeen->made, 1);
    TestPlayerWorld::destroyPlayer(p);
  }
  EXPECT_EQ(firstGone, 1);
  EXPECT_EQ(secondGone, 1);
}

}  // namespace
}  // namespace tarro::testing
