// A null connection's stream with a platform output attached: which names its play hands to the platform's
// media player (files of the MP4 family and HTTP live streams, the query left out, case ignored) and which
// still go to the reader; what pause, seek and close tell the platform player; and the platform player's
// media reaching the client as onMetaData at the stream's next tick. The output here records the calls (the
// real one, a video texture's, is joined end to end in the shell's Stage3D scene tests).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media/video/stream/net_stream_core.h"
#include "media/video/stream/platform_video_output.h"
#include "media/video/stream/stream_controller.h"
#include "player/core/legacy/legacy_bridge.h"
#include "tests/media/video/stream/stream_fixture.h"
#include "tests/player/core/playing_movie_fixture.h"
#include "tests/support/movie_builder.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

TEST(PlatformMediaUrl, TheMp4FamilyAndLiveStreamsPlayOnThePlatformTheRestOnTheReader) {
  struct Case {
    const char* url;
    bool platform;
  };
  for (const Case& c :
       {Case{"clip.MP4?x=1", true}, Case{"http://127.0.0.1/live/index.m3u8", true}, Case{"a.M3U8", true},
        Case{"x.mov", true}, Case{"x.m4v", true}, Case{"x.f4v", true}, Case{"x.3gp", true},
        Case{"x.3g2", true}, Case{"x.m4a", true}, Case{"clip.flv", false}, Case{".mp4", false},
        Case{"a.mp4", true}, Case{".m3u8", false}, Case{"clip.mp4.flv", false},
        Case{"clip?name=a.mp4", false}, Case{"clip.mp3", false}, Case{"", false}, Case{"m4v.m", false}})
    EXPECT_EQ(isPlatformMediaUrl(c.url), c.platform) << c.url;
}

class RecordingOutput final : public PlatformVideoOutput {
 public:
  bool available() const override { return true; }
  void playUrl(const std::string& url) override { calls.push_back("play " + url); }
  void stopPlayback() override { calls.push_back("stop"); }
  void releasePlayback() override { calls.push_back("release"); }
  void ownerGone() override {}
  void pausePlayback(bool paused) override { calls.push_back(paused ? "pause" : "resume"); }
  void seekPlayback(int64_t ms) override { calls.push_back("seek " + std::to_string(ms)); }
  double playbackDuration() const override { return 2.5; }
  int32_t playbackWidth() const override { return 64; }
  int32_t playbackHeight() const override { return 48; }
  std::vector<std::string> calls;
};

// A stream that records its client's platform onMetaData.
class MetaDataStream final : public RecordingStreamCore {
 public:
  using RecordingStreamCore::RecordingStreamCore;
  void deliverPlatformMetaData(double duration, int32_t width, int32_t height) override {
    metaData.push_back(std::to_string(duration) + " " + std::to_string(width) + "x" + std::to_string(height));
  }
  std::vector<std::string> metaData;
};

class PlatformPlayback : public PlayingMovieFixture {
 protected:
  // A bare movie plays (its context decides the URL checks), and a stream of a null connection on it.
  void SetUp() override {
    PlayingMovieFixture::SetUp();
    load(MovieBuilder().version(10).showFrame().end().plain());
    runFor(20, 10);
    root()->url = "file:///nowhere/movie.swf";
    p->enter([&] {
      list = std::make_unique<NetConnectionList>(p);
      ScriptObject* object = p->legacyBridge()->createScriptObject();
      p->getGlobalObject(true)->setSlot(p->internName("nc"), objectAtom(object), 0);
      auto* c = list->add(std::make_unique<NetConnection>(*list, object));
      c->nullConnection = true;
      c->connectUri = "null";
      s = std::make_unique<MetaDataStream>(p, c, nullptr);
      s->controller = std::make_unique<LocalStreamController>(*s, p);
      s->contextUrl = "file:///nowhere/movie.swf";
    });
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
  LocalStreamController& local() { return static_cast<LocalStreamController&>(*s->controller); }
  // The stream's call `name` with one value after the responder.
  void call(const char* name, ScriptAtom value) {
    LegacyBridge& bridge = *p->legacyBridge();
    ScriptAtom args[] = {kNullValue, bridge.cstringToNameAtom(name, 10), kUndefinedValue, value};
    NativeCallInfo info{};
    info.player = p;
    info.args = args;
    info.argc = 4;
    const std::string command = name;
    if (command == "play") local().play(info);
    if (command == "pause") local().pause(info);
    if (command == "seek") local().seek(info);
  }
  void play(const char* name) { call("play", p->legacyBridge()->cstringToNameAtom(name, 10)); }

  std::shared_ptr<RecordingOutput> output = std::make_shared<RecordingOutput>();
  std::unique_ptr<NetConnectionList> list;
  std::unique_ptr<MetaDataStream> s;
};

TEST_F(PlatformPlayback, APlatformFileGoesToTheOutputOnlyWhileOneIsAttached) {
  p->enter([&] {
    play("clip.MP4?x=1");
    EXPECT_FALSE(local().platformPlayback());
    EXPECT_NE(s->loader(), nullptr) << "without an output the reader plays it";
    s->videoTexture = output;
    play("clip.MP4?x=1");
    EXPECT_TRUE(local().platformPlayback());
    EXPECT_EQ(s->loader(), nullptr);
    ASSERT_EQ(output->calls.size(), 2u) << ::testing::PrintToString(output->calls);
    EXPECT_EQ(output->calls[0], "stop") << "every play stops what the platform played";
    EXPECT_EQ(output->calls[1].rfind("play ", 0), 0u);
    EXPECT_EQ(output->calls[1], "play file:///nowhere/clip.MP4?x=1") << "the name resolved against the movie";
    // Another kind of file plays on the reader again, the platform's playback stopped first.
    output->calls.clear();
    play("clip.flv");
    EXPECT_FALSE(local().platformPlayback());
    EXPECT_NE(s->loader(), nullptr);
    EXPECT_EQ(output->calls, std::vector<std::string>{"stop"});
  });
}

TEST_F(PlatformPlayback, AVideoTexturePlaysBeforeTheStageVideoThatShowsTheStream) {
  auto stage = std::make_shared<RecordingOutput>();
  p->enter([&] {
    s->stageVideo = stage;
    play("clip.m4v");
    EXPECT_EQ(stage->calls, (std::vector<std::string>{"stop", "play file:///nowhere/clip.m4v"}));
    stage->calls.clear();
    s->videoTexture = output;
    play("clip.m4v");
    EXPECT_EQ(output->calls, (std::vector<std::string>{"stop", "play file:///nowhere/clip.m4v"}));
    EXPECT_EQ(stage->calls, std::vector<std::string>{"stop"}) << "what the StageVideo played stops";
    // Closing releases both.
    output->calls.clear();
    stage->calls.clear();
    s->close(0);
    EXPECT_EQ(output->calls, std::vector<std::string>{"release"});
    EXPECT_EQ(stage->calls, std::vector<std::string>{"release"});
    // The texture gone, the StageVideo plays again.
    output.reset();
    stage->calls.clear();
    play("clip.m4v");
    EXPECT_EQ(stage->calls, (std::vector<std::string>{"stop", "play file:///nowhere/clip.m4v"}));
  });
}

TEST_F(PlatformPlayback, PauseSeekAndCloseReachThePlatformPlayer) {
  p->enter([&] {
    s->videoTexture = output;
    play("live.m3u8");
    s->takeStatuses();
    output->calls.clear();
    call("pause", kUndefinedValue);
    call("pause", kUndefinedValue);
    call("seek", numberAtom(p->gc, 1499.6));
    call("seek", numberAtom(p->gc, -5));
    s->close(0);
  });
  EXPECT_EQ(output->calls, (std::vector<std::string>{"pause", "resume", "seek 1500", "release"}));
  // A platform playback hears of its pauses whatever the content's version.
  const std::vector<std::string> statuses = s->takeStatuses();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "NetStream.Pause.Notify|Pausing"), 1)
      << ::testing::PrintToString(statuses);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "NetStream.Unpause.Notify|Unpausing"), 1);
}

// The application's background pauses the platform player of a stream that plays through it, and its return
// plays it on; a stream its script paused is left paused.
TEST_F(PlatformPlayback, TheBackgroundPausesThePlatformPlayerAndItsReturnPlaysItOn) {
  p->enter([&] {
    s->videoTexture = output;
    play("live.m3u8");
    output->calls.clear();
    s->suspend();
    EXPECT_TRUE(s->suspended);
    s->resume();
    EXPECT_EQ(output->calls, (std::vector<std::string>{"pause", "resume"}));
    output->calls.clear();
    call("pause", kUndefinedValue);
    s->suspend();
    s->resume();
    EXPECT_EQ(output->calls, std::vector<std::string>{"pause"}) << "the script's pause only";
    s->close(0);
  });
}

TEST_F(PlatformPlayback, ThePlatformPlayersSizeBringsOnMetaDataOnceAtTheNextTick) {
  p->enter([&] {
    s->videoTexture = output;
    play("clip.mp4");
    s->platformVideoSize(64, 48);
    EXPECT_EQ(s->videoWidth, 64u);
    EXPECT_EQ(s->videoHeight, 48u);
    EXPECT_TRUE(s->metaData.empty()) << "not before the tick";
    local().tick();
    local().tick();
  });
  EXPECT_EQ(s->metaData, std::vector<std::string>{"2.500000 64x48"});
  // A play in between drops what the platform had reported.
  p->enter([&] {
    s->platformVideoSize(64, 48);
    play("clip.mp4");
    local().tick();
  });
  EXPECT_EQ(s->metaData.size(), 1u);
}

}  // namespace
}  // namespace tarro::testing
