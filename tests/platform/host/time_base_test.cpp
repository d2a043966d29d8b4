// The time base: wrapping elapsed milliseconds, time zones and four-character codes.
#include "platform/host/time_base.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "platform/host/clock.h"

namespace host {
namespace {

TEST(ElapsedMilliseconds, FollowsTheVirtualClockAndWrapsBelow2Pow31) {
  ScopedVirtualClock clock(1000 * kNanosPerMilli);
  initTimeBase();
  int32_t start = getElapsedMilliseconds();
  VirtualClock::advanceBy(50 * kNanosPerMilli);
  EXPECT_EQ(getElapsedMilliseconds() - start, 50);
  // 2^31 milliseconds later the counter is back where it was.
  VirtualClock::advanceBy(2147483648LL * kNanosPerMilli);
  EXPECT_EQ(getElapsedMilliseconds() - start, 50);
  EXPECT_GE(getElapsedMilliseconds(), 0);
}

// A base taken on one clock is not read on another: switching to a virtual time line (and back) starts the
// counter again from 0, so a process whose base was set on the real clock keeps frame timers working
// under a virtual clock that starts near 0.
TEST(ElapsedMilliseconds, StartsAgainWhenTheClockBeginsANewTimeLine) {
  initTimeBase();
  {
    ScopedVirtualClock clock(0);
    EXPECT_EQ(getElapsedMilliseconds(), 0);
    VirtualClock::advanceBy(300 * kNanosPerMilli);
    EXPECT_EQ(getElapsedMilliseconds(), 300);
  }
  EXPECT_LT(getElapsedMilliseconds(), 1000) << "the real clock's time line starts again too";
}

TEST(ElapsedMilliseconds, RoundsHalfMillisecondsToEvenAndReducesBelow2Pow31) {
  struct Case {
    int64_t micros;
    int32_t ms;
  };
  const Case cases[] = {
      {2500, 2},
      {3500, 4},
      {2499, 2},
      {2501, 3},
      {0, 0},
      {2147483648000LL + 7000, 7},
      {2147483647400LL, 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(elapsedMillisecondsOf(c.micros), c.ms) << c.micros;
}

TEST(WallClock, VirtualWallTimeAdvancesWithVirtualTime) {
  ScopedVirtualClock clock(0, 1.5e12);
  EXPECT_DOUBLE_EQ(getUtcMilliseconds(), 1.5e12);
  VirtualClock::advanceBy(2 * kNanosPerSecond);
  EXPECT_DOUBLE_EQ(getUtcMilliseconds(), 1.5e12 + 2000);
}

class TimeZone : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = getenv("TZ");
    hadTz_ = old != nullptr;
    if (old) oldTz_ = old;
    // A POSIX rule needs no zone database: one hour east, daylight saving from the last Sunday of March to
    // the last Sunday of October.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  void TearDown() override {
    if (hadTz_) {
      setenv("TZ", oldTz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  bool hadTz_ = false;
  std::string oldTz_;
};

TEST_F(TimeZone, OffsetIsTheStandardOffsetInAndOutOfDaylightSaving) {
  const double january = 1704110400000.0;  // 2024-01-01 12:00 UTC
  const double july = 1719835200000.0;     // 2024-07-01 12:00 UTC
  EXPECT_EQ(getDaylightSavingMilliseconds(january), 0);
  EXPECT_EQ(getDaylightSavingMilliseconds(july), 3600000);
  EXPECT_EQ(getTimeZoneOffsetMilliseconds(january), 3600000);
  EXPECT_EQ(getTimeZoneOffsetMilliseconds(july), 3600000);
}

TEST_F(TimeZone, TimesOutsideTheCalendarGiveZero) {
  EXPECT_EQ(getTimeZoneOffsetMilliseconds(1e300), 0);
  EXPECT_EQ(getDaylightSavingMilliseconds(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(FourCharCode, BytesFromTheMostSignificantStoppingAtZero) {
  struct Case {
    uint32_t code;
    const char* text;
  };
  const Case cases[] = {{0x41424344, "ABCD"}, {0x41004344, "A"}, {0, ""}, {0x7A7A7A00, "zzz"}};
  for (const Case& c : cases) EXPECT_EQ(fourCharCodeString(c.code), c.text);
}

TEST(ProcessCpuTime, IsNonNegativeAndGrowsWithWork) {
  double before = getProcessCpuTime();
  volatile double x = 0;
  for (int i = 0; i < 20000000; ++i) x = x + i;
  EXPECT_GE(before, 0);
  EXPECT_GE(getProcessCpuTime(), before);
}

}  // namespace
}  // namespace host
