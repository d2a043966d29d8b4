// Turning an image upright: the mirrored quarter turns (the plain turns are the launch images' tests,
// tests/platform/ios/app/launch_image_test.cpp) and the pixel scale of the result.
#include "platform/host/ui/image_orientation.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace host::ui {
namespace {

// 2 x 3 pixels, each its own colour: (x, y) -> 0xFF000000 | y << 8 | x.
uint32_t at(int x, int y) {
  return 0xFF000000u | uint32_t(y) << 8 | uint32_t(x);
}

std::shared_ptr<const Image> source() {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 2; x++) pixels.push_back(at(x, y));
  return std::make_shared<Image>(2, 3, 1.0, pixels);
}

TEST(ImageOrientation, TheMirroredQuarterTurnsAreTheTwoTranspositions) {
  struct Case {
    long orientation;
    std::function<uint32_t(int, int)> expected;  // the source pixel each turned pixel shows
  };
  const Case cases[] = {
      {6, [](int x, int y) { return at(1 - y, 2 - x); }},  // left, mirrored
      {7, [](int x, int y) { return at(y, x); }},          // right, mirrored
  };
  for (const Case& c : cases) {
    const auto turned = imageRotatedToOrientation(source(), c.orientation, 1.0);
    ASSERT_TRUE(turned) << c.orientation;
    ASSERT_EQ(turned->pixelWidth(), 3) << c.orientation;
    ASSERT_EQ(turned->pixelHeight(), 2) << c.orientation;
    for (int y = 0; y < 2; y++)
      for (int x = 0; x < 3; x++)
        EXPECT_EQ(turned->pixel(x, y), c.expected(x, y)) << c.orientation << " at " << x << "," << y;
  }
}

// The result is made at the scale asked for: a picked photo keeps its own pixels, a launch image takes the
// stage's; a scale that is not positive gives nothing.
TEST(ImageOrientation, TheResultHasTheScaleAskedFor) {
  const auto turned = imageRotatedToOrientation(source(), 3, 2.0);
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->pixelWidth(), 6);
  EXPECT_EQ(turned->pixelHeight(), 4);
  EXPECT_EQ(turned->scale(), 2.0);
  // Right: the turned picture's top row is the source's first column read bottom to top.
  EXPECT_EQ(turned->pixel(0, 0), at(0, 2));
  EXPECT_EQ(turned->pixel(5, 0), at(0, 0));
  EXPECT_FALSE(imageRotatedToOrientation(source(), 3, 0.0));
  EXPECT_FALSE(imageRotatedToOrientation(source(), -1, 1.0));
}

}  // namespace
}  // namespace host::ui
