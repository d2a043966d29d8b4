// Clocks, time zone and daylight saving, console hook, environment, random pool, register spill.
#include "vm/core/platform_services.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "vm/core/random_pool.h"

namespace korvex {
namespace {

TEST(Clocks, IntegerAndDoubleClocksAgreeWithTheSystemClock) {
  const double before =
      std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
  const uint64_t ms = currentTimeMillis();
  const double msDouble = currentTimeMillisDouble();
  EXPECT_NEAR(double(ms), before, 1000.0);
  EXPECT_GE(msDouble, double(ms));
  EXPECT_LT(msDouble - double(ms), 1000.0);
  EXPECT_EQ(msDouble, double(int64_t(msDouble))) << "the fraction is dropped";
}

// Sets TZ for one test and puts the old value back.
class FixedTimeZone {
 public:
  explicit FixedTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) saved_ = old, had_ = true;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~FixedTimeZone() {
    if (had_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string saved_;
  bool had_ = false;
};

// A POSIX rule needs no zone database: one hour east of UTC, summer time from the last Sunday of March to the
// last Sunday of October.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

TEST(TimeZone, DaylightSavingAdjustmentFollowsTheSeason) {
  FixedTimeZone tz(kCentralEurope);
  struct Case {
    const char* what;
    double timeMs;
    double expected;
  } cases[] = {
      {"2020-01-15 12:00 UTC, winter", 1579089600000.0, 0},
      {"2020-07-15 12:00 UTC, summer", 1594814400000.0, 3600000.0},
      {"2020-03-29 00:59 UTC, last minute of winter time", 1585443540000.0, 0},
      {"2020-03-29 01:00 UTC, first minute of summer time", 1585443600000.0, 3600000.0},
      {"NaN", std::nan(""), 0},
      {"infinity", HUGE_VAL, 0},
      {"beyond any calendar", 1e300, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(daylightSavingAdjustment(c.timeMs), c.expected) << c.what;
}

TEST(TimeZone, LocalOffsetIsTheStandardOffset) {
  {
    FixedTimeZone tz(kCentralEurope);
    EXPECT_EQ(localTimeZoneOffset(), 3600000.0);
  }
  {
    FixedTimeZone tz("EST5");
    EXPECT_EQ(localTimeZoneOffset(), -18000000.0);
  }
  {
    FixedTimeZone tz("UTC0");
    EXPECT_EQ(localTimeZoneOffset(), 0.0);
    EXPECT_EQ(daylightSavingAdjustment(1594814400000.0), 0.0);
  }
}

std::string gHookText;
void captureHook(const char* text) {
  gHookText += text;
}

TEST(Console, WritesThroughTheHookWhenSetElseToStandardOutput) {
  setConsoleOutputHook(captureHook);
  consoleWrite("to the hook\n");
  setConsoleOutputHook(nullptr);
  EXPECT_EQ(gHookText, "to the hook\n");

  testing::internal::CaptureStdout();
  consoleWrite("plain %s text\n");
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "plain %s text\n");
}

TEST(Environment, AnswersTheValueOrNull) {
  setenv("KORVEX_TEST_VARIABLE", "42", 1);
  ASSERT_NE(getEnvironment("KORVEX_TEST_VARIABLE"), nullptr);
  EXPECT_STREQ(getEnvironment("KORVEX_TEST_VARIABLE"), "42");
  unsetenv("KORVEX_TEST_VARIABLE");
  EXPECT_EQ(getEnvironment("KORVEX_TEST_VARIABLE"), nullptr);
}

TEST(RandomPool, ReadsEveryByteAndCookiesNeverChange) {
  unsigned char a[kRandomPoolSize] = {};
  unsigned char b[kRandomPoolSize] = {};
  ASSERT_TRUE(readRandomBytes(a, sizeof a));
  ASSERT_TRUE(readRandomBytes(b, sizeof b));
  EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
  // The last bytes are filled too: a single short read would leave them zero.
  EXPECT_NE(std::memcmp(a + kRandomPoolSize - 64, b + kRandomPoolSize - 64, 64), 0);

  // One getrandom call delivers at most 32 MiB - 1: a larger request is only filled by asking again.
  std::vector<unsigned char> big((32u << 20) + 4096);
  ASSERT_TRUE(readRandomBytes(big.data(), big.size()));
  const std::vector<unsigned char> zeros(4096);
  EXPECT_NE(std::memcmp(big.data() + big.size() - 4096, zeros.data(), 4096), 0);

  initRandomCookies();
  const uint32_t list = listCookie();
  const uint32_t bytes = byteArrayCookie();
  const uint64_t pointer = pointerCookie();
  EXPECT_NE(uint64_t(list) | bytes | pointer, 0u);
  initRandomCookies();
  EXPECT_EQ(listCookie(), list);
  EXPECT_EQ(byteArrayCookie(), bytes);
  EXPECT_EQ(pointerCookie(), pointer);
}

struct SpillProbe {
  void* context = nullptr;
  void* buffer = nullptr;
};

TEST(RegisterSpill, CallsTheFunctionWithABufferOnTheStackBelowTheCaller) {
  int callerLocal = 0;
  SpillProbe probe;
  withRegistersOnStack(
      [](void* buffer, void* context) {
        auto* p = static_cast<SpillProbe*>(context);
        p->context = context;
        p->buffer = buffer;
      },
      &probe);
  EXPECT_EQ(probe.context, &probe);
  // The stack grows down: the spill area lies in a frame below the caller's, and close to it.
  auto caller = reinterpret_cast<uintptr_t>(&callerLocal);
  auto spill = reinterpret_cast<uintptr_t>(probe.buffer);
  EXPECT_LT(spill, caller);
  EXPECT_LT(caller - spill, 64u * 1024);
}

}  // namespace
}  // namespace korvex
