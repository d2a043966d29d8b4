#include "render/stage3d/device3d.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "player/core/avm/player_messages.h"
#include "tests/render/stage3d/support/device_world.h"

namespace stage3d_testing {
namespace {

using namespace coreplayer;

TEST(DeviceAccounting, LimitsPerKindAndVersion) {
  Log log;
  RecordingDevice d(log, kProfileStandard, 30);
  for (int i = 0; i < 4096; i++) ASSERT_TRUE(d.chargeResource(kResourceTexture, 16));
  EXPECT_FALSE(d.chargeResource(kResourceTexture, 16)) << "the 4097th texture";
  EXPECT_TRUE(d.chargeResource(kResourceCubeTexture, 16)) << "cube textures are counted apart";
  EXPECT_FALSE(d.chargeResource(kResourceVertexBuffer, (uint64_t{256} << 20) + 1)) << "over the memory limit";
  EXPECT_FALSE(d.chargeResource(3, 0)) << "3 is no resource kind";

  RecordingDevice late(log, kProfileStandard, 77);
  for (int i = 0; i < 4097; i++) ASSERT_TRUE(late.chargeResource(kResourceTexture, 16));
  EXPECT_TRUE(late.chargeResource(kResourceProgram, uint64_t{1} << 30))
      << "version 77 charges whatever it is";
}

TEST(DeviceAccounting, TextureEstimates) {
  struct Case {
    int32_t w, h;
    uint32_t format;
    bool withoutMipmaps;
    uint64_t bytes;
  } cases[] = {
      {256, 256, 1, false, 393216},  // bgra with its mip chain
      {256, 256, 1, true, 262144},   // a rectangle texture
      {5, 5, 6, true, 4 * 8},        // 2 x 2 blocks of 8 bytes
      {4, 4, 8, false, 24},          // one 16-byte block plus half
      {3, 7, 9, true, 42},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Device3D::estimateTextureMemory(c.w, c.h, c.format, c.withoutMipmaps), c.bytes)
        << c.w << "x" << c.h << " format " << c.format;
  }
  EXPECT_EQ(Device3D::textureCharge(kResourceTexture, 256, 256, 1), 393216u);
  EXPECT_EQ(Device3D::textureCharge(kResourceCubeTexture, 256, 256, 1), 6u * 393216u);
  EXPECT_EQ(Device3D::textureCharge(kResourceRectangleTexture, 256, 256, 1), 262144u);
  EXPECT_EQ(Device3D::textureCharge(kResourceVertexBuffer, 256, 256, 1), 0u);
}

TEST(DeviceAccounting, CompressedClassesReturnTheirCharge) {
  Log log;
  auto d = std::make_unique<RecordingDevice>(log, kProfileStandard);
  struct Made {
    Texture3DBase* texture;
    uint32_t cls;
  };
  std::vector<Made> made;
  auto charge = [&](Texture3DBase* t, uint64_t bytes, uint32_t cls) {
    ASSERT_TRUE(d->chargeResource(t->kind(), bytes, t->requestedFormat));
    t->setChargedMemory(bytes);
    made.push_back({t, cls});
  };
  charge(d->createTexture(64, 64, 6, false, 0), Device3D::textureCharge(kResourceTexture, 64, 64, 6), 0);
  charge(d->createCubeTexture(64, 12, false, 0), Device3D::textureCharge(kResourceCubeTexture, 64, 64, 12),
         1);
  charge(d->createRectangleTexture(64, 32, 8, false),
         Device3D::textureCharge(kResourceRectangleTexture, 64, 32, 8), 2);
  charge(d->createTexture(64, 64, 1, false, 0), Device3D::textureCharge(kResourceTexture, 64, 64, 1), 3);
  EXPECT_EQ(d->compressedCount(0), 1u);
  EXPECT_EQ(d->compressedMemory(0), 3072u);
  EXPECT_EQ(d->compressedCount(1), 1u);
  EXPECT_EQ(d->compressedMemory(1), 6u * 3072u);
  EXPECT_EQ(d->compressedCount(2), 1u);
  EXPECT_EQ(d->compressedMemory(2), 2048u);
  EXPECT_EQ(d->countInUse(kResourceTexture), 2u);
  // A compressed texture whose back end fell back to "bgra" still returns its class charge.
  made[0].texture->setCompressedEncoding(0);
  EXPECT_EQ(made[0].texture->format, 1u);
  for (const Made& m : made) m.texture->release();
  for (uint32_t cls = 0; cls < 3; cls++) {
    EXPECT_EQ(d->compressedCount(cls), 0u);
    EXPECT_EQ(d->compressedMemory(cls), 0u);
  }
  EXPECT_EQ(d->totalMemory(), 0u);
  EXPECT_EQ(d->countInUse(kResourceTexture), 0u);
}

TEST(DeviceAccounting, IdentifiersSkipAllBitsSet) {
  Log log;
  RecordingDevice d(log, kProfileBaseline);
  EXPECT_EQ(d.nextResourceId(), 2u) << "the counter starts at 1";
  d.setIdCounter(0xFFFFFFFDu);
  EXPECT_EQ(d.nextResourceId(), 0xFFFFFFFEu);
  EXPECT_EQ(d.nextResourceId(), 1u);
  EXPECT_EQ(d.nextResourceId(), 2u);
  IndexBuffer3DResource* ib = d.createIndexBuffer(3, 0);
  const uint32_t before = ib->id();
  ib->renewId();
  EXPECT_NE(ib->id(), before);
  ib->release();
}

TEST(DeviceAccounting, ProgramCreationChargeIsReturnedOnce) {
  Log log;
  RecordingDevice d(log, kProfileBaseline);
  Program3DResource* p = d.createProgram();
  ASSERT_TRUE(d.chargeResource(kResourceProgram, 1));
  p->holdsCreationCharge = true;
  d.returnProgramCharge(p);
  d.returnProgramCharge(p);
  EXPECT_EQ(d.memoryInUse(kResourceProgram), 0u);
  EXPECT_EQ(d.countInUse(kResourceProgram), 0u);
  p->release();
}

TEST(DeviceAccounting, BackBufferLimits) {
  Log log;
  RecordingDevice d(log, kProfileBaseline);
  EXPECT_EQ(d.maxBackBufferWidth(), 2048) << "nothing stored: the back end's size";
  struct Case {
    int32_t v, stored;
  } cases[] = {{0, 32}, {31, 32}, {32, 32}, {1000, 1000}, {2049, 2048}, {-1, 2048}};
  for (const Case& c : cases) {
    d.setMaxBackBufferWidth(c.v);
    EXPECT_EQ(d.maxBackBufferWidth(), c.stored) << c.v;
  }
}

TEST(DeviceAccounting, CapabilitiesFromTheFeatureRecord) {
  Log log;
  RecordingDevice d(log, kProfileBaseline);
  for (uint32_t f = 1; f <= 6; f++) EXPECT_TRUE(d.capability(f)) << "all set at construction";
  d.setCapabilitiesFromFeatures((uint64_t{1} << 37) | (uint64_t{1} << 44), 1);
  const bool expected[] = {true, false, false, true, true, false};
  for (uint32_t f = 1; f <= 6; f++) EXPECT_EQ(d.capability(f), expected[f - 1]) << f;
}

class DevicePresent : public DeviceWorld {};

TEST_F(DevicePresent, FirstPresentAfterClearAndRequiredClears) {
  RecordingDevice d(log, kProfileBaseline);
  ASSERT_TRUE(d.configureBackBuffer(64, 64, 0, false, 1, 1));
  bool first = false;
  inPlayer([&] {
    d.clear(0, 0, 0, 1, 1, 0, kClearColor);
    ASSERT_TRUE(d.countDrawCall());
    EXPECT_TRUE(d.presentDevice(false, toplevel, &first));
    EXPECT_TRUE(first);
    EXPECT_EQ(d.drawCallsSincePresent(), 0u);
    EXPECT_EQ(d.backBufferCleared(), 0);
    EXPECT_TRUE(d.presentDevice(false, toplevel, &first));
    EXPECT_FALSE(first);
    // A new clear opens a new frame.
    d.clear(0, 0, 0, 1, 1, 0, kClearColor);
    EXPECT_TRUE(d.presentDevice(false, toplevel, &first));
    EXPECT_TRUE(first);
  });
  log.clear();
  EXPECT_EQ(raisedId([&](korvex::Toplevel* t) { d.presentDevice(true, t, &first); }), 3692);
  EXPECT_STREQ(findPlayerMessage(3692, 0), "All buffers need to be cleared every frame before drawing.");
  EXPECT_EQ(log, Log{}) << "the back end's present is not called";
  EXPECT_FALSE(d.presentDevice(false, nullptr, &first)) << "nothing without a script context";
  EXPECT_EQ(log, Log{});
}

TEST_F(DevicePresent, DrawCallLimit) {
  RecordingDevice d(log, kProfileBaseline);
  for (uint32_t i = 0; i < Device3D::kDrawCallLimit; i++) ASSERT_TRUE(d.countDrawCall());
  EXPECT_FALSE(d.countDrawCall());
}

class DeviceRelease : public DeviceWorld {};

TEST_F(DeviceRelease, AttachedTextureWaitsForAPresentAfterItsTargetLetsGo) {
  RecordingDevice d(log, kProfileStandard);
  ASSERT_TRUE(d.configureBackBuffer(64, 64, 0, false, 1, 1));
  Texture3DBase* t = d.createTexture(32, 32, 1, true, 0);
  const std::string destroyed = "destroy " + std::to_string(t->id());
  ASSERT_TRUE(d.setRenderToTexture(t, false, 0, 0, 0));
  ASSERT_NE(d.selectRenderTarget(nullptr), nullptr);
  EXPECT_EQ(t->attachmentCount(), 1);
  t->release();  // the script's reference; the state still holds one
  auto present = [&] {
    inPlayer([&] {
      d.clear(0, 0, 0, 1, 1, 0, kClearColor);
      d.presentDevice(false, toplevel, nullptr);
    });
  };
  present();  // drops the state's reference: the pooled target still holds the texture
  EXPECT_EQ(d.waitingCount(), 1u);
  EXPECT_EQ(std::count(log.begin(), log.end(), destroyed), 0);
  ASSERT_NE(d.selectRenderTarget(nullptr), nullptr);  // back to the back buffer: the target lets go
  EXPECT_EQ(t->attachmentCount(), 0);
  EXPECT_EQ(d.waitingCount(), 1u) << "only a present destroys";
  present();
  EXPECT_EQ(d.waitingCount(), 0u);
  EXPECT_EQ(std::count(log.begin(), log.end(), destroyed), 1);
}

TEST_F(DeviceRelease, TeardownDestroysTheWaitingThenDetachesFromLastToFirst) {
  auto d = std::make_unique<RecordingDevice>(log, kProfileStandard);
  ASSERT_TRUE(d->configureBackBuffer(64, 64, 0, false, 1, 1));
  Texture3DBase* held = d->createTexture(32, 32, 1, true, 0);
  IndexBuffer3DResource* a = d->createIndexBuffer(3, 0);
  VertexBuffer3DResource* b = d->createVertexBuffer(3, 4, 0, 0);
  Program3DResource* c = d->createProgram();
  ASSERT_TRUE(d->setRenderToTexture(held, false, 0, 0, 0));
  ASSERT_NE(d->selectRenderTarget(nullptr), nullptr);
  held->release();
  const std::string h = std::to_string(held->id());
  log.clear();
  d.reset();
  const Log expected = {"device destroyed",
                        "destroy " + h,
                        "detach " + std::to_string(c->id()),
                        "detach " + std::to_string(b->id()),
                        "detach " + std::to_string(a->id()),
                        "target0 destroy"};
  EXPECT_EQ(log, expected);
  // Detached resources answer queries and go on their own.
  EXPECT_EQ(a->device(), nullptr);
  EXPECT_TRUE(a->isValid());
  a->release();
  b->release();
  c->release();
}

// Upload workers drop references and attach while the main thread presents; ThreadSanitizer (label tsan)
// checks the release lock.
TEST_F(DeviceRelease, WorkerReleasesRaceWithPresents) {
  RecordingDevice d(log, kProfileStandard);
  ASSERT_TRUE(d.configureBackBuffer(64, 64, 0, false, 1, 1));
  constexpr int kTextures = 64;
  std::vector<Texture3DBase*> textures;
  for (int i = 0; i < kTextures; i++) {
    Texture3DBase* t = d.createTexture(4, 4, 1, false, 0);
    t->addAttachment();
    textures.push_back(t);
  }
  std::atomic<bool> done{false};
  std::thread worker([&] {
    // The last reference goes while attached (the texture waits), then the attachment.
    for (Texture3DBase* t : textures) {
      t->addAttachment();
      t->dropAttachment();
      t->release();
      t->dropAttachment();
    }
    done = true;
  });
  inPlayer([&] {
    while (!done) d.presentDevice(false, toplevel, nullptr);
    d.presentDevice(false, toplevel, nullptr);
  });
  worker.join();
  EXPECT_EQ(d.waitingCount(), 0u);
  EXPECT_TRUE(d.resources().empty());
}

}  // namespace
}  // namespace stage3d_testing
