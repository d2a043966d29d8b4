// The game frames' tolerance on the software menu frame and broken copies of it: each break is one a faulty
// GPU draw would make (a line of text missing or misplaced, a menu item missing or misplaced), and the
// tolerance must refuse it even before the renderers' own differences are added.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "tests/render/gl/frame_tolerance.h"

namespace coreplayer::testing {
namespace {

struct Box {
  int32_t x0, y0, x1, y1;  // x1 and y1 excluded
};

// Where the menu frame (414 × 736) shows them.
constexpr Box kHintLine{140, 474, 276, 499};  // "Drag the pieces"
constexpr Box kMenuItem{292, 344, 336, 388};  // the round item "2" right of the selected one

RgbaFrame menuFrame() {
  RgbaFrame frame;
  EXPECT_TRUE(readFrame(std::string(TARRO_TEST_DATA) + "/golden/menu-run1-menu.png", &frame));
  return frame;
}

// The box painted over with the pixel at its top left corner, the background there.
void blank(RgbaFrame* frame, const Box& box) {
  const uint32_t background = frame->at(box.x0, box.y0);
  for (int32_t y = box.y0; y < box.y1; y++)
    for (int32_t x = box.x0; x < box.x1; x++)
      frame->pixels[size_t(y) * size_t(frame->width) + size_t(x)] = background;
}

// The box's content drawn `dy` rows lower, what it covered before blanked.
void moveDown(RgbaFrame* frame, const Box& box, int32_t dy) {
  const RgbaFrame original = *frame;
  blank(frame, box);
  for (int32_t y = box.y0; y < box.y1; y++)
    for (int32_t x = box.x0; x < box.x1; x++)
      frame->pixels[size_t(y + dy) * size_t(frame->width) + size_t(x)] = original.at(x, y);
}

TEST(GameFrameTolerance, TheFrameItselfMatchesAndEachBrokenDrawDoesNot) {
  const RgbaFrame soft = menuFrame();
  ASSERT_EQ(soft.width, 414);
  ASSERT_EQ(soft.height, 736);
  EXPECT_TRUE(framesMatch(soft, soft, kGameFrameTolerance));
  const struct {
    const char* what;
    std::function<void(RgbaFrame*)> breakIt;
  } cases[] = {
      {"the hint line missing", [](RgbaFrame* f) { blank(f, kHintLine); }},
      {"the hint line 3 rows low", [](RgbaFrame* f) { moveDown(f, kHintLine, 3); }},
      {"a menu item missing", [](RgbaFrame* f) { blank(f, kMenuItem); }},
      {"a menu item 4 rows low", [](RgbaFrame* f) { moveDown(f, kMenuItem, 4); }},
  };
  for (const auto& c : cases) {
    RgbaFrame gpu = soft;
    c.breakIt(&gpu);
    const ::testing::AssertionResult matched = framesMatch(gpu, soft, kGameFrameTolerance);
    EXPECT_FALSE(matched) << c.what << ": " << matched.message();
  }
}

TEST(GameFrameTolerance, FramesOfDifferentSizesDoNotMatch) {
  const RgbaFrame soft = menuFrame();
  RgbaFrame gpu = soft;
  gpu.height -= 1;
  gpu.pixels.resize(size_t(gpu.width) * size_t(gpu.height));
  EXPECT_FALSE(framesMatch(gpu, soft, kGameFrameTolerance));
}

}  // namespace
}  // namespace coreplayer::testing
