// The canvas lock protocol, clearing, the bitmap description, the sub-canvas and the integrity check.
#include "player/movie/canvas/canvas.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace coreplayer {
namespace {

class TestOwner : public CanvasOwner {
 public:
  SurfaceLock& surfaceLock() override { return lock; }
  SurfaceLock lock;
};

// A canvas over its own memory; counts the lock hooks.
class MemoryCanvas : public Canvas {
 public:
  MemoryCanvas(CanvasOwner* owner, int32_t w, int32_t h, uint32_t fmt, bool bottomUp = false)
      : Canvas(owner, w, h, fmt, 0), bottomUp_(bottomUp) {
    int32_t stride = w * std::max(bytesPerPixel(fmt), 1);
    memory.assign(static_cast<size_t>(stride) * h, 0xAB);
    setPixels(memory.data());
    setRowBytes(stride);
    setPixelEnd(memory.data() + memory.size());
  }
  bool hasStorage() const override { return true; }
  bool isBottomUp() const override { return bottomUp_; }
  void onUnlock(bool discard) override {
    unlocks++;
    lastDiscard = discard;
  }
  void dropPixels() { setPixels(nullptr); }

  std::vector<uint8_t> memory;
  int unlocks = 0;
  bool lastDiscard = false;

 private:
  bool bottomUp_;
};

// Band workers lock one canvas at once; a canvas that no view owns must count those locks exactly, or
// the pixels go away under a band that still holds its lock.
TEST(CanvasTest, ConcurrentLocksOfAnUnownedCanvasAreCountedExactly) {
  MemoryCanvas canvas(nullptr, 4, 4, kPixelArgb32);
  ASSERT_TRUE(canvas.lock(nullptr));  // held over the whole run, as the filter pass holds its target
  std::vector<std::thread> bands;
  for (int t = 0; t < 8; t++) {
    bands.emplace_back([&canvas] {
      for (int i = 0; i < 20000; i++) {
        if (!canvas.lock(nullptr)) return;
        canvas.unlock(false);
      }
    });
  }
  for (std::thread& band : bands) band.join();
  EXPECT_EQ(canvas.lockCount(), 1);
  EXPECT_EQ(canvas.unlocks, 0);
  canvas.unlock(false);
  EXPECT_EQ(canvas.unlocks, 1);
}

TEST(CanvasTest, LockClampsTheFirstRectangleAndNestsWithoutChangingIt) {
  TestOwner owner;
  struct Case {
    PixelRect rect;
    bool locks;
    PixelRect stored;
  };
  const Case cases[] = {
      {{-5, 10, -5, 10}, true, {0, 4, 0, 4}},
      {{10, 20, 0, 4}, false, {10, 4, 0, 4}},  // entirely to the right: only xmax is clamped
      {{1, 1, 0, 4}, false, {1, 1, 0, 4}},
      {{1, 3, 2, 3}, true, {1, 3, 2, 3}},
  };
  for (const Case& c : cases) {
    MemoryCanvas canvas(&owner, 4, 4, kPixelArgb32);
    EXPECT_EQ(canvas.lock(&c.rect), c.locks);
    EXPECT_EQ(canvas.lockRect(), c.stored);
    EXPECT_EQ(canvas.lockCount(), c.locks ? 1 : 0);
  }

  MemoryCanvas canvas(&owner, 4, 4, kPixelArgb32);
  EXPECT_EQ(canvas.getBaseAddress(), nullptr) << "pixel memory exists, but the canvas is not locked";
  PixelRect first{1, 2, 1, 2}, second{0, 4, 0, 4};
  ASSERT_TRUE(canvas.lock(&first));
  ASSERT_TRUE(canvas.lock(&second));
  EXPECT_EQ(canvas.lockRect(), first);
  EXPECT_EQ(canvas.getBaseAddress(), canvas.memory.data());
  canvas.unlock(true);
  EXPECT_EQ(canvas.unlocks, 0);
  canvas.unlock(true);
  EXPECT_EQ(canvas.unlocks, 1);
  EXPECT_TRUE(canvas.lastDiscard);
  EXPECT_EQ(canvas.getBaseAddress(), nullptr);
  EXPECT_EQ(canvas.lockRect(), first) << "the rectangle outlives the last unlock";

  canvas.dropPixels();
  EXPECT_FALSE(canvas.lock(nullptr)) << "no pixel memory";
  EXPECT_EQ(canvas.lockCount(), 0);
}

TEST(CanvasTest, SizesFormatsAndBitmapDescription) {
  TestOwner owner;
  EXPECT_EQ(bitsPerPixel(0), 16);
  EXPECT_EQ(bitsPerPixel(2), 32);
  EXPECT_EQ(bitsPerPixel(3), 0);
  EXPECT_EQ(bytesPerPixel(7), 0);

  MemoryCanvas wide(&owner, 100, 50, kPixelArgb32);
  EXPECT_EQ(wide.getByteSize(), 20000);
  MemoryCanvas a(&owner, 2, 2, kPixelRgb555), b(&owner, 2, 2, kPixelRgb32);
  EXPECT_GT(b.serial(), a.serial());

  BitmapRecord rec;
  ASSERT_TRUE(a.describeBitmap(&rec));
  EXPECT_EQ(rec.format.get(), 4);
  EXPECT_EQ(rec.rowBytes.get(), 4);
  ASSERT_TRUE(b.describeBitmap(&rec));
  EXPECT_EQ(rec.format.get(), 5);
  EXPECT_EQ(rec.pixels.get(), b.memory.data());
  EXPECT_EQ(b.lockCount(), 0);

  MemoryCanvas flipped(&owner, 3, 5, kPixelArgb32, true);
  ASSERT_TRUE(flipped.describeBitmap(&rec));
  EXPECT_EQ(rec.pixels.get(), flipped.memory.data() + 12 * 4) << "the top image row is the last in memory";
  EXPECT_EQ(rec.rowBytes.get(), -12);
}

TEST(CanvasTest, ClearRectZeroesOnlyTheSurfacePartOfTheRectangle) {
  TestOwner owner;
  MemoryCanvas canvas(&owner, 4, 3, kPixelArgb32);
  PixelRect r{2, 9, -1, 2};
  canvas.clearRect(&r);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 4; x++) {
      bool cleared = x >= 2 && y < 2;
      EXPECT_EQ(canvas.memory[static_cast<size_t>(y * 16 + x * 4)], cleared ? 0 : 0xAB) << x << "," << y;
    }
  EXPECT_EQ(canvas.lockCount(), 0);

  MemoryCanvas flipped(&owner, 2, 3, kPixelArgb32, true);
  PixelRect top{0, 2, 0, 1};
  flipped.clearRect(&top);
  EXPECT_EQ(flipped.memory[16], 0) << "image row 0 is memory row 2";
  EXPECT_EQ(flipped.memory[0], 0xAB);
}

TEST(CanvasTest, RowsCountFromTheTopImageRowAndEmptyAreasDoNotLock) {
  TestOwner owner;
  MemoryCanvas down(&owner, 3, 4, kPixelArgb32), up(&owner, 3, 4, kPixelArgb32, true);
  EXPECT_EQ(down.row(1), down.memory.data() + 12);
  EXPECT_EQ(down.rowStep(), 12);
  EXPECT_EQ(up.row(0), up.memory.data() + 3 * 12) << "the top image row is the last in memory";
  EXPECT_EQ(up.rowStep(), -12);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(up.pixel32(2, 3)), up.memory.data() + 8);
  EXPECT_FALSE(MemoryCanvas(&owner, 2, 2, kPixelRgb555).is32Bit());
  EXPECT_TRUE(up.is32Bit());

  EXPECT_FALSE(down.lock(SRECT::empty()));
  EXPECT_FALSE(down.lock(SRECT{1, 1, 0, 4}));
  EXPECT_EQ(down.lockCount(), 0);
  ASSERT_TRUE(down.lock(SRECT{1, 9, -2, 2}));
  EXPECT_EQ(down.lockRect(), (PixelRect{1, 3, 0, 2}));
  down.unlock(false);
}

TEST(CanvasTest, SubCanvasAddressesTheParentRectangle) {
  TestOwner owner;
  MemoryCanvas parent(&owner, 10, 10, kPixelArgb32);
  {
    PixelRect origin{2, 6, 1, 3};
    SubCanvas sub(&parent, &origin);
    EXPECT_EQ(sub.width(), 4);
    EXPECT_EQ(sub.height(), 2);
    EXPECT_EQ(sub.format(), parent.format());
    EXPECT_EQ(sub.creationFlags(), 256);
    EXPECT_FALSE(sub.ownsPixels());
    EXPECT_EQ(parent.lockCount(), 1) << "the parent stays locked for the sub-canvas's life";
    ASSERT_TRUE(sub.lock(nullptr));
    EXPECT_EQ(sub.getBaseAddress(), parent.memory.data() + 1 * 40 + 2 * 4);
    EXPECT_EQ(sub.getRowBytes(), 40);
    sub.clearRect(nullptr);
    sub.unlock(false);
    EXPECT_EQ(parent.memory[40 + 8], 0);
    EXPECT_EQ(parent.memory[40 + 4], 0xAB);
    EXPECT_EQ(parent.memory[2 * 40 + 5 * 4 + 3], 0);
    EXPECT_EQ(parent.memory[3 * 40 + 8], 0xAB);
  }
  EXPECT_EQ(parent.lockCount(), 0);
  EXPECT_EQ(parent.unlocks, 1);

  SubCanvas whole(&parent, nullptr);
  EXPECT_EQ(whole.width(), 10);
  EXPECT_EQ(whole.origin(), (PixelRect{0, 10, 0, 10}));
}

TEST(CanvasDeathTest, ATamperedCheckWordEndsTheProcess) {
  TestOwner owner;
  MemoryCanvas canvas(&owner, 4, 4, kPixelArgb32);
  EXPECT_EQ(canvas.width(), 4);
  EXPECT_DEATH(
      {
        *canvas.widthCheckWordForTest() ^= 1;
        (void)canvas.lock(nullptr);
      },
      "memory integrity check failed");
}

}  // namespace
}  // namespace coreplayer
