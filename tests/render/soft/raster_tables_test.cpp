// The rasteriser's reciprocal tables: the un-premultiply reciprocals (8.8) and the curve-step reciprocals
// in 8.24 fixed point and in float.
#include "render/soft/raster_tables.h"

#include <gtest/gtest.h>

#include "render/soft/colour_math.h"

namespace coreplayer {
namespace {

TEST(RasterTables, ReciprocalEntries) {
  EXPECT_EQ(kUnmultiplyTable[0], 0u);
  EXPECT_EQ(kUnmultiplyTable[1], 65280u);
  EXPECT_EQ(kUnmultiplyTable[255], 256u);
  EXPECT_EQ(kUnmultiplyTable[128], 510u);

  const RenderTables& t = renderTables();
  EXPECT_EQ(&t, &renderTables());  // built once
  struct Case {
    int index;
    uint32_t fixed;
    float reciprocal;
  };
  const Case cases[] = {{0, 0, 0.0f}, {1, 16777216, 1.0f}, {3, 5592405, 1.0f / 3}, {512, 32768, 1.0f / 512}};
  for (const Case& c : cases) {
    EXPECT_EQ(t.reciprocal[c.index], c.fixed) << c.index;
    EXPECT_EQ(t.reciprocalFloat[c.index], c.reciprocal) << c.index;
  }
}

}  // namespace
}  // namespace coreplayer
