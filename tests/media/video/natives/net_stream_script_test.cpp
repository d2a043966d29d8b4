// vexil.net::NetStream in a script movie on the real player (the probe movie of the display natives' tests:
// the work runs as the movie's own code), on a NetConnection connected to null, played on the virtual clock:
// play() of the ffmpeg-written Spark FLV posts its status events in order (the decoder's first picture gives
// the dimension change), calls the client's onMetaData once with the file's duration and size, and `time`
// follows the play position; the constructor's and play's refusals; the buffer time through the dispatcher.
// A script-made Video attached to the stream: every picture the stream shows reaches the rendered frame, and
// the Video class's constructor, flags, attachments and renderState events. preloadEmbeddedData gives the
// file's metadata alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "media/codecs/bitmap_bits.h"
#include "media/video/decode/sorenson_display_decoder.h"
#include "media/video/natives/net_monitor_object.h"
#include "media/video/natives/net_stream_object.h"
#include "media/video/natives/video_object.h"
#include "media/video/stream/net_stream_core.h"
#include "net/rtmp/connection/net_connection.h"
#include "platform/host/audio/audio_input.h"
#include "platform/host/net/url_connection.h"
#include "platform/host/runloop/run_loop.h"
#include "player/core/player/async_messages.h"
#include "player/core/player/core_player.h"
#include "player/core/player/microphone_instances.h"
#include "player/movie/node/sobject.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/media/codecs/video_fixtures.h"
#include "tests/media/video/decode_fixtures.h"
#include "tests/media/video/video_fakes.h"
#include "tests/natives/display/probe_movie.h"
#include "tests/net/rtmp/amf0_bytes.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/http_test_server.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/bytearray_object.h"

namespace natives_testing {
namespace {

using korvex::Atom;
using tarro::testing::HttpTestServer;

using Bytes = std::vector<uint8_t>;
using rtmptest::amfBool;
using rtmptest::amfNumber;
using rtmptest::amfObject;
using rtmptest::amfString;

// A script data tag (type 18) of the values at the time.
Bytes dataTag(uint32_t time, const std::vector<Bytes>& values) {
  Bytes body;
  for (const Bytes& v : values) body.insert(body.end(), v.begin(), v.end());
  return testflv::flvTagBytes(18, time, body);
}

class NetStreamScript : public ProbeMovie {
 protected:
  void SetUp() override {
    ProbeMovie::SetUp();
    describe = [this](korvex::ScriptObject* e) {
      const std::string type = text(get(e->toAtom(), "type"));
      if (type == "mediaTypeData") {
        const Atom info = get(e->toAtom(), "info");
        return type + " " + text(get(info, "handler")) + " " + text(get(get(info, "args"), "length")) +
               " at " + text(get(e->toAtom(), "timestamp"));
      }
      if (type == "renderState") return type + " " + text(get(e->toAtom(), "status"));
      if (type != "netStatus") return type;
      const Atom info = get(e->toAtom(), "info");
      std::string line = text(get(info, "code")) + " " + text(get(info, "level"));
      const Atom seekPoint = get(info, "seekPoint");
      if (!korvex::isNullOrUndefined(seekPoint)) line += " at " + text(seekPoint);
      // The client's calls so far, as the array they pushed their argument on holds them.
      const Atom calls = get(root()->toAtom(), "metadata");
      if (!korvex::isNullOrUndefined(calls)) line += " after " + text(get(calls, "length")) + " onMetaData";
      return line;
    };
  }
  void TearDown() override {
    coreplayer::asyncRegistry().purge(nullptr);
    ProbeMovie::TearDown();
  }
  korvex::ClassClosure* platformClass(int32_t index) { return toplevel->platformClass(index); }
  // A NetConnection connected to null and a NetStream on it whose netStatus events the movie's handler logs
  // and whose client's onMetaData pushes its argument on the root's array "metadata"; all kept as the root's
  // properties.
  Atom newStream() {
    Atom nc = construct(platformClass(scripts_platform_ids::kClass_NetConnection));
    call(nc, "connect", {korvex::kNullObjectAtom});
    set(root()->toAtom(), "nc", nc);
    Atom ns = construct(platformClass(scripts_platform_ids::kClass_NetStream), {nc});
    call(ns, "addEventListener", {str("netStatus"), handler()});
    call(ns, "addEventListener", {str("render"), handler()});
    Atom client = construct(toplevel->objectClass());
    Atom metadata = korvex::ArrayClass::of(toplevel)->newArray()->toAtom();
    set(root()->toAtom(), "metadata", metadata);
    set(client, "onMetaData", get(metadata, "push", packageNs("http://tarro.org/AS3/2006/builtin")));
    set(ns, "client", client);
    set(root()->toAtom(), "ns", ns);
    return ns;
  }
  static coreplayer::NetStreamObject* native(Atom ns) {
    return static_cast<coreplayer::NetStreamObject*>(object(ns));
  }
  void turn() {
    host::RunLoop::current().runFor(int64_t{10} * 1'000'000);
    movie.p->processAsyncMessages(1000);
    movie.tick(10);
  }
  // A script Video of the size, as the root's child.
  Atom newVideo(int32_t width, int32_t height) {
    Atom video = construct(platformClass(scripts_platform_ids::kClass_Video),
                           {korvex::intToAtom(width), korvex::intToAtom(height)});
    call(root()->toAtom(), "addChild", {video});
    return video;
  }
  // The rendered frame's pixels over the top left width x height.
  std::vector<uint32_t> renderedArea(int32_t width, int32_t height) {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < height; y++)
      for (int32_t x = 0; x < width; x++) out.push_back(movie.pixel(x, y));
    return out;
  }
  static std::vector<uint32_t> pictureOf(const coreplayer::BitmapBits& bits) {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < bits.getHeight(); y++) {
      const auto* row = reinterpret_cast<const uint32_t*>(bits.pixels() + size_t(y) * bits.rowBytes());
      out.insert(out.end(), row, row + bits.getWidth());
    }
    return out;
  }
  // Runs `each` once for each content version, each in a player of its own.
  void eachVersion(std::initializer_list<int32_t> versions, const std::function<void(int32_t)>& each) {
    bool first = true;
    for (int32_t version : versions) {
      SCOPED_TRACE(version);
      if (!std::exchange(first, false)) {
        TearDown();
        SetUp();
      }
      each(version);
    }
  }
  // A ByteArray holding the bytes.
  Atom byteArray(const uint8_t* bytes, size_t n) {
    Atom array = construct(toplevel->builtinClass(scripts_core_ids::kClass_ByteArray));
    static_cast<korvex::ByteArrayObject*>(object(array))->array().write(bytes, uint32_t(n));
    return array;
  }
  // The distinct pictures the stream shows over `ticks` turns, each turn after `each`.
  std::vector<std::vector<uint32_t>> picturesOver(coreplayer::NetStreamCore* stream, int ticks,
                                                  const std::function<void(int)>& each = nullptr) {
    std::vector<std::vector<uint32_t>> shown;
    for (int i = 0; i < ticks; i++) {
      if (each) each(i);
      turn();
      const coreplayer::BitmapBits* picture = stream->displayedPicture();
      if (!picture) continue;
      std::vector<uint32_t> now = pictureOf(*picture);
      if (shown.empty() || shown.back() != now) shown.push_back(std::move(now));
    }
    return shown;
  }
  // The number of events whose line begins with `start`.
  size_t countOf(const std::string& start) {
    return size_t(std::count_if(events.begin(), events.end(),
                                [&](const std::string& e) { return e.rfind(start, 0) == 0; }));
  }
  // The first event whose line begins with `start`.
  size_t indexOf(const std::string& start) {
    return size_t(std::find_if(events.begin(), events.end(),
                               [&](const std::string& e) { return e.rfind(start, 0) == 0; }) -
                  events.begin());
  }
};

// Version 9 content: the statuses and the metadata, and no "render" event for the pictures.
TEST_F(NetStreamScript, PlayOfALocalFlvPostsItsStatusesInOrderAndCallsOnMetaDataOnce) {
  const std::string dir = testvideo::fixtureDir();
  ASSERT_FALSE(dir.empty());
  Atom ns = 0;
  ASSERT_TRUE(play(probeMovie(9), [&] {
    EXPECT_EQ(errorOf([&] {
                ns = newStream();
                call(ns, "play", {str(("file://" + dir + "spark_176.flv").c_str())});
              }),
              -1)
        << text(thrown);
  }));
  EXPECT_EQ(number(get(ns, "bufferTime")), 2) << "play raises the buffer time of a null connection's stream";
  coreplayer::ScriptNetStreamCore* core = native(ns)->streamCore();
  ASSERT_NE(core, nullptr);
  double maxTime = 0;
  for (int i = 0; i < 150; i++) {
    turn();
    maxTime = std::max(maxTime, number(get(ns, "time")));
  }
  // Play.Start first, before the file's onMetaData reached the client; the buffer fills, the decoder's first
  // picture gives the file's size and the reader's end stops the stream. (Their order still depends on the
  // feeder thread, which runs on real time.)
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "NetStream.Play.Start status after 0 onMetaData");
  for (const char* line : {"NetStream.Buffer.Full status", "NetStream.Video.DimensionChange status",
                           "NetStream.Play.Stop status"})
    EXPECT_LT(indexOf(line), events.size()) << line << " in " << ::testing::PrintToString(events);
  Atom metadata = get(root()->toAtom(), "metadata");
  ASSERT_EQ(number(get(metadata, "length")), 1);
  Atom first = object(metadata)->getUintProperty(0);
  EXPECT_EQ(number(get(first, "width")), 176);
  EXPECT_EQ(number(get(first, "height")), 144);
  EXPECT_GT(number(get(first, "duration")), 0);
  EXPECT_GT(maxTime, 0) << "time follows the play position";
  EXPECT_EQ(std::count(events.begin(), events.end(), "render"), 0)
      << "version 9 content gets no render event";
}

// The stream's pictures reach the rendered frame through the Video's node: at every tick after the first
// picture the Video's area of the frame is the stream's picture, and the frames change as the file plays;
// version 10 content gets a "render" event for each new picture.
TEST_F(NetStreamScript, AVideoAttachedToTheStreamShowsItsPicturesInTheRenderedFrame) {
  const std::string dir = testvideo::fixtureDir();
  ASSERT_FALSE(dir.empty());
  Atom ns = 0;
  Atom video = 0;
  ASSERT_TRUE(play(probeMovie(10), [&] {
    EXPECT_EQ(errorOf([&] {
                ns = newStream();
                video = newVideo(176, 144);
                set(root()->toAtom(), "video", video);
                call(video, "addEventListener", {str("renderState"), handler()});
                call(video, "attachNetStream", {ns});
                call(ns, "play", {str(("file://" + dir + "spark_176.flv").c_str())});
              }),
              -1)
        << text(thrown);
  }));
  coreplayer::ScriptNetStreamCore* stream = native(ns)->streamCore();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(number(get(video, "videoWidth")), 0) << "no picture yet";
  std::vector<std::vector<uint32_t>> shown;
  for (int i = 0; i < 150; i++) {
    turn();
    const coreplayer::BitmapBits* picture = stream->displayedPicture();
    if (!picture) continue;
    ASSERT_EQ(picture->getWidth(), 176);
    const std::vector<uint32_t> expected = pictureOf(*picture);
    ASSERT_EQ(renderedArea(176, 144), expected) << "tick " << i;
    if (shown.empty() || shown.back() != expected) shown.push_back(expected);
  }
  EXPECT_GT(shown.size(), 3u) << "the frame follows the stream's pictures";
  EXPECT_EQ(size_t(std::count(events.begin(), events.end(), "render")), size_t(stream->decodedFrames))
      << "a render event for each new picture";
  // The Video hears how the frames are drawn when the decoder opens and when the picture's size is known.
  EXPECT_EQ(std::count(events.begin(), events.end(), "renderState software"), 2)
      << ::testing::PrintToString(events);
  EXPECT_LT(indexOf("renderState"),
            size_t(std::find(events.begin(), events.end(), "render") - events.begin()))
      << "before the first picture";
  EXPECT_EQ(number(get(video, "videoWidth")), 176);
  EXPECT_EQ(number(get(video, "videoHeight")), 144);
  // Detached, the Video shows nothing: the frame is the stage's background again.
  const uint32_t background = movie.pixel(190, 140);
  call(video, "attachNetStream", {korvex::kNullObjectAtom});
  turn();
  EXPECT_EQ(renderedArea(176, 144), std::vector<uint32_t>(176 * 144, background));
}

// The Video class: the size rule by content version, a zero size giving 320 x 240, the shared character of
// old content, smoothing that can only be switched off, and the camera that needs a permission never
// granted here.
TEST_F(NetStreamScript, TheVideoClassSizesItsNodeAndKeepsItsCharacterFlags) {
  struct Case {
    int32_t version;
    const char* what;
    std::function<void()> run;
    int32_t error;
  };
  const std::vector<Case> cases = {
      {9, "3000 x 100 in version 9", [&] { newVideo(3000, 100); }, 2006},
      {10, "3000 x 100 in version 10", [&] { EXPECT_EQ(number(get(newVideo(3000, 100), "width")), 3000); },
       -1},
      {10, "a negative size", [&] { newVideo(-1, 10); }, 2006},
      {10, "100 x 0 gives 320 x 240",
       [&] {
         Atom v = newVideo(100, 0);
         EXPECT_EQ(number(get(v, "width")), 320);
         EXPECT_EQ(number(get(v, "height")), 240);
       },
       -1},
      {9, "version 9 Videos share one character",
       [&] {
         Atom a = newVideo(10, 10);
         Atom b = newVideo(20, 20);
         set(a, "deblocking", korvex::intToAtom(9));
         EXPECT_EQ(number(get(b, "deblocking")), 7);
       },
       -1},
      {10, "version 10 Videos have their own",
       [&] {
         Atom a = newVideo(10, 10);
         Atom b = newVideo(20, 20);
         set(a, "deblocking", korvex::intToAtom(3));
         EXPECT_EQ(number(get(b, "deblocking")), 0);
         EXPECT_EQ(number(get(b, "width")), 20);
       },
       -1},
      {10, "smoothing true keeps it off",
       [&] {
         Atom v = newVideo(10, 10);
         set(v, "smoothing", korvex::kTrueAtom);
         EXPECT_EQ(get(v, "smoothing"), korvex::kFalseAtom);
       },
       -1},
      {10, "attachCamera(null)", [&] { call(newVideo(10, 10), "attachCamera", {korvex::kNullObjectAtom}); },
       3800},
      {10, "attachNetStream of a plain object's NetStream twin stores it only",
       [&] {
         Atom v = newVideo(10, 10);
         call(v, "attachNetStream", {korvex::kNullObjectAtom});
         EXPECT_EQ(number(get(v, "videoWidth")), 0);
       },
       -1},
  };
  // One movie of each version.
  for (int32_t version : {9, 10}) {
    SCOPED_TRACE(version);
    if (version != 9) {
      TearDown();
      SetUp();
    }
    ASSERT_TRUE(play(probeMovie(version), [&] {
      for (const Case& c : cases)
        if (c.version == version) EXPECT_EQ(errorOf(c.run), c.error) << c.what;
    }));
  }
}

TEST_F(NetStreamScript, TheConstructorAndPlayRefuseAsTheClassSays) {
  struct Case {
    const char* what;
    std::function<void()> run;
    int32_t error;
  };
  ASSERT_TRUE(play(probeMovie(10), [&] {
    Atom unconnected = construct(platformClass(scripts_platform_ids::kClass_NetConnection));
    Atom ns = newStream();
    const std::vector<Case> cases = {
        {"a null connection",
         [&] { construct(platformClass(scripts_platform_ids::kClass_NetStream), {korvex::kNullObjectAtom}); },
         2007},
        {"a connection that is not connected",
         [&] { construct(platformClass(scripts_platform_ids::kClass_NetStream), {unconnected}); }, 2126},
        {"directConnections without a peer-to-peer link",
         [&] {
           construct(platformClass(scripts_platform_ids::kClass_NetStream),
                     {get(root()->toAtom(), "nc"), str("directConnections")});
         },
         2129},
        {"play()", [&] { call(ns, "play", {}); }, 2001},
        {"an asfunction: name", [&] { call(ns, "play", {str("  ASFUNCTION:x")}); }, 2157},
        {"client = null", [&] { set(ns, "client", korvex::kNullObjectAtom); }, 2004},
        {"bufferTime = 0.5 on a null connection",
         [&] {
           set(ns, "bufferTime", core->doubleToAtom(0.5));
           EXPECT_EQ(number(get(ns, "bufferTime")), 2);
         },
         -1},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.run), c.error) << c.what;
  }));
}

// play(null) in version 10 content and the file's bytes appended in 1000-byte pieces, one piece a frame:
// the stream shows the pictures the file's own play shows, in the same order, delivers the file's
// onMetaData and calls the client's onSeekPoint for the tags before the first picture and the keyframes.
TEST_F(NetStreamScript, AppendedBytesShowThePicturesOfTheFile) {
  const std::string dir = testvideo::fixtureDir();
  ASSERT_FALSE(dir.empty());
  const std::vector<uint8_t> file = testaudio::readFile(dir + "spark_176.flv");
  ASSERT_GT(file.size(), 5000u);
  const auto run = [&](bool append) {
    // One movie each.
    if (append) {
      TearDown();
      SetUp();
    }
    Atom ns = 0;
    EXPECT_TRUE(play(probeMovie(10), [&] {
      EXPECT_EQ(errorOf([&] {
                  ns = newStream();
                  Atom video = newVideo(176, 144);
                  call(video, "attachNetStream", {ns});
                  Atom points = korvex::ArrayClass::of(toplevel)->newArray()->toAtom();
                  set(root()->toAtom(), "points", points);
                  set(get(ns, "client"), "onSeekPoint",
                      get(points, "push", packageNs("http://tarro.org/AS3/2006/builtin")));
                  call(ns, "play",
                       {append ? korvex::kNullObjectAtom : str(("file://" + dir + "spark_176.flv").c_str())});
                }),
                -1)
          << text(thrown);
    }));
    size_t sent = 0;
    auto shown = picturesOver(native(ns)->streamCore(), 200, [&](int) {
      if (!append || sent >= file.size()) return;
      const size_t n = std::min<size_t>(1000, file.size() - sent);
      call(ns, "appendBytes", {byteArray(file.data() + sent, n)});
      sent += n;
      if (sent == file.size()) call(ns, "appendBytesAction", {str("endSequence")});
    });
    EXPECT_EQ(number(get(get(root()->toAtom(), "metadata"), "length")), 1) << "onMetaData once";
    const double points = number(get(get(root()->toAtom(), "points"), "length"));
    return std::make_pair(shown, points);
  };
  const auto [fromFile, filePoints] = run(false);
  const auto [appended, appendedPoints] = run(true);
  EXPECT_GT(fromFile.size(), 3u);
  EXPECT_EQ(appended, fromFile) << "the same pictures in the same order";
  EXPECT_EQ(filePoints, 0) << "a file's play has no seek points";
  const std::vector<testflv::FlvTag> tags = testflv::flvTags(file);
  size_t expected = 0;
  bool video = false;
  for (const testflv::FlvTag& t : tags) {
    if (t.type == 9) video = true;
    if ((!video && t.type != 9) || (t.type == 9 && !t.body.empty() && t.body[0] >> 4 == 1)) expected++;
  }
  EXPECT_EQ(appendedPoints, 2.0 * double(expected)) << "push() keeps both of each call's values";
}

// What appendBytes and appendBytesAction refuse: a stream that does not generate data (before play(null),
// or version 9 content, whose play(null) does nothing) and an action that is not one of the three.
TEST_F(NetStreamScript, AppendBytesNeedsDataGenerationAndAKnownAction) {
  struct Case {
    int32_t version;
    bool playNull;
    const char* action;
    int32_t error;
  };
  const Case cases[] = {{10, false, nullptr, 2004},  {9, true, nullptr, 2004},
                        {10, true, nullptr, -1},     {10, true, "RESETBEGIN", 2004},
                        {10, true, "resetSeek", -1}, {10, true, "endSequence", -1},
                        {10, true, "resetBegin", -1}};
  for (const Case& c : cases) {
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    ASSERT_TRUE(play(probeMovie(c.version), [&] {
      Atom ns = newStream();
      if (c.playNull) call(ns, "play", {korvex::kNullObjectAtom});
      const uint8_t header[] = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};
      EXPECT_EQ(errorOf([&] {
                  if (c.action)
                    call(ns, "appendBytesAction", {str(c.action)});
                  else
                    call(ns, "appendBytes", {byteArray(header, sizeof header)});
                }),
                c.error)
          << "version " << c.version << (c.playNull ? " play(null) " : " ")
          << (c.action ? c.action : "appendBytes");
    }));
  }
}

// A seek of a stream that generates data: the data goes, the notification with the seek point in seconds
// comes at the next service pass (not from the call), and the bytes appended afterwards play.
TEST_F(NetStreamScript, ASeekWhileGeneratingDataNotifiesItsSeekPointLater) {
  const std::string dir = testvideo::fixtureDir();
  ASSERT_FALSE(dir.empty());
  const std::vector<uint8_t> file = testaudio::readFile(dir + "spark_176.flv");
  Atom ns = 0;
  ASSERT_TRUE(play(probeMovie(12), [&] {
    ns = newStream();
    call(newVideo(176, 144), "attachNetStream", {ns});
    call(ns, "play", {korvex::kNullObjectAtom});
    call(ns, "appendBytes", {byteArray(file.data(), file.size())});
  }));
  for (int i = 0; i < 5; i++) turn();
  events.clear();
  call(ns, "seek", {core->doubleToAtom(0.125)});
  EXPECT_EQ(countOf("NetStream.Seek.Notify"), 0u) << ::testing::PrintToString(events);
  EXPECT_EQ(countOf("NetStream.SeekStart.Notify status"), 1u) << "version 12";
  EXPECT_EQ(native(ns)->streamCore()->playbackBuffer.lockedBufferLength(true), 0u)
      << "the buffered data went";
  turn();
  EXPECT_EQ(countOf("NetStream.Seek.Notify status at 0.125"), 1u) << ::testing::PrintToString(events);
  // The script appends the file again from its first tag, without the header, and ends it.
  const uint32_t before = native(ns)->streamCore()->decodedFrames;
  call(ns, "appendBytesAction", {str("resetSeek")});
  call(ns, "appendBytes", {byteArray(file.data() + 13, file.size() - 13)});
  call(ns, "appendBytesAction", {str("endSequence")});
  for (int i = 0; i < 60; i++) turn();
  EXPECT_GT(native(ns)->streamCore()->decodedFrames, before) << "the new bytes play";
}

// Pause, resume and seek of a file stream. Version 12 content hears Pause.Notify at every pause (also while
// paused), Unpause.Notify and SeekStart.Notify; version 11 hears none of them. While paused, the picture
// and the time stay; a seek lands at or after its target.
TEST_F(NetStreamScript, PauseHoldsTheStreamAndSeekMovesIt) {
  const std::string dir = testvideo::fixtureDir();
  ASSERT_FALSE(dir.empty());
  eachVersion({11, 12}, [&](int32_t version) {
    Atom ns = 0;
    ASSERT_TRUE(play(probeMovie(version), [&] {
      ns = newStream();
      Atom video = newVideo(176, 144);
      call(video, "attachNetStream", {ns});
      call(ns, "play", {str(("file://" + dir + "spark_176.flv").c_str())});
    }));
    coreplayer::ScriptNetStreamCore* stream = native(ns)->streamCore();
    for (int i = 0; i < 60 && !stream->displayedPicture(); i++) turn();
    ASSERT_NE(stream->displayedPicture(), nullptr);
    const std::vector<uint32_t> keyframe = pictureOf(*stream->displayedPicture());
    for (int i = 0; i < 20; i++) turn();
    ASSERT_NE(stream->displayedPicture(), nullptr);
    call(ns, "pause", {});
    turn();
    const double pausedAt = number(get(ns, "time"));
    const std::vector<uint32_t> picture = pictureOf(*stream->displayedPicture());
    for (int i = 0; i < 20; i++) turn();
    EXPECT_EQ(number(get(ns, "time")), pausedAt) << "version " << version;
    EXPECT_EQ(pictureOf(*stream->displayedPicture()), picture);
    call(ns, "pause", {});
    call(ns, "resume", {});
    for (int i = 0; i < 20; i++) turn();
    EXPECT_GT(number(get(ns, "time")), pausedAt);
    // The file is 6 pictures long, one keyframe.
    call(ns, "seek", {core->doubleToAtom(0.1)});
    bool notified = false;
    const uint32_t decodedBefore = stream->decodedFrames;
    std::vector<uint32_t> afterSeek;
    for (int i = 0; i < 60; i++) {
      turn();
      if (!notified && countOf("NetStream.Seek.Notify")) notified = true;
      if (afterSeek.empty() && stream->decodedFrames > decodedBefore && stream->displayedPicture())
        afterSeek = pictureOf(*stream->displayedPicture());
    }
    EXPECT_EQ(afterSeek, keyframe) << "the first picture after the seek is the keyframe's before its target";
    EXPECT_TRUE(notified) << ::testing::PrintToString(events);
    EXPECT_GE(number(get(ns, "time")), 0.1);
    const size_t expected = version >= 12 ? 1 : 0;
    EXPECT_EQ(countOf("NetStream.Pause.Notify status"), 2 * expected) << ::testing::PrintToString(events);
    EXPECT_EQ(countOf("NetStream.Unpause.Notify status"), expected);
    EXPECT_EQ(countOf("NetStream.SeekStart.Notify status"), expected);
  });
}

// A file stream takes ten seeks between two ticks: the eleventh raises "NetStream.Seek.Failed" at level
// "status" and starts no seek; after the next tick seeks are taken again.
TEST_F(NetStreamScript, TheEleventhSeekBetweenTwoTicksFails) {
  const std::string dir = testvideo::fixtureDir();
  ASSERT_FALSE(dir.empty());
  Atom ns = 0;
  ASSERT_TRUE(play(probeMovie(12), [&] {
    ns = newStream();
    call(newVideo(176, 144), "attachNetStream", {ns});
    call(ns, "play", {str(("file://" + dir + "spark_176.flv").c_str())});
  }));
  for (int i = 0; i < 10; i++) turn();
  events.clear();
  for (int i = 0; i < 11; i++) call(ns, "seek", {core->doubleToAtom(0.1)});
  EXPECT_EQ(countOf("NetStream.SeekStart.Notify status"), 10u) << ::testing::PrintToString(events);
  EXPECT_EQ(countOf("NetStream.Seek.Failed status"), 1u) << ::testing::PrintToString(events);
  EXPECT_EQ(events.back().rfind("NetStream.Seek.Failed", 0), 0u) << "the eleventh";
  turn();
  events.clear();
  call(ns, "seek", {core->doubleToAtom(0.1)});
  EXPECT_EQ(countOf("NetStream.SeekStart.Notify status"), 1u) << ::testing::PrintToString(events);
  EXPECT_EQ(countOf("NetStream.Seek.Failed"), 0u);
}

// Data messages appended after the file's tags: a cue reaches the client when the play position reaches
// its time, a reserved name ("play") and "|RtmpSampleAccess" reach no handler and no listener, the second
// onMetaData keeps the stream's video size, and the play-complete status waits for the stream's stop. Version
// 12 content also hears each delivered message as a "mediaTypeData" event; version 11 hears none.
TEST_F(NetStreamScript, DataMessagesReachTheClientAtTheirTimeAndReservedNamesNever) {
  const std::string dir = testvideo::fixtureDir();
  ASSERT_FALSE(dir.empty());
  Bytes file = testaudio::readFile(dir + "spark_176.flv");
  uint32_t lastPicture = 0;
  for (const testflv::FlvTag& t : testflv::flvTags(file))
    if (t.type == 9) lastPicture = std::max(lastPicture, t.timestamp);
  ASSERT_GT(lastPicture, 140u);
  for (const Bytes& tag :
       {dataTag(100, {amfString("onCue"), amfNumber(1)}), dataTag(100, {amfString("play"), amfString("x")}),
        dataTag(100, {amfString("|RtmpSampleAccess"), amfBool(true), amfBool(false)}),
        dataTag(120,
                {amfString("onMetaData"), amfObject({{"width", amfNumber(10)}, {"height", amfNumber(12)}})}),
        dataTag(140, {amfString("onPlayStatus"), amfObject({{"code", amfString("NetStream.Play.Complete")},
                                                            {"level", amfString("status")}})})})
    file.insert(file.end(), tag.begin(), tag.end());
  eachVersion({11, 12}, [&](int32_t version) {
    Atom ns = 0;
    ASSERT_TRUE(play(probeMovie(version), [&] {
      ns = newStream();
      call(ns, "addEventListener", {str("mediaTypeData"), handler()});
      call(newVideo(176, 144), "attachNetStream", {ns});
      Atom holder = construct(toplevel->objectClass());
      set(root()->toAtom(), "calls", holder);
      for (const char* name : {"onCue", "play", "onPlayStatus", "|RtmpSampleAccess"}) {
        Atom calls = korvex::ArrayClass::of(toplevel)->newArray()->toAtom();
        set(holder, name, calls);
        set(get(ns, "client"), name, get(calls, "push", packageNs("http://tarro.org/AS3/2006/builtin")));
      }
      call(ns, "play", {korvex::kNullObjectAtom});
      call(ns, "appendBytes", {byteArray(file.data(), file.size())});
      call(ns, "appendBytesAction", {str("endSequence")});
    }));
    coreplayer::ScriptNetStreamCore* stream = native(ns)->streamCore();
    const auto calls = [&](const char* name) {
      return number(get(get(get(root()->toAtom(), "calls"), name), "length"));
    };
    double cueAt = -1;
    double completeAt = -1;
    for (int i = 0; i < 150; i++) {
      turn();
      if (cueAt < 0 && calls("onCue") > 0) cueAt = number(get(ns, "time"));
      if (completeAt < 0 && calls("onPlayStatus") > 0) completeAt = number(get(ns, "time"));
    }
    EXPECT_GE(cueAt, 0.1) << "the cue waits for its time";
    EXPECT_EQ(calls("onCue"), 1);
    EXPECT_EQ(calls("play"), 0) << "a reserved name";
    EXPECT_EQ(calls("|RtmpSampleAccess"), 0);
    EXPECT_EQ(calls("onPlayStatus"), 1) << "once";
    EXPECT_GE(completeAt, lastPicture / 1000.0) << "the play-complete status waits for the last picture";
    EXPECT_TRUE(stream->audioSampleAccess);
    EXPECT_FALSE(stream->videoSampleAccess);
    EXPECT_EQ(stream->videoWidth, 176u) << "the first onMetaData's size stays";
    EXPECT_EQ(stream->videoHeight, 144u);
    std::vector<std::string> dataEvents;
    for (const std::string& e : events)
      if (e.rfind("mediaTypeData", 0) == 0) dataEvents.push_back(e);
    if (version == 11) {
      EXPECT_TRUE(dataEvents.empty()) << ::testing::PrintToString(dataEvents);
    } else {
      EXPECT_EQ(dataEvents,
                (std::vector<std::string>{"mediaTypeData onMetaData 1 at 0", "mediaTypeData onCue 1 at 0.1",
                                          "mediaTypeData onMetaData 1 at 0.12",
                                          "mediaTypeData onPlayStatus 1 at 0.14"}));
    }
  });
}

// A script stream played without a buffer (play(null)) whose client's onCue pushes its value onto the
// root's "cues"; its data messages "onCue" with their time stamps as values come straight from the
// connection (the direct queue).
class DirectDataScript : public NetStreamScript {
 protected:
  void SetUp() override {
    NetStreamScript::SetUp();
    ASSERT_TRUE(play(probeMovie(12), [&] {
      ns = newStream();
      Atom calls = korvex::ArrayClass::of(toplevel)->newArray()->toAtom();
      set(root()->toAtom(), "cues", calls);
      set(get(ns, "client"), "onCue", get(calls, "push", packageNs("http://tarro.org/AS3/2006/builtin")));
      call(ns, "play", {korvex::kNullObjectAtom});
    }));
    stream = native(ns)->streamCore();
  }
  void cue(uint32_t time) {
    Bytes body = amfString("onCue");
    const Bytes value = amfNumber(time);
    body.insert(body.end(), value.begin(), value.end());
    std::unique_ptr<coreplayer::RtmpMessage> message = coreplayer::RtmpMessage::create(uint32_t(body.size()));
    ASSERT_TRUE(message && message->append(body.data(), uint32_t(body.size())));
    message->setType(18);
    message->setTimestamp(time);
    stream->receiveDataDirect(std::move(message));
  }
  Atom cues() { return get(root()->toAtom(), "cues"); }

  Atom ns = 0;
  coreplayer::ScriptNetStreamCore* stream = nullptr;
};

// Each reaches the client as it comes, a later time stamp too (there is no sound to wait for).
TEST_F(DirectDataScript, DataMessagesWithoutABufferReachTheClientAsTheyCome) {
  cue(0);
  cue(5000);
  for (int i = 0; i < 5; i++) turn();
  ASSERT_EQ(number(get(cues(), "length")), 2) << "both messages, at once";
  EXPECT_EQ(number(get(cues(), "0")), 0);
  EXPECT_EQ(number(get(cues(), "1")), 5000);
}

// Beside sound, a data message waits for the sound to reach its time while the sound goes on, and is
// delivered once the sound has made no progress for more than 500 ms of player time.
TEST_F(DirectDataScript, DataMessagesWithoutABufferWaitForSoundThatGoesOn) {
  stream->configuration.audioFormat = 0x20;
  stream->publishFormats();
  cue(5000);
  // The sound plays on (pulled at every turn), far from 5 s.
  for (int i = 0; i < 80; i++) {
    stream->lastPullAt.store(stream->now());
    turn();
  }
  EXPECT_EQ(number(get(cues(), "length")), 0) << "it waits for the sound";
  // The sound stands: 400 ms later it still waits, after 600 ms it has come.
  for (int i = 0; i < 40; i++) turn();
  EXPECT_EQ(number(get(cues(), "length")), 0) << "400 ms";
  for (int i = 0; i < 20; i++) turn();
  EXPECT_EQ(number(get(cues(), "length")), 1) << "600 ms";
}

// The info object: before play every number is 0, the objects and texts are null and the stream counts as
// live, and its text lists the buffer lengths before the byte lengths; a played file gives the file's
// metadata, its URL as the resource, a recorded stream and the time it buffered, and the stream's own
// properties read the loaded bytes, the pictures shown and the codec.
TEST_F(NetStreamScript, InfoSnapshotsTheStreamsStatistics) {
  const std::string dir = testvideo::fixtureDir();
  ASSERT_FALSE(dir.empty());
  Atom ns = 0;
  ASSERT_TRUE(play(probeMovie(10), [&] {
    ns = newStream();
    Atom info = get(ns, "info");
    for (const char* name :
         {"currentBytesPerSecond", "byteCount", "maxBytesPerSecond", "playbackBytesPerSecond",
          "audioBufferByteLength", "videoBufferLength", "dataBufferLength", "SRTT", "videoLossRate"})
      EXPECT_EQ(number(get(info, name)), 0) << name;
    for (const char* name : {"metaData", "xmpData", "uri", "resourceName"})
      EXPECT_TRUE(korvex::isNull(get(info, name))) << name;
    EXPECT_EQ(get(info, "isLive"), korvex::kTrueAtom);
    const std::string shown = text(call(info, "toString", {}));
    EXPECT_EQ(shown.rfind("currentBytesPerSecond=0 byteCount=0 ", 0), 0u) << shown;
    EXPECT_LT(shown.find(" dataBufferLength=0 audioBufferByteLength=0 "), shown.find(" srtt=0 ")) << shown;
    EXPECT_TRUE(shown.ends_with(" metaData=null xmpData=null uri=null resourceName=null isLive=true"))
        << shown;
    call(newVideo(176, 144), "attachNetStream", {ns});
    call(ns, "play", {str(("file://" + dir + "spark_176.flv").c_str())});
  }));
  double buffered = 0;
  for (int i = 0; i < 60; i++) {
    turn();
    buffered = std::max(buffered, number(get(get(ns, "info"), "videoBufferLength")));
  }
  Atom info = get(ns, "info");
  EXPECT_EQ(number(get(get(info, "metaData"), "width")), 176);
  EXPECT_EQ(text(get(info, "resourceName")), "file://" + dir + "spark_176.flv");
  EXPECT_EQ(get(info, "isLive"), korvex::kFalseAtom) << "a file is recorded";
  EXPECT_GT(buffered, 0) << "the file's pictures waited ahead of the play position";
  // The stream's properties read the same state.
  const double size = double(testaudio::readFile(dir + "spark_176.flv").size());
  EXPECT_EQ(number(get(ns, "bytesLoaded")), size);
  EXPECT_EQ(number(get(ns, "bytesTotal")), size);
  EXPECT_EQ(number(get(ns, "decodedFrames")), native(ns)->streamCore()->decodedFrames);
  EXPECT_GT(number(get(ns, "decodedFrames")), 3);
  EXPECT_EQ(number(get(ns, "videoCodec")), 2) << "Spark";
  EXPECT_EQ(number(get(ns, "backBufferLength")), 0);
  EXPECT_EQ(number(get(ns, "maxPauseBufferTime")), 600);
  set(ns, "maxPauseBufferTime", core->doubleToAtom(-5));
  EXPECT_EQ(number(get(ns, "maxPauseBufferTime")), 0) << "a negative time stores 0";
}

}  // namespace
}  // namespace natives_testing

namespace natives_testing {
namespace {

// preloadEmbeddedData of a file: the client hears the file's onMetaData and then onPlayStatus with the
// play-complete object, and nothing plays (no picture, no status); play2 and preloadEmbeddedData without
// options are ArgumentError 2001, and a stop transition without a name plays nothing.
// A display decoder that hands its frames to a script Video's node: the Video hears "renderState"
// "software" when the bitmap is made for the first frame and again for a new size, not for frames that
// keep it; a Video that a stream feeds hears it from the stream only, and one shown on a stage video's
// plane not at all (the stage video hears it).
TEST_F(NetStreamScript, ADisplayDecodersNewBitmapTellsTheVideoHowItsFramesAreDrawn) {
  const auto small = testdecode::fixtureTags("spark_176.flv");
  const auto large = testdecode::fixtureTags("spark_352.flv");
  ASSERT_GE(small.size(), 2u);
  ASSERT_FALSE(large.empty());
  enum Feed { kAlone, kStream, kStageVideo };
  for (const Feed feed : {kAlone, kStream, kStageVideo}) {
    SCOPED_TRACE(feed == kAlone ? "alone" : feed == kStream ? "fed by a stream" : "on a stage video");
    if (feed != kAlone) {
      TearDown();
      SetUp();
    }
    Atom video = 0;
    ASSERT_TRUE(play(probeMovie(10), [&] {
      video = newVideo(176, 144);
      set(root()->toAtom(), "video", video);
      call(video, "addEventListener", {str("renderState"), handler()});
      if (feed == kStream) call(video, "attachNetStream", {newStream()});
    }));
    coreplayer::SObject* node = static_cast<coreplayer::VideoObject*>(object(video))->node();
    ASSERT_NE(node, nullptr);
    auto* decoder = new coreplayer::SorensonDisplayDecoder(node, movie.p, 0);
    testdecode::StageVideoDisplay display;
    if (feed == kStageVideo) {
      display.show(node, "stage");
      decoder->setDisplay(&display);
    }
    std::vector<size_t> heard;
    for (const testflv::FlvTag* frame : {&small[0], &small[1], &large[0]}) {
      movie.p->enter([&] {
        EXPECT_EQ(
            decoder->decodeFrame(node, frame->body.data() + 1, uint32_t(frame->body.size() - 1), 0, 0, 0), 1);
      });
      heard.push_back(size_t(std::count(events.begin(), events.end(), "renderState software")));
    }
    const std::vector<size_t> expected =
        feed == kAlone ? std::vector<size_t>{1, 1, 2} : std::vector<size_t>{0, 0, 0};
    EXPECT_EQ(heard, expected) << ::testing::PrintToString(events);
    if (feed == kStageVideo) {
      EXPECT_EQ(std::count(display.log.begin(), display.log.end(), "stage render 1 5"), 2)
          << "the plane made and resized: " << ::testing::PrintToString(display.log);
      EXPECT_TRUE(decoder->renderStateNotice()) << "the Video's notice waits";
    } else {
      EXPECT_FALSE(decoder->renderStateNotice());
    }
    decoder->release();
  }
}

TEST_F(NetStreamScript, PreloadEmbeddedDataDeliversTheMetadataThenCompletesWithoutPlaying) {
  const std::string dir = testvideo::fixtureDir();
  ASSERT_FALSE(dir.empty());
  Atom ns = 0;
  ASSERT_TRUE(play(probeMovie(10), [&] {
    ns = newStream();
    // Both handlers push their argument on the one array, in the order they are called.
    set(get(ns, "client"), "onPlayStatus", get(get(ns, "client"), "onMetaData"));
    call(newVideo(176, 144), "attachNetStream", {ns});
    EXPECT_EQ(errorOf([&] { call(ns, "play2", {korvex::kNullObjectAtom}); }), 2001);
    EXPECT_EQ(errorOf([&] { call(ns, "preloadEmbeddedData", {korvex::kNullObjectAtom}); }), 2001);
    Atom stop = construct(platformClass(scripts_platform_ids::kClass_NetStreamPlayOptions));
    set(stop, "transition", str("STOP"));
    EXPECT_EQ(errorOf([&] { call(ns, "play2", {stop}); }), -1) << text(thrown);
    Atom options = construct(platformClass(scripts_platform_ids::kClass_NetStreamPlayOptions));
    set(options, "streamName", str(("file://" + dir + "spark_176.flv").c_str()));
    EXPECT_EQ(errorOf([&] { call(ns, "preloadEmbeddedData", {options}); }), -1) << text(thrown);
  }));
  coreplayer::ScriptNetStreamCore* stream = native(ns)->streamCore();
  ASSERT_NE(stream, nullptr);
  for (int i = 0; i < 100; i++) turn();
  Atom heard = get(root()->toAtom(), "metadata");
  ASSERT_EQ(number(get(heard, "length")), 2);
  EXPECT_EQ(number(get(object(heard)->getUintProperty(0), "width")), 176) << "onMetaData first";
  Atom complete = object(heard)->getUintProperty(1);
  EXPECT_EQ(text(get(complete, "code")), "NetStream.Play.Complete");
  EXPECT_EQ(text(get(complete, "level")), "status");
  EXPECT_FALSE(stream->preloadMode) << "the end marker ends the preload";
  EXPECT_EQ(stream->displayedPicture(), nullptr) << "no picture";
  EXPECT_TRUE(events.empty()) << ::testing::PrintToString(events);
}

// A NetMonitor hears of each NetStream made after it, once, with the stream ("netStreamCreate"), and
// listStreams gives the player's streams in their order; a monitor made later hears only of later streams,
// and a collected one has left the player's list and hears of none.
TEST_F(NetStreamScript, AMonitorHearsOfEachStreamMadeAfterItUntilItIsCollected) {
  Atom first = 0, second = 0;
  ASSERT_TRUE(play(probeMovie(10), [&] {
    Atom monitor = construct(platformClass(scripts_platform_ids::kClass_NetMonitor));
    set(root()->toAtom(), "monitor", monitor);
    call(monitor, "addEventListener", {str("netStreamCreate"), handler()});
    EXPECT_EQ(number(get(call(monitor, "listStreams", {}), "length")), 0) << "no connection yet";
    first = newStream();
    set(root()->toAtom(), "first", first);
    // Kept by nothing: collected below.
    Atom dropped = construct(platformClass(scripts_platform_ids::kClass_NetMonitor));
    call(dropped, "addEventListener", {str("netStreamCreate"), handler()});
    second = newStream();
    set(root()->toAtom(), "second", second);
    Atom listed = call(monitor, "listStreams", {});
    ASSERT_EQ(number(get(listed, "length")), 2);
    // Each stream is of a connection of its own; the player lists its connections newest first.
    EXPECT_EQ(object(listed)->getUintProperty(0), second);
    EXPECT_EQ(object(listed)->getUintProperty(1), first);
  }));
  EXPECT_EQ(countOf("netStreamCreate"), 3u) << "the first monitor of both, the second of the later";
  movie.p->gc->reapZeroCountTable(false);
  movie.p->gc->collect(false, false);
  movie.p->gc->collect(false, false);
  korvex::WeakRefList<korvex::ScriptObject>& monitors = core->netMonitors();
  uint32_t live = 0;
  for (uint32_t i = 0; i < monitors.length(); i++) live += monitors.get(i) != nullptr;
  EXPECT_EQ(live, 1u) << "the dropped monitor left the list";
  events.clear();
  coreplayer::announceToMonitors(object(second));
  EXPECT_EQ(countOf("netStreamCreate"), 1u) << "only the kept monitor hears";
}

// The stream's settings on a null connection: the peer-to-peer ones read 0 and take nothing (there is no
// peer-to-peer link), sample access is refused, the hardware-decoder choice closes when playback chooses
// its decoder, the sound transform and the delivery settings keep what was set, videoStreamSettings reads
// null whatever was set.
TEST_F(NetStreamScript, TheStreamsSettingsKeepWhatTheClassSays) {
  const std::string dir = testvideo::fixtureDir();
  ASSERT_FALSE(dir.empty());
  struct Case {
    const char* what;
    std::function<void()> run;
    int32_t error;
  };
  ASSERT_TRUE(play(probeMovie(10), [&] {
    Atom ns = newStream();
    const auto truth = [&](const char* name) { return get(ns, name) == korvex::kTrueAtom; };
    const std::vector<Case> cases = {
        {"multicastWindowDuration",
         [&] {
           set(ns, "multicastWindowDuration", core->doubleToAtom(2.5));
           EXPECT_EQ(number(get(ns, "multicastWindowDuration")), 0);
         },
         -1},
        {"multicastAvailabilitySendToAll",
         [&] {
           set(ns, "multicastAvailabilitySendToAll", korvex::kTrueAtom);
           EXPECT_FALSE(truth("multicastAvailabilitySendToAll"));
         },
         -1},
        {"audioSampleAccess", [&] { get(ns, "audioSampleAccess"); }, 2154},
        {"videoSampleAccess = true", [&] { set(ns, "videoSampleAccess", korvex::kTrueAtom); }, 2154},
        {"farID", [&] { EXPECT_TRUE(korvex::isNull(get(ns, "farID"))); }, -1},
        {"peerStreams", [&] { EXPECT_EQ(number(get(get(ns, "peerStreams"), "length")), 0); }, -1},
        {"videoStreamSettings",
         [&] {
           set(ns, "videoStreamSettings", korvex::kNullObjectAtom);
           EXPECT_TRUE(korvex::isNull(get(ns, "videoStreamSettings")));
         },
         -1},
        {"audioReliable",
         [&] {
           EXPECT_TRUE(truth("audioReliable"));
           set(ns, "audioReliable", korvex::kFalseAtom);
           EXPECT_FALSE(truth("audioReliable"));
           EXPECT_EQ(native(ns)->streamCore()->reliableSetByScript, 1);
         },
         -1},
        {"soundTransform",
         [&] {
           Atom transform = construct(platformClass(scripts_platform_ids::kClass_SoundTransform));
           set(transform, "volume", core->doubleToAtom(0.25));
           set(ns, "soundTransform", transform);
           EXPECT_EQ(number(get(get(ns, "soundTransform"), "volume")), 0.25);
           EXPECT_NE(get(ns, "soundTransform"), transform) << "a new object each time";
         },
         -1},
        {"useHardwareDecoder before play",
         [&] {
           EXPECT_TRUE(truth("useHardwareDecoder"));
           set(ns, "useHardwareDecoder", korvex::kFalseAtom);
           EXPECT_FALSE(truth("useHardwareDecoder"));
         },
         -1},
        {"useHardwareDecoder after play",
         [&] {
           call(ns, "play", {str(("file://" + dir + "spark_176.flv").c_str())});
           set(ns, "useHardwareDecoder", korvex::kTrueAtom);
         },
         2037},
    };
    for (const Case& c : cases)
      EXPECT_EQ(errorOf(c.run), c.error) << c.what << " " << (thrown ? text(thrown) : "");
  }));
}

// attachAudio takes the player's microphone behind a script Microphone, and anything else lets it go.
TEST_F(NetStreamScript, AttachAudioTakesTheMicrophoneAndLetsItGo) {
  // A tone for the microphone, and no input source again afterwards however the test ends.
  host::AudioInput::select({host::AudioInputKind::kTone, 400, {}});
  struct Restore {
    ~Restore() { host::AudioInput::select({}); }
  } restore;
  ASSERT_TRUE(play(probeMovie(10), [&] {
    Atom ns = newStream();
    Atom mic = call(platformClass(scripts_platform_ids::kClass_Microphone)->toAtom(), "getMicrophone");
    ASSERT_TRUE(korvex::isObject(mic));
    coreplayer::NetStreamCore* stream = native(ns)->streamCore();
    EXPECT_EQ(errorOf([&] { call(ns, "attachAudio", {mic}); }), -1) << text(thrown);
    coreplayer::MicrophoneInstance* attached = stream->attachedMicrophone();
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->demand(), 1);
    call(ns, "attachAudio", {korvex::kNullObjectAtom});
    EXPECT_EQ(stream->attachedMicrophone(), nullptr);
    EXPECT_EQ(attached->demand(), 0);
  }));
  movie.p->microphones->reset();
}

}  // namespace
}  // namespace natives_testing

namespace natives_testing {
namespace {

// A stream of the movie at 127.0.0.1 downloading from the loopback server under its other name: with
// checkPolicyFile the server's policy file is asked for before the media, and the media plays whatever the
// policy says (it decides what the code may read of the pictures); without it no policy file is asked for.
TEST_F(NetStreamScript, CheckPolicyFileAsksThePolicyBeforeTheDownload) {
  const std::string dir = testvideo::fixtureDir();
  ASSERT_FALSE(dir.empty());
  host::net::setLoopbackOnly(true);
  HttpTestServer server;
  const std::vector<uint8_t> file = testaudio::readFile(dir + "spark_176.flv");
  ASSERT_FALSE(file.empty());
  server.route("/clip.flv", HttpTestServer::Route().chunk(std::string(file.begin(), file.end())));
  server.route("/crossdomain.xml",
               HttpTestServer::Route()
                   .header("Content-Type", "text/x-cross-domain-policy")
                   .chunk("<?xml version=\"1.0\"?>\n<cross-domain-policy>\n"
                          "<allow-access-from domain=\"*.example\"/></cross-domain-policy>\n"));
  ASSERT_TRUE(server.start());
  const std::string url = server.url("/clip.flv");
  const std::string otherName = "http://localhost" + url.substr(url.find(':', 5));
  size_t seen = 0;  // the server's requests before this case
  for (bool check : {false, true}) {
    SCOPED_TRACE(check);
    events.clear();
    movie.root()->url = server.url("/main.swf");
    Atom ns = 0;
    ASSERT_TRUE(play(probeMovie(10), [&] {
      EXPECT_EQ(errorOf([&] {
                  ns = newStream();
                  set(ns, "checkPolicyFile", check ? korvex::kTrueAtom : korvex::kFalseAtom);
                  call(ns, "play", {str(otherName.c_str())});
                }),
                -1)
          << text(thrown);
    }));
    for (int i = 0; i < 600 && indexOf("NetStream.Play.Stop") == events.size(); i++) turn();
    EXPECT_LT(indexOf("NetStream.Play.Start"), indexOf("NetStream.Play.Stop"))
        << ::testing::PrintToString(events);
    std::vector<std::string> targets;
    const std::vector<HttpTestServer::Request> received = server.requests();
    for (size_t i = seen; i < received.size(); i++) targets.push_back(received[i].target);
    seen = received.size();
    EXPECT_EQ(targets, check ? (std::vector<std::string>{"/crossdomain.xml", "/clip.flv"})
                             : (std::vector<std::string>{"/clip.flv"}));
    TearDown();
    SetUp();
  }
  host::net::setLoopbackOnly(false);
}

}  // namespace
}  // namespace natives_testing
