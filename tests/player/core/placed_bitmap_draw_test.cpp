// A bitmap the timeline places by itself is drawn by the render walk's bitmap fast path when its placement
// allows one (unscaled, whole pixels, nothing clipping or blending it): its pixels are copied onto the canvas
// without being rasterised, and they come out as the rasteriser draws them. Drawn through the player's
// display list and rasteriser, and checked pixel by pixel against the same scene drawn the general way.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "player/core/player/movie_images.h"
#include "render/soft/bitmap_fill.h"
#include "render/soft/raster_context.h"
#include "tests/player/core/display_list_fixture.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

constexpr int32_t kWidth = 40, kHeight = 30;  // pixels

class PlacedBitmapDrawTest : public DisplayListFixture {
 protected:
  PlacedBitmapDrawTest() : DisplayListFixture(kWidth, kHeight) {}
  void SetUp() override {
    DisplayListFixture::SetUp();
    factor = list->window()->rasterContext()->antialias;
    background = characters.define(p->rootMovie(), 1, kShapeChar, 2, squareOf(0x0000FF));
    background->bounds = background->renderBounds = {0, 40, 0, 40};
    // A square as large as the canvas, that clips what it brackets to the whole canvas.
    cover = characters.define(p->rootMovie(), 2, kShapeChar, 2, coreplayer::testing::squareShape(200));
    cover->bounds = cover->renderBounds = {0, 200, 0, 200};
    list->root = put(nullptr, nullptr, 0, 0);
  }
  // A bitmap character of w x h premultiplied pixels (its rectangle in twips, 20 to a pixel).
  CharacterDef* bitmapOf(int id, int32_t w, int32_t h, std::vector<uint32_t> texels, bool transparent) {
    texelStore.push_back(std::move(texels));  // the fill bitmap reads the test's memory
    images.push_back(std::make_unique<PlacedImage>(PlacedImage{std::make_shared<FillBitmap>(
        FillBitmap::kPremultiplied32, w, h, w * 4, reinterpret_cast<const uint8_t*>(texelStore.back().data()),
        transparent)}));
    CharacterDef* def = characters.define(p->rootMovie(), id, kPlacedBitmapChar, 0, {});
    def->kindData.bitmap.image = images.back().get();
    def->bounds = def->renderBounds = {0, 20 * w, 0, 20 * h};
    return def;
  }
  // The scene from scratch: the blue background square at (10, 10) render units, the bitmap unscaled (one
  // twip to factor / 20 render units) at (x, y) render units, under a clip bracket over the whole canvas
  // when `bracketed`. Returns the bitmap's node.
  SObject* draw(CharacterDef* bitmap, int32_t x, int32_t y, bool bracketed) {
    list->root->removeChildren();
    auto placed = [&](CharacterDef* def, int32_t depth, int32_t px, int32_t py) {
      SObject* n = SObject::create(world.gc.get());
      made[madeCount++ % 64] = n;
      n->flags |= SObject::kVisible;
      n->setCharacter(def);
      n->setMatrix(MATRIX::translation(px, py));
      n->depth = depth;
      list->root->linkChild(n);
      n->setDirty(SObject::kChanged);
      return n;
    };
    if (bracketed) placed(cover, 1, 0, 0)->setClipDepth(10);
    placed(background, 2, 10, 10);
    SObject* n = placed(bitmap, 3, 0, 0);
    const float unit = static_cast<float>(factor) / 20.0f;
    MATRIX m = MATRIX::scaleFloat(unit, unit);
    m.tx = x;
    m.ty = y;
    n->setMatrix(m);
    list->window()->invalidateWholeStage();
    list->redraw();
    return n;
  }
  std::vector<uint32_t> pixels() {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < kHeight; y++)
      for (int32_t x = 0; x < kWidth; x++) out.push_back(at(x, y));
    return out;
  }

  int32_t factor = 1;
  CharacterDef* background = nullptr;
  CharacterDef* cover = nullptr;
  std::vector<std::vector<uint32_t>> texelStore;
  std::vector<std::unique_ptr<PlacedImage>> images;
  // The nodes of the scenes drawn so far (the fixture keeps sixteen).
  SObject* made[64] = {};
  int madeCount = 0;
  QZgc::GCRoot keepMade{world.gc.get(), made, sizeof made};
};

TEST_F(PlacedBitmapDrawTest, TheFastPathDrawsWhatTheRasteriserDraws) {
  ASSERT_GT(factor, 1);
  const uint32_t kHalfGreen = 0x80008000u, kClear = 0, kQuarterWhite = 0x40404040u;
  // 4 x 3 texels, opaque and not.
  const std::vector<uint32_t> mixed = {kRed,       kHalfGreen, kClear, kBlue,  kQuarterWhite, kRed,
                                       kHalfGreen, kBlue,      kRed,   kClear, kGreen,        kQuarterWhite};
  std::vector<uint32_t> opaque(size_t{kWidth} * kHeight);
  for (size_t i = 0; i < opaque.size(); i++) opaque[i] = i % 3 == 0 ? kRed : i % 3 == 1 ? kGreen : kBlue;
  CharacterDef* small = bitmapOf(10, 4, 3, mixed, true);
  CharacterDef* whole = bitmapOf(11, kWidth, kHeight, opaque, false);
  CharacterDef* smallOpaque =
      bitmapOf(12, 4, 3, std::vector<uint32_t>(opaque.begin(), opaque.begin() + 12), false);

  const struct {
    const char* name;
    CharacterDef* bitmap;
    int32_t x, y;  // render units
  } scenes[] = {
      {"over the background at whole pixels", small, 8 * factor, 6 * factor},
      {"half a pixel off, snapped to the whole pixel", small, 8 * factor + factor / 2, 6 * factor},
      {"partly off the canvas", smallOpaque, -2 * factor, (kHeight - 1) * factor},
      {"opaque over the whole canvas", whole, 0, 0},
  };
  for (const auto& s : scenes) {
    SCOPED_TRACE(s.name);
    SObject* fast = draw(s.bitmap, s.x, s.y, false);
    EXPECT_EQ(fast->builtObjects(), nullptr) << "copied, not rasterised";
    const std::vector<uint32_t> copied = pixels();
    SObject* general = draw(s.bitmap, s.x, s.y, true);
    EXPECT_NE(general->builtObjects(), nullptr) << "rasterised under the clip";
    const std::vector<uint32_t> rasterised = pixels();
    int differ = 0;
    for (size_t i = 0; i < copied.size(); i++) {
      if (copied[i] != rasterised[i] && differ++ < 3)
        ADD_FAILURE() << "pixel " << i % kWidth << ", " << i / kWidth << ": " << std::hex << copied[i]
                      << " copied, " << rasterised[i] << " rasterised";
    }
    EXPECT_EQ(differ, 0);
  }
  // What the copy shows: the texels over white and over the blue square, blended.
  draw(small, 8 * factor, 6 * factor, false);
  EXPECT_EQ(at(8, 6), kRed);
  EXPECT_EQ(at(9, 7), kRed);
  EXPECT_EQ(at(10, 6), kBlue) << "a clear texel leaves the blue square beneath";
  EXPECT_EQ(at(11, 8), kQuarterWhite + 0xBF0000BFu) << "a quarter white over the blue square";
  EXPECT_EQ(at(4, 4), kWhite);
}

// A bitmap the fast path refuses (scaled) is rasterised as any node.
TEST_F(PlacedBitmapDrawTest, AScaledBitmapIsRasterised) {
  CharacterDef* bitmap = bitmapOf(10, 2, 2, {kRed, kRed, kRed, kRed}, false);
  SObject* n = draw(bitmap, 4 * factor, 4 * factor, false);
  MATRIX twice = n->matrix();
  twice.setFloatComponents(2.0f * factor / 20, 0, 0, 2.0f * factor / 20);
  n->setMatrix(twice);
  n->setDirty(SObject::kChanged);
  list->redraw();
  EXPECT_NE(n->builtObjects(), nullptr);
  EXPECT_EQ(at(4, 4), kRed);
  EXPECT_EQ(at(7, 7), kRed);
  EXPECT_EQ(at(8, 8), kBlue) << "beyond it, the background square";
  EXPECT_EQ(at(3, 3), kWhite);
}

}  // namespace
}  // namespace tarro::testing
