// Nodes with cache settings over several frames of the player's display list: what a node builds while its
// surface is not in use, children linked under drawn nodes, and cached nodes nested in cached nodes. Drawn
// through the player's display list and rasteriser, and checked pixel by pixel.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "player/core/player/movie_images.h"
#include "player/core/player/player_surfaces.h"
#include "player/movie/node/render_context.h"
#include "render/soft/bitmap_fill.h"
#include "tests/player/core/display_list_fixture.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

constexpr uint32_t kBlack = 0xFF000000u;

// At pixel scale 2 on a 100 x 40 pixel stage: a red 40-unit square, and nodes that ask for surfaces.
class CachedSurfaceFramesTest : public DisplayListFixture {
 protected:
  CachedSurfaceFramesTest() : DisplayListFixture(100, 40) {}
  void SetUp() override {
    DisplayListFixture::SetUp();
    square = characters.define(p->rootMovie(), 1, kShapeChar, 2, coreplayer::testing::squareShape(40));
    square->bounds = square->renderBounds = {0, 40, 0, 40};
    clip = characters.define(p->rootMovie(), 5, kSpriteChar, 39, {});
    list->root = put(nullptr, nullptr, 0);
  }
  // The node gets a cached surface with the cache kinds given (a scroll rectangle of 60 x 60 units).
  SurfaceDisplayList& cache(SObject* node, uint32_t kinds) {
    SurfaceDisplayList& l = cacheNode(node, kinds);
    l.settings.scrollWidth = l.settings.scrollHeight = 60;
    p->cachedSurfacesUsed = true;
    return l;
  }
  void moveBy(SObject* node, int32_t dx, int32_t dy) {
    MATRIX m = node->matrix();
    m.tx += dx;
    m.ty += dy;
    node->setMatrix(m);
    node->setDirty(SObject::kChanged);
  }

  CharacterDef* square = nullptr;
  CharacterDef* clip = nullptr;
};

// A node whose surface is not in use this frame (a scroll rectangle alone asks for none) is drawn into the
// stage: its records are made for the stage's raster, at its pixel scale, and kept from frame to frame.
TEST_F(CachedSurfaceFramesTest, ANodeDrawnWithoutItsSurfaceBuildsForTheStage) {
  // A 2 x 2 bitmap placed over 40 units (20 pixels): one texel per 10 x 10 pixels.
  const std::vector<uint32_t> texels = {kRed, kBlue, kGreen, kBlack};
  PlacedImage image{std::make_shared<FillBitmap>(FillBitmap::kPremultiplied32, 2, 2, 8,
                                                 reinterpret_cast<const uint8_t*>(texels.data()), false)};
  CharacterDef* bitmap = characters.define(p->rootMovie(), 2, kPlacedBitmapChar, 0, {});
  bitmap->kindData.bitmap.image = &image;
  bitmap->bounds = bitmap->renderBounds = {0, 40, 0, 40};
  // Text of one glyph, the font's em square, at 1/10 scale: a 40-unit square from x = 10.
  characters.define(p->rootMovie(), 3, kFontChar, 75, coreplayer::testing::emSquareFont());
  CharacterDef* text =
      characters.define(p->rootMovie(), 4, kTextChar, 11, coreplayer::testing::staticText({{0, 0}}));

  SObject* scrolledBitmap = put(list->root, bitmap, 100);
  cache(scrolledBitmap, CacheSettings::kScrollRect);
  SObject* scrolledText = put(list->root, text, 0);
  scrolledText->setMatrix(MATRIX::scale(0x1999, 0x1999));
  cache(scrolledText, CacheSettings::kScrollRect);
  // Over both, so that each frame redraws them.
  SObject* cover = put(list->root, nullptr, 0);
  cover->setCharacter(square);
  list->redraw();

  for (SObject* n : {scrolledBitmap, scrolledText}) {
    EXPECT_FALSE(PlayerCachedSurface::of(n)->inUseAsCache);
    NodeRenderObjects* o = n->builtObjects();
    ASSERT_TRUE(o && o->colors);
    o->colors->id = 777;  // marks the record the frame made
  }
  moveBy(cover, 2, 0);
  list->redraw();
  EXPECT_EQ(scrolledText->builtObjects()->colors->id, 777) << "the text's record is kept";
  EXPECT_EQ(scrolledBitmap->builtObjects()->colors->id, 777) << "the bitmap's record is kept";

  const struct {
    int32_t x, y;
    uint32_t want;
  } pixels[] = {{55, 5, kRed}, {65, 5, kBlue}, {55, 15, kGreen}, {65, 15, kBlack}, {75, 5, kWhite}};
  for (const auto& px : pixels)
    EXPECT_EQ(at(px.x, px.y), px.want) << "pixel (" << px.x << ", " << px.y << ")";
}

// A child linked under a sprite that was drawn before shows on the next frame, under a plain sprite, one
// drawn through its surface and one drawn without it.
TEST_F(CachedSurfaceFramesTest, AChildLinkedUnderADrawnSpriteShowsOnTheNextFrame) {
  const struct {
    const char* name;
    uint32_t kinds;
  } cases[] = {
      {"plain", 0},
      {"cached", CacheSettings::kCacheAsBitmap},
      {"scroll rectangle alone", CacheSettings::kScrollRect},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SObject* sprite = put(list->root, nullptr, 0);
    sprite->setCharacter(clip);
    put(sprite, square, 0);
    if (c.kinds) cache(sprite, c.kinds);
    list->redraw();
    ASSERT_EQ(at(5, 5), kRed);
    ASSERT_EQ(at(25, 5), kWhite);

    put(sprite, square, 40);
    list->redraw();
    EXPECT_EQ(at(25, 5), kRed) << "the new child";
    EXPECT_EQ(at(5, 5), kRed);
    list->root->removeChildren();
    list->redraw();
    ASSERT_EQ(at(5, 5), kWhite);
  }
}

// A cached sprite inside a cached sprite shows where its parent puts it, also after the outer one moved by
// whole pixels (recomposited without a redraw) and after the inner one moved.
TEST_F(CachedSurfaceFramesTest, ACachedSpriteInsideACachedSpriteShowsWhereItsParentPutsIt) {
  SObject* outer = put(list->root, nullptr, 20);
  outer->setCharacter(clip);
  put(outer, square, 0);
  SObject* inner = put(outer, nullptr, 60);
  inner->setCharacter(clip);
  SObject* blue = put(inner, nullptr, 0);
  CharacterDef* blueSquare = characters.define(p->rootMovie(), 6, kShapeChar, 2, squareOf(0x0000FF));
  blueSquare->bounds = blueSquare->renderBounds = {0, 40, 0, 40};
  blue->setCharacter(blueSquare);
  cache(outer, CacheSettings::kCacheAsBitmap);
  cache(inner, CacheSettings::kCacheAsBitmap);

  // The outer sprite at x (render units), the inner one at x + innerX: red, white, blue in pixels.
  auto expectAt = [&](const char* name, int32_t x, int32_t innerX) {
    int wrong = 0;
    for (int32_t px = 0; px < 100; px++) {
      const int32_t u = 2 * px;
      uint32_t want = kWhite;
      if (u >= x && u < x + 40) want = kRed;
      if (u >= x + innerX && u < x + innerX + 40) want = kBlue;
      if (at(px, 5) != want && wrong++ < 3)
        ADD_FAILURE() << name << ": pixel " << px << " " << std::hex << at(px, 5) << " want " << want;
    }
  };
  list->redraw();
  ASSERT_TRUE(PlayerCachedSurface::of(outer)->inUseAsCache);
  ASSERT_TRUE(PlayerCachedSurface::of(inner)->inUseAsCache);
  expectAt("first frame", 20, 60);
  moveBy(outer, 20, 0);
  list->redraw();
  expectAt("the outer sprite moved by 10 pixels", 40, 60);
  moveBy(inner, 10, 0);
  list->redraw();
  expectAt("the inner sprite moved by 5 pixels", 40, 70);
  // Hit where it shows, in its parent's surface.
  RenderState base;
  base.matrix = list->root->getWindow()->baseMatrix();
  for (int32_t x : {120, 60, 180}) {
    SObject* hit = nullptr;
    list->root->hitTestTree(&hit, base, nullptr, {x, 10}, {x, 10}, nullptr, false, false, nullptr);
    EXPECT_EQ(hit, x == 120 ? blue : x == 60 ? outer->firstChild() : nullptr) << "hit at " << x;
  }
}

}  // namespace
}  // namespace tarro::testing
