// Checks that the test harness itself works in this build: assertions, death tests and the sanitizers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tarro_version.h"

TEST(Harness, VersionIsGenerated) {
  EXPECT_FALSE(std::string(TARRO_VERSION).empty());
  EXPECT_NE(std::string(TARRO_VERSION).find('.'), std::string::npos);
}

TEST(Harness, DeathTestsRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(7), testing::ExitedWithCode(7), "");
}

#if defined(__SANITIZE_ADDRESS__)
TEST(Harness, AddressSanitizerCatchesOverflow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::vector<int> v(4);
        volatile int* p = v.data();
        p[4] = 1;
      },
      "heap-buffer-overflow");
}
#endif
