// Class 5 on the real player: each call answers whether the pointer was visible before it, and the player
// keeps the state.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/legacy/natives/natives_world.h"

namespace tarro::testing {
namespace {

using PointerNatives = NativesWorld;

TEST_F(PointerNatives, HideAndShowAnswerTheVisibilityBefore) {
  LegacyPlayer& w = w8();
  std::vector<double> answers;
  w.run([&] {
    for (uint64_t index : {1, 1, 0, 0, 7})
      answers.push_back(number(native(5, index, coreplayer::kUndefinedValue, {})));
  });
  // Hiding twice gives 1, then 0; showing twice 0, then 1; another index answers nothing.
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_EQ(answers[0], 1);
  EXPECT_EQ(answers[1], 0);
  EXPECT_EQ(answers[2], 0);
  EXPECT_EQ(answers[3], 1);
  EXPECT_TRUE(std::isnan(answers[4]));
  EXPECT_FALSE(w.player()->pointerHidden);
}

}  // namespace
}  // namespace tarro::testing
