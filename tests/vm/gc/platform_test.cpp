// The platform primitives the page heap relies on.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>

#include "vm/gc/platform.h"

namespace QZgc {
namespace {

TEST(Platform, TimedWaitSplitsMillisecondsIntoSecondsAndNanoseconds) {
  const struct {
    uint32_t ms;
    int64_t s, ns;
  } cases[] = {{1500, 1, 500000000}, {999, 0, 999000000}, {0, 0, 0}, {2000, 2, 0}};
  for (const auto& c : cases) {
    int64_t s, ns;
    relativeTimeout(c.ms, &s, &ns);
    EXPECT_EQ(s, c.s) << c.ms;
    EXPECT_EQ(ns, c.ns) << c.ms;
  }
}

TEST(Platform, HintedReservationThatCannotBeHonouredLeavesNothing) {
  void* taken = reserveAddressSpace(nullptr, 16 * kPageSize);
  ASSERT_NE(taken, nullptr);
  // The range is in use: the hinted reservation fails instead of landing elsewhere.
  EXPECT_EQ(reserveAddressSpace(taken, 4 * kPageSize), nullptr);
  ASSERT_TRUE(releaseAddressSpace(taken, 16 * kPageSize));
  // Now free, the same address is honoured exactly.
  void* again = reserveAddressSpace(taken, 4 * kPageSize);
  EXPECT_EQ(again, taken);
  if (again) releaseAddressSpace(again, 4 * kPageSize);
}

TEST(Platform, DecommittedRangeStaysReservedAndRecommitsZeroed) {
  char* base = static_cast<char*>(reserveAddressSpace(nullptr, 8 * kPageSize));
  ASSERT_NE(base, nullptr);
  ASSERT_TRUE(commitPages(base, 8 * kPageSize));
  std::memset(base, 0x77, 8 * kPageSize);
  ASSERT_TRUE(decommitPages(base + 2 * kPageSize, 4 * kPageSize));
  EXPECT_EQ(base[0], 0x77);
  // Nobody else can take the decommitted pages.
  EXPECT_EQ(reserveAddressSpace(base + 2 * kPageSize, kPageSize), nullptr);
  ASSERT_TRUE(commitPages(base + 2 * kPageSize, 4 * kPageSize));
  for (size_t i = 2 * kPageSize; i < 6 * kPageSize; i++) ASSERT_EQ(base[i], 0) << i;
  EXPECT_EQ(base[7 * kPageSize], 0x77);
  releaseAddressSpace(base, 8 * kPageSize);
}

TEST(Platform, StackTopLiesAboveTheCurrentFrame) {
  int local = 0;
  uintptr_t top = getStackTop();
  EXPECT_GT(top, reinterpret_cast<uintptr_t>(&local));
  EXPECT_LT(top - reinterpret_cast<uintptr_t>(&local), size_t(64) << 20);
}

TEST(Platform, PrivatePagesGrowWithTouchedMemory) {
  // Other threads of the process (the sanitizer's among them) may give memory back while we measure, so a
  // single reading can come out low: the growth must show in at least one of a few attempts.
  bool grew = false;
  for (int attempt = 0; attempt < 5 && !grew; attempt++) {
    size_t before = getPrivatePages();
    char* base = static_cast<char*>(reserveAddressSpace(nullptr, 1024 * kPageSize));
    ASSERT_TRUE(commitPages(base, 1024 * kPageSize));
    std::memset(base, 1, 1024 * kPageSize);
    grew = getPrivatePages() >= before + 900;
    releaseAddressSpace(base, 1024 * kPageSize);
  }
  EXPECT_TRUE(grew);
}

TEST(Platform, RandomHintsArePageAlignedAndSpread) {
  void* a = randomAddressHint();
  void* b = randomAddressHint();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % kPageSize, 0u);
  EXPECT_NE(a, b);
}

TEST(Platform, RandomBytesFillLargeBuffers) {
  unsigned char buffer[1 << 16] = {};
  ASSERT_TRUE(getRandomBytes(buffer, sizeof buffer));
  size_t zeros = 0;
  for (unsigned char c : buffer) zeros += c == 0;
  EXPECT_LT(zeros, sizeof buffer / 64);
}

}  // namespace
}  // namespace QZgc
