// The window: the render pass over the dirty region, the background colour, the presented region, hit-test
// selection with its cache, the content walk and the window list.
#include "render/soft/window.h"

#include <gtest/gtest.h>

#include "render/soft/raster_context.h"

#include <memory>
#include <vector>

#include "render/soft/surface_canvas.h"
#include "render/soft/window_list.h"
#include "srect_print.h"

namespace coreplayer {
namespace {

class FakeNode : public WindowNode {
 public:
  explicit FakeNode(SRECT b = {}) : bounds(b) {}
  FakeNode* add(std::unique_ptr<FakeNode> child) {
    child->parent_ = this;
    FakeNode* c = child.get();
    if (children_.empty()) {
      first_ = c;
    } else {
      children_.back()->next_ = c;
    }
    children_.push_back(std::move(child));
    return c;
  }
  FakeNode* add(SRECT b) { return add(std::make_unique<FakeNode>(b)); }

  WindowNode* parent() const override { return parent_; }
  WindowNode* firstChild() const override { return first_; }
  WindowNode* nextSibling() const override { return next_; }
  bool isVisible() const override { return visible; }
  SRECT globalBounds() const override { return bounds; }
  SRECT deviceBounds() const override { return bounds; }
  bool cachedSurfaceRect(SRECT* r) const override {
    if (!cached) return false;
    *r = surfaceRect;
    return true;
  }
  void hitTestTree(HitTestRecord* record, const MATRIX&) override {
    hitTests++;
    record->hit = hit;
    record->candidate = candidate;
    record->candidateDistance = distance;
  }
  void setDirty(uint32_t bits) override { dirtyBits |= bits; }
  // Records the device rectangle of each update pass; paints a shape when given one.
  void draw(RRaster* raster, const MATRIX&, const ColorTransform&) override {
    if (log) log->push_back({SRECT::toDevice(raster->clip, raster->antialias)});
    if (shapeFill) {
      shapeFill->build(raster);
      raster->addEdges(shapeEdges, shapeFill, 0);
    }
  }
  void calcRender(const MATRIX&) override { calcs++; }

  SRECT bounds;
  bool visible = true;
  bool cached = false;
  SRECT surfaceRect;
  WindowNode* hit = nullptr;
  WindowNode* candidate = nullptr;
  int32_t distance = 0;
  int hitTests = 0;
  int calcs = 0;
  uint32_t dirtyBits = 0;
  std::vector<std::vector<SRECT>>* log = nullptr;
  RColor* shapeFill = nullptr;
  REdge* shapeEdges = nullptr;

 private:
  FakeNode* parent_ = nullptr;
  FakeNode* first_ = nullptr;
  FakeNode* next_ = nullptr;
  std::vector<std::unique_ptr<FakeNode>> children_;
};

class FakeHost : public WindowHost {
 public:
  int32_t contentVersion() const override { return version; }
  bool aborted() const override { return abortAfter >= 0 && int(updates.size()) >= abortAfter; }
  bool beginFrame(int32_t) override { return !refuseFrame; }
  SRECT visibleRect() const override { return visible; }
  WindowViewState viewState() const override { return view; }

  int32_t version = 10;
  int abortAfter = -1;
  bool refuseFrame = false;
  SRECT visible;
  WindowViewState view;
  std::vector<std::vector<SRECT>> updates;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { attach(1); }
  void attach(int32_t scale) {
    window.mainList().raster.antialias = scale;
    window.mainList().setCanvas(&canvas);
    window.setRoot(&root);
    root.log = &host.updates;
  }
  // The rectangles of each update pass of one render.
  std::vector<std::vector<SRECT>> renderOnce() {
    host.updates.clear();
    window.render();
    return host.updates;
  }

  FakeHost host;
  MemoryCanvas canvas{100, 80, kPixelArgb32};
  FakeNode root;
  Window window{&host};
};

using Updates = std::vector<std::vector<SRECT>>;

TEST_F(WindowTest, FirstRenderRedrawsTheCanvasThenOnlyWhatChanged) {
  EXPECT_EQ(renderOnce(), (Updates{{{0, 100, 0, 80}}}));
  EXPECT_EQ(renderOnce(), Updates{});
  EXPECT_EQ(window.mainList().dirty.count, 0);
  EXPECT_TRUE(window.mainList().dirtyBounds.isEmpty());
}

TEST_F(WindowTest, RectanglesBecomeDevicePixels) {
  attach(4);
  renderOnce();
  window.mainList().invalidateRect({5, 9, 5, 9}, false);
  EXPECT_EQ(renderOnce(), (Updates{{{1, 2, 1, 2}}}));
  // A rectangle that only shares the stage's edge has no pixels left and is dropped.
  window.mainList().invalidateRect({400, 420, 0, 40}, false);
  EXPECT_EQ(renderOnce(), Updates{});
  // Each software rectangle is its own update pass.
  window.mainList().invalidateRect({0, 8, 0, 8}, false);
  window.mainList().invalidateRect({200, 208, 200, 208}, false);
  EXPECT_EQ(renderOnce(), (Updates{{{0, 2, 0, 2}}, {{50, 52, 50, 52}}}));
}

TEST_F(WindowTest, RefusedFrameRedrawsEverythingNextTime) {
  renderOnce();
  window.invalidateRect({10, 20, 10, 20});
  host.refuseFrame = true;
  EXPECT_EQ(renderOnce(), Updates{});
  host.refuseFrame = false;
  EXPECT_EQ(renderOnce(), (Updates{{{0, 100, 0, 80}}}));
}

TEST_F(WindowTest, AbortStopsTheSoftwareLoopAndEmptiesTheRegion) {
  renderOnce();
  window.mainList().invalidateRect({0, 2, 0, 2}, false);
  window.mainList().invalidateRect({50, 52, 50, 52}, false);
  host.abortAfter = 1;
  EXPECT_EQ(renderOnce().size(), 1u);
  EXPECT_EQ(window.mainList().dirty.count, 0);
}

TEST_F(WindowTest, BackgroundColourByPriority) {
  renderOnce();
  window.setBackgroundColor(0xFF112233, 1);  // the movie's tag
  EXPECT_EQ(window.backgroundColor(), 0xFF112233u);
  EXPECT_EQ(renderOnce(), (Updates{{{0, 100, 0, 80}}}));
  window.setBackgroundColor(0xFF445566, 1);  // a second tag is ignored
  EXPECT_EQ(window.backgroundColor(), 0xFF112233u);
  EXPECT_EQ(renderOnce(), Updates{});
  window.setBackgroundColor(0xFF778899, -1);  // script always applies
  EXPECT_EQ(window.backgroundColor(), 0xFF778899u);
  EXPECT_EQ(renderOnce(), (Updates{{{0, 100, 0, 80}}}));
  window.setBackgroundColor(0xFF778899, -1);  // same colour: nothing to repaint
  EXPECT_EQ(renderOnce(), Updates{});
}

TEST_F(WindowTest, PresentedRegionIsClippedAndHoldsFour) {
  host.visible = {0, 50, 0, 50};
  window.addPresentedRect({40, 60, 40, 60});
  window.addPresentedRect({60, 70, 0, 10});  // outside the visible area
  ASSERT_EQ(window.presentedRegion().count, 1);
  EXPECT_EQ(window.presentedRegion().rects[0], (SRECT{40, 50, 40, 50}));
  host.visible = {};
  for (int i = 1; i < 6; i++) window.addPresentedRect({i * 10, i * 10 + 1, 0, 1});
  EXPECT_LE(window.presentedRegion().count, 4);
  renderOnce();
  window.clearPresentedRects();
  window.mainList().invalidateRect({10, 20, 10, 20}, false);
  SRECT out[4];
  ASSERT_EQ(window.takePresentedRects(out), 1);
  EXPECT_EQ(out[0], (SRECT{10, 20, 10, 20}));
}

TEST_F(WindowTest, StageChangedInvalidatesAndMarksTheRoot) {
  renderOnce();
  window.stageChanged();
  EXPECT_EQ(root.dirtyBits, 1u);
  EXPECT_EQ(renderOnce(), (Updates{{{0, 100, 0, 80}}}));
}

// A small button inside a big one, both found by the tree hit test.
class HitTestTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    renderOnce();
  }
  WindowNode* pick(int version, bool smallBelow, int32_t distance, SRECT small, SRECT big) {
    FakeNode tree;
    FakeNode* b = nullptr;
    FakeNode* s = nullptr;
    if (smallBelow) {
      s = tree.add(small);
      b = tree.add(big);
    } else {
      b = tree.add(big);
      s = tree.add(small);
    }
    tree.hit = b;
    tree.candidate = s;
    tree.distance = distance;
    host.version = version;
    window.setRoot(&tree);
    window.clearHitCache();
    WindowNode* got = window.hitTest({50, 50}, 0);
    window.setRoot(&root);
    if (got == s) return kSmall;
    if (got == b) return kBig;
    return nullptr;
  }
  FakeNode smallMarker, bigMarker;
  WindowNode* const kSmall = &smallMarker;
  WindowNode* const kBig = &bigMarker;
};

TEST_F(HitTestTest, SmallNearbyObjectWinsOverALargeContainer) {
  const SRECT big{0, 100, 0, 100}, small{45, 55, 45, 55};  // area ratio 100
  struct Case {
    int version;
    bool smallBelow;
    int32_t distance;
    SRECT small, big;
    WindowNode* want;
  } cases[] = {
      {16, true, 10, small, big, kSmall},  // order ignored before version 17
      {17, false, 10, small, big, kSmall},
      {17, true, 10, small, big, kBig},  // drawn below the big one
      {17, false, 19, small, big, kSmall},
      {17, false, 20, small, big, kBig},                         // too far
      {17, false, 10, {45, 55, 45, 50}, {0, 10, 0, 100}, kBig},  // not inside
      {17, false, 10, {0, 10, 0, 10}, {0, 40, 0, 50}, kBig},     // ratio exactly 20
      {17, false, 10, {0, 10, 0, 10}, {0, 40, 0, 51}, kSmall},   // ratio above 20
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "version " << k.version << " distance " << k.distance);
    EXPECT_EQ(pick(k.version, k.smallBelow, k.distance, k.small, k.big), k.want);
  }
}

TEST_F(HitTestTest, CachedUntilTheNextRenderCalculation) {
  FakeNode* button = root.add(SRECT{0, 10, 0, 10});
  root.hit = button;
  EXPECT_EQ(window.hitTest({5, 5}, 1), button);
  EXPECT_EQ(window.hitTest({5, 5}, 1), button);
  EXPECT_EQ(root.hitTests, 1);
  EXPECT_EQ(window.hitTest({5, 5}, 2), button);  // another kind
  EXPECT_EQ(root.hitTests, 2);
  // A change is pending: the result is not cached until the calculation has run.
  window.requestRenderCalc();
  window.hitTest({5, 5}, 2);
  window.hitTest({5, 5}, 2);
  EXPECT_EQ(root.hitTests, 4);
  window.renderCalc();
  window.hitTest({5, 5}, 2);
  window.hitTest({5, 5}, 2);
  EXPECT_EQ(root.hitTests, 5);
  EXPECT_EQ(window.hitTest({101, 5}, 2), nullptr);  // outside the stage
  EXPECT_EQ(root.hitTests, 5);
}

TEST_F(WindowTest, ContentRectanglesOfTheVisibleTree) {
  host.view.softwareComposited = true;
  FakeNode* a = root.add(SRECT{10, 20, 10, 20});
  a->add(SRECT{21, 30, 10, 20});  // touches a once widened: united
  FakeNode* hidden = root.add(SRECT{60, 70, 60, 70});
  hidden->visible = false;
  FakeNode* surface = root.add(SRECT{40, 50, 40, 50});
  surface->cached = true;
  surface->surfaceRect = {40, 45, 40, 45};
  surface->add(SRECT{80, 90, 0, 10});  // inside a cached surface: not visited
  window.collectContentRects();
  EXPECT_EQ(window.contentRects(), (std::vector<SRECT>{{9, 31, 9, 21}, {40, 45, 40, 45}}));
  // A Stage3D layer above the list or a video plane: everything is covered.
  host.view.stageVideoPlane = true;
  window.collectContentRects();
  EXPECT_TRUE(window.contentRects().empty());
  host.view.stage3dLayerActive = true;
  host.view.stage3dBelowList = true;
  window.collectContentRects();
  EXPECT_EQ(window.contentRects().size(), 2u);
}

TEST_F(WindowTest, ContentWalkGivesUpAt256Rectangles) {
  host.view.softwareComposited = true;
  for (int i = 0; i < 300; i++) root.add(SRECT{i * 4 % 100, i * 4 % 100 + 1, i / 25 * 4, i / 25 * 4 + 1});
  window.collectContentRects();
  EXPECT_TRUE(window.contentRects().empty());
}

TEST(WindowListTest, ChangingTheListEndsRegisteredIterations) {
  FakeHost host;
  Window w1{&host}, w2{&host}, w3{&host};
  WindowList list;
  list.add(&w1);
  list.add(&w2);
  list.add(&w3);
  WindowList::Iterator it;
  list.begin(&it, true);
  EXPECT_EQ(list.next(&it), &w3);
  list.remove(&w1);
  EXPECT_EQ(list.next(&it), nullptr);
  list.restart(&it);
  EXPECT_EQ(list.next(&it), &w3);
  EXPECT_EQ(list.next(&it), &w2);
  EXPECT_EQ(list.next(&it), nullptr);
  list.end(&it);
  // An unregistered iterator is not stopped.
  WindowList::Iterator loose;
  list.begin(&loose, false);
  list.add(&w1);
  EXPECT_EQ(list.next(&loose), &w3);
}

}  // namespace
}  // namespace coreplayer
