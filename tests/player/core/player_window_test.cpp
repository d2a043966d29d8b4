// The display list's window: the nodes see the display list as their window, their invalidations reach the
// window's main list, and the view's redraw paints them into the window's canvas.
#include "player/core/player/player_window.h"

#include <gtest/gtest.h>

#include <memory>

#include "player/core/player/player_surfaces.h"
#include "render/soft/filter_blur.h"
#include "tests/player/core/display_list_fixture.h"
#include "tests/render/soft/srect_print.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

class PlayerWindowTest : public DisplayListFixture {
 protected:
  PlayerWindowTest() : DisplayListFixture(60, 20) {}
  void SetUp() override {
    DisplayListFixture::SetUp();
    square = characters.define(p->rootMovie(), 1, kShapeChar, 2, coreplayer::testing::squareShape(40));
    square->bounds = square->renderBounds = {0, 40, 0, 40};
  }
  // A visible node under `parent` (the shown root when null), a red square when `shape`, at (x, y) render
  // units.
  SObject* put(SObject* parent, bool shape, int32_t x = 0) {
    return DisplayListFixture::put(parent, shape ? square : nullptr, x);
  }
  // The node asks for a cached surface; its renderer's list is returned.
  SurfaceDisplayList& cache(SObject* node) {
    CachedSurface* made = list->createCachedSurface(node);
    node->setCachedSurface(made);
    made->release();
    made->requestFlags |= CachedSurface::kRequestCache;
    p->cachedSurfacesUsed = true;
    return PlayerCachedSurface::of(node)->list();
  }
  // The last node of the shown tree under a device point (render units), null when none.
  SObject* hitAt(int32_t x, int32_t y) {
    RenderState base;
    base.matrix = list->root->getWindow()->baseMatrix();
    SObject* hit = nullptr;
    list->root->hitTestTree(&hit, base, nullptr, {x, y}, {x, y}, nullptr, false, false, nullptr);
    return hit;
  }

  CharacterDef* square = nullptr;
};

TEST_F(PlayerWindowTest, TheViewsRedrawPaintsTheRootsNodesThroughTheWindow) {
  list->root = put(nullptr, false);
  SObject* left = put(list->root, true);
  SObject* right = put(list->root, true, 80);
  list->redraw();

  EXPECT_EQ(left->getWindow(), list.get()) << "the nodes see the display list, not the window";
  EXPECT_EQ(list->mainSurface()->window(), list.get());
  EXPECT_TRUE(left->flags & SObject::kDrawn);
  // Pixel scale 2: squares of 20 pixels, the second one 40 pixels to the right.
  EXPECT_EQ(at(5, 5), 0xFFFF0000u);
  EXPECT_EQ(at(30, 5), 0xFFFFFFFFu);
  EXPECT_EQ(at(45, 5), 0xFFFF0000u);

  // A move invalidates the old and new bounds in the window's main list; the next redraw repaints both.
  right->setMatrix(MATRIX::translation(40, 0));
  right->setDirty(SObject::kChanged);
  list->redraw();
  EXPECT_EQ(at(25, 5), 0xFFFF0000u);
  EXPECT_EQ(at(45, 5), 0xFFFFFFFFu);

  // The focused node that goes leaves the display list's slots (the nodes reach its forgetNode).
  list->focus = left;
  list->root->removeChildren();
  EXPECT_EQ(list->focus, nullptr);
}

// With the player's switch on, each redraw outlines the region it painted in the window's colour; with it
// off, nothing is outlined.
TEST_F(PlayerWindowTest, TheRedrawnRegionIsOutlinedWhileThePlayersSwitchIsOn) {
  list->root = put(nullptr, false);
  SObject* node = put(list->root, true);
  list->window()->redrawRegionColor = 0xFF00FF00u;
  list->redraw();
  EXPECT_EQ(at(0, 0), 0xFFFF0000u) << "off: the square itself";

  p->showRedrawRegions = true;
  node->setDirty(SObject::kChanged);
  list->redraw();
  EXPECT_EQ(at(0, 0), 0xFF00FF00u) << "the outline's corner";
  EXPECT_EQ(at(5, 5), 0xFFFF0000u) << "inside the outline";
  p->showRedrawRegions = false;
}

// A node that asks for a cached surface is drawn through it: the frame lays the surface out, sizes it,
// draws the node into it and copies it onto the stage.
TEST_F(PlayerWindowTest, ACachedNodeIsDrawnThroughItsSurface) {
  list->root = put(nullptr, false);
  SObject* cached = put(list->root, true, 20);
  CachedSurface* made = list->createCachedSurface(cached);
  cached->setCachedSurface(made);
  made->release();
  made->requestFlags |= CachedSurface::kRequestCache;
  p->cachedSurfacesUsed = true;
  list->redraw();

  auto* cs = PlayerCachedSurface::of(cached);
  ASSERT_NE(cs, nullptr);
  EXPECT_TRUE(cs->inUseAsCache);
  ASSERT_NE(cs->list().surface(), nullptr) << "the surface's canvas was made";
  EXPECT_EQ(cs->list().surfaceWidth, 20);
  EXPECT_EQ(*cs->list().surface()->pixel32(5, 5), 0xFFFF0000u) << "the node was drawn into its surface";
  EXPECT_EQ(at(9, 5), 0xFFFFFFFFu);
  EXPECT_EQ(at(15, 5), 0xFFFF0000u) << "and the surface onto the stage";
  EXPECT_EQ(at(35, 5), 0xFFFFFFFFu);

  // A whole-pixel move only recomposites: what the surface holds (marked blue here) shows at the new place.
  for (int32_t y = 0; y < 20; y++) *cs->list().surface()->pixel32(5, y) = 0xFF0000FFu;
  cached->setMatrix(MATRIX::translation(40, 0));
  cached->setDirty(SObject::kChanged);
  list->redraw();
  EXPECT_EQ(at(15, 5), 0xFFFFFFFFu);
  EXPECT_EQ(at(25, 5), 0xFF0000FFu) << "copied from the surface, not redrawn";
  EXPECT_EQ(at(26, 5), 0xFFFF0000u);
}

// A cached node is hit where its surface shows, also after a whole-pixel move that only recomposited it.
TEST_F(PlayerWindowTest, ACachedNodeIsHitWhereItsSurfaceShows) {
  list->root = put(nullptr, false);
  SObject* cached = put(list->root, true, 20);
  SurfaceDisplayList& surface = cache(cached);
  list->redraw();
  EXPECT_EQ(hitAt(30, 10), cached);
  EXPECT_EQ(hitAt(70, 10), nullptr);

  *surface.surface()->pixel32(5, 5) = 0xFF0000FFu;  // marks what the surface holds
  cached->setMatrix(MATRIX::translation(60, 0));
  cached->setDirty(SObject::kChanged);
  list->redraw();
  ASSERT_EQ(*surface.surface()->pixel32(5, 5), 0xFF0000FFu) << "not redrawn";
  EXPECT_EQ(hitAt(30, 10), nullptr);
  EXPECT_EQ(hitAt(70, 10), cached);
  EXPECT_EQ(hitAt(99, 39), cached);
  EXPECT_EQ(hitAt(101, 10), nullptr);
}

// A cached sprite that only moves keeps its surface's layout; a change below it lays the surface out anew.
TEST_F(PlayerWindowTest, ACachedSpriteIsLaidOutAgainWhenItsContentChanges) {
  CharacterDef* clip = characters.define(p->rootMovie(), 2, kSpriteChar, 39, {});
  list->root = put(nullptr, false);
  SObject* sprite = put(list->root, false, 20);
  sprite->setCharacter(clip);
  SObject* child = put(sprite, true);
  SurfaceDisplayList& surface = cache(sprite);
  list->redraw();
  ASSERT_TRUE(surface.trackingEnabled);
  EXPECT_EQ(surface.surfaceBounds, (SRECT{0, 40, 0, 40}));

  sprite->setMatrix(MATRIX::translation(40, 0));
  sprite->setDirty(SObject::kChanged);
  list->redraw();
  EXPECT_EQ(surface.surfaceBounds, (SRECT{0, 40, 0, 40}));
  EXPECT_EQ(at(25, 5), 0xFFFF0000u);

  child->setMatrix(MATRIX::translation(40, 0));
  child->setDirty(SObject::kChanged);
  list->redraw();
  EXPECT_EQ(surface.surfaceBounds, (SRECT{40, 80, 0, 40})) << "measured again";
  EXPECT_EQ(at(45, 5), 0xFFFF0000u) << "the moved child shows";
}

// A scroll rectangle limits the hits of its node, a turned one by its outline, and the content is hit where
// the scroll moved it.
TEST_F(PlayerWindowTest, AScrollRectangleLimitsTheHitsOfItsNode) {
  list->root = put(nullptr, false);
  auto scrolled = [&](const MATRIX& m, int32_t scrollX) {
    SObject* n = put(list->root, true);
    n->setMatrix(m);
    CacheSettings& cs = cache(n).settings;
    cs.kinds |= CacheSettings::kScrollRect;
    cs.scrollWidth = cs.scrollHeight = 30;  // of the 40 unit square
    cs.scrollX = scrollX;
    return n;
  };
  SObject* plain = scrolled(MATRIX::identity(), 0);
  MATRIX turn = MATRIX::rotationFloat(30);
  turn.tx = 60;
  SObject* turned = scrolled(turn, 0);
  SObject* moved = scrolled(MATRIX::translation(90, 0), 20);
  list->redraw();

  EXPECT_EQ(hitAt(25, 10), plain);
  EXPECT_EQ(hitAt(35, 10), nullptr) << "the square, outside the scroll rectangle";
  // Local (25, 25) and (5, 35) of the turned node: both on the square and in the surface's bounding box.
  EXPECT_EQ(hitAt(60 + 9, 34), turned);
  EXPECT_EQ(hitAt(60 - 13, 33), nullptr) << "outside the turned rectangle";
  EXPECT_EQ(hitAt(90 + 10, 10), moved) << "the square's right part, scrolled to the left";
  EXPECT_EQ(hitAt(90 + 25, 10), nullptr) << "where the square lay before the scroll";
}

// A node with a blur filter is drawn through its surface: the filter step spreads the square's edges on the
// stage, where a plain draw would have left them sharp.
TEST_F(PlayerWindowTest, ABlurredNodeIsDrawnThroughItsFilterSurface) {
  list->root = put(nullptr, false);
  SObject* blurred = put(list->root, true, 20);
  CachedSurface* made = list->createCachedSurface(blurred);
  blurred->setCachedSurface(made);
  made->release();
  made->requestFlags |= CachedSurface::kRequestFilters;
  auto blur = std::make_unique<BlurFilterCore>();
  blur->blurX = blur->blurY = 4;
  PlayerCachedSurface::of(blurred)->list().filters.append(std::move(blur));
  p->cachedSurfacesUsed = true;
  list->redraw();

  // The square covers pixels 10..29: red inside, a fading red across each edge, white further out.
  EXPECT_EQ(at(20, 10), 0xFFFF0000u);
  for (int32_t x : {9, 10, 29, 30}) {
    uint32_t c = at(x, 10);
    EXPECT_EQ(c >> 16 & 0xFF, 0xFFu) << x;
    EXPECT_GT(c & 0xFF, 0x10u) << x << ": blended with the white beneath";
    EXPECT_LT(c & 0xFF, 0xF0u) << x;
  }
  EXPECT_EQ(at(4, 10), 0xFFFFFFFFu);
  EXPECT_EQ(at(36, 10), 0xFFFFFFFFu);
}

// Nodes outlive the display list (the collector finalizes them later): the main surface stays valid for
// their release, and the window is no longer reached.
TEST_F(PlayerWindowTest, NodesThatOutliveTheDisplayListReleaseItsSurfaceSafely) {
  list->root = put(nullptr, false);
  put(list->root, true);
  list->redraw();
  RenderSurface* surface = list->mainSurface();
  surface->retain();
  list.reset();
  EXPECT_EQ(surface->window(), nullptr);
  surface->invalidate({0, 10, 0, 10}, true);  // reaches nothing
  surface->release();
  for (SObject*& n : nodes) n = nullptr;
  world.gc->collect(false, false);
  world.gc->finishLazySweep();
}

TEST_F(PlayerWindowTest, AForgottenNodeIsNoLongerATrackedButton) {
  SObject* button = put(nullptr, false);
  list->window()->buttonTracking.slots[1].node = button;
  list->window()->buttonTracking.slots[1].state = kButtonDown;
  list->forgetNode(button, true);
  EXPECT_EQ(list->window()->buttonTracking.slots[1].node, nullptr);
}

}  // namespace
}  // namespace tarro::testing
