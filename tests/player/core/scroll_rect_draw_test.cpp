// A node whose cache settings ask for no surface (a scroll rectangle, an opaque background) is drawn by the
// render walk into the stage's raster: its content at the scroll position, clipped to the rectangle, over
// the background, and under its mask when it has one. Drawn through the player's display list and
// rasteriser, and checked pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "player/core/player/player_surfaces.h"
#include "tests/player/core/display_list_fixture.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

// At pixel scale 2 on an 80 x 40 pixel stage: a scroller at (20, 10) render units whose content is a red
// square at (0, 0), a blue one at (40, 0) and a red one at (200, 0), shown through a 40 x 30 scroll
// rectangle. A red square at (30, 10) becomes its mask in the later frames.
class ScrollRectDrawTest : public DisplayListFixture {
 protected:
  ScrollRectDrawTest() : DisplayListFixture(80, 40) {}
  void SetUp() override {
    DisplayListFixture::SetUp();
    red = characters.define(p->rootMovie(), 1, kShapeChar, 2, squareOf(0xFF0000));
    CharacterDef* blue = characters.define(p->rootMovie(), 2, kShapeChar, 2, squareOf(0x0000FF));
    for (CharacterDef* d : {red, blue}) d->bounds = d->renderBounds = {0, 40, 0, 40};

    list->root = put(nullptr, nullptr, 0, 0);
    scroller = put(list->root, nullptr, 20, 10);
    put(scroller, red, 0, 0);
    put(scroller, blue, 40, 0);
    put(scroller, red, 200, 0);  // off the stage until scrolled to
    CachedSurface* made = list->createCachedSurface(scroller);
    scroller->setCachedSurface(made);
    made->release();
    surface = PlayerCachedSurface::of(scroller);
    p->cachedSurfacesUsed = true;
  }

  CharacterDef* red = nullptr;
  SObject* scroller = nullptr;
  PlayerCachedSurface* surface = nullptr;
};

TEST_F(ScrollRectDrawTest, TheContentShowsAtItsScrollPositionInsideTheRectangle) {
  const uint32_t scrollOnly = CacheSettings::kScrollRect;
  const uint32_t opaque = CacheSettings::kScrollRect | CacheSettings::kOpaqueBackground;
  // Frames in order: the scroll (render units), the kinds, and whether the mask applies from then on, and
  // the red square draws in a layer of its own (a flush of the raster in the middle of the scroller).
  const struct {
    const char* name;
    int32_t scrollX, scrollY;
    uint32_t kinds;
    bool masked, layered;
  } frames[] = {
      {"at the origin", 0, 0, scrollOnly, false, false},
      {"scrolled onto the blue square", 40, 0, scrollOnly, false, false},
      {"across both squares and past their bottom", 20, 20, scrollOnly, false, false},
      {"past the content over the opaque background", 60, 20, opaque, false, false},
      {"masked", 20, 0, scrollOnly, true, false},
      {"masked over the opaque background", 60, 20, opaque, true, false},
      {"masked with the red square in a layer", 20, 0, scrollOnly, true, true},
      {"onto the square that lies off the stage unscrolled", 190, 0, scrollOnly, true, true},
  };
  for (const auto& f : frames) {
    CacheSettings& settings = surface->list().settings;
    settings.kinds = f.kinds;
    settings.scrollX = f.scrollX, settings.scrollY = f.scrollY;
    settings.scrollWidth = 40, settings.scrollHeight = 30;
    settings.background[0] = settings.background[2] = 0;  // blue, green, red: green
    if (f.masked && !scroller->maskPartner()) {
      ASSERT_TRUE(scroller->setMask(put(list->root, red, 30, 10)));
    }
    if (f.layered) scroller->firstChild()->setBlendMode(2);
    // As the scroll rectangle's setter does: the node and its subtree are measured and drawn again.
    scroller->setDirty(SObject::kChanged);
    list->redraw();
    EXPECT_FALSE(surface->inUseAsCache) << f.name << ": drawn without a surface";
    EXPECT_EQ(surface->list().surface(), nullptr) << f.name;

    int wrong = 0;
    for (int32_t y = 0; y < 40; y++) {
      for (int32_t x = 0; x < 80; x++) {
        const int32_t ux = 2 * x, uy = 2 * y;  // the pixel's top left corner in render units
        uint32_t want = kWhite;
        const bool inRect = ux >= 20 && ux < 60 && uy >= 10 && uy < 40;
        const bool inMask = ux >= 30 && ux < 70 && uy >= 10 && uy < 50;
        if (inRect && (!f.masked || inMask)) {
          const int32_t cx = ux - 20 + f.scrollX, cy = uy - 10 + f.scrollY;
          if (cy < 40 && (cx < 40 || (cx >= 200 && cx < 240)))
            want = kRed;
          else if (cy < 40 && cx < 80)
            want = kBlue;
          else if (f.kinds & CacheSettings::kOpaqueBackground)
            want = kGreen;
        }
        if (at(x, y) != want && wrong++ < 3) {
          ADD_FAILURE() << f.name << ": pixel (" << x << ", " << y << ") " << std::hex << at(x, y) << " want "
                        << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << f.name;
  }
}

// A scroller turned by 45 degrees and drawn through its cached surface: the surface covers the upright box
// around the turned rectangle, and only the rectangle itself shows content (or its opaque background); the
// corners of the box outside it keep what lies below.
TEST_F(ScrollRectDrawTest, ATurnedCachedScrollerShowsOnlyItsRectangle) {
  const double c = std::sqrt(0.5);
  scroller->setMatrix([&] {
    MATRIX m;
    m.setComponents(80, 10, c, c, -c, c);
    return m;
  }());
  surface->requestFlags |= CachedSurface::kRequestCache;
  // The rectangle's 30 x 30 render units make a diamond from (80, 10) down to (80, 52) render units; pixel
  // (40, 15) lies at its middle, pixel (48, 23) inside its box but past its lower right edge, where the
  // red square (scrolled to the origin) or the empty content (scrolled down) would show without the clip.
  const struct {
    const char* name;
    int32_t scrollY;
    uint32_t kinds;
    uint32_t middle;
    bool layered;  // the red square draws in a layer of its own
  } cases[] = {
      {"content", 0, CacheSettings::kCacheAsBitmap | CacheSettings::kScrollRect, kRed, false},
      {"opaque background past the content", 35,
       CacheSettings::kCacheAsBitmap | CacheSettings::kScrollRect | CacheSettings::kOpaqueBackground, kGreen,
       false},
      {"content in a layer", 0, CacheSettings::kCacheAsBitmap | CacheSettings::kScrollRect, kRed, true},
      {"content in a layer over the opaque background", 0,
       CacheSettings::kCacheAsBitmap | CacheSettings::kScrollRect | CacheSettings::kOpaqueBackground, kRed,
       true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    scroller->firstChild()->setBlendMode(k.layered ? 2 : 0);
    CacheSettings& settings = surface->list().settings;
    settings.kinds = k.kinds;
    settings.scrollX = 0, settings.scrollY = k.scrollY;
    settings.scrollWidth = 30, settings.scrollHeight = 30;
    settings.background[0] = settings.background[2] = 0;  // green
    scroller->setDirty(SObject::kChanged);
    list->redraw();
    ASSERT_TRUE(surface->inUseAsCache);
    EXPECT_EQ(at(40, 15), k.middle);
    EXPECT_EQ(at(48, 23), kWhite);
    EXPECT_EQ(at(32, 23), kWhite);
  }
}

// The invalidation pass cuts the device bounds below the scroller to its scroll rectangle: a change of
// content that lies outside it, or partly, marks only what the rectangle shows (and the margin every
// invalidation gets), and the frame still shows what it should.
TEST_F(ScrollRectDrawTest, ContentOutsideTheScrollRectangleMarksNothingOutsideIt) {
  CacheSettings& settings = surface->list().settings;
  settings.kinds = CacheSettings::kScrollRect;
  settings.scrollWidth = 40, settings.scrollHeight = 30;
  scroller->setDirty(SObject::kChanged);
  list->redraw();
  ASSERT_FALSE(surface->inUseAsCache);
  SObject* firstRed = scroller->firstChild();
  SObject* blue = firstRed->nextSibling();
  // The rectangle in pixels: (10, 5) to (30, 20); the margin of an invalidation is two pixels.
  const SRECT shown{10 - 2, 30 + 2, 5 - 2, 20 + 2};
  const struct {
    const char* name;
    SObject* node;
    int32_t x;  // its new place in the scroller (render units)
  } changes[] = {{"the blue square, wholly outside", blue, 40},
                 {"the blue square moved further out", blue, 60},
                 {"the red square moved half out", firstRed, 20}};
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    list->window()->clearPresentedRects();
    c.node->setMatrix(MATRIX::translation(c.x, 0));
    c.node->setDirty(SObject::kChanged);
    list->redraw();
    const DirtyRegion& marked = list->window()->presentedRegion();
    if (c.node == firstRed) {
      EXPECT_GT(marked.count, 0) << "what shows of it is redrawn";
    }
    for (int i = 0; i < marked.count; i++) {
      const SRECT& r = marked.rects[i];
      EXPECT_EQ(SRECT::intersect(r, shown), r)
          << "rectangle " << r.xmin << ".." << r.xmax << " x " << r.ymin << ".." << r.ymax;
    }
    for (int32_t y = 0; y < 40; y++) {
      for (int32_t x = 0; x < 80; x++) {
        const int32_t ux = 2 * x - 20, uy = 2 * y - 10;  // the pixel in the scroller's space
        uint32_t want = kWhite;
        if (ux >= 0 && ux < 40 && uy >= 0 && uy < 30) {
          const int32_t redAt = firstRed->matrix().tx, blueAt = blue->matrix().tx;
          want = ux >= blueAt && ux < blueAt + 40 ? kBlue : ux >= redAt && ux < redAt + 40 ? kRed : kWhite;
        }
        ASSERT_EQ(at(x, y), want) << x << ", " << y;
      }
    }
  }
}

}  // namespace
}  // namespace tarro::testing
