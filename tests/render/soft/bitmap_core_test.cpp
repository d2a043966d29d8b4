#include "render/soft/bitmap_core.h"

#include <gtest/gtest.h>

#include <vector>

namespace coreplayer {
namespace {

struct Host : BitmapCoreHost {
  int32_t contentVersion() const override { return version; }
  CanvasFactory* canvasFactory() override { return &view; }
  void signalExternalAlloc(uint64_t b) override { external += int64_t(b); }
  void signalExternalFree(uint64_t b) override { external -= int64_t(b); }
  void bitmapMemoryChanged(const SBitmapCore&, bool isGone) override { gone += isGone; }
  void invalidateTextures(const SBitmapCore&, const SRECT&) override { textures++; }
  int32_t version = 10;
  MemoryCanvasFactory view;
  int64_t external = 0;
  int gone = 0;
  int textures = 0;
};

struct Image : SharedBitmapImage {
  Image(int32_t w, int32_t h, bool a) : w(w), h(h), alpha(a), pixels(size_t(w) * h, 0x40102030u) {}
  bool ensureDecoded() override { return true; }
  bool hasPixels() const override { return true; }
  int32_t width() const override { return w; }
  int32_t height() const override { return h; }
  bool hasAlpha() const override { return alpha; }
  const uint32_t* decodedRow(int32_t y) const override { return pixels.data() + size_t(y) * w; }
  void releaseShare(bool purge) override {
    shares--;
    purged += purge;
  }
  void addShare() override { shares++; }
  int32_t w, h;
  bool alpha;
  std::vector<uint32_t> pixels;
  int shares = 0;
  int purged = 0;
};

struct Display : BitmapListener {
  explicit Display(bool bitmap) : bitmap(bitmap) {}
  bool isBitmapDisplay() const override { return bitmap; }
  SRECT& bitmapDirtyRect() override { return dirty; }
  void setDirty(uint32_t flag) override { flags |= flag; }
  bool bitmap;
  SRECT dirty;
  uint32_t flags = 0;
};

TEST(BitmapCore, SizeLimitsByVersion) {
  struct Case {
    int32_t version, w, h;
    bool valid;
  } cases[] = {
      {9, 2880, 2880, true}, {9, 2881, 1, false}, {10, 8191, 2048, true}, {10, 4096, 4096, false},
      {10, 0, 10, false},    {10, 10, 0, false},  {10, -5, 10, false},
  };
  for (const Case& c : cases) {
    Host host;
    host.version = c.version;
    host.view.maxBytes = uint64_t{1} << 27;
    SBitmapCore core(&host);
    core.initWithSize(c.w, c.h, true, 0, true);
    EXPECT_EQ(core.isValid(), c.valid) << c.version << ": " << c.w << "x" << c.h;
    EXPECT_EQ(core.useCount(), 1);
  }
}

TEST(BitmapCore, FillIsPremultipliedForTransparentBitmapsAndOpaqueOtherwise) {
  Host host;
  SBitmapCore clear(&host), solid(&host);
  clear.initWithSize(3, 2, true, 0x80FF0000u, true);
  solid.initWithSize(3, 2, false, 0x80FF0000u, false);
  for (int y = 0; y < 2; y++) {
    for (int x = 0; x < 3; x++) {
      EXPECT_EQ(clear.row(y)[x], 0x80800000u);
      EXPECT_EQ(solid.row(y)[x], 0xFFFF0000u);
    }
  }
  EXPECT_EQ(clear.canvas()->creationFlags(), 0x10101);
  EXPECT_EQ(solid.canvas()->creationFlags(), 0x10100);
  EXPECT_EQ(static_cast<MemoryCanvas*>(clear.canvas())->lockCount(), 1);  // locked for life
}

TEST(BitmapCore, BottomUpCanvasesAreAddressedFromTheTopRow) {
  Host host;
  host.view.bottomUp = true;
  SBitmapCore core(&host);
  core.initWithSize(4, 3, true, 0, true);
  EXPECT_LT(core.rowStride(), 0);
  core.row(0)[1] = 7;
  EXPECT_EQ(*core.canvas()->pixel32(1, 0), 7u);
}

TEST(BitmapCore, SharedImageMaterialisesOnFirstWrite) {
  Host host;
  Image image(5, 4, false);
  SBitmapCore a(&host), b(&host);
  a.initFromImage(&image);
  b.initFromImage(&image);
  EXPECT_EQ(image.shares, 2);
  EXPECT_EQ(a.getWidth(), 5);
  EXPECT_EQ(a.getHeight(), 4);
  EXPECT_TRUE(a.isValid());
  EXPECT_EQ(a.canvas(), nullptr);
  Display shown(true), other(false);
  a.addListener(&shown);
  a.addListener(&other);

  a.ensureOwnPixels();
  ASSERT_NE(a.canvas(), nullptr);
  EXPECT_FALSE(a.sharesImage());
  EXPECT_TRUE(b.sharesImage());
  EXPECT_EQ(image.shares, 1);
  EXPECT_EQ(image.purged, 1);
  EXPECT_EQ(a.row(3)[4], 0xFF102030u);  // an opaque image gets full alpha
  EXPECT_EQ(shown.flags, SBitmapCore::kDirtyPartial | SBitmapCore::kDirtyWhole);
  EXPECT_EQ(shown.dirty, (SRECT{-1, 6, -1, 5}));
  EXPECT_EQ(other.flags, SBitmapCore::kDirtyWhole);
}

TEST(BitmapCore, ChangesGrowTheDirtyRectangleUnlessSuspended) {
  Host host;
  SBitmapCore core(&host);
  core.initWithSize(20, 20, true, 0, true);
  Display shown(true);
  core.addListener(&shown);
  core.changed({2, 4, 2, 4}, true);
  EXPECT_EQ(shown.dirty, (SRECT{1, 5, 1, 5}));
  core.changed({10, 12, 0, 1}, true);
  EXPECT_EQ(shown.dirty, (SRECT{1, 13, -1, 5}));
  core.changed(SRECT{}, true);
  EXPECT_EQ(shown.dirty, (SRECT{1, 13, -1, 5}));

  shown.dirty.setEmpty();
  shown.flags = 0;
  core.setNotificationsSuspended(true);
  int before = host.textures;
  core.changed({0, 1, 0, 1}, true);
  EXPECT_EQ(host.textures, before + 1);  // textures are told at once
  EXPECT_EQ(shown.flags, 0u);            // displays wait for the unlock
  EXPECT_TRUE(shown.dirty.isEmpty());
}

TEST(BitmapCore, MemoryChargeFollowsOwnershipAndCopies) {
  Host host;
  SBitmapCore core(&host);
  core.initWithSize(10, 10, true, 0, true);
  EXPECT_EQ(host.external, 0);
  core.setMemoryCharged(true);
  core.updateMemoryCharge();
  EXPECT_EQ(host.external, 400);
  core.scaledCopy = std::make_unique<MemoryCanvas>(5, 5, kPixelArgb32);
  core.updateMemoryCharge();
  EXPECT_EQ(host.external, 500);
  core.setMemoryCharged(false);
  core.updateMemoryCharge();
  EXPECT_EQ(host.external, 0);
  core.setMemoryCharged(true);
  core.updateMemoryCharge();
  core.dispose();
  EXPECT_FALSE(core.isValid());
  core.updateMemoryCharge();
  EXPECT_EQ(host.external, 0);
}

TEST(BitmapCore, LastListenerOfAnOwnerlessCoreDestroysIt) {
  Host host;
  SBitmapCore* core = SBitmapCore::create(&host);
  core->initWithSize(4, 4, true, 0, true);
  core->setMemoryCharged(true);
  core->updateMemoryCharge();
  Display d(true);
  core->addListener(&d);
  EXPECT_FALSE(core->removeListener(nullptr));  // the owner lets go
  EXPECT_TRUE(core->removeListener(&d));        // the last display: the core is gone
  EXPECT_EQ(host.external, 0);
  EXPECT_EQ(host.gone, 1);
}

TEST(BitmapCore, CloneCopiesPixelsOrSharesTheSameImage) {
  Host host;
  SBitmapCore src(&host), copy(&host);
  src.initWithSize(3, 3, true, 0xFF00FF00u, true);
  src.row(1)[1] = 0x01020304;
  copy.initClone(src, false);
  EXPECT_EQ(copy.row(1)[1], 0x01020304u);
  EXPECT_EQ(copy.row(0)[0], 0xFF00FF00u);
  EXPECT_EQ(copy.canvas()->creationFlags(), 0x100);

  Image image(2, 2, true);
  SBitmapCore shared(&host), sharedCopy(&host), none(&host), noneCopy(&host);
  shared.initFromImage(&image);
  sharedCopy.initClone(shared, true);
  EXPECT_TRUE(sharedCopy.sharesImage());
  EXPECT_EQ(image.shares, 2);
  none.initEmpty();
  noneCopy.initClone(none, true);
  EXPECT_FALSE(noneCopy.isValid());
}

TEST(BitmapCore, ScrollMovesRowsWithoutOverwritingUnreadOnes) {
  Host host;
  for (auto [dx, dy] : {std::pair{1, 2}, {-2, -1}, {0, 3}, {3, 0}, {5, 0}, {0, -5}}) {
    SBitmapCore core(&host);
    core.initWithSize(5, 5, true, 0, true);
    for (int y = 0; y < 5; y++) {
      for (int x = 0; x < 5; x++) core.row(y)[x] = uint32_t(y * 10 + x);
    }
    core.scroll(dx, dy);
    for (int y = 0; y < 5; y++) {
      for (int x = 0; x < 5; x++) {
        int sx = x - dx, sy = y - dy;
        bool moved = dx > -5 && dx < 5 && dy > -5 && dy < 5 && sx >= 0 && sx < 5 && sy >= 0 && sy < 5;
        uint32_t expected = moved ? uint32_t(sy * 10 + sx) : uint32_t(y * 10 + x);
        ASSERT_EQ(core.row(y)[x], expected) << dx << "," << dy << " at " << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace coreplayer
