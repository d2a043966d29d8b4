// Guarded plain-storage lists: layout and check copy, capacity and growth, the list operations, and the
// process ending on a corrupted length or a too-large request.
#include "vm/core/guarded_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "vm/gc/page_heap.h"

namespace korvex {
namespace {

// Opens the header as it lies in the owner, as a stray write would find it.
template <class List>
struct Exposed : List {
  using List::header;
  using List::List;
};

using Doubles = Exposed<DataList<double>>;
using Ints = Exposed<DataList<int32_t>>;
using Pointers = Exposed<UnmanagedPointerList<int>>;

// Plain storage comes from FixedMalloc, which lives in the page heap: one heap per test (ctest runs each test
// in a process of its own).
class GuardedList : public testing::Test {
 protected:
  void SetUp() override {
    initRandomCookies();
    QZgc::initEntryLock();
    QZgc::GCHeap::create(QZgc::HeapConfig());
  }
  void TearDown() override { QZgc::GCHeap::destroy(); }
};

template <class List>
std::vector<decltype(std::declval<List&>().get(0))> elements(List& list) {
  std::vector<decltype(list.get(0))> out;
  for (uint32_t i = 0; i < list.length(); i++) out.push_back(list.get(i));
  return out;
}

TEST_F(GuardedList, StorageLayoutKeepsTheCheckCopyBeforeTheElements) {
  Doubles d(nullptr);
  d.add(1.5);
  d.add(2.5);
  auto* dataD = reinterpret_cast<uint32_t*>(d.header().data);
  EXPECT_EQ(dataD[0], 2u ^ listCookie());
  EXPECT_EQ(reinterpret_cast<double*>(dataD)[1], 1.5) << "8-byte elements start at the second 8-byte word";

  Ints i(nullptr);
  i.add(-7);
  auto* dataI = reinterpret_cast<int32_t*>(i.header().data);
  EXPECT_EQ(uint32_t(dataI[0]), 1u ^ listCookie());
  EXPECT_EQ(dataI[1], -7) << "4-byte elements follow the check word";
}

TEST_F(GuardedList, ConstructedCapacityIsAtLeastFour) {
  for (uint32_t capacity : {0u, 1u, 2u, 3u, 4u}) {
    DataList<double> d(nullptr, capacity);
    EXPECT_EQ(d.capacity(), 4u) << capacity;
    EXPECT_EQ(d.length(), 0u);
    UnmanagedPointerList<int> p(nullptr, capacity);
    EXPECT_EQ(p.capacity(), 4u) << capacity;
  }
  // The block's size class decides: slack beyond the request is capacity.
  struct Case {
    uint32_t requested;
    uint32_t doubles;  // 8 + 8c bytes
    uint32_t ints;     // 4 + 4c bytes
  } cases[] = {
      {4, 4, 5},        // 40 -> 40; 20 -> 24
      {21, 21, 21},     // 176 -> 176; 88 -> 88
      {22, 23, 23},     // 184 -> 192; 92 -> 96
      {100, 125, 111},  // 808 -> 1008; 404 -> 448
      {251, 251, 251},  // 2016 -> 2016; 1008 -> 1008
      {252, 511, 335},  // 2024 -> one page (large); 1012 -> 1344
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DataList<double>(nullptr, c.requested).capacity(), c.doubles) << c.requested;
    EXPECT_EQ(DataList<int32_t>(nullptr, c.requested).capacity(), c.ints) << c.requested;
  }

  const double two[] = {3.0, 4.0};
  DataList<double> d(nullptr, 2, two);
  EXPECT_EQ(d.length(), 2u);
  EXPECT_EQ(elements(d), (std::vector<double>{3.0, 4.0}));
  EXPECT_EQ(d.capacity(), 4u);
}

TEST_F(GuardedList, GrowthGivesAQuarterMoreThanNeeded) {
  DataList<double> d(nullptr);
  std::vector<uint32_t> capacities{d.capacity()};
  for (int i = 0; i < 11; i++) {
    d.add(i);
    if (d.capacity() != capacities.back()) capacities.push_back(d.capacity());
  }
  EXPECT_EQ(capacities, (std::vector<uint32_t>{4, 6, 8, 11}));
  for (int i = 0; i < 11; i++) EXPECT_EQ(d.get(uint32_t(i)), i) << "elements survive every move";
}

// Growth into large storage whose pages come back full of other data (the heap keeps a given-back large
// region mapped as it is): the copy fills the first slots, every slot past the elements reads zero, for
// 4- and 8-byte elements and a copy ending anywhere in a page.
TEST_F(GuardedList, GrowthIntoReusedLargeStorageHoldsTheElementsAndZeroesOnly) {
  auto check = [](auto& list, auto value) {
    using T = decltype(value(0));
    for (uint32_t extra : {0u, 1u, 511u, 1023u}) {
      SCOPED_TRACE(::testing::Message() << sizeof(T) << "-byte elements, " << extra);
      list.resize(0);
      list.setCapacity(uint32_t((2u << 20) / sizeof(T)) + extra);
      while (list.length() < list.capacity()) list.resize(list.length() + 1);
      const uint32_t length = list.length();
      for (uint32_t i = 0; i < length; i++) list.set(i, value(i));
      const uint64_t needed = uint64_t(length) + 1;
      const size_t bytes = sizeof(T) * (needed + needed / 4 + 1);
      QZgc::GCHeap::instance()->freeMemoryRequest(1);  // no other range kept for the request to take
      void* junk = listStorageAlloc(bytes);
      std::memset(junk, 0xA5, listStorageSize(junk));
      listStorageFree(junk);
      list.resize(length + 1);
      ASSERT_EQ(static_cast<void*>(list.header().data), junk) << "the growth took the pages given back";
      uint32_t wrong = 0;
      for (uint32_t i = 0; i < length; i++) wrong += list.get(i) != value(i);
      EXPECT_EQ(wrong, 0u);
      uint32_t dirty = 0;
      for (uint32_t i = length; i < list.capacity(); i++) dirty += list.get(i) != T(0);
      EXPECT_EQ(dirty, 0u) << "of " << list.capacity() - length;
    }
  };
  Ints ints(nullptr);
  check(ints, [](uint32_t i) { return int32_t(i * 7 + 1); });
  Doubles doubles(nullptr);
  check(doubles, [](uint32_t i) { return double(i) + 0.5; });
}

// The growth copy gives the bytes a plain copy gives, on both sides of the size from which it streams and
// whatever the alignment of either end, and writes nothing outside the destination range.
TEST(ListGrowth, CopyIntoNewStorageMatchesAPlainCopy) {
  constexpr size_t kStream = size_t{256} << 10;
  std::vector<uint8_t> source(kStream * 5);
  for (size_t i = 0; i < source.size(); i++) source[i] = uint8_t(i * 131 + (i >> 9));
  std::vector<uint8_t> target(kStream * 5);
  for (size_t bytes : {size_t{0}, size_t{8}, size_t{4096}, kStream - 8, kStream, kStream + 4, kStream + 63,
                       kStream + 64, 4 * kStream + 24}) {
    for (size_t to : {0, 4, 8, 16, 60}) {
      for (size_t from : {0, 8, 12}) {
        std::fill(target.begin(), target.end(), 0xEE);
        uint8_t* base = target.data() + (64 - reinterpret_cast<uintptr_t>(target.data()) % 64);
        copyIntoNewStorage(base + to, source.data() + from, bytes);
        size_t wrong = 0, outside = 0;
        for (size_t i = 0; i < bytes; i++) wrong += base[to + i] != source[from + i];
        for (uint8_t* p = target.data(); p < base + to; p++) outside += *p != 0xEE;
        for (uint8_t* p = base + to + bytes; p < target.data() + target.size(); p++) outside += *p != 0xEE;
        EXPECT_EQ(wrong, 0u) << bytes << " bytes to +" << to << " from +" << from;
        EXPECT_EQ(outside, 0u) << bytes << " bytes to +" << to << " from +" << from;
      }
    }
  }
}

TEST(ListGrowth, ArithmeticAndLimits) {
  using namespace list_limits;
  struct Case {
    uint64_t needed;
    uint32_t maxCapacity;
    uint32_t capacity;  // 0: too large
  } cases[] = {
      {5, kMaxCollectedCapacity, 6},
      {7, kMaxCollectedCapacity, 8},
      {9, kMaxCollectedCapacity, 11},
      {uint64_t(kMaxLength) + 1, kMaxCollectedCapacity, 167772160},
      {429496730, kMaxCollectedCapacity, kMaxCollectedCapacity},
      {429496731, kMaxCollectedCapacity, 0},
      {429496728, kMaxPlain8Capacity, kMaxPlain8Capacity},
      {429496729, kMaxPlain8Capacity, 0},
      {858993458, kMaxPlain4Capacity, kMaxPlain4Capacity},
      {858993459, kMaxPlain4Capacity, 0},
      {uint64_t(UINT32_MAX) + 1, kMaxPlain4Capacity, 0},  // length + count beyond 32 bits
  };
  for (const Case& c : cases) EXPECT_EQ(listGrowthCapacity(c.needed, c.maxCapacity), c.capacity) << c.needed;

  EXPECT_TRUE(listLengthFits(134217727));
  EXPECT_FALSE(listLengthFits(134217728));
  EXPECT_FALSE(listLengthFits(uint64_t(UINT32_MAX) + 1));
}

// A plain list's capacity is its block's real size after every change of storage (small and large blocks,
// growth, setCapacity, a resize that grows, clear), for 4- and 8-byte elements.
TEST_F(GuardedList, PlainCapacityIsTheBlockSizeAfterEveryChangeOfStorage) {
  auto check = [](auto& list) {
    using T = decltype(list.get(0));
    uint32_t wrong = 0, steps = 0;
    auto compare = [&] {
      steps++;
      wrong += list.capacity() != uint32_t(listStorageSize(list.header().data) / sizeof(T) - 1);
    };
    compare();
    for (uint32_t i = 0; i < 3000; i++) {
      list.add(T(uintptr_t(i)));
      compare();
    }
    if constexpr (requires { list.setCapacity(0); }) {
      list.setCapacity(9000);
      compare();
      list.resize(20000);
      compare();
      list.setCapacity(20001);
      compare();
    } else {
      list.clear();
      compare();
      list.add(nullptr);
      compare();
    }
    EXPECT_EQ(wrong, 0u) << sizeof(T) << "-byte elements, of " << steps;
    EXPECT_EQ(list.capacity(), uint32_t((listStorageSize(list.header().data)) / sizeof(T) - 1));
  };
  Ints ints(nullptr);
  check(ints);
  Doubles doubles(nullptr);
  check(doubles);
  Pointers pointers(nullptr);
  check(pointers);
}

TEST_F(GuardedList, ClearShrinksLargeStorageAndKeepsTheMinimum) {
  Pointers p(nullptr);
  int x[11];
  for (int& e : x) p.add(&e);
  ASSERT_EQ(p.capacity(), 11u);
  p.clear();
  EXPECT_EQ(p.length(), 0u);
  EXPECT_EQ(p.capacity(), 4u);
  EXPECT_EQ(p.header().data->check, listCookie());

  p.add(&x[0]);
  ListData* before = p.header().data;
  p.clear();
  EXPECT_EQ(p.header().data, before) << "minimum storage stays";
  EXPECT_EQ(p.length(), 0u);
}

TEST_F(GuardedList, InsertMovesTheTailOrAppendsAtTheEnd) {
  struct Case {
    uint32_t index;
    uint32_t count;
    std::vector<int32_t> expected;
  } cases[] = {
      {0, 1, {9, 1, 2, 3}},     {1, 2, {1, 9, 9, 2, 3}}, {3, 1, {1, 2, 3, 9}},
      {50, 2, {1, 2, 3, 9, 9}}, {1, 0, {1, 2, 3}},       {2, 6, {1, 2, 9, 9, 9, 9, 9, 9, 3}},
  };
  for (const Case& c : cases) {
    const int32_t init[] = {1, 2, 3};
    DataList<int32_t> d(nullptr, 3, init);
    d.insert(c.index, 9, c.count);
    EXPECT_EQ(elements(d), c.expected) << c.index << "," << c.count;
  }
}

TEST_F(GuardedList, SpliceReplacesRuns) {
  const std::vector<uint32_t> init{10, 11, 12, 13, 14};
  const uint32_t values[] = {7, 8, 9};
  struct Case {
    const char* what;
    uint32_t index, insertCount, deleteCount;
    bool withValues;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"equal counts", 1, 2, 2, true, {10, 7, 8, 13, 14}},
      {"more deleted", 1, 1, 3, true, {10, 7, 14}},
      {"more inserted, growing", 4, 3, 1, true, {10, 11, 12, 13, 7, 8, 9}},
      {"delete only", 0, 0, 5, true, {}},
      {"at the end", 5, 2, 0, true, {10, 11, 12, 13, 14, 7, 8}},
      {"without values writes zero", 2, 3, 1, false, {10, 11, 0, 0, 0, 13, 14}},
  };
  for (const Case& c : cases) {
    DataList<uint32_t> d(nullptr, 5, init.data());
    d.splice(c.index, c.insertCount, c.deleteCount, c.withValues ? values : nullptr);
    EXPECT_EQ(elements(d), c.expected) << c.what;
  }
}

TEST_F(GuardedList, SpliceFromAnotherListOrItself) {
  const double a[] = {1, 2, 3, 4};
  const double b[] = {50, 60, 70};
  DataList<double> d(nullptr, 4, a);
  DataList<double> other(nullptr, 3, b);
  d.spliceFrom(1, 2, 1, other, 1);
  EXPECT_EQ(elements(d), (std::vector<double>{1, 60, 70, 3, 4}));

  // From itself, with growth: the source range is read before the storage moves.
  d.spliceFrom(0, 5, 0, d, 0);
  EXPECT_EQ(elements(d), (std::vector<double>{1, 60, 70, 3, 4, 1, 60, 70, 3, 4}));
}

TEST_F(GuardedList, ResizeClearsTheRangeBetweenTheLengths) {
  const int32_t init[] = {1, 2, 3, 4, 5};
  DataList<int32_t> d(nullptr, 5, init);
  d.resize(2);
  EXPECT_EQ(elements(d), (std::vector<int32_t>{1, 2}));
  d.resize(5);
  EXPECT_EQ(elements(d), (std::vector<int32_t>{1, 2, 0, 0, 0})) << "no stale words come back";
  d.resize(20);
  EXPECT_EQ(d.length(), 20u);
  EXPECT_EQ(d.get(19), 0);
}

TEST_F(GuardedList, SetCapacityCopiesWhatFits) {
  const double init[] = {1, 2, 3, 4, 5, 6};
  DataList<double> d(nullptr, 6, init);
  d.setCapacity(100);
  EXPECT_EQ(d.capacity(), 125u) << "808 bytes take the 1008-byte class";
  EXPECT_EQ(elements(d), (std::vector<double>(init, init + 6)));
  d.setCapacity(2);
  EXPECT_EQ(d.capacity(), 4u);
  EXPECT_EQ(elements(d), (std::vector<double>{1, 2, 3, 4}));
}

TEST_F(GuardedList, RemoveReverseAndSearch) {
  int x[4];
  Pointers p(nullptr);
  for (int& e : x) p.add(&e);
  EXPECT_EQ(p.indexOf(&x[2]), 2);
  EXPECT_EQ(p.indexOf(nullptr), -1);
  EXPECT_EQ(p.removeAt(1), &x[1]);
  EXPECT_EQ(elements(p), (std::vector<int*>{&x[0], &x[2], &x[3]}));
  EXPECT_EQ(p.removeLast(), &x[3]);
  EXPECT_EQ(elements(p), (std::vector<int*>{&x[0], &x[2]}));

  const double init[] = {1, 2, 3};
  DataList<double> d(nullptr, 3, init);
  d.reverse();
  EXPECT_EQ(elements(d), (std::vector<double>{3, 2, 1}));
  EXPECT_EQ(d.removeAt(0), 3);
  EXPECT_EQ(elements(d), (std::vector<double>{2, 1}));
}

TEST_F(GuardedList, SetLengthRawIsCaughtByTheNextCheckUntilSetLengthRepairsIt) {
  Ints d(nullptr, 8);
  d.setLength(3);
  EXPECT_EQ(d.length(), 3u);
  d.setLengthRaw(5);
  EXPECT_EQ(d.header().length, 5u);
  EXPECT_DEATH(d.length(), "");
  d.setLength(5);
  EXPECT_EQ(d.length(), 5u);
}

TEST_F(GuardedList, DestroyLeavesNoStorageAndRunsOnce) {
  Doubles d(nullptr);
  d.add(1);
  d.destroy();
  EXPECT_TRUE(d.isDestroyed());
  EXPECT_EQ(d.header().length, 0u);
  EXPECT_EQ(d.header().gc, nullptr);
  d.destroy();
  EXPECT_TRUE(d.isDestroyed());
}

using GuardedListDeathTest = GuardedList;

TEST_F(GuardedListDeathTest, ACorruptedLengthOrCheckWordEndsTheProcess) {
  struct Case {
    const char* what;
    void (*corrupt)(Pointers&);
  } corruptions[] = {
      {"length word", [](Pointers& p) { p.header().length += 1; }},
      {"check word", [](Pointers& p) { p.header().data->check ^= 0x100; }},
  };
  struct Op {
    const char* what;
    void (*run)(Pointers&);
  } ops[] = {
      {"length", [](Pointers& p) { (void)p.length(); }},     {"add", [](Pointers& p) { p.add(nullptr); }},
      {"insert", [](Pointers& p) { p.insert(0, nullptr); }}, {"clear", [](Pointers& p) { p.clear(); }},
      {"removeAt", [](Pointers& p) { p.removeAt(0); }},
  };
  for (const Case& c : corruptions) {
    for (const Op& op : ops) {
      EXPECT_DEATH(
          {
            Pointers p(nullptr);
            int x;
            p.add(&x);
            p.add(&x);
            c.corrupt(p);
            op.run(p);
          },
          "")
          << c.what << " then " << op.what;
    }
  }
  // get and set do not check: the owner's tracer and hot paths read through them.
  Pointers p(nullptr);
  p.add(nullptr);
  p.header().length = 2;
  EXPECT_EQ(p.get(0), nullptr);
  p.header().length = 1;
}

TEST_F(GuardedListDeathTest, ALengthOf2To27AbortsAsTooLarge) {
  DataList<double> d(nullptr);
  d.setLength(list_limits::kMaxLength);  // allowed: callers promise the capacity
  d.setLength(0);
  EXPECT_DEATH(d.setLength(1u << 27),
               "Implementation limit exceeded: attempting to allocate too-large object");
  EXPECT_DEATH(d.resize(1u << 27), "Implementation limit exceeded");
  EXPECT_DEATH(DataList<double>(nullptr, list_limits::kMaxPlain8Capacity + 1),
               "Implementation limit exceeded");
  EXPECT_DEATH(d.setCapacity(list_limits::kMaxPlain8Capacity + 1), "Implementation limit exceeded");
}

}  // namespace
}  // namespace korvex
