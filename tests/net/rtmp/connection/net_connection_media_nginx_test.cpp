// A legacy NetConnection in the real player plays a live stream of the suite's nginx: ffmpeg publishes a
// small H.264 and AAC FLV (written from lavfi sources) to live/in, a recording stream of the connection
// takes the createStream id and plays "in", and it gets Stream Begin, then audio and video starting with the
// AAC and AVC sequence headers, each kind in timestamp order. A recording stream then publishes the video
// tags of that FLV to live/ours: rtmpdump, started before the publish, writes a file in which ffprobe finds
// every video frame with its timestamp.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/rtmp/rtmp_protocol.h"
#include "tests/net/rtmp/amf0_bytes.h"
#include "tests/net/rtmp/connection/legacy_connection_movie.h"
#include "tests/net/rtmp/nginx_suite.h"
#include "tests/net/rtmp/recording_stream_channel.h"
#include "tests/support/flv_tags.h"
#include "tests/support/python_server.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using Bytes = std::vector<uint8_t>;

std::vector<double>* gStreamIds = nullptr;
void recordStreamId(NativeCallInfo& call) {
  if (gStreamIds && call.argc > 0) gStreamIds->push_back(atomDouble(call.args[0]));
}

class NetConnectionMediaNginxTest : public rtmptest::NginxSuite {
 protected:
  static void SetUpTestSuite() {
    rtmptest::NginxSuite::SetUpTestSuite();
    char pattern[] = "/tmp/rtmp_media_XXXXXX";
    dir_ = mkdtemp(pattern);
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=3 -f lavfi -i "
        "sine=frequency=440:duration=3 -c:v libx264 -bf 0 -g 5 -pix_fmt yuv420p -c:a aac -b:a 32k -f flv '" +
        dir_ + "/in.flv'";
    written_ = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    const std::string command = "rm -rf '" + dir_ + "'";
    if (std::system(command.c_str()) != 0) {
    }
    rtmptest::NginxSuite::TearDownTestSuite();
  }
  void SetUp() override {
    rtmptest::NginxSuite::SetUp();
    ASSERT_TRUE(written_) << "ffmpeg could not write the FLV (Debian package ffmpeg)";
    gStreamIds = &streamIds;
  }
  void TearDown() override { gStreamIds = nullptr; }

  std::string url(const char* path) const {
    return "rtmp://127.0.0.1:" + std::to_string(server_->port()) + "/" + path;
  }
  // The id of a stream made by "createStream" on the connection.
  double createStream() {
    m.p->enter([&] {
      ScriptObject* responder = m.p->legacyBridge()->createScriptObject();
      m.p->getGlobalObject(true)->setSlot(m.p->internName("responder"), objectAtom(responder), 0);
      m.method(responder, "onResult", &recordStreamId);
      m.run(m.nc, 2, {m.str("createStream"), objectAtom(responder)});
    });
    return m.waitFor([&] { return !streamIds.empty(); }) ? streamIds[0] : 0;
  }

  // A recording stream of the connection with the createStream id, its command queue (and with media its
  // audio and video queues) sending through the connection.
  std::unique_ptr<rtmptest::RecordingStreamChannel> openStream(bool media) {
    const double id = createStream();
    EXPECT_GE(id, 1.0);
    NetConnection* c = NetConnection::of(m.nc);
    auto stream = std::make_unique<rtmptest::RecordingStreamChannel>(c);
    stream->id = uint32_t(id);
    stream->isReady = true;
    for (int32_t channel : {NetStreamChannel::kData, NetStreamChannel::kAudio, NetStreamChannel::kVideo}) {
      if (channel != NetStreamChannel::kData && !media) continue;
      stream->queue(channel).attachChunkStream();
      stream->queue(channel).registerWith(c->io()->sender(), 10, channel);
    }
    c->streams().add(stream.get());
    return stream;
  }
  // The stream goes before the connection closes: its queues let go of their chunk streams while the
  // sender lives.
  void closeWith(std::unique_ptr<rtmptest::RecordingStreamChannel>& stream) {
    NetConnection::of(m.nc)->streams().remove(stream.get());
    stream.reset();
    m.close();
    EXPECT_EQ(m.statuses.back(), "NetConnection.Connect.Closed status");
    EXPECT_TRUE(m.waitForReap());
  }
  static void sendCommand(rtmptest::RecordingStreamChannel& stream, const Bytes& payload) {
    stream.queue(NetStreamChannel::kData)
        .send(rtmp::kCommandAmf0, payload.data(), uint32_t(payload.size()), 0);
  }
  static std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  static inline std::string dir_;
  static inline bool written_ = false;
  std::vector<double> streamIds;
  LegacyConnectionMovie m;
};

TEST_F(NetConnectionMediaNginxTest, ALiveStreamPlaysInOrderFromItsSequenceHeaders) {
  ASSERT_TRUE(m.start("http://example.test/dir/m.swf"));
  ASSERT_TRUE(m.connect(url("live")));
  ASSERT_TRUE(m.waitFor([&] { return m.isConnected(); }));
  std::unique_ptr<rtmptest::RecordingStreamChannel> stream = openStream(false);
  sendCommand(*stream, rtmptest::command("play", 0, {rtmptest::kAmfNull, rtmptest::amfString("in")}));

  // The publisher starts after the player waits for "in", so the stream comes from its beginning.
  QuietChild publisher(
      {"ffmpeg", "-v", "error", "-re", "-i", dir_ + "/in.flv", "-c", "copy", "-f", "flv", url("live/in")});
  ASSERT_TRUE(publisher.started());
  auto enough = [&] {
    int audio = 0, video = 0;
    for (const auto& media : stream->mediaNow()) {
      audio += media.type == rtmp::kAudio;
      video += media.type == rtmp::kVideo;
    }
    return audio >= 5 && video >= 5;
  };
  ASSERT_TRUE(m.waitFor(enough)) << "audio and video from the publisher";

  const std::vector<std::string> calls = stream->callsNow();
  const auto begin = std::find(calls.begin(), calls.end(), "onStreamBegin");
  const auto firstMedia = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
    return call == "receiveAudioDirect" || call == "receiveVideoDirect";
  });
  EXPECT_LT(begin - calls.begin(), firstMedia - calls.begin()) << "Stream Begin comes first";
  const Bytes avcHeader = {0x17, 0x00}, aacHeader = {0xAF, 0x00};
  bool sawAudio = false, sawVideo = false;
  uint32_t lastAudio = 0, lastVideo = 0;
  for (const auto& media : stream->mediaNow()) {
    if (media.type != rtmp::kAudio && media.type != rtmp::kVideo) continue;
    const bool audio = media.type == rtmp::kAudio;
    ASSERT_GE(media.head.size(), 2u);
    const Bytes kind(media.head.begin(), media.head.begin() + 2);
    if (audio && !sawAudio) EXPECT_EQ(kind, aacHeader) << "the AAC sequence header first";
    if (!audio && !sawVideo) EXPECT_EQ(kind, avcHeader) << "the AVC sequence header first";
    uint32_t& last = audio ? lastAudio : lastVideo;
    EXPECT_GE(media.timestamp, last) << (audio ? "audio" : "video") << " in timestamp order";
    last = media.timestamp;
    (audio ? sawAudio : sawVideo) = true;
  }

  closeWith(stream);
}

TEST_F(NetConnectionMediaNginxTest, APublishedStreamReachesRtmpdump) {
  const std::vector<testflv::FlvTag> tags = testflv::flvTags(readFile(dir_ + "/in.flv"));
  std::vector<uint32_t> sentFrames;
  for (const testflv::FlvTag& tag : tags) {
    // The AVC sequence header is no frame.
    if (tag.type == rtmp::kVideo && tag.body.size() > 1 && tag.body[1] == 1)
      sentFrames.push_back(tag.timestamp);
  }
  ASSERT_GT(sentFrames.size(), 10u);
  ASSERT_TRUE(m.start("http://example.test/dir/m.swf"));
  ASSERT_TRUE(m.connect(url("live")));
  ASSERT_TRUE(m.waitFor([&] { return m.isConnected(); }));
  std::unique_ptr<rtmptest::RecordingStreamChannel> stream = openStream(true);

  const std::string dumped = dir_ + "/dumped.flv";
  auto dumper = std::make_unique<QuietChild>(
      std::vector<std::string>{"rtmpdump", "-q", "--live", "-r", url("live/ours"), "-o", dumped});
  ASSERT_TRUE(dumper->started());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // it asks for the stream first

  sendCommand(*stream, rtmptest::command(
                           "publish", 0,
                           {rtmptest::kAmfNull, rtmptest::amfString("ours"), rtmptest::amfString("live")}));
  ASSERT_TRUE(m.waitFor([&] {
    const std::vector<std::string> calls = stream->callsNow();
    return std::find(calls.begin(), calls.end(), "runQueuedCommand") != calls.end();
  })) << "the server's answer to the publish";
  // The video tags only: an audio message of several chunks raises the chunk size while a video message is
  // under way, and nginx's receive path damages a message in flight when the size changes.
  for (const testflv::FlvTag& tag : tags) {
    if (tag.type == rtmp::kVideo)
      stream->queue(NetStreamChannel::kVideo)
          .send(tag.type, tag.body.data(), uint32_t(tag.body.size()), tag.timestamp);
  }
  // rtmpdump gets what was sent, then is stopped.
  int ticks = 0;
  m.waitFor([&] { return ++ticks > 100; });
  dumper.reset();

  const std::vector<uint32_t> dumpedFrames = testflv::probedVideoTimes(dumped);
  EXPECT_EQ(dumpedFrames, sentFrames) << "ffprobe finds every video frame with its timestamp";
  closeWith(stream);
}

}  // namespace
}  // namespace tarro::testing
