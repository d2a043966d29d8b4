#include "render/soft/filter_core.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace coreplayer {
namespace {

// A filter that records the bands it is given and fills its destination band with its row numbers.
class BandFilter : public BitmapFilterCore {
 public:
  int32_t legacyKind() const override { return 0; }
  int32_t filterType() const override { return 99; }
  bool growBounds(const SRECT&, const SRECT& in, SRECT* out, int32_t m, const FilterScale&) const override {
    *out = {in.xmin - 3 * m, in.xmax + 3 * m, in.ymin - 5 * m, in.ymax + 5 * m};
    return true;
  }
  bool apply(Canvas*, const SRECT&, Canvas*, const SRECT&, const SRECT&, const FilterScale&) override {
    return true;
  }
  bool applyBand(Canvas*, const SRECT& s, Canvas* dst, const SRECT& d, const SRECT&, const FilterScale&,
                 const void*, const SRECT* aux) override {
    std::lock_guard<std::mutex> g(lock);
    bands.push_back({s, d, aux ? *aux : SRECT{}});
    for (int32_t y = d.ymin; y < d.ymax; y++) {
      for (int32_t x = d.xmin; x < d.xmax; x++) *dst->pixel32(x, y) += 1;
    }
    return !failBand || d.ymin != 0;
  }
  const char* className() const override { return "band"; }
  std::unique_ptr<BitmapFilterCore> clone() const override { return std::make_unique<BandFilter>(); }
  bool equals(const BitmapFilterCore& o) const override { return o.filterType() == filterType(); }

  struct Band {
    SRECT src, dst, aux;
  };
  std::mutex lock;
  std::vector<Band> bands;
  bool failBand = false;
};

class ThreadPool : public FilterWorkerPool {
 public:
  explicit ThreadPool(int n) : threads(n) {}
  int size() const override { return int(threads.size()); }
  int acquireIdle(int max) override { return max; }
  void post(int w, std::function<void()> job) override { threads[w] = std::thread(std::move(job)); }
  void wait(int w) override { threads[w].join(); }
  std::vector<std::thread> threads;
};

TEST(FilterBands, SplitsLargeRegionsIntoBandsCoveringEveryRowOnce) {
  MemoryCanvas src(100, 100, kPixelArgb32), dst(100, 100, kPixelArgb32);
  BandFilter f;
  ThreadPool pool(4);  // three workers plus the caller
  SRECT aux{0, 10, 50, 150};
  ASSERT_TRUE(
      applyFilterInBands(f, &src, {0, 100, 10, 100}, &dst, {0, 100, 0, 90}, {}, {}, nullptr, &aux, &pool));
  ASSERT_EQ(f.bands.size(), 4u);
  for (int y = 0; y < 100; y++) ASSERT_EQ(*dst.pixel32(7, y), y < 90 ? 1u : 0u) << y;
  for (const auto& b : f.bands) {
    EXPECT_EQ(b.src.ymin - 10, b.dst.ymin);
    EXPECT_EQ(b.aux.ymin - 50, b.dst.ymin);
    EXPECT_EQ(b.src.height(), b.dst.height());
  }
  EXPECT_EQ(src.lockCount(), 0);
  EXPECT_EQ(dst.lockCount(), 0);
}

TEST(FilterBands, SmallRegionsAndSingleProcessorsRunOnTheCaller) {
  MemoryCanvas src(100, 100, kPixelArgb32), dst(100, 100, kPixelArgb32);
  BandFilter f;
  ThreadPool pool(4);
  ASSERT_TRUE(
      applyFilterInBands(f, &src, {0, 40, 0, 100}, &dst, {0, 40, 0, 100}, {}, {}, nullptr, nullptr, &pool));
  EXPECT_EQ(f.bands.size(), 1u);  // exactly 4000 pixels
  ThreadPool one(1);
  ASSERT_TRUE(
      applyFilterInBands(f, &src, {0, 100, 0, 100}, &dst, {0, 100, 0, 100}, {}, {}, nullptr, nullptr, &one));
  EXPECT_EQ(f.bands.size(), 2u);
  f.failBand = true;  // a failing worker band fails the whole apply
  EXPECT_FALSE(
      applyFilterInBands(f, &src, {0, 100, 0, 100}, &dst, {0, 100, 0, 100}, {}, {}, nullptr, nullptr, &pool));
  MemoryCanvas none(0, 0, kPixelArgb32);
  EXPECT_FALSE(
      applyFilterInBands(f, &src, {0, 1, 0, 1}, &none, {0, 1, 0, 1}, {}, {}, nullptr, nullptr, &pool));
  EXPECT_EQ(src.lockCount(), 0);
}

struct GpuObject : FilterGpuObject {
  explicit GpuObject(int* live) : live(live) { ++*live; }
  ~GpuObject() override { --*live; }
  int* live;
};

struct GpuContext : FilterGpuContext {
  std::unique_ptr<FilterGpuObject> createObjectFor(BitmapFilterCore&) override {
    made++;
    return std::make_unique<GpuObject>(&live);
  }
  FilterResourceList* resourceList() override { return &list; }
  int made = 0;
  int live = 0;
  FilterResourceList list;
};

TEST(FilterGpuObjects, MadeOnceLinkedOnceAndDroppedWithTheFilterOrTheContext) {
  GpuContext ctx;
  auto a = std::make_unique<BandFilter>();
  BandFilter b;
  FilterGpuObject* first = a->gpuObjectFor(ctx);
  EXPECT_EQ(a->gpuObjectFor(ctx), first);
  b.gpuObjectFor(ctx);
  EXPECT_EQ(ctx.made, 2);
  EXPECT_EQ(ctx.list.count(), 2);
  a.reset();
  EXPECT_EQ(ctx.list.count(), 1);
  EXPECT_EQ(ctx.live, 1);
  ctx.list.releaseAll();
  EXPECT_EQ(ctx.live, 0);
  EXPECT_EQ(b.gpuObject(), nullptr);
  EXPECT_FALSE(ctx.list.contains(&b));
}

TEST(FilterList, ClearDestroysEveryFilter) {
  FilterList list;
  list.append(std::make_unique<BandFilter>());
  list.append(std::make_unique<BandFilter>());
  EXPECT_EQ(list.head->next, list.tail);
  EXPECT_EQ(list.tail->previous, list.head);
  list.clear();
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.head, nullptr);
}

TEST(FilterGrowth, ProbeGivesLeftAndTop) {
  BandFilter f;
  int32_t left = 0, top = 0;
  ASSERT_TRUE(f.growthProbe({}, &left, &top));
  EXPECT_EQ(left, 3);
  EXPECT_EQ(top, 5);
}

TEST(SubtractRect, Table) {
  SRECT a{10, 20, 10, 20};
  struct Case {
    SRECT b;
    std::vector<SRECT> pieces;
  } cases[] = {
      {{0, 5, 0, 5}, {{0, 5, 0, 5}}},  // apart
      {{12, 18, 12, 18}, {}},          // inside
      {SRECT{}, {SRECT{}}},            // empty
      {{0, 30, 0, 30}, {{0, 10, 0, 30}, {20, 30, 0, 30}, {10, 20, 0, 10}, {10, 20, 20, 30}}},
      {{15, 25, 5, 15}, {{20, 25, 5, 15}, {15, 20, 5, 10}}},
  };
  for (const Case& c : cases) {
    SRECT out[4];
    int n = subtractRect(a, c.b, out);
    ASSERT_EQ(n, int(c.pieces.size()));
    for (int i = 0; i < n; i++) EXPECT_EQ(out[i], c.pieces[i]) << i;
  }
}

}  // namespace
}  // namespace coreplayer
