// A masked node drawn into an enclosing node's cached surface, which is offset on the stage: the mask is
// built in the surface's space, so that it clips the node where both show on the stage, whether the mask
// lies inside the surface or outside it. Drawn through the player's display list and rasteriser, and
// checked pixel by pixel.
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
  // Draws one frame: the blue square shows only where the mask covers it, the red holder (or, without
  // content of its own, nothing) around it.
  void drawAndCheck(bool maskInside, bool withContent = true) {
    list->root = put(nullptr, nullptr, 0, 0);
    SObject* holder = put(list->root, withContent ? red : nullptr, 40, 20);
    SObject* square = put(holder, blue, 0, 0);
    SObject* mask = maskInside ? put(holder, red, 10, 10) : put(list->root, red, 50, 30);
    ASSERT_TRUE(square->setMask(mask));
    CachedSurface* made = list->createCachedSurface(holder);
    made->requestFlags |= CachedSurface::kRequestCache;
    holder->setCachedSurface(made);
    made->release();

    list->redraw();
    ASSERT_TRUE(made->inUseAsCache);
    EXPECT_NE(PlayerCachedSurface::of(holder)->list.surface(), nullptr) << "drawn through its surface";
    int wrong = 0;
    for (int32_t y = 0; y < 40; y++) {
      for (int32_t x = 0; x < 80; x++) {
        const int32_t ux = 2 * x, uy = 2 * y;  // the pixel's top left corner in render units
        const bool inSquare = ux >= 40 && ux < 80 && uy >= 20 && uy < 60;
        const bool inMask = ux >= 50 && ux < 90 && uy >= 30 && uy < 70;
        const uint32_t want = inSquare && inMask ? kBlue : inSquare && withContent ? kRed : kWhite;
        if (at(x, y) != want && wrong++ < 3)
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << std::hex << at(x, y) << " want " << want;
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

}  // namespace
}  // namespace tarro::testing
