// The engine context and its gate: one context per process, waiting for the gate across threads, the
// memory-pressure listener that only tries the gate, the default font, the error rule and the offset
// rotation.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/host/gfx/cg_font.h"
#include "platform/host/globals/ct_globals.h"
#include "text/engine/natives/engine_context.h"
#include "vm/core/error_messages.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/page_heap.h"

namespace textengine {
namespace {

struct EngineContextTest : ::testing::Test {
  host::CTGlobals globals{host::GlobalsOptions{}};

  void SetUp() override {
    QZgc::initEntryLock();
    QZgc::GCHeap::create(QZgc::HeapConfig());
  }
  void TearDown() override {
    releaseEngineContext(globals);
    QZgc::GCHeap::destroy();
  }
};

TEST_F(EngineContextTest, OneContextPerProcessWithItsTables) {
  int owner = 0;
  TextEngineContext* context = engineContext(globals, &owner, nullptr);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(engineContext(globals, nullptr, nullptr), context);
  EXPECT_EQ(context->owner, &owner);
  ASSERT_NE(context->fallbackFonts, nullptr);
  EXPECT_NE(context->fallbackFonts->classLists[44], nullptr);
  EXPECT_EQ(fontengine::queryAllocator(&context->allocator, 3), 1);
  EXPECT_EQ(fontengine::queryAllocator(&context->allocator, 4), 0);

  // The allocator keeps the smaller of both sizes on a resize, small and large blocks alike.
  fontengine::EngineAllocator* a = &context->allocator;
  auto* block = static_cast<uint8_t*>(a->alloc(a, 24));
  for (int i = 0; i < 24; ++i) block[i] = static_cast<uint8_t>(i);
  block = static_cast<uint8_t*>(a->resize(a, block, 5000));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[23], 23);
  block = static_cast<uint8_t*>(a->resize(a, block, 8));
  EXPECT_EQ(block[7], 7);
  a->release(a, block);
}

TEST_F(EngineContextTest, TheDefaultFontOpensOnceWithAZeroFilledRecord) {
  TextEngineContext* context = engineContext(globals, nullptr, nullptr);
  fontengine::EngineError status = 0;
  fontengine::FontFace* face = context->defaultFont(&status);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(context->defaultFont(&status), face);
  EXPECT_EQ(status, 0u);
  auto* record = static_cast<const uint8_t*>(fontengine::FontFace::userData(face));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record, context->defaultFontRecord);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(record[i], 0);
  EXPECT_EQ(fontengine::FontFace::unitsPerEm(&status, face), 1000u);
}

TEST_F(EngineContextTest, FontListsHoldEmbeddedFontObjectsOnce) {
  TextEngineContext* context = engineContext(globals, nullptr, nullptr);
  fontengine::EngineError status = 0;
  fontengine::FontFace* embedded = context->defaultFont(&status);
  std::vector<void*> list;
  addFontToList(list, embedded);
  addFontToList(list, embedded);
  addFontToList(list, nullptr);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], context->defaultFontRecord);
  if (!host::cg::Font::systemFont()) return;
  const std::u16string name = u"DejaVu Sans";
  const fontengine::DeviceFontName request{reinterpret_cast<const uint16_t*>(name.data()),
                                           static_cast<uint32_t>(name.size()), 0, 0};
  fontengine::FontFace* device = context->deviceFontLookup(&status, context->deviceFonts, &request);
  ASSERT_NE(device, nullptr);
  addFontToList(list, device);
  EXPECT_EQ(list.size(), 1u);
}

TEST_F(EngineContextTest, ASecondThreadWaitsForTheGateAndPressureLeavesTheCachesAlone) {
  TextEngineContext* context = engineContext(globals, nullptr, nullptr);
  TextEngineGate& gate = engineGate(globals);
  std::atomic<bool> entered{false};
  std::thread second;
  {
    TextEngineGateScope first(gate);
    ASSERT_TRUE(first.acquired());
    second = std::thread([&] {
      TextEngineGateScope scope(gate);
      entered = scope.acquired();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered);
    context->onMemoryStatus(QZgc::kMemoryFreeRequest, QZgc::kMemoryFreeRequest);
    EXPECT_EQ(context->flushes, 0u);
    TextEngineGateScope tryOnly(gate, true);
    EXPECT_FALSE(tryOnly.acquired());
  }
  second.join();
  EXPECT_TRUE(entered);
  EXPECT_FALSE(gate.busy());
  context->onMemoryStatus(QZgc::kMemoryFreeRequest, QZgc::kMemoryFreeRequest);
  EXPECT_EQ(context->flushes, 1u);
  context->skipMemoryNotices = true;
  context->onMemoryStatus(QZgc::kMemoryFreeRequest, QZgc::kMemoryFreeRequest);
  EXPECT_EQ(context->flushes, 1u);
}

TEST_F(EngineContextTest, TheGateIsReleasedWhenAnExceptionUnwinds) {
  TextEngineGate& gate = engineGate(globals);
  try {
    TextEngineGateScope scope(gate);
    throw 7;
  } catch (int) {
  }
  EXPECT_FALSE(gate.busy());
}

TEST(EngineErrors, KindsMapToScriptErrors) {
  EXPECT_EQ(scriptErrorIdOfEngineError(0), 0);
  EXPECT_EQ(scriptErrorIdOfEngineError(0x10D3601), 1000);
  EXPECT_EQ(scriptErrorIdOfEngineError(0x463303), 2161);
  EXPECT_EQ(scriptErrorIdOfEngineError(0xF53C10), 2161);
  throwIfEngineError(0, nullptr);  // returns
  EXPECT_STREQ(korvex::kErrorMessageTable[0][0], "The system is out of memory.");
}

TEST(EngineGeometry, RotateOffset) {
  struct Case {
    int rotation;
    int32_t x, y;
  } cases[] = {{0, 10, 3}, {1, -3, 10}, {2, -10, -3}, {3, 3, -10}};
  for (const Case& c : cases) {
    int32_t x = 0, y = 0;
    rotateOffset(&x, &y, c.rotation, 10, 3);
    EXPECT_EQ(x, c.x) << c.rotation;
    EXPECT_EQ(y, c.y) << c.rotation;
  }
  int32_t x = 0, y = 0;
  rotateOffset(&x, &y, 1, 10, 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 10);
}

}  // namespace
}  // namespace textengine
