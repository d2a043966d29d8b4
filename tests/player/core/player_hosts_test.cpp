// The core player as the movie side's hosts: its nodes find it as their host, placements share its names and
// instance counter, loads lay out its view, and click tags reach its event listeners.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/player/player_hosts.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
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
  p->dragNode = node;
  EXPECT_EQ(host->dragTarget(), node);
  host->endDrag();
  EXPECT_EQ(p->dragNode, nullptr);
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

}  // namespace
}  // namespace tarro::testing
