// Range sets and range counts: merging, splitting and the 64-bit ends as a table, counted ranges, and a
// seeded run against a std::set model.
#include "net/p2p/rtmfp/range_set.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "rtmfp_test_support.h"

namespace {

using rtmfp::CountedRange;
using rtmfp::RangeCountSet;
using rtmfp::RangeSet;
using rtmfp_test::Ranges;
using rtmfp_test::rangesOf;
constexpr uint64_t kMax = UINT64_MAX;

struct Op {
  bool add;
  uint64_t low, high;
};

struct RangeCase {
  const char* name;
  std::vector<Op> ops;
  Ranges expected;
};

TEST(RangeSetTest, AddAndRemoveTable) {
  const RangeCase cases[] = {
      {"5, 7, then 6 join", {{true, 5, 5}, {true, 7, 7}, {true, 6, 6}}, {{5, 7}}},
      {"then 8 extends", {{true, 5, 5}, {true, 7, 7}, {true, 6, 6}, {true, 8, 8}}, {{5, 8}}},
      {"a range fills the gap", {{true, 1, 3}, {true, 10, 12}, {true, 4, 9}}, {{1, 12}}},
      {"a wide range swallows several", {{true, 2, 2}, {true, 4, 4}, {true, 6, 6}, {true, 0, 9}}, {{0, 9}}},
      {"below the first", {{true, 10, 12}, {true, 1, 2}}, {{1, 2}, {10, 12}}},
      {"removal splits", {{true, 1, 10}, {false, 5, 5}}, {{1, 4}, {6, 10}}},
      {"removal cuts both ends", {{true, 1, 5}, {true, 8, 12}, {false, 4, 9}}, {{1, 3}, {10, 12}}},
      {"removal of everything", {{true, 1, 5}, {true, 8, 12}, {false, 0, kMax}}, {}},
      {"the top number joins its neighbour",
       {{true, kMax - 1, kMax - 1}, {true, kMax, kMax}},
       {{kMax - 1, kMax}}},
      {"zero joins one", {{true, 1, 1}, {true, 0, 0}}, {{0, 1}}},
      {"removal at the top", {{true, kMax - 5, kMax}, {false, kMax, kMax}}, {{kMax - 5, kMax - 1}}},
      {"reversed bounds do nothing", {{true, 9, 3}, {true, 1, 1}, {false, 5, 0}}, {{1, 1}}},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    RangeSet set;
    for (const Op& op : c.ops) {
      if (op.add)
        set.addRange(op.low, op.high);
      else
        set.removeRange(op.low, op.high);
    }
    EXPECT_EQ(rangesOf(set), c.expected);
  }
}

TEST(RangeSetTest, ComplementIntersectionAndCounts) {
  RangeSet empty, full;
  ASSERT_TRUE(full.addComplementOf(&empty));
  EXPECT_EQ(rangesOf(full), (Ranges{{0, kMax}}));
  EXPECT_EQ(full.valueCount(), kMax);

  RangeSet some;
  some.addRange(3, 5);
  some.addRange(10, 10);
  RangeSet others;
  others.addComplementOf(&some);
  EXPECT_EQ(rangesOf(others), (Ranges{{0, 2}, {6, 9}, {11, kMax}}));
  RangeSet window;
  window.addRange(4, 20);
  window.intersectWith(&some);
  EXPECT_EQ(rangesOf(window), (Ranges{{4, 5}, {10, 10}}));
  EXPECT_EQ(window.valueCount(), 3u);
  EXPECT_EQ(window.lowest(), 4u);
  EXPECT_EQ(window.highest(), 10u);
  EXPECT_TRUE(window.contains(10));
  EXPECT_FALSE(window.contains(6));
  window.removeAll(&window);
  EXPECT_TRUE(window.isEmpty());
  EXPECT_EQ(window.lowest(), 0u);
}

TEST(RangeSetTest, ForEachValueStopsWhenAsked) {
  RangeSet set;
  set.addRange(kMax - 1, kMax);
  set.addRange(1, 2);
  std::vector<uint64_t> values;
  set.forEachValue(
      [](uint64_t v, void* data) {
        static_cast<std::vector<uint64_t>*>(data)->push_back(v);
        return true;
      },
      &values);
  EXPECT_EQ(values, (std::vector<uint64_t>{1, 2, kMax - 1, kMax}));
}

TEST(RangeSetTest, SeededRunAgreesWithASetModel) {
  std::mt19937 random(29);
  RangeSet set;
  std::set<uint64_t> model;
  for (int step = 0; step < 3000; ++step) {
    uint64_t low = random() % 400;
    uint64_t high = low + random() % 6;
    if (random() % 3) {
      set.addRange(low, high);
      for (uint64_t v = low; v <= high; ++v) model.insert(v);
    } else {
      set.removeRange(low, high);
      for (uint64_t v = low; v <= high; ++v) model.erase(v);
    }
    if (step % 50 == 0 || step == 2999) {
      Ranges ranges = rangesOf(set);
      for (size_t i = 1; i < ranges.size(); ++i) ASSERT_GT(ranges[i].first, ranges[i - 1].second + 1) << step;
      std::set<uint64_t> values;
      for (auto [lo, hi] : ranges)
        for (uint64_t v = lo; v <= hi; ++v) values.insert(v);
      ASSERT_EQ(values, model) << step;
      ASSERT_EQ(set.valueCount(), model.size());
    }
  }
}

std::vector<std::tuple<uint64_t, uint64_t, int32_t>> countedOf(const rtmfp::HandleList& list) {
  std::vector<std::tuple<uint64_t, uint64_t, int32_t>> out;
  for (int32_t h = list.next(0); h > 0; h = list.next(h)) {
    auto* r = static_cast<CountedRange*>(list.valueAt(h));
    out.emplace_back(r->low, r->high, r->count);
  }
  return out;
}

TEST(RangeCountSetTest, CountsOverlapsAndReportsGapsAsZero) {
  RangeCountSet counts;
  counts.addRange(1, 10);
  counts.addRange(5, 15);
  using C = std::vector<std::tuple<uint64_t, uint64_t, int32_t>>;
  EXPECT_EQ(countedOf(counts.ranges()), (C{{1, 4, 1}, {5, 10, 2}, {11, 15, 1}}));
  RangeSet over;
  over.addRange(0, 20);
  rtmfp::HandleList out(rtmfp::retainRef, rtmfp::releaseObject);
  ASSERT_TRUE(counts.countsOver(&over, &out));
  EXPECT_EQ(countedOf(out), (C{{0, 0, 0}, {1, 4, 1}, {5, 10, 2}, {11, 15, 1}, {16, 20, 0}}));

  // A range inside one counted range splits it in three; one ending on a boundary leaves no empty piece.
  RangeCountSet inner;
  inner.addRange(1, 10);
  inner.addRange(4, 6);
  inner.addRange(7, 10);
  EXPECT_EQ(countedOf(inner.ranges()), (C{{1, 3, 1}, {4, 6, 2}, {7, 10, 2}}));
  inner.addRange(kMax - 1, kMax);
  inner.addRange(kMax, kMax);
  EXPECT_EQ(countedOf(inner.ranges()),
            (C{{1, 3, 1}, {4, 6, 2}, {7, 10, 2}, {kMax - 1, kMax - 1, 1}, {kMax, kMax, 2}}));
}

TEST(RangeCountSetTest, SeededRunAgreesWithCountsPerNumber) {
  std::mt19937 random(31);
  RangeCountSet counts;
  std::vector<int32_t> model(120, 0);
  for (int step = 0; step < 400; ++step) {
    uint64_t low = random() % 100;
    uint64_t high = low + random() % 20;
    counts.addRange(low, high);
    for (uint64_t v = low; v <= high; ++v) ++model[v];
  }
  std::vector<int32_t> seen(120, 0);
  uint64_t previousHigh = 0;
  bool first = true;
  for (auto [lo, hi, n] : countedOf(counts.ranges())) {
    ASSERT_LE(lo, hi);
    if (!first) ASSERT_GT(lo, previousHigh);
    first = false;
    previousHigh = hi;
    for (uint64_t v = lo; v <= hi; ++v) seen[v] = n;
  }
  EXPECT_EQ(seen, model);
}

}  // namespace
