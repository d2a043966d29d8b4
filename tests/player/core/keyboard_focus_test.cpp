// Keyboard focus on the player's display list over real display nodes: the tab order and its keys, explicit
// tab indices, wrapping and the edge report, the focus sequence of both script worlds (with a listener that
// destroys the new focus), and the mouse drag with its bounds, offset and drop target.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "player/core/player/player_display_list.h"
#include "player/movie/node/node_host.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/test_player.h"
#include "vm/gc/gc_root.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

class FocusPlayer : public TestPlayer {
 public:
  using TestPlayer::TestPlayer;
  void broadcastLegacyEvent(const char* object, const char* event, int argc, SObject* const* args,
                            DisplayListPart*) override {
    std::string line = std::string(object) + "." + event + "(";
    for (int i = 0; i < argc; i++) line += (i ? "," : "") + (names ? (*names)[args[i]] : std::string());
    log.push_back(line + ")");
  }
  SObject* dropTargetHit(SObject*, SPOINT) override { return hit; }
  bool nodeNameText(const SObject* node, std::string* out) override {
    auto it = names->find(const_cast<SObject*>(node));
    if (it == names->end() || it->second.empty()) return false;
    *out = it->second;
    return true;
  }
  std::map<SObject*, std::string>* names = nullptr;
  std::vector<std::string> log;
  SObject* hit = nullptr;
};

class Stage : public PlayerDisplayList {
 public:
  Stage(CorePlayer* p, std::map<SObject*, std::string>* names, std::vector<std::string>* log)
      : PlayerDisplayList(p), names_(names), log_(log) {}
  SRECT stageBoundsOf(SObject* node) override { return bounds[node]; }
  bool isLegacyClip(SObject* node) override { return legacy; }
  void callLegacyMethod(SObject* clip, const char* method, SObject* argument) override {
    log_->push_back((*names_)[clip] + "." + method + "(" + (*names_)[argument] + ")");
    if (onCall) onCall(clip, method);
  }
  int legacyFlag(SObject* node, const char* property) override {
    auto it = flags.find((*names_)[node] + "." + property);
    return it == flags.end() ? -1 : it->second;
  }
  std::map<SObject*, SRECT> bounds;
  std::map<std::string, int> flags;
  bool legacy = false;
  std::function<void(SObject*, const char*)> onCall;

 private:
  std::map<SObject*, std::string>* names_;
  std::vector<std::string>* log_;
};

class KeyboardFocusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p = CorePlayer::make<FocusPlayer>(world.globals.get(), world.gc.get());
    p->names = &names;
    p->rootMovie()->swfVersion = 10;
    stage = std::make_unique<Stage>(p, &names, &p->log);
    surface = new RenderSurface(stage.get());
    stage->root = node("root", -1, nullptr);
    button.kind = 2;
    sprite.kind = 6;
  }
  void TearDown() override {
    for (auto& s : slots) s = nullptr;
    stage->root = nullptr;
    surface->release();
    stage.reset();
    p->closeProtected();
  }
  // A visible node on the stage, under `parent`, named for the logs.
  SObject* node(const std::string& name, int kind, SObject* parent, SRECT bounds = {}) {
    SObject* n = SObject::create(world.gc.get());
    slots[used++] = n;
    n->flags |= SObject::kVisible;
    if (kind == 2) n->setCharacter(&button);
    if (kind == 6) n->setCharacter(&sprite);
    n->setRenderSurface(surface);
    if (parent) parent->linkChild(n);
    names[n] = name;
    stage->bounds[n] = bounds;
    return n;
  }
  std::vector<std::string> order() {
    std::vector<std::string> out;
    for (const TabEntry& e : stage->buildTabList())
      out.push_back(names[e.node] + ":" + std::to_string(e.key));
    return out;
  }

  TestPlayerWorld world;
  FocusPlayer* p = nullptr;
  std::map<SObject*, std::string> names;
  std::unique_ptr<Stage> stage;
  RenderSurface* surface = nullptr;
  CharacterDef button{};
  CharacterDef sprite{};
  SObject* slots[16] = {};
  int used = 0;
  QZgc::GCRoot root{world.gc.get(), slots, sizeof slots};
};

TEST_F(KeyboardFocusTest, TabOrderFollowsReadingOrderAndWraps) {
  SObject* low = node("low", 2, stage->root, {0, 100, 100, 200});
  SObject* right = node("right", 2, stage->root, {300, 400, 0, 100});
  SObject* first = node("first", 2, stage->root, {0, 100, 0, 100});
  EXPECT_EQ(order(), (std::vector<std::string>{"first:0", "right:100", "low:200"}));
  std::vector<SObject*> visited;
  for (int i = 0; i < 4; i++) {
    stage->tabNavigate(false, nullptr);
    visited.push_back(stage->focus);
  }
  EXPECT_EQ(visited, (std::vector<SObject*>{first, right, low, first}));
  EXPECT_EQ(p->focusedObject, first);
  stage->tabNavigate(true, nullptr);  // backwards from the first wraps to the last
  EXPECT_EQ(stage->focus, low);
  int32_t edge = 0;
  stage->tabNavigate(false, &edge);  // with the edge report the order does not wrap
  EXPECT_EQ(edge, 1);
  EXPECT_EQ(stage->focus, low);
  stage->tabNavigate(true, &edge);
  EXPECT_EQ(edge, 0);
  EXPECT_EQ(stage->focus, right);
}

TEST_F(KeyboardFocusTest, OneTabIndexMakesTheOrderExplicit) {
  SObject* a = node("a", 2, stage->root, {0, 10, 0, 10});
  SObject* holder = node("holder", 6, stage->root, {0, 10, 500, 600});
  node("inner", 2, holder, {0, 10, 700, 800});
  node("hidden", 2, stage->root)->flags &= ~SObject::kVisible;
  // A sprite without a tab index or "tabEnabled" is skipped, its children searched.
  EXPECT_EQ(order(), (std::vector<std::string>{"a:0", "inner:1400"}));
  stage->flags["holder.tabChildren"] = 0;
  EXPECT_EQ(order(), (std::vector<std::string>{"a:0"}));
  stage->flags.clear();
  stage->flags["a.tabEnabled"] = 0;
  EXPECT_EQ(order(), (std::vector<std::string>{"inner:1400"}));
  stage->flags.clear();
  SObject* b = node("b", 2, stage->root);
  b->setTabIndex(7);
  a->setTabIndex(3);
  EXPECT_EQ(order(), (std::vector<std::string>{"a:0", "b:1"}));
  holder->setTabIndex(1);  // a sprite with a tab index joins
  EXPECT_EQ(order(), (std::vector<std::string>{"holder:0", "a:1", "b:2"}));
}

TEST_F(KeyboardFocusTest, FocusMovesTellBothEnginesInOrder) {
  stage->legacy = true;
  SObject* a = node("A", 6, stage->root);
  SObject* b = node("B", 6, stage->root);
  stage->setFocus(a, nullptr);
  p->log.clear();
  stage->setFocus(b, nullptr);
  EXPECT_EQ(p->log,
            (std::vector<std::string>{"A.onKillFocus(B)", "B.onSetFocus(A)", "Selection.onSetFocus(A,B)"}));
  p->log.clear();
  stage->setFocus(b, nullptr);  // already focused: nothing
  EXPECT_TRUE(p->log.empty());
  // A kill-focus listener that removes the new target leaves no focus.
  SObject* c = node("C", 6, stage->root);
  stage->onCall = [&](SObject*, const char* method) {
    if (std::string(method) == "onKillFocus") c->destroy();
  };
  stage->setFocus(c, nullptr);
  EXPECT_EQ(stage->focus, nullptr);
  EXPECT_EQ(p->log, (std::vector<std::string>{"B.onKillFocus(C)", "Selection.onSetFocus(B,)"}));
}

TEST_F(KeyboardFocusTest, StartDragStoresOrderedBoundsInTwips) {
  ScriptPlayer* movie = p->rootMovie();
  SObject* clip = node("clip", 6, stage->root);
  movie->setDisplayNode(clip);
  p->pointerPosition = SPOINT{5, 6};
  p->startDrag(movie, true, true, 100, 50, 20, 10);
  EXPECT_EQ(p->dragNode, clip);
  EXPECT_EQ(p->dragBounds, (SRECT{400, 2000, 200, 1000}));
  EXPECT_EQ(p->dragAnchor.x, 5);
  EXPECT_TRUE(clip->flags & SObject::kScriptControlled);
  EXPECT_TRUE(clip->flags & SObject::kDragLockCenter);
  p->startDrag(movie, false, false, 0, 0, 0, 0);
  EXPECT_TRUE(p->dragBounds.isEmpty());
  EXPECT_FALSE(clip->flags & SObject::kDragLockCenter);
  p->startDrag(nullptr, false, false, 0, 0, 0, 0);  // no timeline: nothing
  EXPECT_EQ(p->dragNode, clip);
}

TEST_F(KeyboardFocusTest, DragKeepsTheOffsetAndStopsAtItsBounds) {
  ScriptPlayer* movie = p->rootMovie();
  SObject* clip = node("clip", 6, stage->root);
  SObject* target = node("target", 6, stage->root);
  movie->setDisplayNode(clip);
  clip->setMatrix(MATRIX::translation(200, 200));
  p->pointerPosition = SPOINT{100, 100};
  p->startDrag(movie, false, true, 0, 0, 50, 50);  // x and y within [0, 1000] twips
  SPOINT point{400, 300};
  p->dragMove(&point);
  EXPECT_EQ(clip->matrix().tx, 500);  // moved with the pointer, the offset kept
  EXPECT_EQ(clip->matrix().ty, 400);
  point = SPOINT{2000, 400};
  p->dragMove(&point);
  EXPECT_EQ(clip->matrix().tx, 1000);  // held at xmax
  EXPECT_EQ(point.x, 900);             // the pointer reported where the offset puts it
  EXPECT_EQ(point.y, 400);
  // The drop target: its slash path when named, its script object in any case.
  p->hit = target;
  p->updateDropTarget();
  EXPECT_STREQ(clip->dropTargetPath(), nullptr);
  p->stopDrag();
  EXPECT_EQ(p->dragNode, nullptr);
  // The player hosts the nodes: destroying the dragged node ends the drag.
  p->startDrag(movie, true, false, 0, 0, 0, 0);
  EXPECT_EQ(NodeHost::of(clip), p->nodeHost());
  clip->destroy();
  EXPECT_EQ(p->dragNode, nullptr);
  EXPECT_FALSE(clip->flags & SObject::kDragLockCenter);
  point = SPOINT{0, 0};
  p->dragMove(&point);  // no drag: nothing moves
  EXPECT_EQ(clip->matrix().tx, 1000);
}

}  // namespace
}  // namespace tarro::testing
