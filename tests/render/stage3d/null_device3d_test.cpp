#include "render/stage3d/null_device3d.h"

#include <gtest/gtest.h>

#include <vector>

#include "player/movie/canvas/canvas.h"
#include "tests/render/stage3d/support/device_world.h"

namespace stage3d_testing {
namespace {

using namespace coreplayer;

// A canvas over a vector that counts its locks.
class CountingCanvas final : public Canvas {
 public:
  CountingCanvas(int32_t width, int32_t height, uint32_t format)
      : Canvas(nullptr, width, height, format, 0), memory_(size_t(width) * size_t(height), 0xABABABABu) {
    setPixels(reinterpret_cast<uint8_t*>(memory_.data()));
    setRowBytes(width * 4);
    setPixelEnd(reinterpret_cast<uint8_t*>(memory_.data() + memory_.size()));
  }
  bool hasStorage() const override { return true; }
  const std::vector<uint32_t>& pixelsNow() const { return memory_; }
  int locks = 0, unlocks = 0;

 protected:
  bool onLock() override {
    locks++;
    return true;
  }
  void onUnlock(bool) override { unlocks++; }

 private:
  std::vector<uint32_t> memory_;
};

TEST(NullDevice, ReadBacksRepeatTheirPattern) {
  NullDevice3D d(true);
  CountingCanvas canvas(5, 7, kPixelArgb32);
  ASSERT_TRUE(d.readPixels(&canvas));
  const std::vector<uint32_t> first = canvas.pixelsNow();
  ASSERT_TRUE(d.readPixels(&canvas));
  EXPECT_EQ(canvas.pixelsNow(), first);
  bool rowsDiffer = false;
  for (int32_t y = 0; y < 7; y++) {
    for (int32_t x = 0; x < 5; x++) {
      EXPECT_EQ(first[size_t(y) * 5 + x] & 0xFFFF00FFu, 0u) << "only the second byte";
      EXPECT_EQ(first[size_t(y) * 5 + x], first[size_t(y) * 5]) << "one value per row";
    }
    rowsDiffer |= first[size_t(y) * 5] != first[0];
  }
  EXPECT_TRUE(rowsDiffer);
  EXPECT_EQ(canvas.locks, 2);
  EXPECT_EQ(canvas.unlocks, 2);

  CountingCanvas other(3, 2, 3);
  EXPECT_TRUE(d.readPixels(&other));
  EXPECT_EQ(other.locks, 1);
  EXPECT_EQ(other.unlocks, 1);
  EXPECT_EQ(other.pixelsNow(), std::vector<uint32_t>(6, 0xABABABABu)) << "format 3 is left untouched";
  EXPECT_FALSE(d.readPixels(nullptr));

  NullDevice3D live(false);
  CountingCanvas untouched(2, 2, kPixelArgb32);
  EXPECT_TRUE(live.readPixels(&untouched));
  EXPECT_EQ(untouched.locks, 0) << "not disposed: the canvas is not touched";
}

TEST(NullDevice, Answers) {
  NullDevice3D disposed(true), empty(false);
  std::string text;
  disposed.driverInfo(text);
  EXPECT_EQ(text, "Invalid");
  empty.driverInfo(text);
  EXPECT_EQ(text, "Empty");
  EXPECT_TRUE(disposed.initialize());
  EXPECT_EQ(disposed.maxTextureSize(), 2048);
  EXPECT_EQ(disposed.maxBackBufferSize(), 2048);
  EXPECT_EQ(disposed.backendCode(), 23);
  EXPECT_EQ(disposed.contextStamp(), 0);
  EXPECT_EQ(disposed.profile(), kProfileNone);
  EXPECT_FALSE(disposed.presentToWindow(nullptr));
  EXPECT_EQ(disposed.createRectangleTexture(4, 4, 1, false), nullptr);
  EXPECT_EQ(disposed.createVideoTexture(), nullptr);
  EXPECT_EQ(disposed.createRenderTarget(true), nullptr);
}

class NullDeviceResources : public DeviceWorld {};

TEST_F(NullDeviceResources, CountedValidAndDetached) {
  auto d = std::make_unique<NullDevice3D>(true);
  Program3DResource* p = d->createProgram();
  const uint8_t junk[3] = {1, 2, 3};
  EXPECT_TRUE(p->isValid());
  EXPECT_EQ(raisedId([&](korvex::Toplevel* t) { EXPECT_TRUE(d->uploadProgram(p, junk, 3, junk, 1, t)); }), -1)
      << "any bytes are accepted";
  EXPECT_TRUE(p->holdsCreationCharge);
  Texture3DBase* t = d->createTexture(8, 8, 6, false, 0);
  Texture3DBase* cube = d->createCubeTexture(8, 1, false, 0);
  IndexBuffer3DResource* ib = d->createIndexBuffer(0, 0);
  VertexBuffer3DResource* vb = d->createVertexBuffer(3, 0, 0, 0);
  EXPECT_TRUE(t->isValid());
  EXPECT_TRUE(t->checkCreation());
  EXPECT_TRUE(t->uploadFromBitmap(nullptr, 0, 0));
  EXPECT_FALSE(t->isComplete(true)) << "uploads store nothing";
  t->setCompressedEncoding(16);
  EXPECT_EQ(t->format, 1u);
  EXPECT_EQ(t->compressedEncoding(), 0u);
  EXPECT_EQ(cube->kind(), kResourceCubeTexture);
  EXPECT_FALSE(ib->isValid()) << "no indices";
  EXPECT_FALSE(vb->isValid()) << "no data per vertex";
  EXPECT_TRUE(ib->uploadFromShorts(nullptr, 0, 0));
  EXPECT_EQ(d->resources().size(), 5u);
  d.reset();
  for (Resource3D* r : std::initializer_list<Resource3D*>{p, t, cube, ib, vb}) {
    EXPECT_EQ(r->device(), nullptr);
    r->release();
  }
}

}  // namespace
}  // namespace stage3d_testing
