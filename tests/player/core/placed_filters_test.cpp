// A placement's filter list reaches the node's cached surface: the list the tag sink's codec read is
// copied into the surface, whose filter step then blurs what the stage shows; a move that drops the
// filters draws the node sharp again.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "player/core/player/player_surfaces.h"
#include "player/movie/swf/swf_bit_parser.h"
#include "player/movie/timeline/placement.h"
#include "render/soft/filter_core.h"
#include "render/soft/filter_list.h"
#include "tests/player/core/display_list_fixture.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

// Surfaces of placed nodes come from the display list under test.
class SurfacePlacements : public PlacementHost {
 public:
  using PlacementHost::PlacementHost;
  CachedSurface* ensureCachedSurface(SObject* node) override {
    if (CachedSurface* s = node->cachedSurface()) return s;
    CachedSurface* s = list->createCachedSurface(node);
    node->setCachedSurface(s);
    s->release();
    return node->cachedSurface();
  }
  PlayerDisplayList* list = nullptr;
};

class PlacedFiltersTest : public DisplayListFixture {
 protected:
  PlacedFiltersTest() : DisplayListFixture(60, 20) {}
  void SetUp() override {
    DisplayListFixture::SetUp();
    host = std::make_unique<SurfacePlacements>(world.gc.get());
    host->list = list.get();
    square = characters.define(p->rootMovie(), 1, kShapeChar, 2, coreplayer::testing::squareShape(40));
    square->bounds = square->renderBounds = {0, 40, 0, 40};
    root = put(nullptr, nullptr, 0);
    list->root = root;
  }
  // Red over white across the square's left edge (pixel 10): a sharp edge has none.
  int blendedPixels() {
    int n = 0;
    for (int32_t x = 4; x < 16; x++) {
      uint32_t c = at(x, 10);
      n += (c & 0xFF) > 0x10 && (c & 0xFF) < 0xF0;
    }
    return n;
  }

  CharacterDef* square = nullptr;
  SObject* root = nullptr;
  std::unique_ptr<SurfacePlacements> host;
};

TEST_F(PlacedFiltersTest, APlacedBlurReachesTheSurfaceAndAMoveWithoutFiltersDropsIt) {
  // One blur of 4 x 4 pixels, quality 1, as a placement record carries it.
  const std::vector<uint8_t> record = {1, 1, 0, 0, 4, 0, 0, 0, 4, 0, 1 << 3};
  SwfBitParser parser;
  parser.attach(record.data(), 0, int32_t(record.size()));
  void* filters = placementFilterListCodec().read(parser);
  ASSERT_NE(filters, nullptr);

  PlaceInfo info;
  info.character = square;
  info.depth = 1;
  info.version = 10;
  info.matrix = MATRIX::translation(20, 0);
  info.flags = PlaceInfo::kCharacter | PlaceInfo::kMatrix | PlaceInfo::kFilters;
  info.filterList = filters;
  SObject* node = DisplayList::placeObject(host.get(), root, info);
  placementFilterListCodec().destroy(
      filters);  // the placement's reader frees its list; the surface has a copy
  info.filterList = nullptr;
  ASSERT_NE(node, nullptr);
  p->cachedSurfacesUsed = true;
  list->redraw();

  PlayerCachedSurface* cs = PlayerCachedSurface::of(node);
  ASSERT_NE(cs, nullptr);
  ASSERT_EQ(cs->list().filters.count, 1);
  EXPECT_EQ(cs->list().filters.head->filterType(), kFilterBlur);
  ASSERT_NE(cs->list().filterSurface(), nullptr) << "the surface is filtered";
  EXPECT_EQ(at(20, 10), 0xFFFF0000u);
  EXPECT_GE(blendedPixels(), 2) << "the blur spreads the edge";

  // A later move with the filters flag and no list takes them away.
  info.flags = PlaceInfo::kMove | PlaceInfo::kFilters;
  ASSERT_EQ(DisplayList::modifyObject(host.get(), root, info), node);
  node->setDirty(SObject::kChanged);
  list->window()->mainList().invalidateWholeStage();
  list->redraw();
  EXPECT_EQ(cs->list().filters.count, 0);
  EXPECT_EQ(blendedPixels(), 0) << "drawn sharp again";
  EXPECT_EQ(at(20, 10), 0xFFFF0000u);
}

}  // namespace
}  // namespace tarro::testing
