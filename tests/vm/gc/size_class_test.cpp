// Size classes and block geometry of the collector's small-object allocators.
#include <gtest/gtest.h>

#include "gc_fixture.h"
#include "vm/gc/size_classes.h"

namespace QZgc::testing {
namespace {

struct GeometryCase {
  uint32_t size;
  bool pointers;
  uint32_t items, shift, bitsLength;
  bool inside;
};

TEST(SizeClassGeometry, MatchesTheBlockLayout) {
  const GeometryCase cases[] = {
      {8, false, 501, 3, 512, false},  // smallest class: bits outside, 512 bytes of them
      {8, true, 501, 3, 512, false},   // no room to spare even with pointers
      {96, true, 41, 6, 64, true},     // 72 bytes to spare hold 64 bytes of bits
      {96, false, 41, 6, 64, false},   // pointer-free blocks never keep their bits inside
      {104, true, 38, 6, 64, false},   // 56 bytes to spare are too few
      {1968, true, 2, 10, 4, true},    // 72 bytes to spare
      {1968, false, 2, 10, 4, false}, {1312, true, 3, 10, 4, true},
  };
  for (const auto& c : cases) {
    SmallGeometry g = computeSmallGeometry(c.size, c.pointers);
    SCOPED_TRACE(c.size);
    EXPECT_EQ(g.itemsPerBlock, c.items);
    EXPECT_EQ(g.bitsShift, c.shift);
    EXPECT_EQ(g.bitsLength, c.bitsLength);
    EXPECT_EQ(g.bitsInBlock, c.inside);
  }
  SmallGeometry g24 = computeSmallGeometry(24, true);
  EXPECT_EQ(g24.divMultiplier, 5462);
  EXPECT_EQ(g24.divShift, 17);
}

TEST(SizeClassGeometry, ReciprocalDivisionIsExactForEveryOffsetOfEveryClass) {
  for (uint32_t size : kSizeClasses) {
    SmallGeometry g = computeSmallGeometry(size, true);
    ASSERT_LT(g.divMultiplier, 8192u);
    for (uint32_t offset = 0; offset < g.itemsPerBlock * size; offset++) {
      ASSERT_EQ((uint64_t{offset} * g.divMultiplier) >> g.divShift, offset / size)
          << "size " << size << " offset " << offset;
    }
  }
}

TEST(SizeClassTable, RoundsUpToTheSmallestFittingClass) {
  const std::pair<size_t, uint32_t> cases[] = {{0, 8},     {1, 8},     {8, 8},       {9, 16},     {129, 144},
                                               {144, 144}, {145, 160}, {1313, 1968}, {1968, 1968}};
  for (auto [request, size] : cases) {
    EXPECT_EQ(kSizeClasses[sizeClassIndex(request)], size) << request;
  }
  for (size_t n = 1; n <= kLargestSmallObject; n++) {
    uint32_t cls = sizeClassIndex(n);
    ASSERT_GE(kSizeClasses[cls], n);
    if (cls > 0) {
      ASSERT_LT(kSizeClasses[cls - 1], (n + 7) & ~size_t{7});
    }
  }
}

}  // namespace
}  // namespace QZgc::testing
