// Script child management: insertion by child index, moves between parents, the script events and their
// handlers changing the tree, the errors 2150 and 2094, the child index table and the windows' bookkeeping.
#include "player/movie/node/child_management.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "player/movie/timeline/placement.h"
#include "tests/player/movie/node_fixture.h"

namespace coreplayer::testing {
namespace {

struct ScriptError : std::runtime_error {
  explicit ScriptError(int32_t c) : std::runtime_error("script error"), code(c) {}
  int32_t code;
};

class RecordingChildHost : public ChildHost {
 public:
  void throwScriptError(int32_t code) override { throw ScriptError(code); }
  void abortPlayer() override { aborts++; }
  void dispatchEvent(SObject* node, const char* type, bool bubbles) override {
    log.push_back(std::string(type) + (bubbles ? "" : "!"));
    if (onEvent) onEvent(node, type);
  }
  void dispatchToSubtree(SObject* node, const char* type) override { log.push_back(type); }
  SObject* focusObject() const override { return focus; }
  void moveFocusOut(SObject* f) override { movedFocus = f; }
  // Each node of the subtree counts one.
  void adjustWindowCounters(NodeWindow*, SObject* child, int sign) override {
    int n = 0;
    std::vector<SObject*> pending{child};
    while (!pending.empty()) {
      SObject* at = pending.back();
      pending.pop_back();
      n++;
      for (SObject* c = at->firstChild(); c; c = c->nextSibling()) pending.push_back(c);
    }
    counters += sign * n;
  }
  void windowLostSubtree(NodeWindow*, SObject* child, bool) override { lost.push_back(child); }

  std::vector<std::string> log;
  std::function<void(SObject*, const char*)> onEvent;
  SObject* focus = nullptr;
  SObject* movedFocus = nullptr;
  int aborts = 0;
  int counters = 0;
  std::vector<SObject*> lost;
};

class ChildManagement : public NodeTest {
 protected:
  ChildManagement() {
    stage = placed(nullptr);
    window.root = stage;
  }
  // A script-made node with a script object, off every display list.
  SObject* scripted() {
    SObject* n = node();
    n->setScriptObject(scriptObject());
    return n;
  }
  std::vector<SObject*> children(SObject* parent) {
    std::vector<SObject*> out;
    for (SObject* c = parent->firstChild(); c; c = c->nextSibling()) out.push_back(c);
    return out;
  }
  RecordingChildHost ch;
  SObject* stage = nullptr;
};

TEST_F(ChildManagement, IndexPlacesTheChildAndBeyondTheEndAppends) {
  SObject* a = scripted();
  SObject* b = scripted();
  SObject* c = scripted();
  SObject* d = scripted();
  DisplayList::addChildAt(&ch, a, stage, 0, true);
  DisplayList::addChildAt(&ch, b, stage, 0, true);   // first
  DisplayList::addChildAt(&ch, c, stage, 99, true);  // beyond the end: last
  DisplayList::addChildAt(&ch, d, stage, 1, true);   // after the first
  EXPECT_EQ(children(stage), (std::vector<SObject*>{b, d, a, c}));
  EXPECT_EQ(d->depth, kScriptChildDepth);
  EXPECT_EQ(d->flags & 0x40004u, 0x40004u);
  EXPECT_EQ(d->renderSurface(), surface);  // attached to the stage's display list
  EXPECT_EQ(ch.counters, 4);
  EXPECT_EQ(ch.log.front(), "added");
  EXPECT_EQ(ch.log[1], "addedToStage");
}

TEST_F(ChildManagement, ReAddingToTheSameParentMovesWithoutEvents) {
  SObject* a = scripted();
  SObject* b = scripted();
  DisplayList::addChildAt(&ch, a, stage, 0, true);
  DisplayList::addChildAt(&ch, b, stage, 1, true);
  ch.log.clear();
  DisplayList::addChildAt(&ch, a, stage, 1, true);
  EXPECT_EQ(children(stage), (std::vector<SObject*>{b, a}));
  EXPECT_TRUE(ch.log.empty());
  EXPECT_EQ(ch.counters, 2);  // same window: the counters stay
}

TEST_F(ChildManagement, MovingBetweenParentsDispatchesRemovedThenAdded) {
  SObject* box = scripted();
  SObject* a = scripted();
  DisplayList::addChildAt(&ch, box, stage, 0, true);
  DisplayList::addChildAt(&ch, a, stage, 1, true);
  ch.log.clear();
  DisplayList::addChildAt(&ch, a, box, 0, true);
  EXPECT_EQ(children(box), std::vector<SObject*>{a});
  EXPECT_EQ(ch.log, (std::vector<std::string>{"removed", "removedFromStage", "added", "addedToStage"}));
}

TEST_F(ChildManagement, AHandlerThatRemovesTheChildLetsTheAddContinue) {
  SObject* box = scripted();
  SObject* a = scripted();
  DisplayList::addChildAt(&ch, box, stage, 0, true);
  DisplayList::addChildAt(&ch, a, stage, 1, true);
  ch.onEvent = [&](SObject* n, const char* type) {
    if (std::string(type) == kEventRemoved && n->parent()) DisplayList::removeChild(&ch, n, false);
  };
  DisplayList::addChildAt(&ch, a, box, 0, true);
  EXPECT_EQ(children(stage), std::vector<SObject*>{box});
  EXPECT_EQ(children(box), std::vector<SObject*>{a});
  EXPECT_EQ(ch.aborts, 0);
  EXPECT_EQ(ch.log.back(), "addedToStage");
}

TEST_F(ChildManagement, AddingIntoItsOwnSubtreeThrows2150AndChangesNothing) {
  SObject* outer = scripted();
  SObject* inner = scripted();
  DisplayList::addChildAt(&ch, outer, stage, 0, true);
  DisplayList::addChildAt(&ch, inner, outer, 0, true);
  for (SObject* target : {inner, outer}) {
    try {
      DisplayList::addChildAt(&ch, outer, target, 0, true);
      ADD_FAILURE() << "no error";
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.code, 2150);
    }
    EXPECT_EQ(outer->parent(), stage);
    EXPECT_EQ(children(outer), std::vector<SObject*>{inner});
  }
  // A detached subtree cannot be put under its own descendant either (that would make a cycle).
  DisplayList::removeChild(&ch, outer, true);
  EXPECT_THROW(DisplayList::addChildAt(&ch, outer, inner, 0, false), ScriptError);
  EXPECT_EQ(outer->parent(), nullptr);
}

TEST_F(ChildManagement, ARemovalThatReentersItselfThrows2094) {
  SObject* a = scripted();
  DisplayList::addChildAt(&ch, a, stage, 0, true);
  int32_t inner = 0;
  ch.onEvent = [&](SObject* n, const char* type) {
    if (std::string(type) != kEventRemoved) return;
    try {
      DisplayList::removeChild(&ch, n, true);
    } catch (const ScriptError& e) {
      inner = e.code;
    }
  };
  DisplayList::removeChild(&ch, a, true);
  EXPECT_EQ(inner, 2094);
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_EQ(a->flags & kNodeRemovalInProgress, 0u);  // cleared on the way out
  EXPECT_NE(a->flags & SObject::kRemoved, 0u);
}

TEST_F(ChildManagement, RemovalDetachesTheSubtreeAndTellsTheWindow) {
  SObject* box = scripted();
  SObject* leaf = scripted();
  DisplayList::addChildAt(&ch, box, stage, 0, true);
  DisplayList::addChildAt(&ch, leaf, box, 0, true);
  ch.focus = leaf;
  ch.log.clear();
  DisplayList::removeChild(&ch, box, true);
  EXPECT_EQ(ch.log, (std::vector<std::string>{"removed", "removedFromStage"}));
  EXPECT_EQ(ch.movedFocus, leaf);
  EXPECT_EQ(ch.lost, std::vector<SObject*>{box});
  EXPECT_EQ(box->renderSurface(), nullptr);
  EXPECT_EQ(leaf->renderSurface(), nullptr);
  EXPECT_EQ(box->depth, kScriptChildDepth);
  EXPECT_EQ(ch.counters, 0);
  ch.log.clear();
  DisplayList::removeChild(&ch, box, true);  // no parent: nothing
  EXPECT_TRUE(ch.log.empty());
}

TEST_F(ChildManagement, IndexTableStaysValidOnlyForAppends) {
  SObject* a = scripted();
  SObject* b = scripted();
  SObject* c = scripted();
  DisplayList::addChildAt(&ch, a, stage, 0, false);
  stage->buildChildList();
  DisplayList::addChildAt(&ch, b, stage, 1, false);  // appended: still valid
  EXPECT_EQ(stage->flags & SObject::kChildListStale, 0u);
  EXPECT_EQ(stage->childCount, 2);
  EXPECT_EQ(stage->childAt(1), b);
  DisplayList::addChildAt(&ch, c, stage, 1, false);  // in the middle: stale until rebuilt
  EXPECT_NE(stage->flags & SObject::kChildListStale, 0u);
  stage->buildChildList();
  EXPECT_EQ(stage->childAt(1), c);
  EXPECT_EQ(stage->childAt(2), b);
}

// A move inside the parent whose valid child list holds every child moves the list alike (it stays valid);
// one whose list leaves a child out leaves the list to be rebuilt. Either way the chain is the one the
// unlink and relink at the index give.
TEST_F(ChildManagement, AMoveInsideTheParentKeepsAWholeChildList) {
  std::vector<SObject*> expected;
  for (int i = 0; i < 4; i++) {
    expected.push_back(scripted());
    DisplayList::addChildAt(&ch, expected.back(), stage, i, false);
  }
  stage->buildChildList();
  const struct {
    int from;
    int32_t index;
  } moves[] = {{0, 3}, {3, 0}, {1, 2}, {2, 1}, {0, 99}, {2, 0}, {1, 1}};
  for (const auto& m : moves) {
    SObject* moved = expected[size_t(m.from)];
    expected.erase(expected.begin() + m.from);
    expected.insert(expected.begin() + std::min<int32_t>(m.index, int32_t(expected.size())), moved);
    DisplayList::addChildAt(&ch, moved, stage, m.index, false);
    EXPECT_EQ(children(stage), expected) << m.from << " to " << m.index;
    ASSERT_EQ(stage->flags & SObject::kChildListStale, 0u);
    ASSERT_EQ(stage->childCount, 4);
    for (int32_t i = 0; i < 4; i++) EXPECT_EQ(stage->childAt(i), expected[size_t(i)]);
  }

  // A last child that ends the list: the list is not whole.
  auto* ends = static_cast<FakeScriptObject*>(expected.back()->getScriptObject());
  ends->boundary = true;
  stage->buildChildList();
  ASSERT_EQ(stage->childCount, 3);
  DisplayList::addChildAt(&ch, expected[0], stage, 2, false);
  EXPECT_EQ(children(stage), (std::vector<SObject*>{expected[1], expected[2], expected[0], expected[3]}));
  EXPECT_NE(stage->flags & SObject::kChildListStale, 0u);
  ends->boundary = false;
}

}  // namespace
}  // namespace coreplayer::testing
