// Clips and cached surfaces: a masked node drawn into an enclosing node's cached surface, which is offset on
// the stage, gets its mask built in the surface's space, so that the mask clips the node where both show on
// the stage, whether it lies inside the surface or outside it; a cached node inside a clip bracket is
// composited under the bracket's clip. Drawn through the player's display list and rasteriser, and checked
// pixel by pixel.
#include <gtest/gtest.h>

#include <vector>

#include "player/core/player/player_surfaces.h"
#include "tests/player/core/display_list_fixture.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;

// At pixel scale 2 on an 80 x 40 pixel stage: a cached holder, a 40-unit red square at (40, 20) render units,
// holding a blue one at its origin; the blue square is masked by a 40-unit square at (50, 30) on the stage.
class MaskInSurfaceTest : public DisplayListFixture {
 protected:
  MaskInSurfaceTest() : DisplayListFixture(80, 40) {}
  void SetUp() override {
    DisplayListFixture::SetUp();
    std::vector<uint8_t> bytes = coreplayer::testing::squareShape(40);
    red = characters.define(p->rootMovie(), 1, kShapeChar, 2, bytes);
    bytes[2] = 0, bytes[4] = 0xFF;  // the fill's red and blue
    blue = characters.define(p->rootMovie(), 2, kShapeChar, 2, bytes);
    for (CharacterDef* d : {red, blue}) d->bounds = d->renderBounds = {0, 40, 0, 40};
    p->cachedSurfacesUsed = true;
  }
  // The node asks for a cached surface (kept by the node).
  CachedSurface* cache(SObject* n) {
    CachedSurface* made = list->createCachedSurface(n);
    made->requestFlags |= CachedSurface::kRequestCache;
    n->setCachedSurface(made);
    made->release();
    return made;
  }
  // Draws one frame: the blue square shows only where the mask covers it, the red holder (or, without
  // content of its own, nothing) around it.
  void drawAndCheck(bool maskInside, bool withContent = true) {
    list->root = put(nullptr, nullptr, 0, 0);
    SObject* holder = put(list->root, withContent ? red : nullptr, 40, 20);
    SObject* square = put(holder, blue, 0, 0);
    SObject* mask = maskInside ? put(holder, red, 10, 10) : put(list->root, red, 50, 30);
    ASSERT_TRUE(square->setMask(mask));
    CachedSurface* made = cache(holder);

    list->redraw();
    ASSERT_TRUE(made->inUseAsCache);
    EXPECT_NE(PlayerCachedSurface::of(holder)->list().surface(), nullptr) << "drawn through its surface";
    expectPixels([&](bool inSquare, bool inMask) {
      return inSquare && inMask ? kBlue : inSquare && withContent ? kRed : kWhite;
    });
  }
  // Every pixel of the stage against what `want` gives for it: whether it lies in the 40-unit square at
  // (40, 20) and in the one at (50, 30).
  template <typename Want>
  void expectPixels(Want want) {
    int wrong = 0;
    for (int32_t y = 0; y < 40; y++) {
      for (int32_t x = 0; x < 80; x++) {
        const int32_t ux = 2 * x, uy = 2 * y;  // the pixel's top left corner in render units
        const uint32_t w =
            want(ux >= 40 && ux < 80 && uy >= 20 && uy < 60, ux >= 50 && ux < 90 && uy >= 30 && uy < 70);
        if (at(x, y) != w && wrong++ < 3)
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << std::hex << at(x, y) << " want " << w;
      }
    }
    EXPECT_EQ(wrong, 0);
  }

  CharacterDef* red = nullptr;
  CharacterDef* blue = nullptr;
};

TEST_F(MaskInSurfaceTest, AMaskOnTheStageLinesUpWithTheNodeInTheSurface) {
  drawAndCheck(false);
}

TEST_F(MaskInSurfaceTest, AMaskInsideTheSurfaceLinesUpWithTheNode) {
  drawAndCheck(true);
}

// A holder whose only content is its children is drawn through its surface all the same (its own device
// bounds are empty).
TEST_F(MaskInSurfaceTest, AHolderWithoutContentOfItsOwnIsDrawnThroughItsSurface) {
  drawAndCheck(false, false);
}

// A cached node inside a clip bracket: its surface is composited under the bracket's clip.
TEST_F(MaskInSurfaceTest, ACachedNodeInsideAClipBracketIsClipped) {
  list->root = put(nullptr, nullptr, 0, 0);
  SObject* clipper = put(nullptr, red, 50, 30);
  clipper->depth = 1;
  clipper->setClipDepth(2);
  SObject* holder = put(nullptr, red, 40, 20);
  holder->depth = 2;
  for (SObject* n : {clipper, holder}) list->root->linkChild(n);
  cache(holder);

  list->redraw();
  EXPECT_NE(PlayerCachedSurface::of(holder)->list().surface(), nullptr) << "drawn through its surface";
  expectPixels([](bool inHolder, bool inClip) { return inHolder && inClip ? kRed : kWhite; });
}

}  // namespace
}  // namespace tarro::testing
