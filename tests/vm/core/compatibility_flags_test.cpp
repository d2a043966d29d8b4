// Which content versions turn on which compatibility bits.
#include "vm/core/compatibility_flags.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

TEST(CompatibilityFlags, FlagSetsPerContentVersion) {
  struct Case {
    uint32_t version;
    uint16_t flags16;
    uint8_t flags8;
  } cases[] = {
      {0, 0, 0},         {1, 0, 0},          {2, 0xEEDF, 0},     {3, 0xEEDF, 0},
      {4, 0xFFDF, 0x01}, {5, 0xFFDF, 0x05},  {6, 0xFFFF, 0x07},  {8, 0xFFFF, 0x07},
      {9, 0xFFFF, 0x0F}, {11, 0xFFFF, 0x0F}, {12, 0xFFFF, 0x3F}, {35, 0xFFFF, 0x3F},
  };
  for (const Case& c : cases) {
    CompatibilityFlags f(c.version);
    EXPECT_EQ(f.flags16(), c.flags16) << "version " << c.version;
    EXPECT_EQ(f.flags8(), c.flags8) << "version " << c.version;
    EXPECT_EQ(f.bits(), uint32_t(c.flags16) | uint32_t(c.flags8) << 16) << "version " << c.version;
  }
}

TEST(CompatibilityFlags, MethodNamesForStackTracesFromVersion9) {
  EXPECT_FALSE(CompatibilityFlags(8).capturesMethodNamesForStackTraces());
  EXPECT_TRUE(CompatibilityFlags(9).capturesMethodNamesForStackTraces());
  EXPECT_TRUE(CompatibilityFlags(CompatibilityFlags::kNewestVersion).capturesMethodNamesForStackTraces());
  // Bit 19 of the combined word is that bit.
  EXPECT_EQ(CompatibilityFlags(9).bits() >> 19 & 1, 1u);
}

// The 3D switches come on together at one version and stay outside the 24-bit word.
TEST(CompatibilityFlags, Stage3DSwitchesFromVersion30OutsideTheWord) {
  EXPECT_EQ(CompatibilityFlags(29).stage3DSwitches(), 0);
  EXPECT_EQ(CompatibilityFlags(30).stage3DSwitches(), 0x0F);
  EXPECT_TRUE(CompatibilityFlags(CompatibilityFlags::kNewestVersion).has(CompatibilityFlags::kStrictMip));
  EXPECT_EQ(CompatibilityFlags(29).bits(), CompatibilityFlags(30).bits());
  CompatibilityFlags f(30);
  f.setStage3DSwitch(CompatibilityFlags::kCompressedUpload, false);
  EXPECT_FALSE(f.has(CompatibilityFlags::kCompressedUpload));
  EXPECT_TRUE(f.has(CompatibilityFlags::kConstrainedBounds));
}

}  // namespace
}  // namespace korvex
