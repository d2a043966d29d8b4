// Math natives, the power routine, the script random generator and the timing utilities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "vm/lib/math_natives.h"
#include "vm/lib/math_pow.h"
#include "vm/lib/math_random.h"
#include "vm/lib/math_timing.h"

namespace korvex {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

bool same(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

TEST(MathRound, ExactHalvesUp) {
  const double two52 = 4503599627370496.0;
  struct Case {
    double in, out;
  } cases[] = {
      {0.49999999999999994, 0},  // floor(x + 0.5) would give 1
      {two52 + 1, two52 + 1},    // x + 0.5 would round to the next even integer
      {-(two52 + 1), -(two52 + 1)},
      {-0.5, -0.0},
      {-0.2, -0.0},
      {2.5, 3},
      {-2.5, -2},
      {-2.6, -3},
      {0.5, 1},
      {1e300, 1e300},
      {-0.0, -0.0},
      {kInf, kInf},
      {kNaN, kNaN},
  };
  for (const Case& c : cases) EXPECT_TRUE(same(mathRound(c.in), c.out)) << c.in;
}

TEST(MathPow, LanguageRules) {
  struct Case {
    double x, y, out;
  } cases[] = {
      {2, 10, 1024},
      {2, -1074, 5e-324},
      {2, -1080, 0},  // underflow: the C library's answer
      {1, -2147483648.0, 1},
      {-1, -2147483648.0, 1},
      {-8, 1.0 / 3, kNaN},
      {-2, 3, -8},
      {-kInf, 3, -kInf},
      {-kInf, 2, kInf},
      {-kInf, -2, -0.0},
      {kInf, -1, 0},
      {kNaN, 0, 1},
      {kNaN, -0.0, 1},
      {kNaN, kInf, kNaN},  // not +Infinity: a NaN base stays
                           // NaN
      {kNaN, -kInf, kNaN},
      {kNaN, 2, kNaN},
      {2, kNaN, kNaN},
      {1, kInf, kNaN},
      {-1, -kInf, kNaN},
      {0.5, -kInf, kInf},
      {0.5, kInf, 0},
      {3, kInf, kInf},
      {-kInf, 0.5, kInf},
      {-kInf, 1.5, -kInf},
      {-kInf, -0.5, 0},
      {-2, 1e10, std::pow(2, 1e10)},
      {-0.0, -3, -kInf},
      {0.0, -0.5, kInf},
      {-0.0, 0.5, 0},
      {10, 0.5, std::sqrt(10.0)},
  };
  for (const Case& c : cases) EXPECT_TRUE(same(mathPow(c.x, c.y), c.out)) << c.x << " ^ " << c.y;
}

TEST(MathMinMax, RestArgumentsAndSignedZeros) {
  EXPECT_EQ(mathMin(kInf, kInf, nullptr, 0), kInf);  // min() with the defaults
  EXPECT_EQ(mathMax(-kInf, -kInf, nullptr, 0), -kInf);
  Atom rest[] = {intToAtom(0)};
  EXPECT_TRUE(std::isnan(mathMin(1, kNaN, rest, 1)));
  EXPECT_TRUE(same(mathMin(0.0, -0.0, nullptr, 0), -0.0));
  EXPECT_TRUE(same(mathMin(-0.0, 0.0, nullptr, 0), -0.0));
  EXPECT_TRUE(same(mathMax(-0.0, 0.0, nullptr, 0), 0.0));
  EXPECT_TRUE(same(mathMax(0.0, -0.0, nullptr, 0), 0.0));
  Atom more[] = {intToAtom(7), intToAtom(-3), kUndefinedAtom, intToAtom(-100)};
  EXPECT_EQ(mathMin(1, 2, more, 2), -3);
  EXPECT_EQ(mathMax(1, 2, more, 2), 7);
  EXPECT_TRUE(std::isnan(mathMin(1, 2, more, 4)));  // undefined is NaN, and ends the scan

  EXPECT_TRUE(same(mathMinOfTwo(-0.0, 0.0, true), -0.0));
  EXPECT_TRUE(same(mathMinOfTwo(-0.0, 0.0, false), 0.0));
  EXPECT_TRUE(same(mathMaxOfTwo(0.0, -0.0, true), 0.0));
  EXPECT_TRUE(same(mathMaxOfTwo(0.0, -0.0, false), -0.0));
  EXPECT_TRUE(std::isnan(mathMinOfTwo(1, kNaN, true)));
  EXPECT_EQ(mathMaxOfTwo(1, 2, true), 2);
}

TEST(ScriptRandom, SequenceFollowsTheSeed) {
  RandomState a, b;
  a.seed = b.seed = 0x12345678;
  a.tapMask = b.tapMask = 0x48000000;
  for (int i = 0; i < 1000; i++) {
    int32_t v = nextRandom(a);
    ASSERT_EQ(v, nextRandom(b));
    ASSERT_GE(v, 0);
  }
  RandomState c;
  c.seed = 0x12345679;
  c.tapMask = 0x48000000;
  RandomState d = a;
  int differ = 0;
  for (int i = 0; i < 100; i++) differ += nextRandom(c) != nextRandom(d);
  EXPECT_GT(differ, 90);
  for (int i = 0; i < 1000; i++) {
    double f = randomFraction(a);
    ASSERT_GE(f, 0);
    ASSERT_LT(f, 1);
    int32_t below = randomBelow(a, 10);
    ASSERT_GE(below, 0);
    ASSERT_LT(below, 10);
  }
  EXPECT_EQ(randomBelow(a, 0), 0);
  RandomState zero;
  zero.seed = 0;
  nextRandom(zero);  // a zero state is seeded again
  EXPECT_EQ(zero.tapMask, 0x48000000u);
}

// An override seeds every state seeded after it the same way; cleared, the clock seeds again.
TEST(ScriptRandom, TheSeedOverrideMakesSequencesRepeat) {
  setRandomSeedOverride(0x2468ACE);
  RandomState a, b;
  seedRandom(a);
  seedRandom(b);
  EXPECT_EQ(a.seed, 0x2468ACEu);
  for (int i = 0; i < 100; i++) ASSERT_EQ(randomFraction(a), randomFraction(b));
  RandomState lazy;
  lazy.seed = 0;
  RandomState fresh;
  seedRandom(fresh);
  EXPECT_EQ(nextRandom(lazy), nextRandom(fresh));  // a zero state takes the override too
  setRandomSeedOverride(0);
  EXPECT_EQ(randomSeedOverride(), 0u);
}

TEST(TimingUtilities, PowersOfTwoSplitsAndPageSize) {
  struct Case {
    uint32_t in, out;
  } cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 4}, {4, 4}, {1025, 2048}, {0x80000000u, 0x80000000u}};
  for (const Case& c : cases) EXPECT_EQ(roundUpPowerOfTwo(c.in), c.out) << c.in;
  EXPECT_EQ(systemPageSize(), 4096u);  // the static initialiser has run
  for (uint32_t us : {1u, 3u, 1000u, 250000u}) {
    uint32_t first, second;
    randomSplitInterval(us, &first, &second);
    EXPECT_EQ(uint64_t{first} + second, 1000ull * us);  // nanosecond ticks
  }
  spinWaitTicks(1000);
}

}  // namespace
}  // namespace korvex
