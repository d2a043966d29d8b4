// The software stage-video plane fed planar frames: the matrix kind each frame is converted with, the
// converter made again only when the kind or the range changes, worker bands that give the pixels one band
// gives, the frame slots and the emulation's marker.
#include "natives/events/view/software_video_plane.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace coreplayer {
namespace {

// A planar 4:2:0 frame of a pattern that differs from row to row and column to column.
struct PlanarFrame {
  PlanarFrame(int32_t width, int32_t height)
      : y(size_t(width) * height), u(size_t(width / 2) * (height / 2)), v(u.size()) {
    for (size_t i = 0; i < y.size(); i++) y[i] = uint8_t(16 + (i * 7) % 220);
    for (size_t i = 0; i < u.size(); i++) {
      u[i] = uint8_t(16 + (i * 13) % 224);
      v[i] = uint8_t(240 - (i * 5) % 224);
    }
    planes.y = y.data();
    planes.u = u.data();
    planes.v = v.data();
    planes.yStride = size_t(width);
    planes.uvStride = size_t(width / 2);
    planes.width = width;
    planes.height = height;
  }
  std::vector<uint8_t> y, u, v;
  YuvPlanes planes;
};

TEST(SoftwareVideoPlaneTest, EachFrameIsConvertedWithTheKindOfItsCbToBlueCoefficient) {
  SoftwareVideoPlane plane;
  PlanarFrame frame(16, 8);
  struct Case {
    double cbToBlue;
    bool fullRange;
    int32_t kind;
  };
  const Case cases[] = {
      {1.8556, true, 1},
      {1.85565, true, 1},
      {1.8558, true, 0},
      {1.8556 * 255 / 224, false, 1},
      {1.8556, false, 0},
      {1.826, true, 2},
      {1.826 * 255 / 224, false, 2},
      {1.772, true, 0},
  };
  for (const Case& c : cases) {
    plane.setColorSettings(0, c.fullRange);
    ASSERT_TRUE(plane.convertFrame(3, frame.planes, c.cbToBlue, 1));
    EXPECT_EQ(plane.slot(3)->kind, c.kind) << c.cbToBlue << (c.fullRange ? " full" : " video");
    EXPECT_EQ(plane.slot(3)->videoRange, !c.fullRange);
  }
  // The converter is made again only when the kind or the range changes.
  SoftwareVideoPlane once;
  once.setColorSettings(0, true);
  for (int i = 0; i < 3; i++) once.convertFrame(0, frame.planes, 1.8556, 1);
  EXPECT_EQ(once.converterBuilds(), 1);
  once.convertFrame(0, frame.planes, 1.826, 1);
  once.setColorSettings(0, false);
  once.convertFrame(0, frame.planes, 1.826, 1);
  EXPECT_EQ(once.converterBuilds(), 3);
}

TEST(SoftwareVideoPlaneTest, OneAndEightWorkerBandsGiveTheSamePixels) {
  PlanarFrame frame(96, 130);
  SoftwareVideoPlane one, eight;
  ASSERT_TRUE(one.convertFrame(0, frame.planes, 1.8556, 1));
  ASSERT_TRUE(eight.convertFrame(0, frame.planes, 1.8556, 8));
  EXPECT_EQ(one.slot(0)->pixels, eight.slot(0)->pixels);
  EXPECT_NE(one.slot(0)->pixels.front(), one.slot(0)->pixels.back());
}

TEST(SoftwareVideoPlaneTest, SlotsAreSelectedInRangeAndANewFrameSizeRefreshesThePlane) {
  SoftwareVideoPlane plane;
  PlanarFrame small(16, 8), large(32, 16);
  EXPECT_FALSE(plane.selectSlot(SoftwareVideoPlane::kSlots));
  EXPECT_FALSE(plane.selectSlot(-1));
  EXPECT_FALSE(plane.convertFrame(24, small.planes, 1.8556, 1));
  EXPECT_FALSE(plane.visible());
  plane.convertFrame(0, small.planes, 1.8556, 1);
  plane.convertFrame(1, small.planes, 1.8556, 1);
  plane.convertFrame(2, large.planes, 1.8556, 1);
  ASSERT_TRUE(plane.selectSlot(0));
  EXPECT_TRUE(plane.visible());
  EXPECT_EQ(plane.currentSlot(), 0);
  EXPECT_EQ(plane.refreshes(), 1);
  plane.selectSlot(1);
  EXPECT_EQ(plane.refreshes(), 1) << "the same size";
  plane.selectSlot(2);
  EXPECT_EQ(plane.refreshes(), 2);
  // A slot keeps its surface for a frame of its size and makes a new one for another.
  const uint32_t* kept = plane.slot(2)->pixels.data();
  plane.convertFrame(2, large.planes, 1.8556, 1);
  EXPECT_EQ(plane.slot(2)->pixels.data(), kept);
  plane.convertFrame(2, small.planes, 1.8556, 1);
  EXPECT_EQ(plane.slot(2)->width, 16);
}

TEST(SoftwareVideoPlaneTest, UnderEmulationTheFirstFourRowsCarryTheMarker) {
  PlanarFrame frame(32, 8);
  SoftwareVideoPlane plain, emulated(true);
  plain.convertFrame(0, frame.planes, 1.8556, 1);
  emulated.convertFrame(0, frame.planes, 1.8556, 1);
  const std::vector<uint32_t>& a = plain.slot(0)->pixels;
  const std::vector<uint32_t>& b = emulated.slot(0)->pixels;
  for (int32_t row = 0; row < 8; row++) {
    for (int32_t x : {0, 1, 4, 5, 24, 27, 28, 31}) {
      const size_t at = size_t(row) * 32 + size_t(x);
      const bool marked = row < 4 && ((x >= 1 && x <= 4) || (x >= 24 && x <= 27));
      EXPECT_EQ(a[at] != b[at], marked) << row << "," << x;
    }
  }
}

}  // namespace
}  // namespace coreplayer
