// Direct peer streams in a script movie on the real player: two NetConnections connect over rtmfp to the
// tests' RTMFP server on 127.0.0.1 (which introduces their peers to each other), so each runs its own
// peer-to-peer session on its own UDP sockets. A "directConnections" stream of the first publishes; a stream
// of the second addressed to the first's peer ID plays the name. The publisher's connection makes a
// subscriber stream for the peer, which answers the play; what the publisher sends reaches the player's
// stream; the subscriber limit refuses a peer before any stream is made; closing the publisher tells its
// peer. The publisher's attached camera (the host's test-pattern camera) plays at the peer, and a snapshot
// sends one picture and lets the stream go.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "media/video/camera/platform_camera.h"
#include "media/video/natives/camera_instances.h"
#include "media/video/natives/net_stream_object.h"
#include "media/video/stream/net_stream_core.h"
#include "net/rtmp/rtmp_protocol.h"
#include "platform/host/capture/capture_device.h"
#include "platform/host/runloop/run_loop.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/async_messages.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/media/codecs/video_fixtures.h"
#include "tests/natives/display/probe_movie.h"
#include "tests/net/p2p/support/rtmfp_test_server.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace natives_testing {
namespace {

using korvex::Atom;

constexpr uint32_t kUseNetwork = 0x01;

class PeerStreamScript : public ProbeMovie {
 protected:
  static void SetUpTestSuite() {
    server_ = new rtmfp_test::RtmfpTestServer();
    port_ = server_->start();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ProbeMovie::SetUp();
    // Each status as "<label of its target> <code>".
    describe = [this](korvex::ScriptObject* e) {
      const Atom target = get(e->toAtom(), "target");
      auto it = labels_.find(target);
      const std::string who = it == labels_.end() ? "?" : it->second;
      return who + " " + text(get(get(e->toAtom(), "info"), "code"));
    };
  }
  void TearDown() override {
    coreplayer::asyncRegistry().purge(nullptr);
    ProbeMovie::TearDown();
  }
  korvex::ClassClosure* platformClass(int32_t index) { return toplevel->platformClass(index); }
  // A listened-to object kept as the root's property of that name.
  Atom listened(const char* name, Atom object) {
    labels_[object] = name;
    set(root()->toAtom(), name, object);
    call(object, "addEventListener", {str("netStatus"), handler()});
    return object;
  }
  Atom connectTo(const char* name) {
    Atom nc = listened(name, construct(platformClass(scripts_platform_ids::kClass_NetConnection)));
    const int32_t error = errorOf(
        [&] { call(nc, "connect", {str(("rtmfp://127.0.0.1:" + std::to_string(port_) + "/app").c_str())}); });
    EXPECT_EQ(error, -1) << text(thrown);
    return nc;
  }
  Atom stream(const char* name, Atom nc, const std::string& peer) {
    return listened(
        name, construct(platformClass(scripts_platform_ids::kClass_NetStream), {nc, str(peer.c_str())}));
  }
  void turn() {
    host::RunLoop::current().runFor(int64_t{10} * 1'000'000);
    movie.p->processAsyncMessages(1000);
    movie.tick(10);
  }
  // Turns until the event was logged, 5 s at most.
  bool waitFor(const std::string& event) {
    for (int i = 0; i < 500; i++) {
      if (has(event)) return true;
      turn();
    }
    return has(event);
  }
  bool has(const std::string& event) {
    return std::find(events.begin(), events.end(), event) != events.end();
  }
  size_t countOf(const std::string& event) { return size_t(std::count(events.begin(), events.end(), event)); }
  // Two connected connections, a publishing "live" on the first.
  void publishLive() {
    // A movie of the local file system that may reach the network.
    ASSERT_TRUE(play(probeMovie(10, 4000, 3000, kUseNetwork), [&] {
      connectTo("ncA");
      connectTo("ncB");
      code_ = coreplayer::currentCodeContext(core);
    }));
    ASSERT_TRUE(waitFor("ncA NetConnection.Connect.Success")) << ::testing::PrintToString(events);
    ASSERT_TRUE(waitFor("ncB NetConnection.Connect.Success"));
    const korvex::MethodFrame frame(core, code_);
    Atom publisher = stream("publisher", get(root()->toAtom(), "ncA"), "directConnections");
    EXPECT_EQ(errorOf([&] { call(publisher, "publish", {str("live")}); }), -1) << text(thrown);
    ASSERT_TRUE(has("publisher NetStream.Publish.Start"));
  }
  static coreplayer::NetStreamCore* native(Atom ns) {
    return static_cast<coreplayer::NetStreamObject*>(object(ns))->streamCore();
  }
  std::string nearIdOf(const char* connection) {
    return text(get(get(root()->toAtom(), connection), "nearID"));
  }
  Atom kept(const char* name) { return get(root()->toAtom(), name); }

  static rtmfp_test::RtmfpTestServer* server_;
  static int port_;
  std::map<Atom, std::string> labels_;
  // The frame script's code: what the tests do later runs as its.
  korvex::CodeContext* code_ = nullptr;
};

rtmfp_test::RtmfpTestServer* PeerStreamScript::server_ = nullptr;
int PeerStreamScript::port_ = 0;

TEST_F(PeerStreamScript, APeerPlaysADirectPublisherAndGetsWhatItSends) {
  ASSERT_NE(port_, 0);
  ASSERT_NO_FATAL_FAILURE(publishLive());
  const korvex::MethodFrame frame(core, code_);
  Atom player = stream("player", kept("ncB"), nearIdOf("ncA"));
  // The player's client keeps what its onTest handler is given.
  const Atom client = construct(toplevel->objectClass());
  const Atom received = korvex::ArrayClass::of(toplevel)->newArray()->toAtom();
  set(client, "received", received);
  set(client, "onTest", get(received, "push", packageNs("http://tarro.org/AS3/2006/builtin")));
  set(player, "client", client);
  call(player, "play", {str("live")});
  ASSERT_TRUE(waitFor("player NetStream.Play.Start")) << ::testing::PrintToString(events);
  EXPECT_GE(server_->redirects(), 1) << "the server introduced the player to the publisher";
  // The publisher's connection made the subscriber's stream, which answered the peer's play.
  EXPECT_TRUE(has("ncA NetStream.Connect.Success"));
  EXPECT_TRUE(has("publisher NetStream.Play.Reset"));
  EXPECT_TRUE(has("publisher NetStream.Play.Start"));
  EXPECT_TRUE(has("player NetStream.Play.Reset"));
  EXPECT_EQ(number(get(get(kept("publisher"), "peerStreams"), "length")), 1);
  EXPECT_EQ(number(get(get(kept("ncA"), "unconnectedPeerStreams"), "length")), 0);

  // The publisher's pictures (the camera's part: the Spark fixture's video tags) and a data message, each
  // fanned out to the subscriber.
  const std::string dir = testvideo::fixtureDir();
  ASSERT_FALSE(dir.empty());
  coreplayer::NetStreamCore* publisher = native(kept("publisher"));
  uint32_t sent = 0;
  for (const testflv::FlvTag& tag : testflv::flvTags(testaudio::readFile(dir + "spark_176.flv"))) {
    if (tag.type != coreplayer::rtmp::kVideo) continue;
    EXPECT_TRUE(publisher->sendMediaMessage(coreplayer::NetStreamChannel::kVideo, tag.type, tag.body.data(),
                                            uint32_t(tag.body.size()), tag.timestamp, false));
    if (++sent == 3) call(kept("publisher"), "send", {str("onTest"), core->doubleToAtom(42)});
  }
  coreplayer::NetStreamCore* played = native(kept("player"));
  const auto delivered = [&] { return number(get(received, "length")); };
  for (int i = 0; i < 300 && (delivered() < 1 || played->decodedFrames == 0); i++) turn();
  // The data message reaches the peer's client, once, with its value.
  ASSERT_EQ(delivered(), 1);
  EXPECT_EQ(number(get(received, "0")), 42);
  EXPECT_GT(played->decodedFrames, 0u) << "the publisher's pictures play at the peer";

  // The publisher goes: its peer hears that the name is unpublished, and the subscriber stream plays nothing.
  call(kept("publisher"), "close", {});
  EXPECT_TRUE(has("publisher NetStream.Unpublish.Success"));
  ASSERT_TRUE(waitFor("player NetStream.Play.UnpublishNotify")) << ::testing::PrintToString(events);
  EXPECT_EQ(number(get(get(kept("ncA"), "unconnectedPeerStreams"), "length")), 1);
}

TEST_F(PeerStreamScript, TheSubscriberLimitRefusesAPeerWithoutMakingAStream) {
  ASSERT_NE(port_, 0);
  ASSERT_NO_FATAL_FAILURE(publishLive());
  const korvex::MethodFrame frame(core, code_);
  set(kept("ncA"), "maxPeerConnections", korvex::intToAtom(1));
  Atom first = stream("first", kept("ncB"), nearIdOf("ncA"));
  call(first, "play", {str("live")});
  ASSERT_TRUE(waitFor("first NetStream.Play.Start")) << ::testing::PrintToString(events);
  Atom second = stream("second", kept("ncB"), nearIdOf("ncA"));
  call(second, "play", {str("/live")});
  for (int i = 0; i < 100; i++) turn();
  EXPECT_EQ(countOf("ncA NetStream.Connect.Success"), 1u) << "one subscriber stream only";
  EXPECT_FALSE(has("second NetStream.Play.Start"));
  EXPECT_EQ(number(get(get(kept("publisher"), "peerStreams"), "length")), 1);
}

// The same two peers with the host's test-pattern camera installed and granted; the test's turns let the
// camera send a frame each.
class PeerCameraScript : public PeerStreamScript {
 protected:
  void SetUp() override {
    device_ = std::make_shared<host::TestPatternDevice>();
    host::CaptureDevices::install(device_);
    host::setCameraPermission(host::CameraPermission::kGranted);
    PeerStreamScript::SetUp();
  }
  void TearDown() override {
    coreplayer::PlatformCameraManager* platform =
        movie.p && movie.p->globals ? coreplayer::getPlatformCameraManager(movie.p->globals->host())
                                    : nullptr;
    PeerStreamScript::TearDown();
    // The next test starts without cameras again.
    host::CaptureDevices::clear();
    host::setCameraPermission(host::CameraPermission::kDenied);
    if (platform) platform->rescan();
  }
  void cameraTurn() {
    if (device_->running()) device_->deliverFrame();
    turn();
  }
  coreplayer::PlayerCamera* instance() {
    auto* m = dynamic_cast<coreplayer::CameraInstanceManager*>(movie.p->cameras.get());
    return m && m->instances().size() == 1 ? m->instances()[0] : nullptr;
  }
  int attachedStreams() {
    int n = 0;
    for (auto* e = instance()->streams().head(); e; e = e->next) n++;
    return n;
  }

  // A peer plays the publisher's "live"; the camera, kept as the root's "camera".
  Atom playingPeerAndCamera() {
    Atom player = stream("player", kept("ncB"), nearIdOf("ncA"));
    call(player, "play", {str("live")});
    EXPECT_TRUE(waitFor("player NetStream.Play.Start")) << ::testing::PrintToString(events);
    Atom camera = call(platformClass(scripts_platform_ids::kClass_Camera)->toAtom(), "getCamera");
    EXPECT_NE(camera, korvex::kNullObjectAtom);
    set(root()->toAtom(), "camera", camera);
    return camera;
  }

  std::shared_ptr<host::TestPatternDevice> device_;
};

// The join: the direct publisher's camera goes out as Spark pictures that the peer decodes at the camera's
// size; letting the camera go ends the attachment on both sides.
TEST_F(PeerCameraScript, APeerPlaysThePublishersCamera) {
  ASSERT_NE(port_, 0);
  ASSERT_NO_FATAL_FAILURE(publishLive());
  const korvex::MethodFrame frame(core, code_);
  const Atom camera = playingPeerAndCamera();
  ASSERT_NE(camera, korvex::kNullObjectAtom);
  EXPECT_EQ(errorOf([&] { call(kept("publisher"), "attachCamera", {camera}); }), -1) << text(thrown);
  coreplayer::NetStreamCore* publisher = native(kept("publisher"));
  ASSERT_NE(instance(), nullptr);
  EXPECT_EQ(publisher->attachedCamera(), instance());
  EXPECT_EQ(publisher->cameraSnapshot, false) << "the script's -1 is no snapshot";
  call(kept("publisher"), "attachCamera", {camera});
  EXPECT_EQ(attachedStreams(), 1) << "the same camera twice is one attachment";

  coreplayer::NetStreamCore* played = native(kept("player"));
  for (int i = 0; i < 500 && played->decodedFrames < 3; i++) cameraTurn();
  EXPECT_GE(played->decodedFrames, 3u) << "the camera's pictures play at the peer";
  EXPECT_EQ(played->videoWidth, 160u);
  EXPECT_EQ(played->playedVideoCodec(), 2u) << "Spark";
  EXPECT_TRUE(device_->running());

  call(kept("publisher"), "attachCamera", {korvex::kNullObjectAtom});
  EXPECT_EQ(publisher->attachedCamera(), nullptr);
  EXPECT_EQ(attachedStreams(), 0);
  cameraTurn();
  EXPECT_FALSE(device_->running()) << "nothing uses the camera any more";
}

// A snapshot: the stream takes one picture, then the camera lets it go by itself.
TEST_F(PeerCameraScript, ASnapshotSendsOnePictureAndLetsTheStreamGo) {
  ASSERT_NE(port_, 0);
  ASSERT_NO_FATAL_FAILURE(publishLive());
  const korvex::MethodFrame frame(core, code_);
  const Atom camera = playingPeerAndCamera();
  ASSERT_NE(camera, korvex::kNullObjectAtom);
  call(kept("publisher"), "attachCamera", {camera, korvex::intToAtom(100)});
  coreplayer::NetStreamCore* publisher = native(kept("publisher"));
  EXPECT_TRUE(publisher->cameraSnapshot);
  EXPECT_EQ(publisher->cameraSnapshotMs, 100);
  for (int i = 0; i < 300 && publisher->attachedCamera(); i++) cameraTurn();
  EXPECT_EQ(publisher->attachedCamera(), nullptr) << "the camera let the stream go after its picture";
  EXPECT_EQ(attachedStreams(), 0);
  coreplayer::NetStreamCore* played = native(kept("player"));
  for (int i = 0; i < 300 && played->decodedFrames < 1; i++) turn();
  for (int i = 0; i < 50; i++) turn();
  EXPECT_EQ(played->decodedFrames, 1u) << "one picture only";
}

}  // namespace
}  // namespace natives_testing
