// The acquire rules of bitmaps and byte arrays: one acquire per object, no script work while anything is
// held, bitmaps in place (also bottom-up surfaces) and released with their call, byte arrays pinned across
// calls until the extension releases them.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

#include "platform/services/extensions/bitmap_access.h"
#include "platform/services/extensions/extensions_glue.h"
#include "render/soft/bitmap_core.h"
#include "render/soft/surface_canvas.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/platform/services/extensions/extension_world.h"
#include "vm/lib/bytearray_object.h"

namespace extension_testing {
namespace {

using coreplayer::SBitmapCore;
using coreplayer::SRECT;

// Bitmap cores over memory canvases (bottom-up on request) that record what was reported changed.
struct BitmapHost : coreplayer::BitmapCoreHost {
  int32_t contentVersion() const override { return 13; }
  coreplayer::CanvasFactory* canvasFactory() override { return &view; }
  void signalExternalAlloc(uint64_t) override {}
  void signalExternalFree(uint64_t) override {}
  void invalidateTextures(const SBitmapCore&, const SRECT& rect) override { changes.push_back(rect); }
  coreplayer::MemoryCanvasFactory view;
  std::vector<SRECT> changes;
};

std::map<korvex::ScriptObject*, SBitmapCore*>* gCores = nullptr;

SBitmapCore* coreOf(korvex::ScriptObject* object) {
  auto it = gCores->find(object);
  return it == gCores->end() ? nullptr : it->second;
}

const uint8_t* u8(const char* s) {
  return reinterpret_cast<const uint8_t*>(s);
}

class VreAcquireTest : public ExtensionWorld {
 protected:
  void SetUp() override {
    ExtensionWorld::SetUp();
    gCores = &cores_;
    coreplayer::setExtensionBitmapCoreLookup(&coreOf);
  }
  void TearDown() override {
    coreplayer::setExtensionBitmapCoreLookup(nullptr);
    gCores = nullptr;
    ExtensionWorld::TearDown();
  }
  // A 4 x 3 transparent BitmapData (kept in keep[slot]) over a core of its own.
  Atom newBitmap(size_t slot, bool bottomUp) {
    host_.view.bottomUp = bottomUp;
    auto core = std::make_unique<SBitmapCore>(&host_);
    core->initWithSize(4, 3, true, 0, true);
    korvex::ScriptObject* object = korvex::createNativeInstance<korvex::ScriptObject>(
        platformClass(scripts_platform_ids::kClass_BitmapData));
    keep[slot] = object;
    cores_[object] = core.get();
    owned_.push_back(std::move(core));
    return object->toAtom();
  }
  SBitmapCore* bitmapCore(Atom bitmap) { return cores_[object(bitmap)]; }

  BitmapHost host_;
  std::map<korvex::ScriptObject*, SBitmapCore*> cores_;
  std::vector<std::unique_ptr<SBitmapCore>> owned_;
};

TEST_F(VreAcquireTest, OneAcquirePerObjectAndNoScriptWorkWhileHeld) {
  run([&] {
    ExtensionContextObject* context = newContext(2);
    const Atom bitmapAtom = newBitmap(3, false);
    inCall(context, [&] {
      const VREObject bitmap = context->registerValue(bitmapAtom);
      const VREObject bytes = newObject("vexil.utils::ByteArray");
      ASSERT_NE(bytes, 0u);
      const VREObject object = newObject("Object");
      VREByteArray descriptor{};
      VREBitmapData pixels{};
      // Releasing what is not held is refused.
      EXPECT_EQ(VREReleaseByteArray(bytes), VRE_ILLEGAL_STATE);
      EXPECT_EQ(VREReleaseBitmapData(bitmap), VRE_ILLEGAL_STATE);
      EXPECT_EQ(VREInvalidateBitmapDataRect(bitmap, 0, 0, 1, 1), VRE_ILLEGAL_STATE);
      // Objects of another kind are no bitmap or byte array.
      EXPECT_EQ(VREAcquireBitmapData(object, &pixels), VRE_TYPE_MISMATCH);
      EXPECT_EQ(VREAcquireByteArray(object, &descriptor), VRE_TYPE_MISMATCH);

      for (bool holdBitmap : {true, false}) {
        if (holdBitmap) {
          ASSERT_EQ(VREAcquireBitmapData(bitmap, &pixels), VRE_OK);
          EXPECT_EQ(VREAcquireBitmapData(bitmap, &pixels), VRE_ILLEGAL_STATE);
        } else {
          ASSERT_EQ(VREAcquireByteArray(bytes, &descriptor), VRE_OK);
          EXPECT_EQ(VREAcquireByteArray(bytes, &descriptor), VRE_ILLEGAL_STATE);
        }
        VREObject out = 0;
        uint32_t length = 0;
        EXPECT_EQ(VREGetObjectProperty(object, u8("x"), &out, nullptr), VRE_ILLEGAL_STATE) << holdBitmap;
        EXPECT_EQ(VRESetObjectProperty(object, u8("x"), 0, nullptr), VRE_ILLEGAL_STATE) << holdBitmap;
        EXPECT_EQ(VRENewObject(u8("Object"), 0, nullptr, &out, nullptr), VRE_ILLEGAL_STATE) << holdBitmap;
        EXPECT_EQ(VREGetArrayLength(object, &length), VRE_ILLEGAL_STATE) << holdBitmap;
        EXPECT_EQ(VREGetArrayElementAt(object, 0, &out), VRE_ILLEGAL_STATE) << holdBitmap;
        EXPECT_EQ(VRESetArrayElementAt(object, 0, 0), VRE_ILLEGAL_STATE) << holdBitmap;
        EXPECT_EQ(VRESetArrayLength(object, 0), VRE_ILLEGAL_STATE) << holdBitmap;
        // Plain values still work.
        EXPECT_EQ(VRENewObjectFromInt32(1, &out), VRE_OK);
        EXPECT_EQ(holdBitmap ? VREReleaseBitmapData(bitmap) : VREReleaseByteArray(bytes), VRE_OK);
        EXPECT_EQ(VREGetObjectProperty(object, u8("x"), &out, nullptr), VRE_OK) << holdBitmap;
      }
    });
  });
}

TEST_F(VreAcquireTest, BitmapsAreSeenInPlace) {
  run([&] {
    ExtensionContextObject* context = newContext(2);
    for (bool bottomUp : {false, true}) {
      const Atom bitmapAtom = newBitmap(3, bottomUp);
      SBitmapCore* core = bitmapCore(bitmapAtom);
      // The core keeps its own lock on the surface; the extension's comes on top.
      const int32_t locks = core->canvas()->lockCount();
      host_.changes.clear();
      inCall(context, [&] {
        const VREObject bitmap = context->registerValue(bitmapAtom);
        VREBitmapData d{};
        ASSERT_EQ(VREAcquireBitmapData(bitmap, &d), VRE_OK);
        EXPECT_EQ(d.width, 4u);
        EXPECT_EQ(d.height, 3u);
        EXPECT_EQ(d.hasAlpha, 1u);
        EXPECT_EQ(d.isPremultiplied, 1u);
        EXPECT_EQ(core->canvas()->lockCount(), locks + 1);
        EXPECT_EQ(d.rowStride32, 4u);
        EXPECT_EQ(d.isBottomUp, bottomUp ? 1u : 0u);
        // pixels is the lowest-addressed row: the bottom image row of a bottom-up surface.
        EXPECT_EQ(d.pixels, bottomUp ? core->row(2) : core->row(0));
        // Image row 1 is the middle row of three in either order.
        d.pixels[d.rowStride32 + 1] = 0xFF112233;
        d.pixels[d.rowStride32 + 2] = 0xFF112233;
        EXPECT_EQ(VREInvalidateBitmapDataRect(bitmap, 1, 1, 2, 1), VRE_OK);
        // Clamped to the bitmap; wholly outside reports nothing; sums that pass 32 bits do not wrap.
        EXPECT_EQ(VREInvalidateBitmapDataRect(bitmap, 3, 2, 10, 10), VRE_OK);
        EXPECT_EQ(VREInvalidateBitmapDataRect(bitmap, 4, 0, 1, 1), VRE_OK);
        EXPECT_EQ(VREInvalidateBitmapDataRect(bitmap, 1, 0, 0xFFFFFFFFu, 1), VRE_OK);
        EXPECT_EQ(VREReleaseBitmapData(bitmap), VRE_OK);
      });
      EXPECT_EQ(core->getPixel32(1, 1), 0xFF112233u) << bottomUp;
      EXPECT_EQ(core->getPixel32(2, 1), 0xFF112233u) << bottomUp;
      EXPECT_EQ(core->getPixel32(0, 1), 0u) << bottomUp;
      ASSERT_EQ(host_.changes.size(), 3u) << bottomUp;
      EXPECT_EQ(host_.changes[0], (SRECT{1, 3, 1, 2}));
      EXPECT_EQ(host_.changes[1], (SRECT{3, 4, 2, 3}));
      EXPECT_EQ(host_.changes[2], (SRECT{1, 4, 0, 1}));
      EXPECT_EQ(core->canvas()->lockCount(), locks);
    }
  });
}

TEST_F(VreAcquireTest, ACallThatEndsHoldingABitmapReleasesItAndFails) {
  run([&] {
    ExtensionContextObject* context = newContext(2);
    const Atom bitmap = newBitmap(3, false);
    const int32_t locks = bitmapCore(bitmap)->canvas()->lockCount();
    const int32_t error = errorOf([&] {
      context->enterCall();
      VREBitmapData d{};
      EXPECT_EQ(VREAcquireBitmapData(context->registerValue(bitmap), &d), VRE_OK);
      context->leaveCall(true);
    });
    EXPECT_EQ(error, 3503);
    EXPECT_EQ(bitmapCore(bitmap)->canvas()->lockCount(), locks);
    EXPECT_FALSE(context->holdsObjects());
    // Without the test (context initialisers and finalisers) the bitmap goes quietly.
    inCall(context, [&] {
      VREBitmapData d{};
      EXPECT_EQ(VREAcquireBitmapData(context->registerValue(bitmap), &d), VRE_OK);
    });
    EXPECT_EQ(bitmapCore(bitmap)->canvas()->lockCount(), locks);
  });
}

TEST_F(VreAcquireTest, AByteArrayStaysHeldAndPinnedAcrossCalls) {
  run([&] {
    ExtensionContextObject* context = newContext(2);
    Atom array = korvex::kUndefinedAtom;
    inCall(context, [&] {
      array = atomOf(newObject("vexil.utils::ByteArray"));
      keep[3] = object(array);
    });
    auto& bytes = static_cast<korvex::ByteArrayObject*>(object(array))->array();
    bytes.setLength(16);
    uint8_t* held = nullptr;
    const int32_t error = errorOf([&] {
      context->enterCall();
      VREByteArray d{};
      EXPECT_EQ(VREAcquireByteArray(context->registerValue(array), &d), VRE_OK);
      EXPECT_EQ(d.length, 16u);
      held = d.bytes;
      std::memset(held, 0xAB, 16);
      context->leaveCall(true);
    });
    EXPECT_EQ(error, 3503);
    EXPECT_TRUE(context->holdsObjects());
    EXPECT_EQ(bytes.bytes()[15], 0xAB);
    // Script work between the calls moves and clears the array: the held block stays writable.
    bytes.setLength(1 << 20);
    EXPECT_NE(bytes.bytes(), held);
    bytes.clear();
    EXPECT_EQ(errorOf([&] {
                context->enterCall();
                std::memset(held, 0xCD, 16);  // ASan: still the extension's memory
                VREObject out = 0;
                EXPECT_EQ(VRENewObject(u8("Object"), 0, nullptr, &out, nullptr), VRE_ILLEGAL_STATE);
                context->leaveCall(true);
              }),
              3503);
    inCall(context, [&] {
      const VREObject handle = context->registerValue(array);
      EXPECT_EQ(VREReleaseByteArray(handle), VRE_OK);
      VREObject out = 0;
      EXPECT_EQ(VRENewObject(u8("Object"), 0, nullptr, &out, nullptr), VRE_OK);
      // An empty array is acquired with no bytes.
      VREByteArray d{};
      EXPECT_EQ(VREAcquireByteArray(handle, &d), VRE_OK);
      EXPECT_EQ(d.length, 0u);
      EXPECT_EQ(d.bytes, nullptr);
      EXPECT_EQ(VREReleaseByteArray(handle), VRE_OK);
    });
    EXPECT_EQ(bytes.pinCount(), 0u);
  });
}

}  // namespace
}  // namespace extension_testing
