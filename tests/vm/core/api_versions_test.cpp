#include "vm/core/api_versions.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

TEST(ApiVersions, EffectiveVersionTable) {
  struct Case {
    int32_t v, series0, series1;
  } cases[] = {{0, 0, 0},    {1, 1, 78},   {2, 3, 2},    {3, 3, 78},   {4, 4, 78},
               {5, 6, 5},    {6, 6, 78},   {7, 8, 7},    {8, 8, 78},   {9, 9, 78},
               {10, 11, 10}, {11, 11, 78}, {76, 77, 76}, {77, 77, 78}, {78, 78, 78}};
  for (const Case& c : cases) {
    EXPECT_EQ(effectiveApiVersion(c.v, 0), c.series0) << c.v;
    EXPECT_EQ(effectiveApiVersion(c.v, 1), c.series1) << c.v;
  }
}

TEST(ApiVersions, VersionMarks) {
  EXPECT_FALSE(isVersionMark(0xE293));
  EXPECT_TRUE(isVersionMark(0xE294));
  EXPECT_TRUE(isVersionMark(0xE2E2));
  EXPECT_FALSE(isVersionMark(0xE2E3));
}

}  // namespace
}  // namespace korvex
