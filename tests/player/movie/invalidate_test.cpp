// The invalidation pass (device bounds and dirty rectangles from change bits) and child removal.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/player/movie/render_fixture.h"

namespace coreplayer {
namespace {

using testing::RenderNodeTest;

bool dirtied(const std::vector<SRECT>& dirty, const SRECT& r) {
  return std::find(dirty.begin(), dirty.end(), r) != dirty.end();
}

class InvalidateTest : public RenderNodeTest {
 protected:
  void pass(SObject* root, uint32_t flags = 0) {
    NodeChainState top;
    root->calcUpdate(top, flags);
  }
};

TEST_F(InvalidateTest, OnlyChangedNodesAreMeasuredAgain) {
  SObject* parent = put(nullptr, 0, square);
  SObject* child = put(parent, 1, square);
  child->setMatrix(MATRIX::translation(5000, 0));
  const SRECT stale{1, 2, 3, 4};
  parent->devBounds = stale;
  parent->flags |= SObject::kDescendantChanged;
  child->flags |= SObject::kChanged;
  pass(parent);
  EXPECT_EQ(parent->devBounds, stale);
  EXPECT_FALSE(parent->flags & SObject::kDescendantChanged);
  // Newer content grows bounds by half a pixel at the right and bottom.
  EXPECT_EQ(child->devBounds, (SRECT{5000, 6001, 0, 1001}));
  EXPECT_FALSE(child->flags & SObject::kChanged);
  EXPECT_TRUE(dirtied(rsurface.dirty, child->devBounds));
  EXPECT_FALSE(dirtied(rsurface.dirty, stale));

  // Nothing changed: the pass ends at the root.
  rsurface.dirty.clear();
  pass(parent);
  EXPECT_TRUE(rsurface.dirty.empty());
}

TEST_F(InvalidateTest, ADrawnNodeThatTurnsInvisibleInvalidatesOnlyWhereItWas) {
  SObject* n = put(nullptr, 0, square);
  const SRECT old{100, 200, 100, 200};
  n->devBounds = old;
  n->flags |= SObject::kDrawn | SObject::kChanged;
  n->flags &= ~SObject::kVisible;
  pass(n);
  EXPECT_EQ(rsurface.dirty, std::vector<SRECT>{old});
  EXPECT_EQ(n->devBounds, (SRECT{0, 1001, 0, 1001}));
  EXPECT_FALSE(n->flags & SObject::kDrawn);
}

TEST_F(InvalidateTest, ABitmapWhosePixelsChangedInvalidatesOnlyTheirArea) {
  CharacterDef* bitmap = characters.define(shapes, 2, kPlacedBitmapChar, 0, {0});
  bitmap->bounds = {0, 300, 0, 300};
  host.hasBitmap = true;
  host.bitmap.gpuBacked = true;
  host.bitmap.width = 15;
  host.bitmap.height = 15;
  host.bitmap.dirtyRect = {10, 20, 10, 20};  // partly outside the 15 x 15 bitmap
  SObject* n = put(nullptr, 0, bitmap);
  n->setMatrix(MATRIX::translation(1000, 0));
  n->flags |= SObject::kChangeKind27;
  pass(n);
  EXPECT_EQ(rsurface.dirty, std::vector<SRECT>{(SRECT{1200, 1300, 200, 300})});
  EXPECT_FALSE(n->flags & SObject::kChangeKind27);
  EXPECT_TRUE(host.bitmap.dirtyRect.isEmpty());
  EXPECT_EQ(n->devBounds, (SRECT{1000, 1300, 0, 300}));
}

TEST_F(InvalidateTest, ASpriteWithUnloadHandlersStaysUntilTheyHaveRun) {
  CharacterDef* sprite = characters.define(shapes, 3, kSpriteChar, 39, {0});
  SObject* parent = put(nullptr, 0, nullptr);
  SObject* waiting = put(parent, 1, sprite);
  ScriptPlayer* timeline = movie(10);
  waiting->setTimeline(timeline, false);
  host.withUnloadHandlers = timeline;
  SObject* inner = put(waiting, 1, square);
  SObject* after = put(parent, 2, square);
  EXPECT_TRUE(parent->removeChildren());
  EXPECT_EQ(parent->firstChild(), waiting);
  EXPECT_EQ(waiting->nextSibling(), nullptr);
  EXPECT_TRUE(after->isDestroyed());
  EXPECT_TRUE(inner->isDestroyed());
  EXPECT_TRUE(timeline->flags & ScriptThread::kSuspended);
  EXPECT_EQ(host.unloaded, std::vector<ScriptThread*>{timeline});

  // Once unloaded, a second removal does not dispatch again; the sprite waits.
  EXPECT_TRUE(parent->removeChildren());
  EXPECT_EQ(host.unloaded.size(), 1u);
}

TEST_F(InvalidateTest, DestroyChildrenDetachesWhatTheKeepListNames) {
  SObject* parent = put(nullptr, 0, nullptr);
  SObject* kept = put(parent, 1, square);
  SObject* gone = put(parent, 2, square);
  gone->flags |= SObject::kDrawn;
  gone->devBounds = {7, 8, 9, 10};
  std::vector<SObject*> keep{kept};
  parent->destroyChildren(&keep);
  EXPECT_EQ(parent->firstChild(), nullptr);
  EXPECT_FALSE(kept->isDestroyed());
  EXPECT_EQ(kept->parent(), nullptr);
  EXPECT_TRUE(gone->isDestroyed());
  EXPECT_TRUE(dirtied(rsurface.dirty, SRECT{7, 8, 9, 10}));
  EXPECT_TRUE(parent->flags & SObject::kChildListStale);
}

// A second display list whose timelines record their own window (an opaque handle: only compared).
class OtherList : public testing::FakeWindow {
 public:
  Window* timelineWindow() override { return reinterpret_cast<Window*>(&handle); }
  int handle = 0;
};

TEST_F(InvalidateTest, AMovedSubtreeReleasesRenderObjectsWhereItsDisplayListChanged) {
  SObject* clip = put(nullptr, 0, nullptr);
  ScriptPlayer* timeline = movie(10);
  clip->setTimeline(timeline, false);
  SObject* cached = put(clip, 1, square);
  auto* cs = new CachedSurface(&window);
  cached->setCachedSurface(cs);
  cs->release();
  SObject* plain = put(cached, 1, square);
  int releases = 0;
  testing::CountedResource objects[3] = {testing::CountedResource(&releases),
                                         testing::CountedResource(&releases),
                                         testing::CountedResource(&releases)};
  auto build = [&] {
    releases = 0;
    clip->setRenderObjects(&objects[0]);
    cached->setRenderObjects(&objects[1]);
    plain->setRenderObjects(&objects[2]);
  };

  OtherList other;
  build();
  clip->setDisplayListTree(&other);
  EXPECT_EQ(cs->window(), &other);
  EXPECT_EQ(timeline->window, other.timelineWindow());
  EXPECT_EQ(releases, 2) << "the timeline node and the cached surface moved; the plain node did not";
  EXPECT_EQ(plain->renderObjects(), &objects[2]);

  // Already there: nothing is released.
  build();
  clip->setDisplayListTree(&other);
  EXPECT_EQ(releases, 0);

  build();
  clip->setDisplayListTree(nullptr);
  EXPECT_EQ(cs->window(), nullptr);
  EXPECT_EQ(timeline->window, nullptr);
  EXPECT_EQ(releases, 2);

  // A movie shown in a display list: its node's subtree moves with it, and a movie without a node takes
  // the list's window alone.
  build();
  timeline->displayNode = clip;
  timeline->attachToDisplayList(&other);
  EXPECT_EQ(cs->window(), &other);
  EXPECT_EQ(releases, 2);
  timeline->displayNode = nullptr;
  ScriptPlayer* nodeless = movie(10);
  nodeless->attachToDisplayList(&other);
  EXPECT_EQ(nodeless->window, other.timelineWindow());
  for (SObject* n : {clip, cached, plain}) n->setRenderObjects(nullptr);
}

}  // namespace
}  // namespace coreplayer
