// The render pass's scratch arena and the colour-transform slots of the blend levels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "player/movie/node/render_state.h"

namespace coreplayer {
namespace {

TEST(RenderArenaTest, CarvesEightByteStepsAndReusesItsBlocks) {
  RenderArena arena(64);
  auto* a = static_cast<uint8_t*>(arena.alloc(5));
  auto* b = static_cast<uint8_t*>(arena.alloc(8));
  EXPECT_EQ(b - a, 8);  // 5 rounded up to 8
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
  arena.alloc(48);  // fills the first block
  auto* c = static_cast<uint8_t*>(arena.alloc(8));
  EXPECT_EQ(arena.blockCount(), 2u);
  auto* big = static_cast<uint8_t*>(arena.alloc(200));  // larger than a block: a block of its own size
  EXPECT_EQ(arena.blockCount(), 3u);
  std::memset(big, 0xAB, 200);

  // After a reset the same blocks are handed out again, in order, and zeroing is on request.
  arena.reset();
  EXPECT_EQ(arena.alloc(64), a);
  EXPECT_EQ(arena.alloc(8), c);
  auto* again = static_cast<uint8_t*>(arena.alloc(200, true));
  EXPECT_EQ(again, big);
  for (int i = 0; i < 200; i++) ASSERT_EQ(again[i], 0) << i;
  EXPECT_EQ(arena.blockCount(), 3u);
}

TEST(RenderArenaDeathTest, RefusesMoreThanFourGigabytes) {
  RenderArena arena;
  EXPECT_DEATH(arena.alloc(size_t{0xFFFFFFFF}), "");
}

TEST(BlendStackTest, TransformSlotsStartAsTheIdentity) {
  RenderArena arena(256);
  BlendStack stack;
  ASSERT_TRUE(stack.push(3, nullptr));
  ASSERT_TRUE(stack.push(2, nullptr));
  ColorTransform fade;
  fade.alphaMul = 128;
  fade.updateFlags();

  ColorTransform* heap = stack.transformSlot(0);
  ASSERT_NE(heap, nullptr);
  EXPECT_TRUE(heap->isIdentity());
  *heap = fade;
  EXPECT_EQ(stack.transformSlot(0), heap);  // the slot is kept, and reset
  EXPECT_TRUE(heap->isIdentity());

  ColorTransform* scratch = stack.transformSlot(1, &arena);
  arena.reset();
  EXPECT_EQ(arena.alloc(sizeof(ColorTransform)), scratch);  // carved from the arena
  *scratch = fade;
  EXPECT_EQ(stack.levelTransform(1)->alphaMul, 128);

  // A copy owns private heap copies; freeing or clearing never frees arena memory.
  BlendStack copy(stack);
  ASSERT_NE(copy.levelTransform(1), scratch);
  EXPECT_EQ(*copy.levelTransform(1), fade);
  stack.freeLevelTransform(1);
  EXPECT_EQ(stack.levelTransform(1), nullptr);
  EXPECT_EQ(stack.transformSlot(BlendStack::kMaxLevels), nullptr);
  EXPECT_EQ(stack.transformSlot(-1), nullptr);
  stack.clear();
  copy.clear();
}

}  // namespace
}  // namespace coreplayer
