// A legacy NetStream of a real connection to the suite's nginx plays a recording of its "vod" application:
// the NetStream dispatcher's play goes out through the server stream's controller, nginx's statuses reach
// the stream's onStatus, the recording's tags fill the stream's buffer, and a seek the buffer cannot serve
// (nginx allows no seek inside it) is the server's, answered with Seek.Notify. A stream publishing to the
// live application reaches rtmpdump, with what it sends itself and with the host's test-pattern camera
// attached through the dispatcher.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/video/camera/camera_instance.h"
#include "media/video/camera/platform_camera.h"
#include "media/video/stream/method_dispatch.h"
#include "media/video/stream/net_stream_core.h"
#include "net/rtmp/rtmp_protocol.h"
#include "platform/host/capture/capture_device.h"
#include "player/core/player/core_player.h"
#include "tests/media/video/video_fakes.h"
#include "tests/net/rtmp/connection/legacy_connection_movie.h"
#include "tests/net/rtmp/nginx_suite.h"
#include "tests/support/flv_tags.h"
#include "tests/support/python_server.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

std::vector<double>* gStreamIds = nullptr;
std::vector<std::string>* gStreamStatuses = nullptr;
LegacyConnectionMovie* gMovie = nullptr;

void recordStreamId(NativeCallInfo& call) {
  if (gStreamIds && call.argc > 0) gStreamIds->push_back(atomDouble(call.args[0]));
}
void recordStreamStatus(NativeCallInfo& call) {
  ScriptObject* info = call.argc > 0 ? atomObject(call.args[0]) : nullptr;
  if (gStreamStatuses && gMovie && info)
    gStreamStatuses->push_back(gMovie->text(gMovie->property(info, "code")));
}

class StreamNginxTest : public rtmptest::NginxSuite {
 protected:
  static void SetUpTestSuite() {
    rtmptest::NginxSuite::SetUpTestSuite();
    if (!server_) return;
    // Spark and MP3, a keyframe every second.
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=4 -f lavfi -i "
        "sine=frequency=440:duration=4 -c:v flv -g 10 -c:a libmp3lame -ar 22050 -b:a 32k -f flv '" +
        server_->vodFolder() + "/clip.flv'";
    written_ = std::system(command.c_str()) == 0;
    // The same over 30 s, for a stream without a buffer that nginx must not send to its end while the test
    // pauses, resumes and seeks it.
    const std::string longer =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=30 -f lavfi -i "
        "sine=frequency=440:duration=30 -c:v flv -g 10 -c:a libmp3lame -ar 22050 -b:a 32k -flvflags "
        "add_keyframe_index -f flv '" +
        server_->vodFolder() + "/long.flv'";
    written_ = written_ && std::system(longer.c_str()) == 0;
  }
  void SetUp() override {
    rtmptest::NginxSuite::SetUp();
    ASSERT_TRUE(written_) << "ffmpeg could not write the recording (Debian package ffmpeg)";
    gStreamIds = &streamIds;
    gStreamStatuses = &statuses;
    gMovie = &m;
  }
  void TearDown() override {
    gStreamIds = nullptr;
    gStreamStatuses = nullptr;
    gMovie = nullptr;
  }
  std::string url(const char* path) const {
    return "rtmp://127.0.0.1:" + std::to_string(server_->port()) + "/" + path;
  }
  // The dispatcher's method: the stream is the first argument of construction, the id and the named calls,
  // the receiver of the others.
  void dispatch(uint64_t index, std::vector<ScriptAtom> args) {
    NativeCallInfo call{};
    call.player = m.p;
    call.thisValue = stream ? objectAtom(stream) : kUndefinedValue;
    call.index = index;
    call.args = args.data();
    call.argc = int32_t(args.size());
    NetStreamMethodDispatch(call);
  }
  // A legacy NetStream of the connection with the id the server's createStream gave it.
  NetStreamCore* openStream() {
    m.p->enter([&] {
      stream = m.p->legacyBridge()->createScriptObject();
      m.p->getGlobalObject(true)->setSlot(m.p->internName("ns"), objectAtom(stream), 0);
      m.method(stream, "onStatus", &recordStreamStatus);
      dispatch(kStreamConstructLegacy, {objectAtom(stream), objectAtom(m.nc)});
      ScriptObject* responder = m.p->legacyBridge()->createScriptObject();
      m.p->getGlobalObject(true)->setSlot(m.p->internName("responder"), objectAtom(responder), 0);
      m.method(responder, "onResult", &recordStreamId);
      m.run(m.nc, 2, {m.str("createStream"), objectAtom(responder)});
    });
    if (!m.waitFor([&] { return !streamIds.empty(); })) return nullptr;
    m.p->enter([&] {
      dispatch(kStreamSetStreamId, {objectAtom(stream), numberAtom(m.p->gc, streamIds[0])});
    });
    return NetStreamCore::of(stream);
  }
  void call(const char* name, std::vector<ScriptAtom> values) {
    m.p->enter([&] {
      std::vector<ScriptAtom> args = {objectAtom(stream), m.str(name), kNullValue};
      args.insert(args.end(), values.begin(), values.end());
      dispatch(kStreamCall, args);
    });
  }
  bool heard(const char* code) { return std::find(statuses.begin(), statuses.end(), code) != statuses.end(); }

  static inline bool written_ = false;
  std::vector<double> streamIds;
  std::vector<std::string> statuses;
  ScriptObject* stream = nullptr;
  LegacyConnectionMovie m;
};

TEST_F(StreamNginxTest, ARecordingPlaysFromTheServerAndSeeksThere) {
  ASSERT_TRUE(m.start("http://example.test/dir/m.swf"));
  ASSERT_TRUE(m.connect(url("vod")));
  ASSERT_TRUE(m.waitFor([&] { return m.isConnected(); })) << server_->errorLog();
  NetStreamCore* core = openStream();
  ASSERT_NE(core, nullptr);
  EXPECT_GE(core->streamId(), 1u);
  m.p->enter([&] { dispatch(kStreamSetBufferTime, {numberAtom(m.p->gc, 1)}); });
  call("play", {m.str("clip.flv")});
  ASSERT_TRUE(m.waitFor([&] { return heard("NetStream.Play.Start"); })) << server_->errorLog();
  EXPECT_EQ(core->streamName, "clip.flv");
  ASSERT_TRUE(m.waitFor([&] { return core->playbackBuffer.lockedBufferLength(false) > 500; }))
      << "the recording's tags fill the buffer";
  {
    host::CriticalSectionLock hold(core->playbackBuffer.lock);
    EXPECT_TRUE(core->playbackBuffer.recordedStream) << "nginx marks a recording";
  }
  EXPECT_FALSE(core->inBufferSeekActive()) << "nginx allows no seek inside the buffer";
  statuses.clear();
  call("seek", {numberAtom(m.p->gc, 2000)});
  ASSERT_TRUE(m.waitFor([&] { return heard("NetStream.Seek.Notify"); })) << server_->errorLog();
  ASSERT_TRUE(m.waitFor([&] {
    // The video since the seek: fed to the decoder already, or waiting at the head.
    if (core->lastVideoTimeFed.load() >= 1000) return true;
    host::CriticalSectionLock hold(core->playbackBuffer.lock);
    const RtmpMessage* head = core->playbackBuffer.head(PlaybackBuffer::kVideo);
    return head && head->timestamp() >= 1000;
  })) << "the video after the seek (nginx sends a file without a keyframe index from its start again)";
  m.p->enter([&] { dispatch(kStreamClose, {}); });
  // The stream's object goes, and with it the stream (its id deleted on the server).
  m.p->enter([&] { stream->destroy(); });
  stream = nullptr;
  m.close();
  EXPECT_TRUE(m.waitForReap());
}

// A recording played without a buffer (bufferTime 0 once nginx marked it recorded, which gave it the
// automatic buffer): its tags go straight to the decoder and the stream's time runs with what it was fed;
// the pause and the resume are nginx's own, answered with its notices. The pause and the resume carry the
// stream's time, as the script's pause does, but nginx takes no position from the resume and sends the
// recording from its start again; it answers the seek from the first keyframe after the target (a keyframe
// every second) and sends nothing earlier. The time follows what nginx sends.
TEST_F(StreamNginxTest, AStreamWithoutABufferFollowsTheServersTimeThroughPauseResumeAndSeek) {
  ASSERT_TRUE(m.start("http://example.test/dir/m.swf"));
  ASSERT_TRUE(m.connect(url("vod")));
  ASSERT_TRUE(m.waitFor([&] { return m.isConnected(); })) << server_->errorLog();
  NetStreamCore* core = openStream();
  ASSERT_NE(core, nullptr);
  call("play", {m.str("long.flv")});
  ASSERT_TRUE(m.waitFor([&] { return heard("NetStream.Play.Start") && core->bufferTime.load() != 0; }))
      << ::testing::PrintToString(statuses) << server_->errorLog();
  m.p->enter([&] { dispatch(kStreamSetBufferTime, {numberAtom(m.p->gc, 0)}); });
  EXPECT_EQ(core->playbackBuffer.bufferTime(), 0u);
  const double started = core->streamTime.load();
  ASSERT_TRUE(m.waitFor([&] { return core->streamTime.load() >= started + 0.5; }))
      << "the time runs while it plays: " << core->streamTime.load();
  statuses.clear();
  call("pause", {kTrueValue, numberAtom(m.p->gc, core->streamTime.load() * 1000)});
  ASSERT_TRUE(m.waitFor([&] { return heard("NetStream.Pause.Notify"); }))
      << ::testing::PrintToString(statuses) << server_->errorLog();
  const double paused = core->streamTime.load();
  EXPECT_GE(paused, started + 0.5) << "the pause keeps the time";
  call("pause", {kFalseValue, numberAtom(m.p->gc, paused * 1000)});
  ASSERT_TRUE(m.waitFor([&] { return heard("NetStream.Unpause.Notify"); }))
      << ::testing::PrintToString(statuses) << server_->errorLog();
  ASSERT_TRUE(m.waitFor([&] { return core->streamTime.load() != paused; }))
      << "the time goes on after the resume: " << core->streamTime.load();
  EXPECT_LT(core->streamTime.load(), paused) << "from the recording's start";
  ASSERT_TRUE(m.waitFor([&] { return core->streamTime.load() >= 0.5; })) << core->streamTime.load();
  const double target = std::floor(core->streamTime.load()) + 5.5;
  // The recording's first keyframe after the target.
  std::ifstream in(server_->vodFolder() + "/long.flv", std::ios::binary);
  const std::vector<uint8_t> recording{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const double keyframe = testflv::keyframeTimeAfter(recording, uint32_t(target * 1000)) / 1000.0;
  ASSERT_GT(keyframe, target) << "a keyframe after the target";
  statuses.clear();
  call("seek", {numberAtom(m.p->gc, target * 1000)});
  ASSERT_TRUE(m.waitFor([&] { return heard("NetStream.Seek.Notify"); }))
      << ::testing::PrintToString(statuses) << server_->errorLog();
  EXPECT_NE(server_->errorLog().find("seek: offset=" + std::to_string(int(target * 1000)) + ","),
            std::string::npos)
      << "the target in milliseconds: " << server_->errorLog();
  ASSERT_TRUE(m.waitFor([&] { return core->streamTime.load() >= keyframe; }))
      << "the time goes on from the keyframe after " << target << ": " << core->streamTime.load();
  EXPECT_LT(core->streamTime.load(), keyframe + 1.5) << core->streamTime.load();
  m.p->enter([&] { dispatch(kStreamClose, {}); });
  m.p->enter([&] { stream->destroy(); });
  stream = nullptr;
  m.close();
  EXPECT_TRUE(m.waitForReap());
}

// The stream publishes to nginx's live application through its controller: nginx's Publish.Start reaches
// the stream's onStatus, and the Spark video the stream sends on its flow reaches rtmpdump, which records
// every frame with its timestamp.
TEST_F(StreamNginxTest, APublishedStreamReachesRtmpdump) {
  std::ifstream in(server_->vodFolder() + "/clip.flv", std::ios::binary);
  const std::vector<testflv::FlvTag> tags =
      testflv::flvTags(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
  std::vector<uint32_t> sentFrames;
  for (const testflv::FlvTag& tag : tags)
    if (tag.type == rtmp::kVideo) sentFrames.push_back(tag.timestamp);
  ASSERT_GT(sentFrames.size(), 10u);
  ASSERT_TRUE(m.start("http://example.test/dir/m.swf"));
  ASSERT_TRUE(m.connect(url("live")));
  ASSERT_TRUE(m.waitFor([&] { return m.isConnected(); })) << server_->errorLog();
  NetStreamCore* core = openStream();
  ASSERT_NE(core, nullptr);
  char pattern[] = "/tmp/stream_publish_XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string dumped = dir + "/dumped.flv";
  auto dumper = std::make_unique<QuietChild>(
      std::vector<std::string>{"rtmpdump", "-q", "--live", "-r", url("live/ours"), "-o", dumped});
  ASSERT_TRUE(dumper->started());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // it asks for the stream first
  call("publish", {m.str("ours"), m.str("live")});
  EXPECT_EQ(core->state.load(), NetStreamCore::kPublishing);
  ASSERT_TRUE(m.waitFor([&] { return heard("NetStream.Publish.Start"); })) << server_->errorLog();
  // The video only: nginx's reading of a message in flight breaks when an audio message of several chunks
  // raises the chunk size meanwhile.
  m.p->enter([&] {
    for (const testflv::FlvTag& tag : tags)
      if (tag.type == rtmp::kVideo)
        EXPECT_TRUE(core->sendMediaMessage(NetStreamChannel::kVideo, tag.type, tag.body.data(),
                                           uint32_t(tag.body.size()), tag.timestamp, false));
  });
  int ticks = 0;
  m.waitFor([&] { return ++ticks > 100; });
  dumper.reset();
  const std::vector<uint32_t> dumpedFrames = testflv::probedVideoTimes(dumped);
  EXPECT_EQ(dumpedFrames, sentFrames) << "every frame with its timestamp";
  std::filesystem::remove_all(dir);
  m.p->enter([&] { stream->destroy(); });
  stream = nullptr;
  m.close();
  EXPECT_TRUE(m.waitForReap());
}

// The player's camera table as the stream looks a camera up in it: one legacy Camera object standing for
// the host's test-pattern camera (the player's own table belongs to the script natives, which this binary
// does not link).
class PatternCameras final : public CameraManager {
 public:
  PatternCameras() {
    host::CaptureDevices::install(device);
    camera = std::make_unique<CameraInstance>(platform.findByName("0"), &host);
  }
  ~PatternCameras() override {
    camera.reset();
    host::CaptureDevices::clear();
  }
  bool poll() override {
    if (device->running()) device->deliverFrame();
    return camera->poll();
  }
  CameraInstance* findCamera(uintptr_t value) override { return value == legacy ? camera.get() : nullptr; }

  std::shared_ptr<host::TestPatternDevice> device = std::make_shared<host::TestPatternDevice>();
  PlatformCameraManager platform;
  testdecode::TestVideoHost host;
  std::unique_ptr<CameraInstance> camera;
  ScriptAtom legacy = kUndefinedValue;
};

// The camera attached to a publishing stream goes out as Spark video that rtmpdump records from nginx.
TEST_F(StreamNginxTest, APublishedCameraReachesRtmpdump) {
  ASSERT_TRUE(m.start("http://example.test/dir/m.swf"));
  auto owned = std::make_unique<PatternCameras>();
  PatternCameras* cameras = owned.get();
  ASSERT_NE(cameras->platform.findByName("0"), nullptr);
  ASSERT_TRUE(m.connect(url("live")));
  ASSERT_TRUE(m.waitFor([&] { return m.isConnected(); })) << server_->errorLog();
  NetStreamCore* core = openStream();
  ASSERT_NE(core, nullptr);
  char pattern[] = "/tmp/stream_camera_XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string dumped = dir + "/dumped.flv";
  auto dumper = std::make_unique<QuietChild>(
      std::vector<std::string>{"rtmpdump", "-q", "--live", "-r", url("live/camera"), "-o", dumped});
  ASSERT_TRUE(dumper->started());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // it asks for the stream first
  call("publish", {m.str("camera"), m.str("live")});
  ASSERT_TRUE(m.waitFor([&] { return heard("NetStream.Publish.Start"); })) << server_->errorLog();
  m.p->enter([&] {
    ScriptObject* legacy = m.p->legacyBridge()->createScriptObject();
    m.p->getGlobalObject(true)->setSlot(m.p->internName("camera"), objectAtom(legacy), 0);
    cameras->legacy = objectAtom(legacy);
    m.p->cameras = std::move(owned);
    dispatch(kStreamAttachVideo, {cameras->legacy});
  });
  EXPECT_EQ(core->attachedCamera(), cameras->camera.get());
  EXPECT_FALSE(core->cameraSnapshot);
  int ticks = 0;
  m.waitFor([&] { return ++ticks > 150; });
  EXPECT_TRUE(cameras->device->running());
  dumper.reset();
  const std::vector<uint32_t> dumpedFrames = testflv::probedVideoTimes(dumped);
  EXPECT_GE(dumpedFrames.size(), 5u) << "the camera's pictures, about 15 a second";
  FILE* probe = popen(("ffprobe -v error -select_streams v -show_entries stream=codec_name,width,height -of "
                       "csv=p=0 '" +
                       dumped + "'")
                          .c_str(),
                      "r");
  ASSERT_NE(probe, nullptr);
  char line[64] = {};
  std::fgets(line, sizeof line, probe);
  pclose(probe);
  EXPECT_EQ(std::string(line), "flv1,160,120\n") << "Spark at the camera's size";
  std::filesystem::remove_all(dir);
  m.p->enter([&] {
    dispatch(kStreamAttachVideo, {kUndefinedValue});
    EXPECT_EQ(core->attachedCamera(), nullptr);
    stream->destroy();
    m.p->cameras.reset();
  });
  stream = nullptr;
  m.close();
  EXPECT_TRUE(m.waitForReap());
}

}  // namespace
}  // namespace tarro::testing
