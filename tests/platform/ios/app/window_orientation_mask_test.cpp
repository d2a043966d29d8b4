// The window's orientation mask over its inputs: the aspect ratio's base, the status bar's kind, the root
// controller's aspect ratio, and the systems before 8.0.
#include <gtest/gtest.h>

#include "platform/ios/app/app_controller.h"

namespace ios {
namespace {

TEST(WindowOrientationMask, EachRowOfInputsGivesItsMask) {
  struct Row {
    const char* what;
    WindowOrientationInputs in;
    long mask;
  } rows[] = {
      {"before 8.0", {false, true, false, true, 3, 1}, 30},
      {"landscape, no window", {true, true, false, false, 1, std::nullopt}, 24},
      {"portrait, no window", {true, false, true, false, 3, std::nullopt}, 6},
      {"neither, no window", {true, false, false, false, 1, std::nullopt}, 30},
      {"portrait, status bar landscape, no root controller", {true, false, true, true, 3, std::nullopt}, 30},
      {"portrait, status bar portrait", {true, false, true, true, 2, std::nullopt}, 6},
      {"landscape, status bar landscape left", {true, true, false, true, 4, std::nullopt}, 24},
      {"landscape, status bar unknown", {true, true, false, true, 0, std::nullopt}, 30},
      {"landscape, controller portrait", {true, true, false, true, 3, 1}, 30},
      {"portrait, controller landscape", {true, false, true, true, 1, 2}, 30},
      {"portrait, controller any", {true, false, true, true, 1, 3}, 30},
      {"portrait, controller portrait", {true, false, true, true, 1, 1}, 6},
      {"portrait, controller with another value", {true, false, true, true, 1, 0}, 6},
  };
  for (const Row& row : rows) EXPECT_EQ(windowOrientationMask(row.in), row.mask) << row.what;
}

}  // namespace
}  // namespace ios
