// The camera instance's frame step over the host's test-pattern camera and video nodes: pictures reach the
// nodes without encoding when nothing asks for it, the activity level and its reports, a GPU-plane node
// restarting the capture, a stream leaving after its last frame and the codec message, what a publishing
// stream gets (decoded back by libavcodec's flv decoder), the loopback picture with its key frame after
// every switch, a collected node leaving the camera, and a rescan under an instance that holds its camera.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "media/video/camera/camera_instance.h"
#include "media/video/camera/core_camera.h"
#include "media/video/camera/platform_camera.h"
#include "media/video/decode/video_display_decoder.h"
#include "net/rtmp/rtmp_message.h"
#include "platform/host/capture/capture_device.h"
#include "platform/host/clock.h"
#include "platform/host/time_base.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "tests/media/codecs/av_decode.h"
#include "tests/media/video/video_fakes.h"
#include "tests/support/movie_test_env.h"

namespace coreplayer {
namespace {

using host::TestPatternDevice;

class RecordingInstance final : public CameraInstance {
 public:
  using CameraInstance::CameraInstance;
  bool listens = false;
  std::vector<bool> changes;
  int frames = 0;

 protected:
  bool wantsActivity() override { return listens; }
  void activityChanged(bool active) override { changes.push_back(active); }
  void videoFrameDelivered() override { frames++; }
};

class RecordingStream final : public CameraStreamTarget {
 public:
  bool isPublishing() const override { return true; }
  bool connectionUp() const override { return true; }
  uint32_t streamId() const override { return 5; }
  void queueMessage(std::unique_ptr<RtmpMessage> m) override { messages.push_back(std::move(m)); }
  std::vector<std::unique_ptr<RtmpMessage>> messages;
};

class CameraInstanceTest : public ::testing::Test {
 protected:
  CameraInstanceTest() : root_(env_.gc(), slots_, sizeof slots_) {
    for (int i = 0; i < 2; ++i) {
      video_[i].kind = kVideoChar;
      nodes_[i] = slots_[i] = SObject::create(env_.gc());
      nodes_[i]->setCharacter(&video_[i]);
    }
  }
  void SetUp() override {
    host::initTimeBase();
    host::VirtualClock::advanceBy(host::kNanosPerSecond);
    host::CaptureDevices::clear();
    device_ = std::make_shared<TestPatternDevice>();
    host::CaptureDevices::install(device_);
    manager_ = std::make_unique<PlatformCameraManager>();
    camera_ = manager_->findByName("0");
    ASSERT_NE(camera_, nullptr);
    instance_ = std::make_unique<RecordingInstance>(camera_, &host_);
  }
  void TearDown() override {
    instance_.reset();
    manager_.reset();
    host::CaptureDevices::clear();
  }
  // The device sends its next frame, 100 ms pass and the instance steps.
  bool frame() {
    EXPECT_TRUE(device_->deliverFrame());
    host::VirtualClock::advanceBy(100 * host::kNanosPerMilli);
    return instance_->poll();
  }
  // The counter the node's picture shows; -1 without a picture.
  int64_t shown(SObject* node) {
    auto* view = dynamic_cast<NodeVideoDecoder*>(node->videoSource());
    NodeVideoPicture picture;
    if (!view || !view->currentPicture(&picture)) return -1;
    EXPECT_EQ(picture.width, 160);
    EXPECT_EQ(picture.height, 120);
    return TestPatternDevice::readCounter(static_cast<const uint8_t*>(picture.pixels), picture.width,
                                          picture.height, picture.width * 4);
  }

  tarro::testing::MovieTestEnv env_;
  SObject* slots_[2] = {};
  QZgc::GCRoot root_;
  CharacterDef video_[2];
  SObject* nodes_[2] = {};
  testdecode::TestVideoHost host_;
  host::ScopedVirtualClock clock_{0};
  std::shared_ptr<TestPatternDevice> device_;
  std::unique_ptr<PlatformCameraManager> manager_;
  CoreCamera* camera_ = nullptr;
  std::unique_ptr<RecordingInstance> instance_;
};

TEST_F(CameraInstanceTest, WithoutListenersOrStreamsPicturesReachTheNodesUnencoded) {
  camera_->setMotionLevel(100, -1);
  instance_->attachVideo(nodes_[0]);
  instance_->attachVideo(nodes_[1]);
  instance_->attachVideo(nodes_[0]);
  EXPECT_FALSE(instance_->poll()) << "the first step opens the camera; no frame yet";
  EXPECT_TRUE(device_->running());
  for (int64_t n = 0; n < 3; ++n) {
    ASSERT_TRUE(frame()) << n;
    EXPECT_EQ(shown(nodes_[0]), n);
    EXPECT_EQ(shown(nodes_[1]), n) << "every node shows the picture";
  }
  EXPECT_EQ(instance_->frames, 3);
  EXPECT_FALSE(instance_->hasOwnEncoder()) << "nothing was encoded";
  EXPECT_EQ(instance_->activityLevel(), -1) << "the level stays as last computed";
  EXPECT_FALSE(instance_->poll()) << "no new frame, no picture";
  // A node that goes away leaves an empty entry; detaching the last node closes the camera.
  instance_->detachVideo(nodes_[1]);
  EXPECT_EQ(shown(nodes_[1]), -1);
  instance_->detachVideo(nodes_[0]);
  EXPECT_FALSE(instance_->opened());
  EXPECT_FALSE(device_->running());
}

// A rescan made while an instance holds the camera (the player's cameras not reset first) leaves the
// instance on a live camera: the same one, still capturing, while its device is there; retired under "-1"
// once the device went; destroyed by the first rescan after the instance let go.
TEST_F(CameraInstanceTest, ARescanNeverDestroysOrStopsACameraAnInstanceHolds) {
  camera_->setMotionLevel(100, -1);
  instance_->attachVideo(nodes_[0]);
  instance_->poll();
  ASSERT_TRUE(frame());
  manager_->rescan();
  EXPECT_EQ(manager_->findByName("0"), camera_);
  EXPECT_TRUE(device_->running()) << "the replaced fresh camera must not stop the shared device";
  EXPECT_TRUE(frame());
  EXPECT_EQ(shown(nodes_[0]), 1);

  host::CaptureDevices::clear();
  manager_->rescan();
  EXPECT_EQ(manager_->findByName("0"), nullptr);
  std::vector<PlatformCamera*> list = manager_->cameras();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->core(), camera_);
  EXPECT_EQ(camera_->name(), "-1");
  ASSERT_TRUE(frame()) << "the retired camera keeps capturing for its instance";
  EXPECT_EQ(shown(nodes_[0]), 2);
  manager_->rescan();
  EXPECT_EQ(manager_->cameras().size(), 1u) << "still held: retired again";

  instance_.reset();
  manager_->rescan();
  EXPECT_TRUE(manager_->cameras().empty());
  EXPECT_FALSE(device_->running());
}

// A node the collector took leaves the camera's list at the next step; once the last one went the camera
// stops capturing.
TEST_F(CameraInstanceTest, ACollectedNodeLeavesTheListAndTheLastOneStopsTheCapture) {
  camera_->setMotionLevel(100, -1);
  instance_->attachVideo(nodes_[0]);
  instance_->attachVideo(nodes_[1]);
  instance_->poll();
  ASSERT_TRUE(frame());
  const auto entries = [&](bool live) {
    int n = 0;
    for (auto* e = instance_->videos().head(); e; e = e->next)
      n += (AttachedVideoList::nodeOf(e) != nullptr) == live;
    return n;
  };
  const auto collectNode = [&](int i) {
    slots_[i] = nodes_[i] = nullptr;
    env_.gc()->collect(false, false);
    env_.gc()->finishLazySweep();
  };
  collectNode(1);
  ASSERT_EQ(entries(false), 1) << "the node was collected";
  ASSERT_TRUE(frame());
  EXPECT_EQ(entries(false), 0);
  EXPECT_EQ(entries(true), 1);
  EXPECT_EQ(shown(nodes_[0]), 1) << "the other node still shows the camera";
  EXPECT_TRUE(device_->running());

  collectNode(0);
  ASSERT_EQ(entries(false), 1);
  EXPECT_FALSE(instance_->poll());
  EXPECT_TRUE(instance_->videos().empty());
  EXPECT_FALSE(instance_->opened());
  EXPECT_FALSE(camera_->capturing());
  EXPECT_FALSE(device_->running());
}

TEST_F(CameraInstanceTest, ActivityFollowsStillnessAndTheMotionTimeout) {
  struct {
    int32_t stillness, level;
  } cases[] = {{40, 100}, {39, 100}, {100, 0}, {-1, 100}, {70, 50}, {99, 1}};
  for (auto c : cases) EXPECT_EQ(CameraInstance::activityOfStillness(c.stillness), c.level) << c.stillness;

  camera_->setMotionLevel(50, 2000);
  instance_->setActivity(true, 10000);
  instance_->setActivity(false, 11999);
  EXPECT_EQ(instance_->changes, std::vector<bool>{true}) << "1 ms before the time-out it stays active";
  instance_->setActivity(false, 12000);
  EXPECT_EQ(instance_->changes, (std::vector<bool>{true, false}));

  // Through the step: a listener makes the instance measure, and the first picture is all change.
  instance_->changes.clear();
  instance_->listens = true;
  instance_->attachVideo(nodes_[0]);
  instance_->poll();
  ASSERT_TRUE(frame());
  EXPECT_TRUE(instance_->hasOwnEncoder());
  EXPECT_GE(instance_->activityLevel(), 0);
  EXPECT_LE(instance_->activityLevel(), 100);
}

TEST_F(CameraInstanceTest, AGpuPlaneVideoRestartsTheCapture) {
  instance_->attachVideo(nodes_[0]);
  instance_->poll();
  ASSERT_TRUE(camera_->capturing());
  video_[1].kindData.video.flags = 0x80;
  instance_->attachVideo(nodes_[1]);
  EXPECT_FALSE(camera_->capturing());
  instance_->poll();
  EXPECT_TRUE(camera_->capturing()) << "restarted at the next step";
  ASSERT_TRUE(frame());
  EXPECT_EQ(shown(nodes_[1]), 0);
}

TEST_F(CameraInstanceTest, AStreamLeavingGetsItsLastFrameAndTheCodecMessage) {
  RecordingStream stream;
  stream.cameraDetachState = 1;
  stream.cameraDetachOffset = 10;
  int word = 0;
  void* backSlot = &word;
  instance_->attachStream(&stream, &backSlot);
  instance_->poll();
  EXPECT_FALSE(frame()) << "no node to show it";
  ASSERT_EQ(stream.messages.size(), 2u);
  const RtmpMessage& last = *stream.messages[0];
  const RtmpMessage& codec = *stream.messages[1];
  EXPECT_EQ(last.type(), 9);
  EXPECT_EQ(last.payload()[0], 0x12);
  EXPECT_EQ(last.streamId(), 5u);
  EXPECT_EQ(codec.type(), 9);
  EXPECT_EQ(codec.length(), 1u);
  EXPECT_EQ(codec.payload()[0], 2);
  EXPECT_EQ(codec.timestamp(), last.timestamp() + 10);
  EXPECT_EQ(codec.streamId(), 5u);
  EXPECT_TRUE(instance_->streams().empty());
  EXPECT_EQ(backSlot, nullptr) << "the stream's word back at the camera is cleared";
  EXPECT_EQ(stream.cameraDetachState, 0);
  frame();
  EXPECT_EQ(stream.messages.size(), 2u) << "nothing more";
}

TEST_F(CameraInstanceTest, APublishingStreamGetsPicturesTheFlvDecoderReadsBack) {
  camera_->setQuality(0, 90);
  RecordingStream stream;
  instance_->attachStream(&stream, nullptr);
  instance_->poll();
  for (int i = 0; i < 4; ++i) frame();
  ASSERT_EQ(stream.messages.size(), 4u);
  std::vector<std::vector<uint8_t>> packets;
  for (const auto& m : stream.messages) {
    EXPECT_EQ(m->codecId(), 2);
    packets.emplace_back(m->payload() + 1, m->payload() + m->length());
  }
  const testvideo::PeerResult peer = testvideo::peerDecode(AV_CODEC_ID_FLV1, packets);
  EXPECT_EQ(peer.errors, 0);
  // The peer shows a disposable picture only once two reference pictures came: the second is not shown.
  ASSERT_EQ(peer.pictures.size(), 3u);
  // The last picture against frame 3 of the pattern, cropped to its centre, in luma.
  const testvideo::PeerPicture& f = peer.pictures.back();
  ASSERT_EQ(f.width, 160);
  ASSERT_EQ(f.height, 120);
  host::CaptureFrame source;
  TestPatternDevice::paint(&source, 3, 192, 144);
  std::vector<uint8_t> luma;
  for (int32_t y = 0; y < 120; ++y)
    for (int32_t x = 0; x < 160; ++x) {
      const uint8_t* p = source.pixels.data() + size_t(y + 12) * size_t(source.rowBytes) + size_t(x + 16) * 4;
      luma.push_back(uint8_t(std::lround(16 + (65.481 * p[2] + 128.553 * p[1] + 24.966 * p[0]) / 255)));
    }
  const double psnr = testvideo::psnr(luma.data(), f.y.data(), luma.size());
  EXPECT_GT(psnr, 30) << psnr;
}

TEST_F(CameraInstanceTest, LoopbackShowsTheDecodedPictureAndStartsWithAKeyFrame) {
  camera_->setLoopback(true);
  instance_->attachVideo(nodes_[0]);
  instance_->poll();
  ASSERT_TRUE(frame());
  EXPECT_EQ(instance_->displayDecoder()->codecIdFor(false), 2);
  EXPECT_EQ(shown(nodes_[0]), 0);
  ASSERT_TRUE(frame());
  EXPECT_EQ(shown(nodes_[0]), 1);
  camera_->setLoopback(false);
  ASSERT_TRUE(frame());
  EXPECT_EQ(instance_->displayDecoder()->codecIdFor(false), 0);
  EXPECT_EQ(shown(nodes_[0]), 2);
  // A fresh decoder reads the picture right only when it starts with a key frame.
  camera_->setLoopback(true);
  ASSERT_TRUE(frame());
  EXPECT_EQ(instance_->displayDecoder()->codecIdFor(false), 2);
  EXPECT_EQ(shown(nodes_[0]), 3);
}

}  // namespace
}  // namespace coreplayer
