// Masks on nodes drawn through their cached surfaces, drawn through the player's display list and
// rasteriser: a vector mask pushed as a clip of what the surface draws (also under a filter), a mask with a
// surface of its own multiplied in by its alpha, a mask inside a scrolled surface, the surface's redraw when
// the mask moves, and the layout matrix through nested surfaces. Pictures are compared with golden images
// (tests/render/soft/golden; regenerate with TARRO_UPDATE_GOLDEN=1 test_player_core
// --gtest_filter='MaskedSurfaces*') and with the same scene drawn without any surface.
//
// Tolerance against the scene drawn without surfaces: none. Every edge here lies on whole pixels, so a
// vector mask covers each pixel fully or not at all, and a bitmap mask's alpha is 255 or 0: the multiply
// keeps a pixel under alpha 255 as it is and clears it under 0, and the clip keeps or drops it alike. Only
// partly covered pixels could differ (the product of two 8-bit coverages against one coverage), and there
// are none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "player/core/player/core_player.h"
#include "player/core/player/player_surfaces.h"
#include "render/soft/filter_shadow.h"
#include "tests/player/core/display_list_fixture.h"
#include "tests/render/soft/golden_image.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

constexpr int32_t kWidth = 80, kHeight = 40;  // pixels; render units are two to a pixel

// Render units of the scenes: a cached (or plain) node and its mask, placed under the root.
class MaskedSurfacesTest : public DisplayListFixture {
 protected:
  MaskedSurfacesTest() : DisplayListFixture(kWidth, kHeight) {}
  void SetUp() override {
    DisplayListFixture::SetUp();
    red = square(1, 0xFF0000, 40);
    blue = square(2, 0x0000FF, 40);
    green = square(3, 0x00FF00, 40);
    sprite = characters.define(p->rootMovie(), 9, kSpriteChar, 39, {});
    p->cachedSurfacesUsed = true;
  }
  CharacterDef* square(int32_t id, uint32_t rgb, int32_t size) {
    std::vector<uint8_t> bytes = coreplayer::testing::squareShape(size);
    bytes[2] = rgb >> 16 & 0xFF, bytes[3] = rgb >> 8 & 0xFF, bytes[4] = rgb & 0xFF;
    CharacterDef* d = characters.define(p->rootMovie(), id, kShapeChar, 2, bytes);
    d->bounds = d->renderBounds = {0, size, 0, size};
    return d;
  }
  // The node gets a cached surface with the cache kinds given (cacheAsBitmap through its request).
  SurfaceDisplayList& cache(SObject* node, uint32_t kinds) { return cacheNode(node, kinds); }
  // A fresh display list over a white canvas, with a root node.
  void restart() {
    list.reset();
    list = std::make_unique<PlayerDisplayList>(p);
    list->window()->mainList().setCanvas(&canvas);
    used = 0;
    for (SObject*& n : nodes) n = nullptr;
    list->root = put(nullptr, nullptr, 0, 0);
  }
  PngImage picture() {
    PngImage got{kWidth, kHeight, {}};
    for (int32_t y = 0; y < kHeight; y++)
      for (int32_t x = 0; x < kWidth; x++) got.argb.push_back(at(x, y));
    return got;
  }
  void expectGolden(const std::string& name, const PngImage& got) {
    const std::string path = std::string(TARRO_TEST_DATA) + "/../../render/soft/golden/" + name;
    expectMatchesGolden(path, got);
  }
  static void expectSame(const PngImage& a, const PngImage& b, const char* what) {
    ASSERT_EQ(a.argb.size(), b.argb.size());
    int wrong = 0;
    for (size_t i = 0; i < a.argb.size(); i++) {
      if (a.argb[i] != b.argb[i] && wrong++ < 3)
        ADD_FAILURE() << what << ": pixel (" << i % kWidth << ", " << i / kWidth << ") " << std::hex
                      << a.argb[i] << " against " << b.argb[i];
    }
    EXPECT_EQ(wrong, 0) << what;
  }

  CharacterDef* red = nullptr;
  CharacterDef* blue = nullptr;
  CharacterDef* green = nullptr;
  CharacterDef* sprite = nullptr;
};

// A sprite holding a red square at (40, 20) masked by a sprite holding a square at (60, 30), both on the
// stage; with `cached` both are drawn through surfaces of their own (the mask is then a bitmap mask).
struct MaskScene {
  SObject* node = nullptr;
  SObject* mask = nullptr;
};

TEST_F(MaskedSurfacesTest, ACachedSpriteMaskedByACachedSpriteIsMultipliedByItsAlpha) {
  auto draw = [&](bool cached) {
    restart();
    MaskScene s;
    s.node = put(list->root, nullptr, 40, 20);
    s.node->setCharacter(sprite);
    put(s.node, red, 0, 0);
    s.mask = put(list->root, nullptr, 60, 30);
    s.mask->setCharacter(sprite);
    put(s.mask, blue, 0, 0);
    EXPECT_TRUE(s.node->setMask(s.mask));
    if (cached) {
      cache(s.node, CacheSettings::kCacheAsBitmap);
      cache(s.mask, CacheSettings::kCacheAsBitmap);
    }
    list->redraw();
    return s;
  };
  MaskScene s = draw(true);
  PlayerCachedSurface* node = PlayerCachedSurface::of(s.node);
  PlayerCachedSurface* mask = PlayerCachedSurface::of(s.mask);
  ASSERT_TRUE(node->inUseAsCache && mask->inUseAsCache);
  EXPECT_EQ(surfaceMaskMode(*NodeSurfaceTree(list.get()).of(s.node)), SurfaceMaskMode::kBitmap);
  ASSERT_NE(mask->list().surface(), nullptr) << "the mask's own surface was drawn";
  // The node's surface holds red only where the mask's surface covers it; the rest is transparent.
  EXPECT_EQ(*node->list().surface()->pixel32(15, 10), kRed);
  EXPECT_EQ(*node->list().surface()->pixel32(5, 10), 0u);
  EXPECT_EQ(*node->list().surface()->pixel32(15, 2), 0u);
  // Pixels: the red square covers 20..39 x 10..29, the mask 30..49 x 15..34.
  EXPECT_EQ(at(35, 20), kRed);
  EXPECT_EQ(at(25, 20), kWhite) << "red outside the mask";
  EXPECT_EQ(at(45, 25), kWhite) << "the mask itself is not drawn";
  const PngImage cachedPicture = picture();
  expectGolden("masked_surface_bitmap_mask.png", cachedPicture);

  draw(false);
  expectSame(cachedPicture, picture(), "the same scene without surfaces");
}

TEST_F(MaskedSurfacesTest, APurgedCachedSurfaceDrawsTheSameOnTheNextFrame) {
  restart();
  SObject* node = put(list->root, nullptr, 40, 20);
  node->setCharacter(sprite);
  put(node, red, 0, 0);
  SObject* mask = put(list->root, nullptr, 60, 30);
  mask->setCharacter(sprite);
  put(mask, blue, 0, 0);
  ASSERT_TRUE(node->setMask(mask));
  SurfaceDisplayList& surface = cache(node, CacheSettings::kCacheAsBitmap);
  cache(mask, CacheSettings::kCacheAsBitmap);
  list->redraw();
  ASSERT_NE(surface.surface(), nullptr);
  BitmapCache* bitmaps = p->imageCache();
  ASSERT_NE(bitmaps, nullptr);
  EXPECT_EQ(surface.memoryRecords, bitmaps);
  EXPECT_GE(bitmaps->items(CanvasCacheItem::kCachedCanvas), 2u);
  // Memory pressure takes every idle canvas; the picture already shown stays.
  EXPECT_GT(bitmaps->purgeOlderThan(BitmapCache::kEverything), 0u);
  EXPECT_EQ(surface.surface(), nullptr);
  EXPECT_EQ(bitmaps->items(CanvasCacheItem::kCachedCanvas), 0u);
  // The next frame that repaints the node makes the surface again and draws it as before.
  list->window()->mainList().invalidateWholeStage();
  list->redraw();
  ASSERT_NE(surface.surface(), nullptr);
  expectGolden("masked_surface_bitmap_mask.png", picture());
}

// A half-transparent mask drawn through its surface halves the masked surface: each channel becomes
// (channel x alpha) >> 8, here 0xFF x 0x80 >> 8 = 0x7F. (A vector mask would keep the pixel whole.)
TEST_F(MaskedSurfacesTest, AHalfTransparentBitmapMaskScalesTheSurface) {
  std::vector<uint8_t> bytes = coreplayer::testing::squareShape(40);
  bytes.insert(bytes.begin() + 5, 0x80);  // DefineShape3: the fill's colour has an alpha byte
  CharacterDef* half = characters.define(p->rootMovie(), 5, kShapeChar, 32, bytes);
  half->bounds = half->renderBounds = {0, 40, 0, 40};
  restart();
  SObject* node = put(list->root, red, 40, 20);
  SObject* mask = put(list->root, half, 60, 30);
  ASSERT_TRUE(node->setMask(mask));
  cache(node, CacheSettings::kCacheAsBitmap);
  cache(mask, CacheSettings::kCacheAsBitmap);
  list->redraw();
  PlayerCachedSurface* cs = PlayerCachedSurface::of(node);
  ASSERT_NE(cs->list().surface(), nullptr);
  EXPECT_EQ(*PlayerCachedSurface::of(mask)->list().surface()->pixel32(5, 5) >> 24, 0x80u)
      << "the mask's alpha";
  EXPECT_EQ(*cs->list().surface()->pixel32(15, 10), 0x7F7F0000u);
  EXPECT_EQ(*cs->list().surface()->pixel32(5, 10), 0u);
  const uint32_t shown = at(35, 20);
  EXPECT_EQ(shown >> 16 & 0xFF, 0xFFu);
  EXPECT_EQ(shown & 0xFF, 0x80u) << "half red over white " << std::hex << shown;
}

// A frame whose update region lies away from a masked node and its mask redraws neither surface: the
// picture keeps the masked node as the first frame drew it, beside the node that moved.
TEST_F(MaskedSurfacesTest, AMaskOutsideTheUpdateRegionIsNotRedrawn) {
  auto draw = [&](bool cached) {
    restart();
    SObject* node = put(list->root, red, 40, 20);
    SObject* mask = put(list->root, blue, 60, 30);
    SObject* away = put(list->root, green, 120, 0);
    EXPECT_TRUE(node->setMask(mask));
    if (cached) {
      cache(node, CacheSettings::kCacheAsBitmap);
      cache(mask, CacheSettings::kCacheAsBitmap);
    }
    list->redraw();
    MATRIX m = away->matrix();
    m.ty += 20;
    away->setMatrix(m);
    away->setDirty(SObject::kChanged);
    list->showRoot();
    list->window()->renderCalc();
    if (cached) {
      EXPECT_TRUE(PlayerCachedSurface::of(node)->list().dirty.isEmpty()) << "the masked surface";
      EXPECT_TRUE(PlayerCachedSurface::of(mask)->list().dirty.isEmpty()) << "the mask's surface";
    }
    list->window()->render();
    return picture();
  };
  const PngImage cachedPicture = draw(true);
  EXPECT_EQ(cachedPicture.argb[size_t(20 * kWidth + 35)], kRed);
  EXPECT_EQ(cachedPicture.argb[size_t(15 * kWidth + 65)], kGreen) << "the moved node";
  expectGolden("masked_surface_outside_update.png", cachedPicture);
  expectSame(cachedPicture, draw(false), "the same frames without surfaces");
}

// A mask drawn through its own surface whose content changes within its bounds: the masked surface is
// multiplied again where the mask lies, and shows what the plain draw of the second frame shows.
TEST_F(MaskedSurfacesTest, AMaskThatChangesWithinItsBoundsIsAppliedAgain) {
  auto draw = [&](bool cached) {
    restart();
    SObject* node = put(list->root, nullptr, 20, 0);
    node->setCharacter(sprite);
    put(node, red, 0, 0);
    put(node, red, 40, 0);
    put(node, red, 0, 40);
    put(node, red, 40, 40);
    SObject* mask = put(list->root, nullptr, 20, 0);
    mask->setCharacter(sprite);
    put(mask, blue, 0, 0);
    put(mask, blue, 40, 40);
    SObject* moving = put(mask, blue, 40, 0);
    EXPECT_TRUE(node->setMask(mask));
    if (cached) {
      cache(node, CacheSettings::kCacheAsBitmap);
      cache(mask, CacheSettings::kCacheAsBitmap);
    }
    list->redraw();
    // The mask keeps its bounds: its third square goes from the top right to the bottom left quarter.
    MATRIX m = moving->matrix();
    m.tx = 0;
    m.ty = 40;
    moving->setMatrix(m);
    moving->setDirty(SObject::kChanged);
    list->redraw();
    return picture();
  };
  const PngImage cachedPicture = draw(true);
  EXPECT_EQ(cachedPicture.argb[size_t(10 * kWidth + 35)], kWhite)
      << "the top right quarter, no longer masked";
  EXPECT_EQ(cachedPicture.argb[size_t(30 * kWidth + 15)], kRed) << "the bottom left quarter, now masked";
  expectSame(cachedPicture, draw(false), "the same frames without surfaces");
}

// A vector mask (the mask has no surface) clips what the sprite's surface draws, before its glow: the glow
// follows the masked shape.
TEST_F(MaskedSurfacesTest, AVectorMaskOnAFilteredSprite) {
  restart();
  SObject* holder = put(list->root, nullptr, 40, 20);
  holder->setCharacter(sprite);
  put(holder, red, 0, 0);
  SObject* mask = put(list->root, blue, 60, 30);
  ASSERT_TRUE(holder->setMask(mask));
  cache(holder, 0);
  CachedSurface* cs = holder->cachedSurface();
  cs->requestFlags |= CachedSurface::kRequestFilters;
  auto glow = std::make_unique<GlowFilterCore>();
  glow->color = 0xFF00FF00u;
  glow->blurX = glow->blurY = 4;
  PlayerCachedSurface::of(holder)->list().filters.append(std::move(glow));
  list->redraw();

  ASSERT_TRUE(cs->inUseAsCache);
  EXPECT_EQ(surfaceMaskMode(*NodeSurfaceTree(list.get()).of(holder)), SurfaceMaskMode::kVector);
  // Pixels: the red square covers 20..39 x 10..29, the mask 30..49 x 15..34.
  EXPECT_EQ(at(35, 20), kRed) << "inside both squares";
  EXPECT_EQ(at(21, 11), kWhite) << "the masked-off corner of the square, away from any glow";
  const uint32_t rim = at(28, 22);  // just left of the masked square
  EXPECT_GT(rim >> 8 & 0xFF, rim & 0xFF) << "green glow round the masked shape " << std::hex << rim;
  expectGolden("masked_surface_filtered_vector_mask.png", picture());
}

// The same vector mask on a sprite drawn through its surface without a filter matches the plain draw.
TEST_F(MaskedSurfacesTest, AVectorMaskOnACachedSpriteMatchesThePlainDraw) {
  auto draw = [&](bool cached) {
    restart();
    SObject* holder = put(list->root, nullptr, 40, 20);
    holder->setCharacter(sprite);
    put(holder, red, 0, 0);
    put(holder, green, 20, 20);
    EXPECT_TRUE(holder->setMask(put(list->root, blue, 50, 30)));
    if (cached) cache(holder, CacheSettings::kCacheAsBitmap);
    list->redraw();
    if (cached) {
      EXPECT_TRUE(holder->cachedSurface()->inUseAsCache);
    }
    return picture();
  };
  const PngImage cachedPicture = draw(true);
  expectSame(cachedPicture, draw(false), "the same scene without surfaces");
}

// A mask inside a surface with a scroll rectangle scrolls with the content: the same picture as the
// content placed at its scrolled position without a surface.
TEST_F(MaskedSurfacesTest, AMaskInsideAScrolledSurfaceScrollsWithTheContent) {
  auto draw = [&](bool cached) {
    restart();
    SObject* holder = put(list->root, nullptr, 20, 10);
    holder->setCharacter(sprite);
    // Scrolled by (10, 10) inside a 100 x 50 rectangle, the content shows 10 units up and left: placed 10
    // units further down and right it shows where the plain draw puts it.
    const int32_t shift = cached ? 10 : 0;
    SObject* content = put(holder, red, 10 + shift, 10 + shift);
    put(holder, green, 60 + shift, 10 + shift);
    SObject* mask = put(holder, blue, 30 + shift, 20 + shift);
    EXPECT_TRUE(content->setMask(mask));
    if (cached) {
      SurfaceDisplayList& l = cache(holder, CacheSettings::kCacheAsBitmap | CacheSettings::kScrollRect);
      l.settings.scrollX = l.settings.scrollY = 10;
      l.settings.scrollWidth = 100;
      l.settings.scrollHeight = 50;
    }
    list->redraw();
    if (cached) {
      EXPECT_TRUE(holder->cachedSurface()->inUseAsCache);
    }
    return picture();
  };
  const PngImage cachedPicture = draw(true);
  EXPECT_EQ(cachedPicture.argb[size_t(20 * kWidth + 25)], kRed) << "red under the mask";
  EXPECT_EQ(cachedPicture.argb[size_t(12 * kWidth + 17)], kWhite) << "red outside the mask";
  expectGolden("masked_surface_scrolled_inner_mask.png", cachedPicture);
  expectSame(cachedPicture, draw(false), "the content at its scrolled place without a surface");
}

// A node masked by its own child, drawn through its surface (the child as a clip, or through a surface of
// its own), scrolled or not: the same picture as the plain draw of the content at its scrolled place.
TEST_F(MaskedSurfacesTest, ANodeMaskedByItsOwnChild) {
  struct Case {
    const char* name;
    bool maskCached, scrolled;
    SurfaceMaskMode mode;
  } cases[] = {{"vector", false, false, SurfaceMaskMode::kVector},
               {"bitmap", true, false, SurfaceMaskMode::kBitmap},
               {"vector, scrolled", false, true, SurfaceMaskMode::kVector},
               {"bitmap, scrolled", true, true, SurfaceMaskMode::kBitmap}};
  for (const Case& c : cases) {
    auto draw = [&](bool cached) {
      restart();
      SObject* holder = put(list->root, nullptr, 20, 10);
      holder->setCharacter(sprite);
      const int32_t shift = cached && c.scrolled ? 10 : 0;
      put(holder, red, shift, shift);
      put(holder, green, 40 + shift, shift);
      SObject* mask = put(holder, blue, 20 + shift, 20 + shift);
      EXPECT_TRUE(holder->setMask(mask));
      if (cached) {
        SurfaceDisplayList& l =
            cache(holder, CacheSettings::kCacheAsBitmap | (c.scrolled ? CacheSettings::kScrollRect : 0u));
        l.settings.scrollX = l.settings.scrollY = shift;
        l.settings.scrollWidth = 100;
        l.settings.scrollHeight = 60;
        if (c.maskCached) cache(mask, CacheSettings::kCacheAsBitmap);
      }
      list->redraw();
      if (cached) {
        EXPECT_TRUE(holder->cachedSurface()->inUseAsCache) << c.name;
        EXPECT_EQ(surfaceMaskMode(*NodeSurfaceTree(list.get()).of(holder)), c.mode) << c.name;
      }
      return picture();
    };
    const PngImage cachedPicture = draw(true);
    // The mask covers units (40..80, 30..70): red left of 60, green right of it.
    EXPECT_EQ(cachedPicture.argb[size_t(20 * kWidth + 25)], kRed) << c.name;
    EXPECT_EQ(cachedPicture.argb[size_t(20 * kWidth + 35)], kGreen) << c.name;
    EXPECT_EQ(cachedPicture.argb[size_t(7 * kWidth + 12)], kWhite) << c.name << ": outside the mask";
    expectSame(cachedPicture, draw(false), c.name);
  }
}

// A mask that moves has the masked surface redraw the union of where it lay and where it lies now, and
// nothing else of the surface.
TEST_F(MaskedSurfacesTest, AMovedMaskRedrawsTheUnionOfItsOldAndNewPlace) {
  for (bool maskCached : {false, true}) {
    SCOPED_TRACE(maskCached ? "bitmap mask" : "vector mask");
    restart();
    SObject* node = put(list->root, red, 40, 20);
    SObject* mask = put(list->root, blue, 60, 30);
    ASSERT_TRUE(node->setMask(mask));
    SurfaceDisplayList& l = cache(node, CacheSettings::kCacheAsBitmap);
    if (maskCached) cache(mask, CacheSettings::kCacheAsBitmap);
    list->redraw();
    ASSERT_TRUE(l.trackingEnabled);

    MATRIX moved = mask->matrix();
    moved.tx -= 10;
    mask->setMatrix(moved);
    mask->setDirty(SObject::kChanged);
    list->showRoot();
    list->window()->renderCalc();
    // The mask lay over (60..100, 30..70) and lies over (50..90, 30..70); the surface starts at (40, 20).
    SRECT dirty = SRECT::empty();
    for (int32_t i = 0; i < l.dirty.count; i++) dirty = SRECT::unionWith(dirty, l.dirty.rects[i]);
    EXPECT_EQ(dirty, (SRECT{10, 40, 10, 40})) << "in the surface's render units";
    list->window()->render();
    for (int32_t x = 0; x < kWidth; x++) {
      const int32_t u = 2 * x;
      const uint32_t want = u >= 50 && u < 80 ? kRed : kWhite;
      EXPECT_EQ(at(x, 20), want) << "pixel " << x;
    }
  }
}

// Two levels of surfaces, the outer one scrolled: global-to-local and the stage bounds of the inner node go
// through the outer surface's layout matrix, and agree with where its pixels show.
TEST_F(MaskedSurfacesTest, TheLayoutMatrixPlacesNestedCachedNodes) {
  restart();
  SObject* outer = put(list->root, nullptr, 20, 20);
  outer->setCharacter(sprite);
  SObject* inner = put(outer, nullptr, 30, 20);
  inner->setCharacter(sprite);
  SObject* content = put(inner, blue, 0, 0);
  SurfaceDisplayList& o = cache(outer, CacheSettings::kCacheAsBitmap | CacheSettings::kScrollRect);
  o.settings.scrollX = 20;
  o.settings.scrollY = 10;
  o.settings.scrollWidth = 120;
  o.settings.scrollHeight = 60;
  cache(inner, CacheSettings::kCacheAsBitmap);
  list->redraw();
  ASSERT_TRUE(outer->cachedSurface()->inUseAsCache && inner->cachedSurface()->inUseAsCache);
  EXPECT_EQ(outer->cachedSurface()->layoutMatrix.tx, -20);
  EXPECT_EQ(outer->cachedSurface()->layoutMatrix.ty, -10);

  // The content's local point (0, 0) shows at (20 - 20 + 30, 20 - 10 + 20) = (30, 30) on the stage.
  struct Case {
    SPOINT stage;
    SPOINT local;
  } cases[] = {{{30, 30}, {0, 0}}, {{50, 40}, {20, 10}}, {{68, 68}, {38, 38}}, {{10, 60}, {-20, 30}}};
  for (const Case& c : cases) {
    SPOINT q = c.stage;
    p->globalToLocalPoint(content, &q, false);
    EXPECT_EQ(q.x, c.local.x) << "stage " << c.stage.x << ", " << c.stage.y;
    EXPECT_EQ(q.y, c.local.y) << "stage " << c.stage.x << ", " << c.stage.y;
    const bool inside = c.local.x >= 0 && c.local.x < 40 && c.local.y >= 0 && c.local.y < 40;
    EXPECT_EQ(at(c.stage.x / 2, c.stage.y / 2), inside ? kBlue : kWhite) << "drawn where it maps";
  }
  SRECT bounds;
  content->calcBounds(&bounds, true, false, false);
  EXPECT_EQ(bounds, (SRECT{30, 70, 30, 70}));
}

// A turned, scrolled surface in use is hit only inside its scroll rectangle's outline: the test skips the
// layout rectangle (the outline's bounding box), and a child lying in that box's corner outside the outline
// is not hit there.
TEST_F(MaskedSurfacesTest, ATurnedScrolledSurfaceIsHitInsideItsOutlineOnly) {
  restart();
  SObject* holder = put(list->root, nullptr, 0, 0);
  holder->setCharacter(sprite);
  MATRIX turned = MATRIX::rotationFloat(45);
  turned.tx = 80;
  turned.ty = 12;
  holder->setMatrix(turned);
  CharacterDef* wide = square(4, 0x00FF00, 80);
  SObject* child = put(holder, wide, -20, -20);
  SurfaceDisplayList& l = cache(holder, CacheSettings::kCacheAsBitmap | CacheSettings::kScrollRect);
  l.settings.scrollWidth = l.settings.scrollHeight = 40;
  list->redraw();
  ASSERT_TRUE(holder->cachedSurface()->inUseAsCache);
  // The outline is a diamond from (80, 12) down to (80, 68); its bounding box reaches (52, 12) .. (108, 68).
  RenderState base;
  base.matrix = list->root->getWindow()->baseMatrix();
  struct Case {
    SPOINT point;
    bool hit;
  } cases[] = {{{80, 40}, true}, {{80, 20}, true}, {{56, 16}, false}, {{104, 64}, false}, {{56, 40}, true}};
  for (const Case& c : cases) {
    SObject* hit = nullptr;
    list->root->hitTestTree(&hit, base, nullptr, c.point, c.point, nullptr, false, false, nullptr);
    EXPECT_EQ(hit, c.hit ? child : nullptr) << "hit at " << c.point.x << ", " << c.point.y;
  }
}

// The display list's two lists of cache-as-bitmap script objects: a node registers its script object with
// its cache-as-bitmap matrix, and the last registered one is what the node reports.
TEST_F(MaskedSurfacesTest, CacheAsBitmapObjectsRegisterWithTheDisplayList) {
  struct Object : QZgc::RCObject {};
  restart();
  SObject* a = put(list->root, red, 0, 0);
  SObject* b = put(list->root, blue, 40, 0);
  auto* first = QZgc::newRC<Object>(world.gc.get());
  auto* second = QZgc::newRC<Object>(world.gc.get());
  a->setScriptObject(first);
  b->setScriptObject(second);
  a->setRenderSurface(list->mainSurface());
  b->setRenderSurface(list->mainSurface());
  EXPECT_EQ(a->lastRegisteredCacheNode(), nullptr);
  const MATRIX m = MATRIX::scale(0x20000, 0x20000);
  a->setCacheAsBitmapMatrix(&m);
  b->setCacheAsBitmapMatrix(&m);
  EXPECT_EQ(a->lastRegisteredCacheNode(), second);
  b->setCacheAsBitmapMatrix(nullptr);
  EXPECT_EQ(a->lastRegisteredCacheNode(), first);
  a->setCacheAsBitmapMatrix(nullptr);
  EXPECT_EQ(b->lastRegisteredCacheNode(), nullptr);
}

}  // namespace
}  // namespace tarro::testing
