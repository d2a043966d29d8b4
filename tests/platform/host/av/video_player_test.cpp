// The host media player on files and HTTP live streams that ffmpeg writes at test time, played on the
// virtual clock: its tracks, statuses and buffer observations, its pictures against ffmpeg's own decode in
// BGRA, seeking, the end of the item, and the readers' rules (a playlist reaches neither a local file nor
// another host). HTTP comes from the loopback test server.
#include "platform/host/av/video_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/audio/audio_output.h"
#include "platform/host/av/media_reader.h"
#include "platform/host/clock.h"
#include "platform/host/files/file_manager.h"
#include "platform/host/net/url_connection.h"
#include "platform/host/runloop/run_loop.h"
#include "tests/media/codecs/av_decode.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/http_test_server.h"

namespace {

using host::av::Asset;
using host::av::ItemVideoOutput;
using host::av::MediaType;
using host::av::PixelBuffer;
using host::av::PlayerItem;
using host::av::PlayerLayer;
using host::av::VideoPlayer;
using Bytes = std::vector<uint8_t>;

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kFrameBytes = kWidth * kHeight * 4;
constexpr int64_t kMillis = 1000000;

class VideoPlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testaudio::ScratchDir;
    const std::string mp4 = dir_->file("clip.mp4");
    // 2 s at 25 frames a second, a key frame each second; a tone beside it.
    ASSERT_TRUE(testaudio::run(
        "ffmpeg -nostdin -y -f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi "
        "-i sine=frequency=440:duration=2 -c:v libx264 -g 25 -pix_fmt yuv420p -threads 1 -c:a aac "
        "-flags +bitexact -fflags +bitexact -shortest " +
        mp4));
    ASSERT_TRUE(testaudio::run("ffmpeg -nostdin -y -i " + mp4 + " -f rawvideo -pix_fmt bgra -threads 1 " +
                               dir_->file("clip.bgra")));
    frames_ = new Bytes(testaudio::readFile(dir_->file("clip.bgra")));
    ASSERT_TRUE(testaudio::run("ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:duration=1 -c:a aac " +
                               dir_->file("tone.m4a")));
    ASSERT_TRUE(testaudio::run("ffmpeg -nostdin -y -i " + mp4 +
                               " -c copy -f hls -hls_time 1 -hls_list_size 0 -hls_segment_filename " +
                               dir_->file("seg%d.ts") + " " + dir_->file("live.m3u8")));
  }
  static void TearDownTestSuite() {
    delete frames_;
    delete dir_;
  }

  // Runs the main loop until `done` or 10 s of clock time.
  template <class F>
  static bool runUntil(F done) {
    for (int i = 0; i < 1000 && !done(); ++i) host::RunLoop::current().runFor(10 * kMillis);
    return done();
  }
  static double framePsnr(const PixelBuffer& picture, int frame) {
    EXPECT_EQ(picture.width, kWidth);
    EXPECT_EQ(picture.height, kHeight);
    if (picture.bgra.size() != kFrameBytes || frames_->size() < size_t(frame + 1) * kFrameBytes) return 0;
    return testvideo::psnr(frames_->data() + size_t(frame) * kFrameBytes, picture.bgra.data(), kFrameBytes);
  }
  static inline testaudio::ScratchDir* dir_ = nullptr;
  static inline Bytes* frames_ = nullptr;
  host::ScopedVirtualClock clock_;
  host::CTFileManager files_{dir_->file("")};
};

TEST_F(VideoPlayerTest, PlaysAFileToItsEndWithFfmpegsPictures) {
  auto item = std::make_shared<PlayerItem>("file://" + dir_->file("clip.mp4"), files_);
  std::vector<std::string> seen;
  for (const char* key : {"status", "playbackBufferFull", "playbackBufferEmpty", "playbackLikelyToKeepUp"})
    item->addObserver(key, [&seen, key] { seen.push_back(key); });
  int ends = 0;
  item->addEndObserver([&] { ++ends; });
  VideoPlayer player(item);
  PlayerLayer layer;
  layer.setPlayer(&player);
  ItemVideoOutput output(player);
  ASSERT_TRUE(runUntil([&] { return item->status() != PlayerItem::Status::Unknown; }));
  ASSERT_EQ(item->status(), PlayerItem::Status::ReadyToPlay);
  ASSERT_TRUE(runUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"status", "playbackBufferEmpty"}));
  EXPECT_FALSE(item->playbackBufferEmpty());
  EXPECT_FALSE(item->playbackBufferFull() || item->playbackLikelyToKeepUp());
  EXPECT_NEAR(item->duration(), 2.0, 0.05);
  ASSERT_EQ(item->tracks().size(), 2u);
  EXPECT_EQ(item->tracks()[0].mediaType, MediaType::Video);
  EXPECT_EQ(item->tracks()[0].naturalWidth, kWidth);
  EXPECT_EQ(item->tracks()[0].naturalHeight, kHeight);
  EXPECT_EQ(item->tracks()[1].mediaType, MediaType::Audio);
  EXPECT_GT(item->totalSampleDataLength(), 0);

  // Paused at 0, the layer shows the first picture and the output gives it once.
  ASSERT_TRUE(layer.isReadyForDisplay());
  EXPECT_GE(framePsnr(*layer.currentPicture(), 0), 35);
  PixelBuffer copy;
  EXPECT_TRUE(output.hasNewPixelBufferForItemTime(0));
  ASSERT_TRUE(output.copyPixelBufferForItemTime(0, &copy));
  EXPECT_FALSE(output.hasNewPixelBufferForItemTime(0));

  // Playing, item time follows the clock: 0.5 s on, frame 12 is showing (12 * 40 ms <= 500 ms < 13 * 40).
  player.play();
  const int64_t start = host::monotonicNanos();
  host::RunLoop::current().runFor(500 * kMillis);
  EXPECT_EQ(seen, (std::vector<std::string>{"status", "playbackBufferEmpty", "playbackLikelyToKeepUp"}));
  EXPECT_TRUE(item->playbackLikelyToKeepUp());
  EXPECT_FALSE(item->playbackBufferFull());
  EXPECT_DOUBLE_EQ(output.itemTimeForHostTime(host::monotonicNanos()), 0.5);
  EXPECT_DOUBLE_EQ(output.itemTimeForHostTime(host::monotonicNanos() + 100 * kMillis), 0.6);
  ASSERT_TRUE(output.hasNewPixelBufferForItemTime(0.5));
  ASSERT_TRUE(output.copyPixelBufferForItemTime(0.5, &copy));
  EXPECT_GE(framePsnr(copy, 12), 35);
  EXPECT_LT(framePsnr(copy, 11), framePsnr(copy, 12));

  ASSERT_TRUE(runUntil([&] { return ends > 0; }));
  EXPECT_NEAR(double(host::monotonicNanos() - start) / 1e9, item->duration(), 0.011);
  EXPECT_EQ(player.rate(), 0);
  EXPECT_DOUBLE_EQ(player.currentTime(), item->duration());
  // The whole input was read by then: the buffer is full.
  EXPECT_EQ(seen.back(), "playbackBufferFull");
  host::RunLoop::current().runFor(200 * kMillis);
  EXPECT_EQ(ends, 1);
  EXPECT_GE(framePsnr(*layer.currentPicture(), 49), 35);

  // A seek back shows the picture of its time, and playing again ends again.
  bool finished = false;
  player.seekTo(1.0, [&](bool f) { finished = f; });
  ASSERT_TRUE(runUntil([&] { return finished; }));
  EXPECT_GE(framePsnr(*layer.currentPicture(), 25), 35);
  player.play();
  ASSERT_TRUE(runUntil([&] { return ends == 2; }));
}

TEST_F(VideoPlayerTest, TwoRunsShowTheSamePicturesAtTheSameTimes) {
  auto run = [&] {
    std::vector<Bytes> shown;
    auto item = std::make_shared<PlayerItem>(dir_->file("clip.mp4"), files_);
    VideoPlayer player(item);
    ItemVideoOutput output(player);
    bool ended = false;
    item->addEndObserver([&] { ended = true; });
    EXPECT_TRUE(runUntil([&] { return item->status() == PlayerItem::Status::ReadyToPlay; }));
    player.play();
    while (!ended && shown.size() < 200) {
      host::RunLoop::current().runFor(1000 * kMillis / 60);
      PixelBuffer b;
      const double t = player.currentTime();
      if (output.hasNewPixelBufferForItemTime(t) && output.copyPixelBufferForItemTime(t, &b))
        shown.push_back(std::move(b.bgra));
      else
        shown.push_back({});
    }
    return shown;
  };
  const std::vector<Bytes> first = run();
  EXPECT_GE(first.size(), 119u);
  EXPECT_EQ(run(), first);
}

TEST_F(VideoPlayerTest, AnAudioOnlyItemHasNoPictureAndEndsAtItsDuration) {
  auto item = std::make_shared<PlayerItem>(dir_->file("tone.m4a"), files_);
  VideoPlayer player(item);
  PlayerLayer layer;
  layer.setPlayer(&player);
  bool ended = false;
  item->addEndObserver([&] { ended = true; });
  ASSERT_TRUE(runUntil([&] { return item->status() == PlayerItem::Status::ReadyToPlay; }));
  ASSERT_EQ(item->tracks().size(), 1u);
  EXPECT_EQ(item->tracks()[0].mediaType, MediaType::Audio);
  player.play();
  ASSERT_TRUE(runUntil([&] { return ended; }));
  EXPECT_FALSE(layer.isReadyForDisplay());
  EXPECT_DOUBLE_EQ(player.currentTime(), item->duration());
}

// What the sink heard of a 440 Hz tone: how many stereo frames lie in loud 10 ms windows (a peak above
// 2000), and the tone's frequency from the left channel's rising zero crossings over the loud part.
struct Heard {
  int64_t loudFrames = 0;
  double hertz = 0;
};
Heard listen(const std::vector<int16_t>& stereo) {
  constexpr int64_t kWindow = host::AudioOutput::kRate / 100;
  Heard h;
  const int64_t frames = int64_t(stereo.size() / 2);
  int64_t first = -1, last = -1;
  for (int64_t w = 0; w + kWindow <= frames; w += kWindow) {
    int peak = 0;
    for (int64_t f = w; f < w + kWindow; ++f) peak = std::max(peak, std::abs(int(stereo[size_t(2 * f)])));
    if (peak <= 2000) continue;
    h.loudFrames += kWindow;
    if (first < 0) first = w;
    last = w + kWindow;
  }
  int64_t crossings = 0;
  for (int64_t f = first; f >= 0 && f + 1 < last; ++f)
    if (stereo[size_t(2 * f)] < 0 && stereo[size_t(2 * f + 2)] >= 0) ++crossings;
  if (last > first) h.hertz = double(crossings) * host::AudioOutput::kRate / double(last - first);
  return h;
}

TEST_F(VideoPlayerTest, TheItemsSoundPlaysThroughTheSinkTheSameOnEveryRun) {
  for (const char* name : {"tone.m4a", "clip.mp4"}) {
    SCOPED_TRACE(name);
    auto run = [&] {
      auto item = std::make_shared<PlayerItem>(dir_->file(name), files_);
      VideoPlayer player(item);
      bool ended = false;
      item->addEndObserver([&] { ended = true; });
      EXPECT_TRUE(runUntil([&] { return item->status() == PlayerItem::Status::ReadyToPlay; }));
      host::AudioOutput::startCapture();
      player.play();
      EXPECT_TRUE(runUntil([&] { return ended; }));
      host::RunLoop::current().runFor(300 * kMillis);
      return std::make_pair(host::AudioOutput::takeCapture(), item->duration());
    };
    const auto [heard, duration] = run();
    const Heard h = listen(heard);
    // The whole tone, at its pitch (the encoder's priming and ramps aside).
    EXPECT_GE(h.loudFrames, int64_t((duration - 0.1) * host::AudioOutput::kRate));
    EXPECT_LE(h.loudFrames, int64_t((duration + 0.05) * host::AudioOutput::kRate));
    EXPECT_NEAR(h.hertz, 440, 5);
    EXPECT_EQ(run().first, heard) << "two runs play the same samples";
  }
}

TEST_F(VideoPlayerTest, APausedPlayerIsSilentAndASeekPlaysFromItsTarget) {
  auto item = std::make_shared<PlayerItem>(dir_->file("tone.m4a"), files_);
  VideoPlayer player(item);
  ASSERT_TRUE(runUntil([&] { return item->status() == PlayerItem::Status::ReadyToPlay; }));
  player.play();
  host::RunLoop::current().runFor(300 * kMillis);
  player.pause();
  host::RunLoop::current().runFor(50 * kMillis);
  host::AudioOutput::startCapture();
  host::RunLoop::current().runFor(300 * kMillis);
  EXPECT_EQ(listen(host::AudioOutput::takeCapture()).loudFrames, 0);
  // From 0.5 s the rest of the one-second tone plays, and nothing after it.
  bool moved = false;
  player.seekTo(0.5, [&](bool finished) { moved = finished; });
  ASSERT_TRUE(runUntil([&] { return moved; }));
  host::AudioOutput::startCapture();
  player.play();
  host::RunLoop::current().runFor(1000 * kMillis);
  const Heard rest = listen(host::AudioOutput::takeCapture());
  EXPECT_GE(rest.loudFrames, int64_t(0.4 * host::AudioOutput::kRate));
  EXPECT_LE(rest.loudFrames, int64_t(0.55 * host::AudioOutput::kRate));
}

TEST_F(VideoPlayerTest, ItemsThatCannotPlayFailWithTheirCode) {
  testaudio::run("echo 'not a movie' > " + dir_->file("text.mp4"));
  const struct {
    std::string url;
    int32_t code;
  } cases[] = {
      {dir_->file("missing.mp4"), host::av::kPlayerErrorCannotOpen},
      {"ftp://127.0.0.1/clip.mp4", host::av::kPlayerErrorCannotOpen},
      {"file://example.com" + dir_->file("clip.mp4"), host::av::kPlayerErrorCannotOpen},
      {dir_->file("text.mp4"), host::av::kPlayerErrorFormatUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    PlayerItem item(c.url, files_);
    int statuses = 0;
    item.addObserver("status", [&] { ++statuses; });
    ASSERT_TRUE(runUntil([&] { return statuses == 1; }));
    EXPECT_EQ(item.status(), PlayerItem::Status::Failed);
    EXPECT_EQ(item.errorDomain(), host::av::kPlayerErrorDomain);
    EXPECT_EQ(item.errorCode(), c.code);
    EXPECT_FALSE(item.playbackLikelyToKeepUp());
  }
}

TEST_F(VideoPlayerTest, AnAssetLoadsItsTracksOnceAndNotAfterItIsGone) {
  Asset asset(dir_->file("clip.mp4"), files_);
  int completions = 0;
  asset.loadTracks([&] { ++completions; });
  asset.loadTracks([&] { ++completions; });
  EXPECT_EQ(asset.tracksStatus(), Asset::KeyStatus::Loading);
  ASSERT_TRUE(runUntil([&] { return completions == 2; }));
  EXPECT_EQ(asset.tracksStatus(), Asset::KeyStatus::Loaded);
  ASSERT_EQ(asset.tracks().size(), 2u);
  EXPECT_EQ(asset.tracks()[0].naturalWidth, kWidth);
  EXPECT_NEAR(asset.duration(), 2.0, 0.05);

  bool late = false;
  {
    Asset gone(dir_->file("clip.mp4"), files_);
    gone.loadTracks([&] { late = true; });
  }
  host::RunLoop::current().runFor(100 * kMillis);
  EXPECT_FALSE(late);
  EXPECT_FALSE(host::VirtualClock::timeHeld());

  Asset missing(dir_->file("missing.mp4"), files_);
  bool done = false;
  missing.loadTracks([&] { done = true; });
  ASSERT_TRUE(runUntil([&] { return done; }));
  EXPECT_EQ(missing.tracksStatus(), Asset::KeyStatus::Failed);
}

TEST(MediaReaderUrls, FilePathsAndNestedUrls) {
  const struct {
    const char* url;
    const char* path;
  } paths[] = {
      {"/a/b.mp4", "/a/b.mp4"},
      {"file:///a/b%20c.mp4", "/a/b c.mp4"},
      {"file://localhost/a/b.mp4", "/a/b.mp4"},
      {"file://host/a/b.mp4", ""},
      {"FILE:/a/b.mp4?x#y", "/a/b.mp4"},
      {"http://127.0.0.1/a.mp4", ""},
      {"file:///a%00b", ""},
      {"a/b.mp4", ""},
  };
  for (const auto& p : paths) EXPECT_EQ(host::av::filePathOf(p.url), p.path) << p.url;

  const struct {
    const char* top;
    const char* nested;
    bool allowed;
  } nested[] = {
      {"http://127.0.0.1:8000/v/live.m3u8", "http://127.0.0.1:8000/v/seg0.ts", true},
      {"http://127.0.0.1:8000/v/live.m3u8", "http://127.0.0.1:8000/other/seg0.ts", true},
      {"http://127.0.0.1:8000/v/live.m3u8", "http://127.0.0.1:8001/v/seg0.ts", false},
      {"http://127.0.0.1:8000/v/live.m3u8", "http://localhost:8000/v/seg0.ts", false},
      {"http://127.0.0.1/v/live.m3u8", "https://127.0.0.1/v/seg0.ts", false},
      {"http://127.0.0.1:8000/v/live.m3u8", "file:///etc/passwd", false},
      {"http://127.0.0.1:8000/v/live.m3u8", "crypto+http://127.0.0.1:8000/k", false},
      {"/media/v/live.m3u8", "/media/v/seg0.ts", true},
      {"/media/v/live.m3u8", "file:///media/v/sub/seg0.ts", true},
      {"/media/v/live.m3u8", "/media/v/../../etc/passwd", false},
      {"/media/v/live.m3u8", "/media/other/seg0.ts", false},
      {"/media/v/live.m3u8", "http://127.0.0.1/seg0.ts", false},
  };
  for (const auto& n : nested)
    EXPECT_EQ(host::av::nestedUrlAllowed(n.top, n.nested), n.allowed) << n.top << " " << n.nested;
}

class VideoPlayerHls : public VideoPlayerTest {
 protected:
  static std::string text(const std::string& path) {
    const Bytes b = testaudio::readFile(path);
    return std::string(b.begin(), b.end());
  }
};

TEST_F(VideoPlayerHls, PlaysEverySegmentThroughTheUrlLoading) {
  host::net::setLoopbackOnly(true);
  tarro::testing::HttpTestServer server;
  server.route("/v/live.m3u8", tarro::testing::HttpTestServer::Route().chunk(text(dir_->file("live.m3u8"))));
  int segments = 0;
  for (; testaudio::run("test -f " + dir_->file("seg" + std::to_string(segments) + ".ts")); ++segments) {
    const std::string name = "seg" + std::to_string(segments) + ".ts";
    server.route("/v/" + name, tarro::testing::HttpTestServer::Route().chunk(text(dir_->file(name))));
  }
  ASSERT_GE(segments, 2);
  ASSERT_TRUE(server.start());

  auto item = std::make_shared<PlayerItem>(server.url("/v/live.m3u8"), files_);
  VideoPlayer player(item);
  PlayerLayer layer;
  layer.setPlayer(&player);
  bool ended = false;
  item->addEndObserver([&] { ended = true; });
  ASSERT_TRUE(runUntil([&] { return item->status() != PlayerItem::Status::Unknown; }));
  ASSERT_EQ(item->status(), PlayerItem::Status::ReadyToPlay);
  player.play();
  host::RunLoop::current().runFor(1500 * kMillis);
  ASSERT_TRUE(layer.isReadyForDisplay());
  EXPECT_GE(framePsnr(*layer.currentPicture(), 37), 35);
  ASSERT_TRUE(runUntil([&] { return ended; }));

  std::vector<std::string> fetched;
  for (const auto& r : server.requests()) fetched.push_back(r.target);
  for (int s = 0; s < segments; ++s)
    EXPECT_NE(std::find(fetched.begin(), fetched.end(), "/v/seg" + std::to_string(s) + ".ts"), fetched.end())
        << s;
  host::net::setLoopbackOnly(false);
}

TEST_F(VideoPlayerHls, AnHttpItemWhoseBytesDoNotComeFails) {
  tarro::testing::HttpTestServer server;
  server.route("/gone.mp4", tarro::testing::HttpTestServer::Route().status(404).chunk("not here"));
  // The movie's first bytes, then the connection closes.
  server.route("/cut.mp4", tarro::testing::HttpTestServer::Route()
                               .chunk(text(dir_->file("clip.mp4")).substr(0, 2000))
                               .length("100000")
                               .closeAfter(2000));
  ASSERT_TRUE(server.start());
  for (const char* path : {"/gone.mp4", "/cut.mp4", "/unrouted.mp4"}) {
    SCOPED_TRACE(path);
    PlayerItem item(server.url(path), files_);
    ASSERT_TRUE(runUntil([&] { return item.status() != PlayerItem::Status::Unknown; }));
    EXPECT_EQ(item.status(), PlayerItem::Status::Failed);
  }
}

TEST_F(VideoPlayerHls, APlaylistReachesNoLocalFileAndNoOtherHost) {
  // Both segments exist and would play: the segment file itself, and the same bytes from a second server.
  tarro::testing::HttpTestServer other;
  other.route("/seg0.ts", tarro::testing::HttpTestServer::Route().chunk(text(dir_->file("seg0.ts"))));
  ASSERT_TRUE(other.start());
  tarro::testing::HttpTestServer server;
  for (const std::string& segment : {"file://" + dir_->file("seg0.ts"), other.url("/seg0.ts")}) {
    SCOPED_TRACE(segment);
    const std::string playlist =
        "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:1.0,\n" + segment + "\n#EXT-X-ENDLIST\n";
    server.route("/p.m3u8", tarro::testing::HttpTestServer::Route().chunk(playlist));
    ASSERT_TRUE(server.start());
    PlayerItem item(server.url("/p.m3u8"), files_);
    ASSERT_TRUE(runUntil([&] { return item.status() != PlayerItem::Status::Unknown; }));
    EXPECT_EQ(item.status(), PlayerItem::Status::Failed);
  }
  EXPECT_TRUE(other.requests().empty());
}

}  // namespace
