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
#include "text/engine/fontengine/face/char_data.h"
#include "text/engine/fontengine/face/locale_table.h"
#include "text/engine/layout/paragraph_analysis.h"
#include "text/engine/layout/placement.h"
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

// A Han character inside a DejaVu Sans run goes through the context's fallback table to the device face that
// stands for the fallback lists' Chinese and Japanese names; a character no installed font has keeps the
// primary font's glyph 0.
TEST_F(EngineContextTest, FallbackThroughTheDeviceFonts) {
  TextEngineContext* context = engineContext(globals, nullptr, nullptr);
  ASSERT_NE(context, nullptr);
  fontengine::EngineError status = 0;
  const std::u16string family = u"DejaVu Sans";
  const fontengine::DeviceFontName name{reinterpret_cast<const uint16_t*>(family.data()),
                                        static_cast<uint32_t>(family.size()), 0, 0};
  fontengine::FontFace* dejaVu = context->deviceFontLookup(&status, context->deviceFonts, &name);
  ASSERT_NE(dejaVu, nullptr);
  using fontengine::GlyphBuffer;
  GlyphBuffer* b = GlyphBuffer::create(&context->allocator, &status, 0);
  ASSERT_NE(b, nullptr);
  const std::u16string text = u"A\u6F22B\U0010FFFD";
  GlyphBuffer::appendText(b, reinterpret_cast<const uint16_t*>(text.data()), 0,
                          static_cast<uint32_t>(text.size()), fontengine::nextCodePoint, 0);
  fontengine::analyseParagraphs(b, 0, GlyphBuffer::count(b));
  for (int32_t i = 0; i < GlyphBuffer::count(b); ++i) {
    GlyphBuffer::setFont(b, i, dejaVu);
    GlyphBuffer::setLocale(b, i, fontengine::localeForTag("", 0));
  }
  ASSERT_EQ(GlyphBuffer::count(b), 4);
  EXPECT_EQ(fontengine::shapeAndPlaceRuns(b, 0, 4, context->fallbackFonts, 0), 4);
  EXPECT_EQ(GlyphBuffer::status(b), 0u);
  fontengine::FontFace* han = GlyphBuffer::font(b, 1);
  ASSERT_NE(han, dejaVu);
  EXPECT_EQ(GlyphBuffer::fallbackFont(b, 1), 1u);
  EXPECT_NE(GlyphBuffer::glyph(b, 1), 0);
  EXPECT_EQ(static_cast<uint32_t>(GlyphBuffer::glyph(b, 1)),
            fontengine::FontFace::glyphIndex(&status, han, 0x6F22));
  EXPECT_EQ(fontengine::FontFace::glyphIndex(&status, dejaVu, 0x6F22), 0u);
  const std::u16string droid = u"DroidSansFallback";
  const fontengine::DeviceFontName droidName{reinterpret_cast<const uint16_t*>(droid.data()),
                                             static_cast<uint32_t>(droid.size()), 0, 0};
  fontengine::FontFace* droidFace = context->deviceFontLookup(&status, context->deviceFonts, &droidName);
  ASSERT_NE(droidFace, nullptr);
  EXPECT_EQ(fontengine::FontFace::glyphIndex(&status, droidFace, 0x6F22),
            static_cast<uint32_t>(GlyphBuffer::glyph(b, 1)));
  EXPECT_EQ(fontengine::FontFace::unitsPerEm(&status, droidFace),
            fontengine::FontFace::unitsPerEm(&status, han));
  EXPECT_EQ(GlyphBuffer::font(b, 2), dejaVu);
  EXPECT_EQ(GlyphBuffer::fallbackFont(b, 2), 0u);
  EXPECT_EQ(GlyphBuffer::font(b, 3), dejaVu);
  EXPECT_EQ(GlyphBuffer::glyph(b, 3), 0);
  EXPECT_EQ(GlyphBuffer::slotKind(b, 3), fontengine::kSlotGlyph);
  GlyphBuffer::destroy(b);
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
