// The GPU display context's renderer as the nodes use it: shape records tessellated into a character's
// slot, the slot cleared when the object cache lets the container go (an eviction, a release of the
// renderer's resources), the container deleted without its callback when the character goes first, and
// corrupt records refused with the slot left empty. Run under the address sanitizer, a slot written after
// its holder went, or a holder left behind, fails.
#include "render/gl/display/gpu_display_renderer.h"

#include <gtest/gtest.h>

#include <vector>

#include "player/movie/node/render_state.h"
#include "render/gl/renderer/gl_renderer.h"
#include "render/gl/vector/gpu_object_cache.h"
#include "tests/player/movie/shape_records.h"
#include "tests/render/gl/renderer/renderer_test_world.h"

namespace coreplayer {
namespace {

// DefineShape records from the style arrays: one red fill, a square of `size` twips.
std::vector<uint8_t> redSquareRecords(int32_t size) {
  std::vector<uint8_t> bytes = {1, 0x00, 0xFF, 0x00, 0x00, 0};
  ShapeRecords(1, 0)
      .style(-1, 1, -1, true, 0, 0)
      .line(size, 0)
      .line(0, size)
      .line(-size, 0)
      .line(0, -size)
      .endInto(&bytes);
  return bytes;
}

class GPUDisplayRendererSlots : public testing::RendererWorld {
 protected:
  bool tessellate(const std::vector<uint8_t>& bytes, GpuCachedObject** slot) {
    GpuShapeRecords records;
    records.data = bytes.data();
    records.length = int32_t(bytes.size());
    records.tagCode = 2;
    return display().tessellate(records, false, slot);
  }
  GPUDisplayRenderer& display() { return *static_cast<GPUDisplayRenderer*>(context->gpuRenderer()); }
};

TEST_F(GPUDisplayRendererSlots, TheCacheClearsTheSlotsOfTheContainersItLetsGo) {
  ASSERT_NE(context->gpuRenderer(), nullptr);
  EXPECT_EQ(context->gpuRenderer()->compositing()->cacheKind(), 0);
  const std::vector<uint8_t> square = redSquareRecords(400);
  GpuCachedObject* first = nullptr;
  GpuCachedObject* second = nullptr;
  ASSERT_TRUE(tessellate(square, &first));
  ASSERT_TRUE(tessellate(square, &second));
  ASSERT_NE(first, nullptr);
  GPUObjectCache& cache = renderer->objectCache();
  EXPECT_GT(cache.totalCost(), 0);
  // A budget below both containers evicts the older: its slot is cleared.
  cache.setBudget(1);
  EXPECT_EQ(first, nullptr);
  EXPECT_NE(second, nullptr);
  cache.setBudget(0x1400000);
  // The renderer's release lets every container go.
  renderer->releaseGLResources();
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(cache.totalCost(), 0);
  EXPECT_EQ(display().tessellations(), 2);
}

TEST_F(GPUDisplayRendererSlots, ACharacterGoingFirstTakesItsContainerWithoutTheCallback) {
  GpuCachedObject* slot = nullptr;
  ASSERT_TRUE(tessellate(redSquareRecords(400), &slot));
  GPUObjectCache& cache = renderer->objectCache();
  ASSERT_NE(cache.newest(), nullptr);
  GpuCachedObject* held = slot;
  slot = nullptr;  // as CharacterDef::destroy does before it tells the object
  held->ownerGone();
  EXPECT_EQ(cache.newest(), nullptr);
  EXPECT_EQ(cache.totalCost(), 0);
  renderer->releaseGLResources();  // nothing is left to clear a slot that went
}

TEST_F(GPUDisplayRendererSlots, CorruptRecordsAreRefusedWithTheSlotEmpty) {
  GpuCachedObject* slot = nullptr;
  const std::vector<uint8_t> unknownFill = {1, 0x33, 0, 0, 0};
  EXPECT_FALSE(tessellate(unknownFill, &slot));
  const std::vector<uint8_t> cutStyles = {0xFF, 0x01};  // a long style count without its second byte
  EXPECT_FALSE(tessellate(cutStyles, &slot));
  EXPECT_FALSE(tessellate({}, &slot));
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(renderer->objectCache().newest(), nullptr);
  // Drawing outside an update pass draws nothing and touches nothing.
  ASSERT_TRUE(tessellate(redSquareRecords(400), &slot));
  RenderState state;
  display().drawShape(slot, state, nullptr);
  display().drawMorph(slot, state, 0.5f, nullptr);
  renderer->releaseGLResources();  // clears the slot while it is still there
  EXPECT_EQ(slot, nullptr);
}

}  // namespace
}  // namespace coreplayer
