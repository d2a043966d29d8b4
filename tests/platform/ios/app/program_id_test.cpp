// The program id's validation of the two ids, and the id itself, which this platform never computes.
#include "platform/ios/app/program_id.h"

#include <gtest/gtest.h>

#include <string>

namespace ios {
namespace {

TEST(ProgramId, TheLengthQueryValidatesBothIds) {
  const std::string hex40(40, 'a');
  const struct {
    std::string application;
    std::string publisher;
    int length;
  } cases[] = {
      {"com.example.game", "", -3},
      {"com.example-game.2", hex40 + ".1", -3},
      {"a_b", "", -1},
      {"", "", -1},
      {std::string(212, 'a'), "", -3},
      {std::string(213, 'a'), "", -1},
      {"com.example.game", hex40, -2},
      {"com.example.game", hex40 + ".2", -2},
      {"com.example.game", std::string(39, 'a') + "g.1", -2},
      {"a_b", "bad", -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(programIdLength(c.application, c.publisher), c.length) << c.application << " " << c.publisher;
  EXPECT_EQ(computeProgramId(nullptr, nullptr, nullptr), nullptr);
}

}  // namespace
}  // namespace ios
