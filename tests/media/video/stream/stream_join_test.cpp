// The stream in the real player on the virtual clock: a movie places a Video node, a stream of a null
// connection is attached to it, the Spark video of an ffmpeg-written FLV arrives as the transport delivers
// tags, and the connection's service pass runs the stream's frame update every tick. The stream opens the
// engine, the feeder hands it the tags, and every picture the node shows is one of the stream's decoded
// pictures (the same decoder driven directly) converted by the one YUV converter, in order, up to the last.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "media/codecs/yuv_convert.h"
#include "media/video/decode/video_decoder_factories.h"
#include "media/video/decode/yuv_image.h"
#include "player/movie/node/node_draw_paths.h"
#include "tests/media/codecs/video_fixtures.h"
#include "tests/media/video/decode_fixtures.h"
#include "tests/media/video/file/file_fixtures.h"
#include "tests/media/video/stream/stream_fixture.h"
#include "tests/player/core/playing_movie_fixture.h"
#include "tests/support/flv_tags.h"
#include "tests/support/movie_builder.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using Picture = std::vector<uint32_t>;

// One frame, the Spark video stream placed at depths 1 and 2.
Bytes videoNodeMovie() {
  MovieBuilder m;
  m.version(10).frameRect(0, 4000, 0, 3000).frameRate(25).frameCount(1);
  Bytes stream;
  putU16(stream, 1);
  putU16(stream, 0);
  putU16(stream, 176);
  putU16(stream, 144);
  stream.push_back(0);
  stream.push_back(2);
  m.tag(60, stream);
  for (uint16_t depth : {1, 2}) {
    Bytes place{0x02};
    putU16(place, depth);
    putU16(place, 1);
    m.tag(26, place);
  }
  m.showFrame();
  return m.end().plain();
}

Picture converted(VexilVideo::YuvImage& image) {
  const vcodec::YuvPlanes* planes = image.acquirePlanes();
  YuvPlanes in;
  in.y = planes->y;
  in.u = planes->u;
  in.v = planes->v;
  in.yStride = size_t(image.lumaStride());
  in.uvStride = size_t(image.chromaStride());
  in.width = image.width();
  in.height = image.height();
  Picture out(size_t(in.width) * in.height);
  YuvConverter(std::max(image.matrix(), 0), true)
      .convertRows(in, out.data(), size_t(in.width) * 4, 0, in.height);
  return out;
}

Picture shown(const BitmapBits& bits) {
  Picture out(size_t(bits.getWidth()) * bits.getHeight());
  for (int32_t y = 0; y < bits.getHeight(); ++y)
    std::memcpy(out.data() + size_t(y) * bits.getWidth(), bits.pixels() + size_t(y) * bits.rowBytes(),
                size_t(bits.getWidth()) * 4);
  return out;
}

class StreamJoin : public PlayingMovieFixture {
 protected:
  // The fixture's tags and the pictures of the decoder driven directly.
  void SetUp() override {
    PlayingMovieFixture::SetUp();
    decodeDirectly(testdecode::fixtureTags("spark_176.flv"));
    load(videoNodeMovie());
    runFor(40, 10);
    node = childAt(root()->displayNode, 1);
    ASSERT_NE(node, nullptr);
  }
  // The video tags and the pictures of the decoder driven directly.
  void decodeDirectly(std::vector<testflv::FlvTag> videoTags) {
    tags = std::move(videoTags);
    expected.clear();
    ASSERT_GE(tags.size(), 4u);
    testdecode::TestOwner owner;
    testdecode::TestAllocator allocator;
    VexilVideo::MediaComponent* direct =
        VexilVideo::openVideoDecoder(VexilVideo::videoDecoderFactories(), 0, &owner,
                                     testdecode::videoFormat(2, &allocator), nullptr)
            .decoder;
    ASSERT_NE(direct, nullptr);
    for (const auto& t : tags) {
      ASSERT_EQ(direct->submitPacket(testdecode::makeSample(t.body, t.timestamp), 1), 1);
      VexilVideo::DecodedFrame frame;
      ASSERT_EQ(direct->getFrame(VexilVideo::MediaComponent::kOldestFrame, &frame, true), 1);
      expected.push_back(converted(*frame.yuvImage));
      direct->releaseFrame(&frame);
    }
    direct->release();
  }
  void TearDown() override {
    if (p) {
      p->enter([&] {
        s.reset();
        list.reset();
      });
    }
    PlayingMovieFixture::TearDown();
  }
  // A stream of a null connection on the node, playing as the control side's play leaves it.
  void makeStream(uint32_t bufferTime) {
    p->enter([&] {
      list = std::make_unique<NetConnectionList>(p);
      ScriptObject* object = p->legacyBridge()->createScriptObject();
      p->getGlobalObject(true)->setSlot(p->internName("nc"), objectAtom(object), 0);
      auto* c = list->add(std::make_unique<NetConnection>(*list, object));
      c->nullConnection = true;
      c->connectUri = "null";
      s = std::make_unique<RecordingStreamCore>(p, c, nullptr);
      s->attachDisplay(node, true);
      s->setBufferTime(int32_t(bufferTime));
      s->onStreamBegin(true);
      s->state = NetStreamCore::kPlaying;
      s->openPending = true;
    });
  }
  // Ticks the player with the connection's service pass; the order of the decoded pictures the node showed.
  std::vector<size_t> play(int32_t ms) {
    std::vector<size_t> order;
    runFor(ms, 10, [&] {
      p->enter([&] { list->service(); });
      const BitmapBits* picture = s->displayedPicture();
      if (!picture) return;
      const auto it = std::find(expected.begin(), expected.end(), shown(*picture));
      ASSERT_NE(it, expected.end()) << "a picture the decoder did not make";
      const size_t index = size_t(it - expected.begin());
      if (order.empty() || order.back() != index) order.push_back(index);
    });
    return order;
  }
  void expectEveryPictureInOrder(const std::vector<size_t>& order) {
    ASSERT_FALSE(order.empty());
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(order.back(), expected.size() - 1) << "the last frame is shown";
  }

  std::vector<testflv::FlvTag> tags;
  std::vector<Picture> expected;
  SObject* node = nullptr;
  std::unique_ptr<NetConnectionList> list;
  std::unique_ptr<RecordingStreamCore> s;
};

TEST_F(StreamJoin, SparkVideoPlaysOnAVideoNodeThroughTheServicePass) {
  makeStream(100);
  p->enter([&] {
    s->playbackBuffer.notePlayStart();
    for (const auto& t : tags) s->receiveBuffered(tag(9, t.timestamp, t.body), true);
    s->markEndOfStream();
  });
  expectEveryPictureInOrder(play(2000));
  // Buffer.Full once: the ended source does not start buffering again (it posted Empty and Full forever).
  EXPECT_EQ(s->statuses,
            (std::vector<std::string>{"NetStream.Play.Start", "NetStream.Buffer.Full",
                                      "NetStream.Buffer.Flush", "NetStream.Video.DimensionChange"}));
  // A second Video attached with replace: the first lets go, the second shows the last picture at once.
  SObject* second = childAt(root()->displayNode, 2);
  ASSERT_NE(second, nullptr);
  p->enter([&] { s->attachDisplay(second, true); });
  EXPECT_EQ(node->videoSource(), nullptr);
  auto* source = dynamic_cast<NodeVideoDecoder*>(second->videoSource());
  ASSERT_NE(source, nullptr);
  NodeVideoPicture picture;
  ASSERT_TRUE(source->currentPicture(&picture));
  EXPECT_EQ(picture.width, 176);
  EXPECT_EQ(shown(*s->displayedPicture()), expected.back());
  p->enter([&] { s->detachDisplay(second); });
}

TEST_F(StreamJoin, TheProgressiveReaderPlaysAnFlvFileToItsEnd) {
  makeStream(2000);
  p->enter([&] { s->startLoader("file://" + testvideo::fixtureDir() + "spark_176.flv"); });
  expectEveryPictureInOrder(play(3000));
  const std::vector<std::string>& got = s->statuses;
  const auto at = [&](const char* code) { return std::find(got.begin(), got.end(), code) - got.begin(); };
  ASSERT_LT(size_t(at("NetStream.Play.Start")), got.size());
  ASSERT_LT(size_t(at("NetStream.Buffer.Full")), got.size());
  ASSERT_LT(size_t(at("NetStream.Play.Stop")), got.size()) << "the reader's end";
  EXPECT_LT(at("NetStream.Play.Start"), at("NetStream.Buffer.Full"));
  EXPECT_EQ(std::count(got.begin(), got.end(), "NetStream.Play.Failed"), 0);
}

TEST_F(StreamJoin, ASparkAndMp3FilePlaysItsVideoWithoutAudioDecoding) {
  // The engine has no audio decoding component here: the video plays and the audio is disabled.
  const std::string file = mediaFileFixtures() + "spark_mp3.flv";
  std::vector<testflv::FlvTag> video;
  for (testflv::FlvTag& t : testflv::flvTags(testaudio::readFile(file)))
    if (t.type == 9 && !t.body.empty()) video.push_back(std::move(t));
  decodeDirectly(std::move(video));
  makeStream(2000);
  p->enter([&] { s->startLoader("file://" + file); });
  expectEveryPictureInOrder(play(3000));
  EXPECT_TRUE(s->audioOutputDisabled);
  EXPECT_EQ(std::count(s->statuses.begin(), s->statuses.end(), "NetStream.Play.Failed"), 0);
  EXPECT_EQ(std::count(s->statuses.begin(), s->statuses.end(), "NetStream.Play.Stop"), 1);
}

}  // namespace
}  // namespace tarro::testing
