// The core player as the movie side's hosts: its nodes find it as their host, placements share its names and
// instance counter, loads lay out its view, and click tags reach its event listeners.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/player_hosts.h"
#include "player/movie/draw/drawing_list.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/action_list.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "render/soft/filter_core.h"
#include "tests/player/test_player.h"
#include "vm/gc/gc_root.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

class ClickTags : public PlayerEventListener {
 public:
  void clickTag(CorePlayer*, const char* text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

// A connected debugger that lists the nodes it is told about.
class WatchingDebugger : public PlayerDebugger {
 public:
  bool isActive() const override { return active; }
  void nodeRemoved(SObject* node) override { removed.push_back(node); }
  bool active = true;
  std::vector<SObject*> removed;
};

class PlayerHostsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p = world.makePlayer();
    p->rootMovie()->swfVersion = 11;
  }
  void TearDown() override { p->closeProtected(); }
  TestPlayerWorld world;
  TestPlayer* p = nullptr;
};

TEST_F(PlayerHostsTest, NodesOfThePlayersCollectorFindThePlayer) {
  SObject* node = nullptr;
  QZgc::GCRoot root(world.gc.get(), &node, sizeof node);
  node = SObject::create(world.gc.get());
  NodeHost* host = NodeHost::of(node);
  ASSERT_EQ(host, p->nodeHost());
  EXPECT_EQ(host->contentVersion(), 11);
  EXPECT_EQ(host->maxSwfVersion(), p->maxSwfVersion);
  EXPECT_FALSE(host->hasQuitRequest());
  p->quitRequested = true;
  EXPECT_TRUE(host->hasQuitRequest());
  p->quitRequested = false;
  EXPECT_EQ(host->mainWindow(), nullptr);  // the recording display list is no stage host
  MovieHost* movies = p;
  for (int i = 0; i < 4; i++) EXPECT_EQ(movies->playerActionList(i), p->actionList(i));
  EXPECT_EQ(movies->playerActionList(4), nullptr);
  p->dragNode = node;
  EXPECT_EQ(host->dragTarget(), node);
  host->endDrag();
  EXPECT_EQ(p->dragNode, nullptr);
  EXPECT_EQ(host->createCachedSurface(node), nullptr) << "surfaces belong to a stage host's window";
  EXPECT_FALSE(p->cachedSurfacesUsed);
  host->noteCachedSurfaces();
  EXPECT_TRUE(p->cachedSurfacesUsed);
}

TEST_F(PlayerHostsTest, CorruptDrawingDataAndNewDrawingsReachThePlayer) {
  SObject* node = nullptr;
  QZgc::GCRoot root(world.gc.get(), &node, sizeof node);
  node = SObject::create(world.gc.get());
  p->nodeHost()->requestQuit();
  EXPECT_TRUE(p->quitRequested);
  p->quitRequested = false;
  NodeDrawing* drawing = node->ensureDrawing();
  ASSERT_NE(drawing, nullptr);
  EXPECT_NE(dynamic_cast<DrawingList*>(drawing), nullptr);
  EXPECT_EQ(node->ensureDrawing(), drawing);  // kept by the node
}

// A sprite removed with its parent's children: its unload event is dispatched, its queued actions are
// neutralised in the player's lists, and an active debugger hears of the node.
TEST_F(PlayerHostsTest, ARemovedSpriteIsUnloadedAndReported) {
  CharacterDef sprite;
  sprite.init(p->rootMovie(), 3, kSpriteChar, 39);
  struct Kept {
    SObject* parent;
    SObject* child;
    ScriptThread* timeline;
  } kept{};
  QZgc::GCRoot root(world.gc.get(), &kept, sizeof kept);
  auto* debugger = new WatchingDebugger;
  p->debugger.reset(debugger);
  p->enter([&] {
    kept.parent = SObject::create(world.gc.get());
    kept.child = SObject::create(world.gc.get());
    kept.child->setCharacter(&sprite);
    kept.timeline = ScriptThread::create(world.gc.get(), p);
    kept.child->setTimeline(kept.timeline, false);
    kept.parent->linkChild(kept.child);
    for (int list : {2, 3})
      p->actionList(list)->queue(p, nullptr, 0, kept.timeline, -1, p->rootMovie(), nullptr, 10, nullptr);
  });
  for (int list : {2, 3}) ASSERT_EQ(p->actionList(list)->count(), 1);
  p->enter([&] { EXPECT_FALSE(kept.parent->removeChildren()); });
  EXPECT_TRUE(kept.timeline->dispatchedEvents & 0x4) << "the unload clip event";
  EXPECT_TRUE(kept.timeline->flags & ScriptThread::kSuspended);
  for (int list : {2, 3}) {
    for (ActionEntry* e = p->actionList(list)->first; e; e = e->next) {
      EXPECT_NE(e->target.get(), kept.timeline) << "list " << list;
      EXPECT_TRUE(e->neutralised());
    }
  }
  EXPECT_EQ(debugger->removed, std::vector<SObject*>{kept.child});
  EXPECT_TRUE(kept.child->isDestroyed());
  kept = {};
}

// A placement's filter list is read into the renderer's list, and the parser leaves after it.
TEST_F(PlayerHostsTest, ThePlayersTagSinkReadsPlacementFilterLists) {
  const uint8_t record[] = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE};  // one blur, zero parameters
  ScriptPlayer* movie = p->rootMovie();
  movie->parser.attach(record, 0, int32_t(sizeof record));
  TagSink* sink = p->tagSink();
  void* list = sink->readFilterList(movie);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(static_cast<FilterList*>(list)->count, 1);
  EXPECT_EQ(movie->parser.position, 11);
  sink->destroyFilterList(list);
}

// The player's bridge to the first engine names through the player's own table and follows its versions.
TEST_F(PlayerHostsTest, TheLegacyBridgeWorksOverThePlayer) {
  LegacyBridge* bridge = p->legacyBridge();
  ASSERT_NE(bridge, nullptr);
  LegacyHost& host = bridge->host();
  EXPECT_EQ(host.collector(), world.gc.get());
  EXPECT_EQ(host.contentVersion(), 11);
  EXPECT_EQ(host.rootMovie(), p->rootMovie());
  EXPECT_TRUE(host.isCaseSensitive()) << "no running code: the root movie's version 11";
  p->rootMovie()->swfVersion = 6;
  EXPECT_FALSE(host.isCaseSensitive());
  p->enter([&] { EXPECT_EQ(bridge->cstringToNameAtom("clip", 10), p->internName("clip")); });
  host.requestQuit();
  EXPECT_TRUE(p->quitRequested);
  p->quitRequested = false;
}

TEST_F(PlayerHostsTest, LegacySettersConvertThroughThePlayersLegacyEngine) {
  NodeHost* host = p->nodeHost();
  LegacyBridge* bridge = p->legacyBridge();
  p->enter([&] {
    struct Case {
      const char* label;
      ScriptAtom value;
      int mode;
    } cases[] = {
        {"a name", bridge->cstringToNameAtom("multiply", 10), 3},
        {"the first name", bridge->cstringToNameAtom("opaque", 10), 0},
        {"an unknown name", bridge->cstringToNameAtom("shader", 10), 1},
        {"a number", intAtom(14), 14},
        {"a number past the names", intAtom(15), 1},
        {"a fraction", numberAtom(world.gc.get(), 2.5), 1},
        {"a Boolean", boolAtom(true), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(host->blendModeFromValue(c.value), c.mode) << c.label;
    EXPECT_TRUE(host->atomToBoolean(boolAtom(true)));
    EXPECT_FALSE(host->atomToBoolean(intAtom(0)));
    EXPECT_TRUE(host->atomToBoolean(intAtom(7)));
  });
}

TEST_F(PlayerHostsTest, PlacementsShareThePlayersNamesAndCounter) {
  PlacementHost* placement = p->placement();
  ASSERT_NE(placement, nullptr);
  EXPECT_EQ(placement->gc(), world.gc.get());
  EXPECT_EQ(placement->contentVersion(), 11);
  EXPECT_EQ(placement->internName("clip"), p->internName("clip"));
  EXPECT_EQ(placement->nextInstanceName(), "instance1");
  EXPECT_EQ(p->nextInstanceName(), "instance2");
  EXPECT_EQ(placement->windowRoot(nullptr), nullptr);
}

TEST_F(PlayerHostsTest, LoadsLayOutTheViewAndClickTagsReachListeners) {
  LoadHost* load = p->loadHost();
  ASSERT_NE(load, nullptr);
  EXPECT_EQ(load->contentVersion(), 11u);
  EXPECT_FALSE(load->isShuttingDown());
  world.log.clear();
  load->resizeView(p->rootMovie());
  EXPECT_EQ(world.log, (std::vector<std::string>{"resize2 displayList"}));
  ClickTags a;
  ClickTags b;
  p->addEventListener(&a);
  p->addEventListener(&b);
  p->notifyClickTag("http://a.example/");
  EXPECT_EQ(a.texts, (std::vector<std::string>{"http://a.example/"}));
  EXPECT_EQ(b.texts, a.texts);
  p->removeEventListener(&a);
  p->removeEventListener(&b);
}

// The load road's first frame starts the player: the flag the load asks, playing, the frame clock (once), the
// layout; a root movie of one frame sets one-frame mode only when the switch is on.
TEST_F(PlayerHostsTest, TheFirstFrameStartsThePlayerOnce) {
  struct Case {
    int32_t frames;
    bool oneFrameSwitch;
    bool oneFrameMode;
  };
  for (const Case& c : {Case{1, true, true}, Case{1, false, false}, Case{2, true, false}}) {
    SCOPED_TRACE(c.frames);
    TearDown();
    SetUp();
    LoadHost* load = p->loadHost();
    p->now = 5000;
    p->rootMovie()->frameCount = c.frames;
    p->oneFrameSwitch = c.oneFrameSwitch;
    EXPECT_FALSE(load->firstFrameShown());
    world.log.clear();
    p->enter([&] { load->showFirstFrame(p->rootMovie()); });
    EXPECT_TRUE(load->firstFrameShown());
    EXPECT_TRUE(p->playing);
    EXPECT_TRUE(p->frameClockStarted);
    EXPECT_EQ(p->startTime, 5000);
    EXPECT_EQ(p->oneFrameMode, c.oneFrameMode);
    EXPECT_GE(indexOf(world.log, "resize2 displayList"), 0) << "the view is laid out";
    const double due = p->nextFrameDue;
    p->now = 5500;
    p->enter([&] { load->showFirstFrame(p->rootMovie()); });
    EXPECT_EQ(p->nextFrameDue, due) << "a running clock is not started again";
    EXPECT_EQ(p->startTime, 5000);
  }
}

}  // namespace
}  // namespace tarro::testing
