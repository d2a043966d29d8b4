// The renderer's object cache (eviction order, callbacks before deletion, an entry over the budget, touches)
// and the shape containers drawn part by part.
#include "render/gl/vector/gpu_object_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/gl/programs/draw_setup.h"
#include "render/gl/vector/gpu_shape_builder.h"
#include "tests/render/gl/renderer/renderer_test_world.h"

namespace coreplayer {
namespace {

// An entry of a fixed cost that writes what happens to it into a shared log.
class LoggedEntry : public GPUCacheEntry {
 public:
  LoggedEntry(std::string name, uint32_t cost, std::vector<std::string>* log)
      : name_(std::move(name)), log_(log) {
    addCost(cost);
    setEvictionCallback(
        [](void* user, GPUCacheEntry* e) {
          auto* self = static_cast<LoggedEntry*>(e);
          static_cast<std::vector<std::string>*>(user)->push_back("evict " + self->name_);
        },
        log);
  }
  ~LoggedEntry() override { log_->push_back("delete " + name_); }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

TEST(GPUObjectCacheTest, EachInsertionOverTheBudgetEvictsTheOldestCallbackFirst) {
  std::vector<std::string> log;
  GPUObjectCache cache(100);
  cache.insert(std::make_unique<LoggedEntry>("a", 60, &log));
  EXPECT_TRUE(log.empty());
  cache.insert(std::make_unique<LoggedEntry>("b", 60, &log));
  EXPECT_EQ(log, (std::vector<std::string>{"evict a", "delete a"}));
  cache.insert(std::make_unique<LoggedEntry>("c", 60, &log));
  EXPECT_EQ(log, (std::vector<std::string>{"evict a", "delete a", "evict b", "delete b"}));
  EXPECT_EQ(cache.totalCost(), 60);
  cache.clear();
  EXPECT_EQ(log.back(), "delete c");
  EXPECT_EQ(cache.totalCost(), 0);
  EXPECT_EQ(cache.newest(), nullptr);
}

TEST(GPUObjectCacheTest, AnEntryOverTheBudgetStaysAndDeletingOneLeavesTheCache) {
  std::vector<std::string> log;
  GPUObjectCache cache(100);
  cache.insert(std::make_unique<LoggedEntry>("big", 500, &log));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(cache.totalCost(), 500);
  // The next insertion evicts it.
  auto small = std::make_unique<LoggedEntry>("small", 10, &log);
  GPUCacheEntry* s = small.get();
  cache.insert(std::move(small));
  EXPECT_EQ(log, (std::vector<std::string>{"evict big", "delete big"}));
  delete s;  // its owner may delete it: it leaves the cache without a callback
  EXPECT_EQ(cache.totalCost(), 0);
  EXPECT_EQ(cache.newest(), nullptr);
  EXPECT_EQ(cache.oldest(), nullptr);
}

TEST(GPUObjectCacheTest, TouchMovesAnEntryToTheNewestEnd) {
  std::vector<std::string> log;
  GPUObjectCache cache(1000);
  auto first = std::make_unique<LoggedEntry>("a", 10, &log);
  auto second = std::make_unique<LoggedEntry>("b", 10, &log);
  GPUCacheEntry *a = first.get(), *b = second.get();
  cache.insert(std::move(first));
  cache.insert(std::move(second));
  cache.touch(b);  // already the newest: only its stamp moves
  EXPECT_EQ(cache.newest(), b);
  EXPECT_EQ(cache.oldest(), a);
  EXPECT_EQ(b->stamp(), 0);
  cache.touch(b);
  EXPECT_EQ(b->stamp(), 1);
  cache.touch(a);
  EXPECT_EQ(cache.newest(), a);
  EXPECT_EQ(cache.oldest(), b);
  EXPECT_EQ(a->stamp(), 2);
  EXPECT_EQ(cache.totalCost(), 20);
  cache.setBudget(15);  // lowering the budget evicts the oldest, b, at once
  EXPECT_EQ(log, (std::vector<std::string>{"evict b", "delete b"}));
  cache.insert(std::make_unique<LoggedEntry>("c", 1, &log));  // fits
  EXPECT_EQ(log, (std::vector<std::string>{"evict b", "delete b"}));
  cache.setBudget(0);  // the newest entry stays, as when it was inserted over the budget
  EXPECT_EQ(cache.newest(), cache.oldest());
  EXPECT_EQ(log.size(), 4u);
}

class GPUShapeGroupDraw : public testing::StagePassWorld {};

std::unique_ptr<GPUShape> square(int32_t x, int32_t y, uint32_t argb) {
  GPUShapeBuilder b;
  b.begin(1, 0);
  b.setFill1(1, false);
  b.moveTo(x, y);
  b.lineTo(x + 400, y);
  b.lineTo(x + 400, y + 400);
  b.lineTo(x, y + 400);
  b.lineTo(x, y);
  auto shape = b.end();
  auto fill = std::make_unique<GPUSolidFill>();
  fill->setColor(argb);
  shape->setFillStyle(1, std::move(fill));
  return shape;
}

TEST_F(GPUShapeGroupDraw, PartsDrawInTheOrderTheyWereAdded) {
  GPUObjectCache cache;
  auto group = std::make_unique<GPUShapeGroup>();
  GPUShapeGroup* g = group.get();
  g->addPart(square(0, 0, 0xFFFF0000));
  g->addPart(square(200, 0, 0xFF00FF00));
  g->addPart(square(400, 0, 0xFF0000FF));
  uint32_t parts = 0;
  for (const auto& p : g->parts()) parts += p->memorySize();
  EXPECT_EQ(uint32_t(g->cost()), parts);
  cache.insert(std::move(group));
  DrawTransform t;
  t.matrix.a = t.matrix.d = int32_t(0.05f * 65536);
  begin();
  g->draw(renderer, t);
  auto f = finish();
  EXPECT_EQ(f.pixel(5, 5), 0xFF0000FFu);   // red alone
  EXPECT_EQ(f.pixel(15, 5), 0x00FF00FFu);  // green over red
  EXPECT_EQ(f.pixel(25, 5), 0x0000FFFFu);  // blue over green
  EXPECT_EQ(g->stamp(), 0);                // the draw touched the container
}

TEST_F(GPUShapeGroupDraw, TheRendererKeepsContainersInA20MiBCacheUntilItReleasesItsResources) {
  GPUObjectCache& cache = renderer->objectCache();
  EXPECT_EQ(cache.budget(), 0x1400000);
  std::vector<std::string> log;
  cache.insert(std::make_unique<LoggedEntry>("shape", 1000, &log));
  renderer->releaseGLResources();
  EXPECT_EQ(log, (std::vector<std::string>{"evict shape", "delete shape"}));
  EXPECT_EQ(cache.totalCost(), 0);
  // The renderer's builder makes shapes.
  GPUShapeBuilder& b = renderer->shapeBuilder();
  b.begin(1, 0);
  b.setFill1(1, false);
  b.moveTo(0, 0);
  b.lineTo(100, 0);
  b.lineTo(0, 100);
  b.lineTo(0, 0);
  EXPECT_EQ(b.end()->edges().size(), 3u);
  // Its path recorder rebuilds through that builder.
  GPUPathRecorder& recorder = renderer->pathRecorder();
  recorder.begin(1, 0);
  recorder.setFill1(1);
  recorder.moveTo({0, 0}, {0, 0});
  recorder.lineTo({100, 0}, {200, 0});
  recorder.lineTo({0, 100}, {0, 200});
  recorder.lineTo({0, 0}, {0, 0});
  auto recorded = recorder.end();
  ASSERT_TRUE(recorded->ensureShape(1));
  EXPECT_EQ(recorded->currentShape()->edges()[0].x1, 200);
}

}  // namespace
}  // namespace coreplayer
