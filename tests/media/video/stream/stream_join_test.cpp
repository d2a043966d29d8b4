// The stream in the real player on the virtual clock: a movie places a Video node, a stream of a null
// connection is attached to it, the Spark video of an ffmpeg-written FLV arrives as the transport delivers
// tags (or the progressive reader reads a file), and the connection's service pass runs the stream's frame
// update every tick. The stream opens the engine, the feeder hands it the tags, and every picture the node
// shows is one of the stream's decoded pictures (the same decoder driven directly) converted by the one YUV
// converter, in order, up to the last. With sound, the stream's channel plays on the player's mixer into the
// process's paced sink on the host's virtual clock: a tone keeps its frequency, 16-bit PCM is sample-exact,
// and two runs repeat exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numeric>
#include <set>
#include <thread>

#include "media/codecs/yuv_convert.h"
#include "media/sound/aac_decompressor.h"
#include "media/sound/sound_formats.h"
#include "media/sound/stream_audio_converter.h"
#include "media/video/decode/audio_decoder_component.h"
#include "media/video/decode/platform_h264_component.h"
#include "media/video/decode/video_decoder_factories.h"
#include "media/video/decode/yuv_image.h"
#include "platform/host/audio/audio_output.h"
#include "platform/host/clock.h"
#include "platform/host/files/file_manager.h"
#include "platform/host/globals/log_files.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/legacy_host.h"
#include "player/core/legacy/native_classes.h"
#include "player/movie/node/node_draw_paths.h"
#include "player/movie/timeline/script_thread.h"
#include "player/movie/timeline/timeline_sounds.h"
#include "tests/media/codecs/video_fixtures.h"
#include "tests/media/video/decode_fixtures.h"
#include "tests/media/video/file/file_fixtures.h"
#include "tests/media/video/platform_media_owner.h"
#include "tests/media/video/stream/stream_fixture.h"
#include "tests/player/core/playing_movie_fixture.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/flv_tags.h"
#include "tests/support/movie_builder.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using Picture = std::vector<uint32_t>;

// A movie of one frame at 25 frames a second with the Spark video stream (character 1, 176 x 144) defined.
MovieBuilder videoStreamMovie(uint8_t version) {
  MovieBuilder m;
  m.version(version).frameRect(0, 4000, 0, 3000).frameRate(25).frameCount(1);
  Bytes stream;
  putU16(stream, 1);
  putU16(stream, 0);
  putU16(stream, 176);
  putU16(stream, 144);
  stream.push_back(0);
  stream.push_back(2);
  m.tag(60, stream);
  return m;
}

// One frame, the Spark video stream placed at depths 1 and 2.
Bytes videoNodeMovie() {
  MovieBuilder m = videoStreamMovie(10);
  for (uint16_t depth : {1, 2}) {
    Bytes place{0x02};
    putU16(place, depth);
    putU16(place, 1);
    m.tag(26, place);
  }
  m.showFrame();
  return m.end().plain();
}

// Version 8: the Spark video stream placed at depth 1, and two named empty clips, "c" at depth 3 and "d" at
// depth 4.
Bytes videoAndClipsMovie() {
  MovieBuilder m = videoStreamMovie(8);
  Bytes sprite;
  putU16(sprite, 2);
  putU16(sprite, 1);
  for (uint8_t b : {0x40, 0x00, 0x00, 0x00}) sprite.push_back(b);  // ShowFrame, End
  m.tag(39, sprite);
  Bytes place{0x02};
  putU16(place, 1);
  putU16(place, 1);
  m.tag(26, place);
  for (auto [depth, name] : {std::pair<uint16_t, char>{3, 'c'}, {4, 'd'}}) {
    Bytes named{0x22};
    putU16(named, depth);
    putU16(named, 2);
    named.push_back(uint8_t(name));
    named.push_back(0);
    m.tag(26, named);
  }
  m.showFrame();
  return m.end().plain();
}

// The video tags of an FLV file.
std::vector<testflv::FlvTag> videoTagsOf(const std::string& file) {
  std::vector<testflv::FlvTag> video;
  for (testflv::FlvTag& t : testflv::flvTags(testaudio::readFile(file)))
    if (t.type == 9 && !t.body.empty()) video.push_back(std::move(t));
  return video;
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
  // The video tags and the pictures of the decoder driven directly: Spark's software decoder, or the
  // platform H.264 decoder for AVC (its pictures in presentation order, the held ones drained at the end).
  void decodeDirectly(std::vector<testflv::FlvTag> videoTags) {
    tags = std::move(videoTags);
    expected.clear();
    ASSERT_GE(tags.size(), 4u);
    const bool avc = (tags.front().body[0] & 0x0F) == VexilVideo::kVideoAvc;
    testdecode::TestOwner owner;
    testdecode::TestAllocator allocator;
    VexilVideo::MediaComponent* direct = nullptr;
    if (avc) {
      direct = new VexilVideo::PlatformH264Component;
      ASSERT_EQ(direct->open(testdecode::videoFormat(VexilVideo::kVideoAvc, &allocator), nullptr), 1);
    } else {
      direct = VexilVideo::openVideoDecoder(VexilVideo::videoDecoderFactories(), 0, &owner,
                                            testdecode::videoFormat(2, &allocator), nullptr)
                   .decoder;
    }
    ASSERT_NE(direct, nullptr);
    const auto take = [&] {
      VexilVideo::DecodedFrame frame;
      while (direct->getFrame(VexilVideo::MediaComponent::kOldestFrame, &frame, true) == 1) {
        expected.push_back(converted(*frame.yuvImage));
        direct->releaseFrame(&frame);
        if (!avc) break;
      }
    };
    for (const auto& t : tags) {
      ASSERT_EQ(direct->submitPacket(testdecode::makeSample(t.body, t.timestamp), 1), 1);
      take();
    }
    direct->endOfInput();
    take();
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
  // Ticks the player with the connection's service pass (then `afterService`); the order of the decoded
  // pictures the node showed.
  std::vector<size_t> play(int32_t ms, int32_t step = 10, const std::function<void()>& afterService = {}) {
    std::vector<size_t> order;
    runFor(ms, step, [&] {
      // A list the player holds is served by the player's own tick.
      if (list) p->enter([&] { list->service(); });
      if (afterService) afterService();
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

  // The player's ticks are virtual: with the host's clock virtual too, the service pass waits for the
  // stream's threads (the reader opening its file, the feeder, the decoder), so what a tick sees does not
  // depend on how fast those threads run.
  host::ScopedVirtualClock clock_{int64_t{1} << 40};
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

TEST_F(StreamJoin, AMissingFileOrOneThatIsNoMovieEndsWithStreamNotFound) {
  for (const std::string& file : {std::string(TARRO_TEST_DATA) + "/stream/data/make_stream_fixtures.sh",
                                  std::string("/no/such/movie.flv")}) {
    SCOPED_TRACE(file);
    makeStream(2000);
    p->enter([&] { s->startLoader("file://" + file); });
    EXPECT_TRUE(play(500).empty());
    EXPECT_EQ(s->statuses, std::vector<std::string>{"NetStream.Play.StreamNotFound (error)"});
    p->enter([&] {
      s.reset();
      list.reset();
    });
  }
}

// ---- the stream's sound

// The sound fixtures (data/make_stream_fixtures.sh, written by ffmpeg at start-up).
const std::string& streamSoundFixtures() {
  static testaudio::ScratchDir dir;
  static const bool made = dir.ok() && testaudio::run(std::string("sh ") + TARRO_TEST_DATA +
                                                      "/stream/data/make_stream_fixtures.sh " + dir.file(""));
  static const std::string path = made ? dir.file("") : std::string();
  return path;
}

// The power of the frequency in n samples from `from` (Goertzel).
double powerAt(const std::vector<int16_t>& x, size_t from, size_t n, double frequency) {
  const double c = 2 * std::cos(2 * M_PI * frequency / 44100);
  double s1 = 0, s2 = 0;
  for (size_t i = from; i < from + n && i < x.size(); ++i) {
    const double v = x[i] + c * s1 - s2;
    s2 = s1;
    s1 = v;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// The converter that turns a stream's audio into PCM for a decoder that takes nothing else, over the MP3
// tone's tags: each tag's PCM comes in chunks of at most 4092 bytes of whole 44.1 kHz stereo frames, the
// first stamped with the tag's time and the next ones later; together the chunks hold the 1 kHz tone.
TEST(StreamAudioConverterTest, AnMp3ToneComesOutAsItsPcmInChunks) {
  ASSERT_FALSE(streamSoundFixtures().empty()) << "ffmpeg writes the sound fixtures";
  StreamAudioConverter converter([](uint32_t format) { return createSoundDecompressor(format); });
  std::vector<int16_t> left;
  size_t tags = 0, messages = 0;
  for (const testflv::FlvTag& t :
       testflv::flvTags(testaudio::readFile(streamSoundFixtures() + "tone_mp3.flv"))) {
    if (t.type != 8 || t.body.size() < 2) continue;
    tags++;
    if (!converter.configured()) {
      ASSERT_TRUE(converter.configure(t.body[0]));
      ASSERT_EQ(converter.sampleRate(), 44100);
      ASSERT_EQ(converter.channels(), 2);
    }
    if (!converter.push(t.body.data(), uint32_t(t.body.size()), t.timestamp)) continue;
    messages++;
    StreamAudioConverter::Chunk chunk;
    int64_t after = int64_t(t.timestamp) - 1;
    bool first = true;
    while (converter.take(&chunk)) {
      ASSERT_FALSE(chunk.pcm.empty());
      EXPECT_LE(chunk.pcm.size(), 4092u);
      EXPECT_EQ(chunk.pcm.size() % 4, 0u) << "whole frames";
      if (first) EXPECT_EQ(chunk.time, int64_t(t.timestamp));
      EXPECT_GT(chunk.time, after);
      after = chunk.time;
      first = false;
      for (size_t i = 0; i + 3 < chunk.pcm.size(); i += 4)
        left.push_back(int16_t(uint16_t(chunk.pcm[i] | chunk.pcm[i + 1] << 8)));
    }
  }
  // The file's tags hold an MP3 frame each; the decoder gives its frames as the following ones come in (two
  // with every other tag), so all but the last come out.
  EXPECT_GT(tags, 50u);
  EXPECT_GT(messages, tags / 3);
  EXPECT_EQ(left.size(), (tags - 1) * 1152) << "every frame but the last";
  ASSERT_GE(left.size(), 44100u * 2);
  for (size_t at = 4410; at + 4410 <= 44100 * 2; at += 4410) {
    const double tone = powerAt(left, at, 4410, 1000);
    EXPECT_GT(tone, 100 * powerAt(left, at, 4410, 900)) << "window at " << at;
    EXPECT_GT(tone, 100 * powerAt(left, at, 4410, 1100)) << "window at " << at;
  }
  // A tag of another format is not converted; neither is AAC.
  const uint8_t other[] = {0x3F, 0, 0, 0, 0};
  EXPECT_FALSE(converter.push(other, sizeof other, 0));
  EXPECT_FALSE(converter.configure(0xAF));
}

// The stream plays its sound on the player's mixer into the process's paced sink, on the host's virtual
// clock: each step's frames are taken before the clock moves on.
class StreamSound : public StreamJoin {
 protected:
  void SetUp() override {
    host::AudioOutput::select({host::AudioSinkKind::kPaced, {}});
    StreamJoin::SetUp();
    ASSERT_FALSE(streamSoundFixtures().empty()) << "ffmpeg writes the sound fixtures";
  }
  void TearDown() override {
    StreamJoin::TearDown();
    host::AudioOutput::select({});
  }
  std::string fixture(const char* name) { return streamSoundFixtures() + name; }
  // A stream of the file whose engine takes the platform player's AAC decoder.
  void playFile(const std::string& file, bool platformAac) {
    makeStream(2000);
    if (platformAac)
      s->decoderFactory = [this](NetStreamCore& core) -> MediaDecoder* {
        return new EngineDecoder(&owner, &core.events, &core.surfaces);
      };
    host::AudioOutput::startCapture();
    p->enter([&] { s->startLoader("file://" + file); });
    // The reader reads the whole file before the first service pass looks at it.
    settle();
  }
  VexilVideo::MediaDecoderEngine* engine() {
    host::CriticalSectionLock decoding(s->decoderLock);
    auto* d = dynamic_cast<EngineDecoder*>(s->decoder);
    return d ? d->engine() : nullptr;
  }
  // Two of the mixer's reads of the stream's PCM (at most 1024 frames of 44.1 kHz 16-bit stereo each).
  static constexpr int32_t kSettledPcmBytes = 8192;
  // The threads behind the stream (the reader, the feeder, the engine's workers) run on real time. Before
  // the sink takes a step's frames they catch up: the reader has queued the whole file (the fixtures fit its
  // ring), the feeder has found the time a new decoder starts at (it may find none for a while: 50 ms at
  // most), and the engine holds PCM for the mixer's next reads or has decoded all the audio, and a decoded
  // frame waits or the video is all decoded. A second at most.
  void settle() {
    const auto begun = std::chrono::steady_clock::now();
    const auto deadline = begun + std::chrono::seconds(1);
    bool doneBefore = false;
    while (std::chrono::steady_clock::now() < deadline) {
      ProgressiveMediaReader* reader = s->loader();
      const bool read = !reader || (reader->flags() & ProgressiveMediaReader::kEnd) || s->sourceEnded();
      VexilVideo::MediaDecoderEngine* e = engine();
      bool ready = read;
      bool done = false;
      if (e && read) {
        VexilVideo::MediaStatistics stats;
        e->getStatistics(&stats);
        const bool ended = s->sourceEnded();
        const bool audioDone =
            ended && s->playbackBuffer.lockedEmpty(PlaybackBuffer::kAudio) && stats.audioQueueBytes == 0;
        const bool videoDone =
            ended && s->playbackBuffer.lockedEmpty(PlaybackBuffer::kVideo) && stats.videoQueueBytes == 0;
        const bool sound =
            !s->audioChannel() || e->pcmBuffered() >= kSettledPcmBytes || e->pcmFreeSpace() == 0;
        const bool pictures = !s->hasVideoCodec() || e->framesReady() > 0;
        const bool started = !(s->resyncPending.load() && s->resyncTime.load() == -1) ||
                             std::chrono::steady_clock::now() - begun > std::chrono::milliseconds(50);
        ready = started && (sound || audioDone) && (pictures || videoDone);
        // What is left in a worker after its queue emptied is a moment's work: one more look.
        done = (!sound && audioDone) || (!pictures && videoDone);
      }
      if (ready && (!done || doneBefore)) return;
      doneBefore = ready && done;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // The clock's step: 441 frames of 44.1 kHz.
  static constexpr int32_t kStep = 10;
  // Plays in steps: the service pass, then the sink's frames of the step; the stream times seen.
  std::vector<size_t> playWithSound(int32_t ms) {
    return play(ms, kStep, [&] {
      settle();
      host::VirtualClock::advanceBy(kStep * host::kNanosPerMilli);
      streamTimes.push_back(s->streamTimeMs());
    });
  }
  // A new player (the stream and its connection go first) with the movie of a Video node and the clips "c"
  // and "d"; the clips in `clips`.
  void restartWithClips(SObject* (&clips)[2]) {
    p->enter([&] {
      s.reset();
      list.reset();
    });
    stop();
    ASSERT_TRUE(start());
    load(videoAndClipsMovie());
    runFor(40, 10);
    node = childAt(root()->displayNode, 1);
    clips[0] = childAt(root()->displayNode, 3);
    clips[1] = childAt(root()->displayNode, 4);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(clips[0] && clips[1] && clips[0]->timeline() && clips[1]->timeline());
  }
  // The stream's legacy object (the global "ns"); a Sound (class 500, the global "sound") of the root movie
  // at volume 50 when `rootSound`, else clip "c"'s stream-sound volume 50; then class 900's attach audio of
  // the stream on each of `attach`, in order.
  ScriptObject* attachSound(bool rootSound, SObject* (&clips)[2], const std::vector<SObject*>& attach) {
    LegacyBridge& bridge = *p->legacyBridge();
    ScriptObject* streamObject = nullptr;
    const auto native = [&](int32_t classId, uint64_t index, ScriptAtom self, std::vector<ScriptAtom> args) {
      NativeCallInfo call;
      call.player = p;
      call.thisValue = self;
      call.args = args.data();
      call.argc = int32_t(args.size());
      call.index = index;
      legacyNativeClass(classId)(call);
    };
    p->enter([&] {
      streamObject = bridge.createScriptObject();
      p->getGlobalObject(true)->setSlot(p->internName("ns"), objectAtom(streamObject), 0);
      s->bindScriptObject(streamObject);
      if (rootSound) {
        ScriptObject* sound = bridge.createScriptObject();
        p->getGlobalObject(true)->setSlot(p->internName("sound"), objectAtom(sound), 0);
        ScriptAtom target = kUndefinedValue;
        bridge.setMovieClip(&target, root()->displayNode);
        native(500, 17, objectAtom(sound), {target});
        native(500, 5, objectAtom(sound), {bridge.numberToAtom(50)});
        ASSERT_EQ(root()->getStreamSoundState()->volumes[0], 50);
      } else {
        clips[0]->timeline()->getStreamSoundState()->volumes[0] = 50;
      }
      for (SObject* clip : attach)
        native(900, 8, objectAtom(bridge.host().nodeObject(clip)), {objectAtom(streamObject)});
    });
    return streamObject;
  }
  // The left samples of the capture from the first one heard.
  static std::vector<int16_t> heardLeft(const std::vector<int16_t>& stereo) {
    size_t first = 0;
    while (first < stereo.size() && stereo[first] == 0 && stereo[first + 1] == 0) first += 2;
    std::vector<int16_t> left;
    for (size_t i = first; i + 1 < stereo.size(); i += 2) left.push_back(stereo[i]);
    return left;
  }
  // A pure 1 kHz tone: its bin holds a hundred times the power of the bins 100 Hz beside it, over 100 ms
  // windows through the first `ms` of the sound.
  static void expectTone(const std::vector<int16_t>& left, int32_t ms) {
    ASSERT_GE(left.size(), size_t(ms) * 441 / 10);
    for (size_t at = 4410; at + 4410 <= size_t(ms) * 441 / 10; at += 4410) {
      const double tone = powerAt(left, at, 4410, 1000);
      EXPECT_GT(tone, 100 * powerAt(left, at, 4410, 900)) << "window at " << at;
      EXPECT_GT(tone, 100 * powerAt(left, at, 4410, 1100)) << "window at " << at;
    }
  }
  void expectPlayedToTheEnd() {
    const std::vector<std::string>& got = s->statuses;
    std::string all;
    for (const std::string& status : got) all += status + "; ";
    SCOPED_TRACE("statuses: " + all);
    const auto at = [&](const char* code) { return std::find(got.begin(), got.end(), code) - got.begin(); };
    ASSERT_LT(size_t(at("NetStream.Play.Start")), got.size());
    ASSERT_LT(size_t(at("NetStream.Buffer.Full")), got.size());
    ASSERT_LT(size_t(at("NetStream.Play.Stop")), got.size());
    EXPECT_LT(at("NetStream.Play.Start"), at("NetStream.Buffer.Full"));
    EXPECT_EQ(std::count(got.begin(), got.end(), "NetStream.Play.Failed"), 0);
  }

  testdecode::PlatformMediaOwner owner;
  std::vector<int32_t> streamTimes;
};

// The player has no decoder of the sound format (AAC without the platform player's): the engine cannot open
// the audio, and the stream plays its video to the end with its audio disabled.
TEST_F(StreamSound, ASoundFormatWithoutADecoderLeavesTheVideoPlayingWithoutSound) {
  for (const char* name : {"tone_aac.flv"}) {
    SCOPED_TRACE(name);
    decodeDirectly(videoTagsOf(fixture(name)));
    playFile(fixture(name), false);
    expectEveryPictureInOrder(playWithSound(3500));
    EXPECT_TRUE(s->audioOutputDisabled);
    EXPECT_EQ(s->audioChannel(), nullptr);
    expectPlayedToTheEnd();
    EXPECT_EQ(std::count(s->statuses.begin(), s->statuses.end(), "NetStream.Play.Stop"), 1);
    EXPECT_TRUE(heardLeft(host::AudioOutput::takeCapture()).empty());
    p->enter([&] {
      s.reset();
      list.reset();
    });
  }
}

TEST_F(StreamSound, AnMp3ToneBesideSparkVideoIsHeardAndDrivesTheClock) {
  const std::string file = fixture("tone_mp3.flv");
  decodeDirectly(videoTagsOf(file));
  playFile(file, false);
  expectEveryPictureInOrder(playWithSound(3500));
  expectPlayedToTheEnd();
  EXPECT_FALSE(s->audioOutputDisabled);
  const std::vector<int16_t> left = heardLeft(host::AudioOutput::takeCapture());
  expectTone(left, 2800);
  // The clock is the audio's: the stream time stood still until the channel played, then moved with it.
  ASSERT_FALSE(streamTimes.empty());
  EXPECT_GE(streamTimes.back(), 2800);
}

// The application goes to the background while a stream of the player's own connections plays: the player
// suspends its streams (the sound stops, the decoder is held, the clock waits where it stood and the picture
// stays), and when it comes back the stream goes on from the same time, every picture in order, the tone
// heard to the end.
TEST_F(StreamSound, ASuspendAndResumeOfThePlayerGoOnAtTheSameStreamTime) {
  const std::string file = fixture("tone_mp3.flv");
  decodeDirectly(videoTagsOf(file));
  playFile(file, false);
  // The player's tick serves its connections from now on.
  p->enter([&] { p->netConnections = std::move(list); });
  std::vector<size_t> order = playWithSound(1500);
  const int32_t at = s->streamTimeMs();
  ASSERT_GT(at, 1000);
  ASSERT_FALSE(order.empty());
  expectTone(heardLeft(host::AudioOutput::takeCapture()), 1200);
  host::AudioOutput::startCapture();
  p->enter([&] { p->suspendAllStreams(); });
  EXPECT_TRUE(s->suspended);
  EXPECT_EQ(s->audioChannel(), nullptr) << "the sound stops";
  streamTimes.clear();
  const std::vector<size_t> during = playWithSound(2000);
  ASSERT_FALSE(streamTimes.empty());
  EXPECT_EQ(*std::min_element(streamTimes.begin(), streamTimes.end()), at);
  EXPECT_EQ(*std::max_element(streamTimes.begin(), streamTimes.end()), at) << "the clock waits";
  EXPECT_LE(during.size(), 1u) << "the picture stays";
  if (!during.empty()) EXPECT_EQ(during.front(), order.back());
  {
    // What the mixer had mixed before the stop (its two reads ahead) plays out; then silence.
    const std::vector<int16_t> heard = heardLeft(host::AudioOutput::takeCapture());
    const size_t mixedAhead = 2048;
    ASSERT_GT(heard.size(), mixedAhead);
    EXPECT_TRUE(std::all_of(heard.begin() + long(mixedAhead), heard.end(), [](int16_t v) { return v == 0; }))
        << "silence while suspended";
  }
  host::AudioOutput::startCapture();
  p->enter([&] { p->unsuspendAllStreams(); });
  EXPECT_FALSE(s->suspended);
  streamTimes.clear();
  const std::vector<size_t> after = playWithSound(3000);
  ASSERT_GE(streamTimes.size(), 10u);
  EXPECT_GE(streamTimes.front(), at);
  EXPECT_LE(streamTimes[9], at + 100) << "from the same time on";
  order.insert(order.end(), during.begin(), during.end());
  order.insert(order.end(), after.begin(), after.end());
  expectEveryPictureInOrder(order);
  EXPECT_EQ(std::set<size_t>(order.begin(), order.end()).size(), expected.size()) << "none skipped";
  expectPlayedToTheEnd();
  expectTone(heardLeft(host::AudioOutput::takeCapture()), 1200);
}

// A stream that runs empty: the file's first 1.5 s arrive and play out, the stream runs empty and buffers
// again, the clock waiting where it stood; once the rest arrives it goes on from there, and every picture of
// the file shows, each in turn, none skipped.
TEST_F(StreamSound, AStreamThatRunsEmptyGoesOnWithEveryPictureInOrder) {
  const std::string file = fixture("tone_mp3.flv");
  decodeDirectly(videoTagsOf(file));
  makeStream(1000);
  host::AudioOutput::startCapture();
  const std::vector<testflv::FlvTag> all = testflv::flvTags(testaudio::readFile(file));
  const auto deliver = [&](uint32_t from, uint32_t to) {
    p->enter([&] {
      for (const testflv::FlvTag& t : all)
        if ((t.type == 8 || t.type == 9) && t.timestamp >= from && t.timestamp < to)
          s->receiveBuffered(tag(t.type, t.timestamp, t.body), true);
    });
  };
  p->enter([&] { s->playbackBuffer.notePlayStart(); });
  deliver(0, 1500);
  std::vector<size_t> order = playWithSound(3000);
  ASSERT_FALSE(order.empty());
  EXPECT_LT(order.back(), expected.size() - 1) << "the stream ran empty before its end";
  const std::vector<std::string>& got = s->statuses;
  ASSERT_NE(std::find(got.begin(), got.end(), "NetStream.Buffer.Empty"), got.end())
      << ::testing::PrintToString(got);
  const int32_t stoodAt = s->streamTimeMs();
  EXPECT_LT(stoodAt, 1500) << "the clock waits inside what arrived";
  deliver(1500, UINT32_MAX);
  p->enter([&] { s->markEndOfStream(); });
  const std::vector<size_t> after = playWithSound(3500);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.front(), order.back()) << "the held picture, then the next ones";
  order.insert(order.end(), after.begin() + 1, after.end());
  std::vector<size_t> every(expected.size());
  std::iota(every.begin(), every.end(), size_t{0});
  EXPECT_EQ(order, every);
}

// Closing a played stream writes its quality report to the video log only when the log's bit is on: one line
// of the measures in their order, for the Spark video with its codec's name and size, ending with the
// decoder's kind, the display and the file's URL.
TEST_F(StreamSound, AClosedStreamReportsItsQualityOnlyWhenTheVideoLogIsOn) {
  const std::string root = ::testing::TempDir() + "/stream_quality_log";
  ASSERT_EQ(std::system(("rm -rf '" + root + "'").c_str()), 0);
  host::CTFileManager files(root + "/Documents");
  host::setCategoryLogFileManager(&files);
  const std::string file = fixture("tone_mp3.flv");
  decodeDirectly(videoTagsOf(file));
  for (bool on : {false, true}) {
    host::setCategoryLogMask(on ? 2 : 0);
    playFile(file, false);
    playWithSound(3500);
    p->enter([&] {
      s->close(0);
      s.reset();
      list.reset();
    });
  }
  host::setCategoryLogMask(0);
  host::setCategoryLogFileManager(nullptr);
  std::vector<uint8_t> bytes;
  uint32_t length = 0;
  ASSERT_TRUE(
      files.readEntireFile(root + "/Documents/Logs/" + host::categoryLogFileName(1), &bytes, &length));
  const std::string log(bytes.begin(), bytes.begin() + length);
  ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  size_t at = 0;
  for (const char* field : {"videoStartTime=", ",encodedFPS=", ",renderingFPS=", ",droppedFrames=0,",
                            "codec=sorenson", ",encodedVideoBitrate=", ",width=64,height=48",
                            ",encodedAudioBitrate=", ",hardwareDecode=no,render=Video,url=file://"}) {
    const size_t found = log.find(field, at);
    ASSERT_NE(found, std::string::npos) << field << " after " << at << " in " << log;
    at = found;
  }
  EXPECT_TRUE(log.ends_with("tone_mp3.flv\r\n")) << log;
}

// A headless run on the virtual clock repeats exactly: a second player playing the same file shows the same
// pictures at the same times of its own and the sink takes the same sound. The mixer's buffers (1024 frames)
// meet the 44.1 kHz frame grid of the clock at the same point again every 10.24 s, so the second run starts
// a whole number of those periods after the first (the process's mixer plays on between them).
TEST_F(StreamSound, TwoRunsShowTheSamePicturesAtTheSameTimesAndSoundTheSame) {
  constexpr int64_t kMixerPeriod = int64_t{1024} * host::kNanosPerSecond / 100;  // 441 x 1024 frames
  const std::string file = fixture("tone_mp3.flv");
  decodeDirectly(videoTagsOf(file));
  std::vector<std::pair<int32_t, size_t>> shownAt[2];
  std::vector<int16_t> sound[2];
  int64_t firstStart = 0;
  for (int run = 0; run < 2; ++run) {
    if (run == 0) {
      firstStart = host::monotonicNanos();
    } else {
      host::VirtualClock::advanceTo(
          firstStart + kMixerPeriod * ((host::monotonicNanos() - firstStart) / kMixerPeriod + 1));
      p->enter([&] {
        s.reset();
        list.reset();
      });
      stop();
      ASSERT_TRUE(start());
      load(videoNodeMovie());
      runFor(40, 10);
      node = childAt(root()->displayNode, 1);
      ASSERT_NE(node, nullptr);
    }
    playFile(file, false);
    const int32_t start = clock;
    size_t last = SIZE_MAX;
    runFor(3500, kStep, [&] {
      p->enter([&] { list->service(); });
      settle();
      host::VirtualClock::advanceBy(kStep * host::kNanosPerMilli);
      const BitmapBits* picture = s->displayedPicture();
      if (!picture) return;
      const size_t index =
          size_t(std::find(expected.begin(), expected.end(), shown(*picture)) - expected.begin());
      if (index != last) shownAt[run].emplace_back(clock - start, index);
      last = index;
    });
    sound[run] = host::AudioOutput::takeCapture();
    expectPlayedToTheEnd();
  }
  ASSERT_EQ(shownAt[0].size(), expected.size());
  EXPECT_EQ(shownAt[0], shownAt[1]);
  EXPECT_EQ(heardLeft(sound[0]), heardLeft(sound[1]));
}

TEST_F(StreamSound, SixteenBitPcmIsSampleExactFromTheChannelsStart) {
  const std::string file = fixture("tone_pcm.flv");
  std::vector<int16_t> source;
  for (const testflv::FlvTag& t : testflv::flvTags(testaudio::readFile(file)))
    for (size_t i = 1; t.type == 8 && i + 1 < t.body.size(); i += 2)
      source.push_back(int16_t(t.body[i] | t.body[i + 1] << 8));
  ASSERT_GT(source.size(), 44100u * 2 * 2);
  decodeDirectly(videoTagsOf(file));
  playFile(file, false);
  expectEveryPictureInOrder(playWithSound(3500));
  expectPlayedToTheEnd();
  std::vector<int16_t> heard = host::AudioOutput::takeCapture();
  size_t first = 0;
  while (first < heard.size() && heard[first] == 0 && heard[first + 1] == 0) first += 2;
  heard.erase(heard.begin(), heard.begin() + std::ptrdiff_t(first));
  // Every sample of the track, in order, with nothing in between; silence after it.
  ASSERT_GE(heard.size(), source.size());
  EXPECT_TRUE(std::equal(source.begin(), source.end(), heard.begin()));
  EXPECT_TRUE(std::all_of(heard.begin() + std::ptrdiff_t(source.size()), heard.end(),
                          [](int16_t v) { return v == 0; }));
}

// A legacy clip attaches the stream's sound (class 900's attach audio, with the stream's legacy object): the
// stream's channel plays with the clip's display-chain transform. Clip "c", whose stream-sound volume is 50,
// attaches first, then "d" at full volume: every sample of the track is heard at exactly half its value (the
// first target's transform), in order and from the channel's start. With no clip attached the channel plays
// on behalf of the root movie: a Sound (class 500) of the root at volume 50 halves it the same way.
TEST_F(StreamSound, TheStreamsSoundPlaysWithTheTransformOfTheClipThatAttachedItFirst) {
  const std::string file = fixture("tone_pcm.flv");
  std::vector<int16_t> halved;
  for (const testflv::FlvTag& t : testflv::flvTags(testaudio::readFile(file)))
    for (size_t i = 1; t.type == 8 && i + 1 < t.body.size(); i += 2)
      halved.push_back(int16_t(int16_t(t.body[i] | t.body[i + 1] << 8) * 50 * 100 / 10000));
  ASSERT_GT(halved.size(), 44100u * 2 * 2);
  decodeDirectly(videoTagsOf(file));
  const auto fromFirstSound = [](std::vector<int16_t>& x) {
    size_t first = 0;
    while (first + 1 < x.size() && x[first] == 0 && x[first + 1] == 0) first += 2;
    x.erase(x.begin(), x.begin() + std::ptrdiff_t(first));
  };
  fromFirstSound(halved);
  for (const bool attached : {true, false}) {
    SCOPED_TRACE(attached ? "clips c (volume 50) and d attached"
                          : "no clip attached, the root's Sound at 50");
    SObject* clips[2] = {};
    ASSERT_NO_FATAL_FAILURE(restartWithClips(clips));
    makeStream(2000);
    ScriptObject* streamObject = attachSound(
        !attached, clips, attached ? std::vector<SObject*>{clips[0], clips[1]} : std::vector<SObject*>{});
    if (attached) {
      EXPECT_EQ(s->soundTargets(), (std::vector<ScriptThread*>{clips[0]->timeline(), clips[1]->timeline()}));
      EXPECT_EQ(clips[0]->timeline()->audioSource, s.get());
    } else {
      EXPECT_TRUE(s->soundTargets().empty());
    }
    host::AudioOutput::startCapture();
    p->enter([&] { s->startLoader("file://" + file); });
    settle();
    expectEveryPictureInOrder(playWithSound(3500));
    expectPlayedToTheEnd();
    std::vector<int16_t> heard = host::AudioOutput::takeCapture();
    fromFirstSound(heard);
    ASSERT_GE(heard.size(), halved.size());
    EXPECT_TRUE(std::equal(halved.begin(), halved.end(), heard.begin()));
    // The stream goes before its object: the clips no longer name it.
    p->enter([&] {
      streamObject->setNativeData(0);
      s.reset();
    });
    EXPECT_EQ(clips[0]->timeline()->audioSource, nullptr);
    EXPECT_EQ(clips[1]->timeline()->audioSource, nullptr);
  }
}

// Audio that arrives with a zero buffer time while clips have attached the stream's sound goes to the clips
// and never enters a queue: each clip plays every tag on its own stream audio player with its own display
// chain's transform (taken at the player's idle steps), so clip "c" (stream-sound volume 50) and clip "d"
// (full volume) together are heard at 1.5 times each sample. Once "c" detaches, only "d" plays; with no clip
// left the tags queue again.
TEST_F(StreamSound, DirectAudioGoesToTheAttachedClipsAndIsNeverQueued) {
  SObject* clips[2] = {};
  ASSERT_NO_FATAL_FAILURE(restartWithClips(clips));
  makeStream(0);
  attachSound(false, clips, {clips[0], clips[1]});
  // 100 ms of 44.1 kHz 16-bit stereo PCM whose samples count up from `first` (none: an empty tag).
  const auto pcm = [](int32_t first, uint32_t time, bool empty) {
    std::vector<uint8_t> body;
    if (!empty) body.push_back(0x3F);
    for (int32_t i = 0; !empty && i < 4410; ++i)
      for (int c = 0; c < 2; ++c) {
        body.push_back(uint8_t(uint16_t(first + i) & 0xFF));
        body.push_back(uint8_t(uint16_t(first + i) >> 8));
      }
    return tag(8, time, body);
  };
  // The connection's receive thread hands the stream its tags: an empty one (the players of the clips are
  // made and take their transforms at the next idle steps), then two of sound.
  const auto receive = [&](uint32_t time) {
    std::thread([&] { s->receiveAudioDirect(pcm(0, time, true)); }).join();
    runFor(50, 5, [] { host::VirtualClock::advanceBy(5 * host::kNanosPerMilli); });
    host::AudioOutput::startCapture();
    std::thread([&] {
      for (uint32_t m = 0; m < 2; ++m)
        s->receiveAudioDirect(pcm(1 + 4410 * int32_t(m), time + 100 * m, false));
    }).join();
    EXPECT_EQ(s->directQueue.tagCount(PlaybackBuffer::kAudio), 0u) << "nothing is queued";
    runFor(500, 5, [] { host::VirtualClock::advanceBy(5 * host::kNanosPerMilli); });
    std::vector<int16_t> left = heardLeft(host::AudioOutput::takeCapture());
    while (!left.empty() && left.back() == 0) left.pop_back();
    return left;
  };
  std::vector<int16_t> left = receive(0);
  for (SObject* clip : clips) EXPECT_EQ(clip->timeline()->streamAudioStream, s.get());
  ASSERT_EQ(left.size(), 2u * 4410);
  for (size_t i = 0; i < left.size(); ++i)
    ASSERT_EQ(left[i], int16_t(int32_t(1 + i) * 50 / 100 + int32_t(1 + i))) << i;

  p->enter([&] { p->attachClipAudio(clips[0]->timeline(), nullptr); });
  EXPECT_EQ(clips[0]->timeline()->streamAudio, nullptr) << "the detached clip's player went";
  // What "d" goes on to play (its player holds some of a second spurt back) is its own sound alone.
  left = receive(300);
  ASSERT_GE(left.size(), 4410u);
  for (size_t i = 0; i < left.size(); ++i) ASSERT_EQ(left[i], int16_t(1 + i)) << i;

  p->enter([&] { p->attachClipAudio(clips[1]->timeline(), nullptr); });
  std::thread([&] {
    s->receiveVideoDirect(video(600));
    s->receiveAudioDirect(pcm(1, 600, false));
  }).join();
  ASSERT_TRUE(s->directQueue.directMode.load());
  EXPECT_EQ(s->directQueue.tagCount(PlaybackBuffer::kAudio), 1u) << "without a clip the tag is queued";
}

// Zero-buffer audio that the attached clips play takes what the stream gives besides the tags: the stream's
// own soundTransform, once the script set one, replaces each clip's display-chain transform (clips "c" at
// 50 and "d" at full volume each play at the stream's 25), and the AAC configuration record, which comes as a
// header of its own, sets up each clip's AAC decoder (the platform's, as the player makes it) and is never
// played as a frame: the file's 1 kHz tone is heard.
TEST_F(StreamSound, DirectAudioToTheClipsTakesTheStreamsTransformAndAacConfiguration) {
  SObject* clips[2] = {};
  ASSERT_NO_FATAL_FAILURE(restartWithClips(clips));
  p->platformSoundDecoders = [](uint32_t format) -> std::unique_ptr<SoundDecompressor> {
    if (format == kCodecAac << 4) return std::make_unique<AacDecompressor>();
    return nullptr;
  };
  makeStream(0);
  attachSound(false, clips, {clips[0], clips[1]});
  p->enter([&] { s->setSoundTransform(SoundXform{25, 100, 0, 0, 100}); });
  // The receive thread's tags, then the players' idle steps over `ms`; the left samples heard.
  const auto receive = [&](std::vector<std::unique_ptr<RtmpMessage>> tags, int32_t ms) {
    host::AudioOutput::startCapture();
    std::thread([&] {
      for (std::unique_ptr<RtmpMessage>& t : tags) s->receiveAudioDirect(std::move(t));
    }).join();
    EXPECT_EQ(s->directQueue.tagCount(PlaybackBuffer::kAudio), 0u) << "nothing is queued";
    runFor(ms, 5, [] { host::VirtualClock::advanceBy(5 * host::kNanosPerMilli); });
    return heardLeft(host::AudioOutput::takeCapture());
  };
  // An empty tag first: the clips' players are made and take their transforms at the next idle steps.
  std::vector<std::unique_ptr<RtmpMessage>> start;
  start.push_back(tag(8, 0, {}));
  receive(std::move(start), 50);
  std::vector<std::unique_ptr<RtmpMessage>> pcm;
  for (uint32_t m = 0; m < 2; ++m) {
    std::vector<uint8_t> body{0x3F};
    for (int32_t i = 0; i < 4410; ++i)
      for (int c = 0; c < 2; ++c) {
        const auto v = uint16_t(100 + 4410 * int32_t(m) + i);
        body.push_back(uint8_t(v & 0xFF));
        body.push_back(uint8_t(v >> 8));
      }
    pcm.push_back(tag(8, 100 * m, body));
  }
  std::vector<int16_t> left = receive(std::move(pcm), 500);
  while (!left.empty() && left.back() == 0) left.pop_back();
  ASSERT_EQ(left.size(), 2u * 4410);
  for (size_t i = 0; i < left.size(); ++i)
    ASSERT_EQ(left[i], int16_t(2 * (int32_t(100 + i) * 25 / 100))) << i;

  // The AAC track of the H.264 + AAC fixture, its header first, to clip "d" alone at the identity transform.
  p->enter([&] {
    p->attachClipAudio(clips[0]->timeline(), nullptr);
    s->setSoundTransform(SoundXform{});
  });
  std::vector<testflv::FlvTag> track;
  for (testflv::FlvTag& t : testflv::flvTags(testaudio::readFile(fixture("tone_aac.flv"))))
    if (t.type == 8 && t.body.size() >= 2) track.push_back(std::move(t));
  ASSERT_GT(track.size(), 80u);
  ASSERT_EQ(track.front().body[1], 0) << "the configuration record first";
  // As a live stream sends them: each 100 ms of the track as its time comes.
  host::AudioOutput::startCapture();
  size_t next = 0;
  for (uint32_t until = 100; until <= 2000; until += 100) {
    std::thread([&] {
      for (; next < track.size() && track[next].timestamp < until; ++next)
        s->receiveAudioDirect(tag(8, 1000 + track[next].timestamp, track[next].body));
    }).join();
    runFor(100, 5, [] { host::VirtualClock::advanceBy(5 * host::kNanosPerMilli); });
  }
  EXPECT_EQ(s->directQueue.tagCount(PlaybackBuffer::kAudio), 0u) << "nothing is queued";
  // The clip's player mutes while it buffers again after running short (its own latency rules); every
  // 100 ms window it plays holds the tone.
  const std::vector<int16_t> heardAac = heardLeft(host::AudioOutput::takeCapture());
  size_t windows = 0;
  for (size_t at = 0; at + 4410 <= heardAac.size(); at += 4410) {
    // Only windows heard throughout: each 10 ms of them sounds.
    bool throughout = true;
    for (size_t from = at; from < at + 4410; from += 441) {
      const auto [low, high] = std::minmax_element(heardAac.begin() + std::ptrdiff_t(from),
                                                   heardAac.begin() + std::ptrdiff_t(from + 441));
      throughout = throughout && *high - *low > 2000;
    }
    if (!throughout) continue;
    windows++;
    const double tone = powerAt(heardAac, at, 4410, 1000);
    EXPECT_GT(tone, 100 * powerAt(heardAac, at, 4410, 900)) << "window at " << at;
    EXPECT_GT(tone, 100 * powerAt(heardAac, at, 4410, 1100)) << "window at " << at;
  }
  EXPECT_GE(windows, 5u) << "the tone is heard";
}

// H.264 and AAC, from FLV and from MP4 (whose video is the same stream of the same encoder): every picture
// the node shows is the platform decoder's converted by the one YUV converter, in order to the last, and the
// platform player's AAC is heard.
TEST_F(StreamSound, AnH264AndAacFlvShowsItsPicturesAndPlaysItsTone) {
  decodeDirectly(videoTagsOf(fixture("tone_aac.flv")));
  playFile(fixture("tone_aac.flv"), true);
  expectEveryPictureInOrder(playWithSound(3500));
  expectPlayedToTheEnd();
  EXPECT_EQ(std::count(s->statuses.begin(), s->statuses.end(), "NetStream.Video.DimensionChange"), 1);
  EXPECT_FALSE(s->audioOutputDisabled);
  expectTone(heardLeft(host::AudioOutput::takeCapture()), 2800);
}

TEST_F(StreamSound, AnH264AndAacMp4ShowsItsPicturesAndPlaysItsTone) {
  decodeDirectly(videoTagsOf(fixture("tone_aac.flv")));
  playFile(fixture("tone_aac.mp4"), true);
  expectEveryPictureInOrder(playWithSound(3500));
  expectPlayedToTheEnd();
  EXPECT_FALSE(s->audioOutputDisabled);
  expectTone(heardLeft(host::AudioOutput::takeCapture()), 2800);
}

}  // namespace
}  // namespace tarro::testing
