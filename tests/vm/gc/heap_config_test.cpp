// Collector options and the environment limits.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <string>

#include "heap_fixture.h"
#include "vm/gc/heap_config.h"

namespace QZgc::testing {
namespace {

struct OptionCase {
  const char* option;
  const char* next;
  bool recognised;
  bool bad;
};

TEST(CollectorOptions, RecognisedOptionsAndBadValues) {
  const OptionCase cases[] = {
      {"-load 3", nullptr, true, false},
      {"-load=2.5,10,1.5", nullptr, true, false},
      {"-load", "2.5,10,1.5", true, false},
      {"-load", nullptr, true, true},
      {"-load 1,10", nullptr, true, true},
      {"-load 2,5,", nullptr, true, true},
      {"-load 1", nullptr, true, true},
      {"-load 2,-1", nullptr, true, true},
      {"-load 2,1,2,2,2,3,2,4,2,5,2,6,2", nullptr, true, false},
      {"-load 2,1,2,2,2,3,2,4,2,5,2,6,2,7,2", nullptr, true, true},
      {"-load 3x", nullptr, true, true},
      {"-gcwork 0", nullptr, true, true},
      {"-gcwork 1.5", nullptr, true, true},
      {"-gcwork 1", nullptr, true, false},
      {"-gcwork=0.5", nullptr, true, false},
      {"-gcwork 0.5s", nullptr, true, true},
      {"-loadCeiling 0.9", nullptr, true, true},
      {"-loadCeiling 2", nullptr, true, false},
      {"-memstats", nullptr, true, false},
      {"-memstats-verbose", nullptr, true, false},
      {"-memstatsx", nullptr, false, false},
      {"-memlimit=4000", nullptr, true, false},
      {"-memlimit", nullptr, true, true},
      {"-memlimit=abc", nullptr, true, true},
      {"-memlimit=0", nullptr, true, true},
      {"-eagersweep", nullptr, true, false},
      {"-unknown", nullptr, false, false},
      {"load", nullptr, false, false},
  };
  for (const OptionCase& c : cases) {
    HeapConfig config;
    bool bad = false;
    EXPECT_EQ(parseCollectorOptions(config, c.option, &bad, c.next), c.recognised) << c.option;
    EXPECT_EQ(bad, c.bad) << c.option;
  }
}

TEST(CollectorOptions, LoadTableIsStoredFromTheFront) {
  HeapConfig config;
  bool bad = false;
  ASSERT_TRUE(parseCollectorOptions(config, "-load 3", &bad, nullptr));
  EXPECT_EQ(config.loadFactors[0], 3.0);
  EXPECT_EQ(config.loadCutoffs[0], DBL_MAX);

  HeapConfig two;
  ASSERT_TRUE(parseCollectorOptions(two, "-load", &bad, "2.5,10,1.5"));
  EXPECT_EQ(two.loadFactors[0], 2.5);
  EXPECT_EQ(two.loadCutoffs[0], 10.0);
  EXPECT_EQ(two.loadFactors[1], 1.5);
  EXPECT_EQ(two.loadCutoffs[1], DBL_MAX);
  EXPECT_EQ(two.loadFactors[2], 1.75);  // later entries keep their values

  HeapConfig refused;
  ASSERT_TRUE(parseCollectorOptions(refused, "-load 2,5,", &bad, nullptr));
  EXPECT_EQ(refused.loadFactors[0], 2.5);
  EXPECT_EQ(refused.loadCutoffs[0], 10.0);
}

TEST(CollectorOptions, ValuesLandInTheirFields) {
  HeapConfig config;
  bool bad = false;
  parseCollectorOptions(config, "-memlimit=4000", &bad, nullptr);
  parseCollectorOptions(config, "-gcwork 1", &bad, nullptr);
  parseCollectorOptions(config, "-loadCeiling=2", &bad, nullptr);
  parseCollectorOptions(config, "-memstats-verbose", &bad, nullptr);
  EXPECT_FALSE(bad);
  EXPECT_EQ(config.heapLimit, 4000u);
  EXPECT_EQ(config.workShare, 1.0);
  EXPECT_EQ(config.loadCeiling, 2.0);
  EXPECT_TRUE(config.gcStats);
  EXPECT_TRUE(config.verbose);
}

TEST(MatchOptionValue, ExactPrefixAndNoMatch) {
  EXPECT_STREQ(matchOptionValue("-load", "-load", "next"), "next");
  EXPECT_STREQ(matchOptionValue("-load= = 3", "-load", "next"), "3");
  EXPECT_EQ(matchOptionValue("-lo", "-load", "next"), nullptr);
}

struct EnvCase {
  const char* limit;
  const char* softLimit;
  uint64_t expectLimit;
  uint64_t expectSoft;
  int logLines;
};

TEST(HeapConfigEnvironment, OnlyPositivePageCountsAreTaken) {
  const EnvCase cases[] = {
      {nullptr, nullptr, UINT64_MAX, 0, 0}, {"5000", "300", 5000, 300, 0},
      {"abc", nullptr, UINT64_MAX, 0, 1},   {"0", "0", UINT64_MAX, 0, 2},
      {"12abc", "-5", UINT64_MAX, 0, 2},    {"99999999999999999999999", nullptr, UINT64_MAX, 0, 1},
  };
  for (const EnvCase& c : cases) {
    c.limit ? setenv("QZGC_HEAP_LIMIT", c.limit, 1) : unsetenv("QZGC_HEAP_LIMIT");
    c.softLimit ? setenv("QZGC_HEAP_SOFT_LIMIT", c.softLimit, 1) : unsetenv("QZGC_HEAP_SOFT_LIMIT");
    capturedLog().clear();
    setLogSink(captureLine);
    HeapConfig config;
    setLogSink(nullptr);
    EXPECT_EQ(config.heapLimit, c.expectLimit) << (c.limit ? c.limit : "unset");
    EXPECT_EQ(config.heapSoftLimit, c.expectSoft) << (c.softLimit ? c.softLimit : "unset");
    int lines = 0;
    for (char ch : capturedLog()) lines += ch == '\n';
    EXPECT_EQ(lines, c.logLines) << capturedLog();
  }
  unsetenv("QZGC_HEAP_LIMIT");
  unsetenv("QZGC_HEAP_SOFT_LIMIT");
}

TEST(HeapConfigDefaults, MatchTheDocumentedValues) {
  unsetenv("QZGC_HEAP_LIMIT");
  unsetenv("QZGC_HEAP_SOFT_LIMIT");
  HeapConfig config;
  EXPECT_EQ(config.initialSize, 512u);
  EXPECT_EQ(config.heapLimit, UINT64_MAX);
  EXPECT_EQ(config.heapSoftLimit, 0u);
  EXPECT_TRUE(config.useVirtualMemory && config.commitRunsAtOnce);
  EXPECT_FALSE(config.decommitEnabled || config.releaseWholeRegions || config.verbose);
  EXPECT_EQ(config.loadCutoffs[5], 300.0);
  EXPECT_EQ(config.loadFactors[6], 1.125);
  CollectorConfig collector;
  EXPECT_EQ(collector.initialBudgetPages, 256u);
  EXPECT_EQ(collector.mode, 3);
}

}  // namespace
}  // namespace QZgc::testing
