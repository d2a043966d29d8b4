// vexil.media::StageVideo as script sees it, in the probe movie on the real player: a StageVideo the player
// makes checks the viewPort, pan and zoom it is given (the error class following the content's version),
// stores them and asks for a layout only when they change; its colour spaces are the bound plane's, in one
// Vector that every read answers; a NetStream attached without a node to show it on is only kept, and the
// camera needs its permission (not granted here; a granted one: CameraScript).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "media/video/natives/stage_video_object.h"
#include "media/video/natives/stage_video_view_host.h"
#include "media/video/stream/media_decoder.h"
#include "media/video/stream/net_stream_core.h"
#include "natives/display/display_object.h"
#include "platform/host/runloop/run_loop.h"
#include "player/core/player/video_plane.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/display/probe_movie.h"
#include "tests/support/audio_fixtures.h"
#include "vm/core/toplevel.h"

namespace natives_testing {
namespace {

using korvex::Atom;

class StageVideoScript : public ProbeMovie {
 protected:
  // A StageVideo made as the stage makes them, kept as the root's property "sv".
  coreplayer::StageVideoObject* newStageVideo() {
    coreplayer::StageVideoObject* sv = coreplayer::createStageVideoObject(toplevel);
    EXPECT_NE(sv, nullptr);
    set(root()->toAtom(), "sv", sv->toAtom());
    return sv;
  }
  // The stage video shows on a sprite of the display list.
  void showOnSprite(coreplayer::StageVideoObject* sv) {
    const Atom sprite = construct(toplevel->platformClass(scripts_platform_ids::kClass_Sprite));
    call(root()->toAtom(), "addChild", {sprite});
    sv->displayNode = static_cast<coreplayer::DisplayObject*>(object(sprite))->node();
  }
  // A stream of a null connection, kept as the root's property "ns".
  Atom nullStream() {
    const Atom nc = construct(toplevel->platformClass(scripts_platform_ids::kClass_NetConnection));
    call(nc, "connect", {korvex::kNullObjectAtom});
    const Atom ns = construct(toplevel->platformClass(scripts_platform_ids::kClass_NetStream), {nc});
    set(root()->toAtom(), "ns", ns);
    return ns;
  }
  Atom rect(double x, double y, double w, double h) {
    return construct(toplevel->platformClass(scripts_platform_ids::kClass_Rectangle),
                     {num(x), num(y), num(w), num(h)});
  }
  Atom point(double x, double y) {
    return construct(toplevel->platformClass(scripts_platform_ids::kClass_Point), {num(x), num(y)});
  }
};

TEST_F(StageVideoScript, ViewPortPanAndZoomAreCheckedStoredAndLaidOutOnChange) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  for (int32_t version : {12, 13}) {
    SCOPED_TRACE(version);
    if (version != 12) {
      TearDown();
      SetUp();
    }
    const std::string checked = version < 13 ? "ArgumentError" : "RangeError";
    ASSERT_TRUE(play(probeMovie(version), [&] {
      coreplayer::StageVideoObject* sv = newStageVideo();
      const Atom v = sv->toAtom();
      struct Case {
        const char* what;
        std::function<Atom()> value;
        const char* property;
        int32_t error;  // -1: accepted
      };
      const std::vector<Case> cases = {
          {"width 8191", [&] { return rect(0, 0, 8191, 10); }, "viewPort", -1},
          {"width 8192", [&] { return rect(0, 0, 8192, 10); }, "viewPort", 2006},
          {"height 8192", [&] { return rect(0, 0, 10, 8192); }, "viewPort", 2006},
          {"x 8192", [&] { return rect(8192, 0, 1, 1); }, "viewPort", 2006},
          {"y -8193", [&] { return rect(0, -8193, 1, 1); }, "viewPort", 2006},
          {"a NaN field", [&] { return rect(0, kNaN, 1, 1); }, "viewPort", 2004},
          {"an infinite width", [&] { return rect(0, 0, INFINITY, 1); }, "viewPort", 2004},
          {"x > right", [&] { return rect(100, 0, -10, 1); }, "viewPort", 2004},
          {"zoom (16, 16)", [&] { return point(16, 16); }, "zoom", -1},
          {"zoom (0.5, 1)", [&] { return point(0.5, 1); }, "zoom", 2006},
          {"zoom (1, NaN)", [&] { return point(1, kNaN); }, "zoom", 2004},
          {"pan (1, -1)", [&] { return point(1, -1); }, "pan", -1},
          {"pan (1.01, 0)", [&] { return point(1.01, 0); }, "pan", 2006},
      };
      for (const Case& c : cases) {
        const Atom value = c.value();
        EXPECT_EQ(errorOf([&] { set(v, c.property, value); }), c.error) << c.what;
        if (c.error > 0) EXPECT_EQ(text(get(thrown, "name")), checked) << c.what;
      }
      // Null is a TypeError naming the parameter.
      for (const char* property : {"viewPort", "pan", "zoom"}) {
        EXPECT_EQ(errorOf([&] { set(v, property, korvex::kNullObjectAtom); }), 2007) << property;
        EXPECT_EQ(text(get(thrown, "name")), "TypeError");
      }
      // What was accepted is what reads back.
      const Atom port = get(v, "viewPort");
      EXPECT_EQ(number(get(port, "width")), 8191);
      EXPECT_EQ(number(get(port, "height")), 10);
      EXPECT_EQ(number(get(get(v, "zoom"), "x")), 16);
      EXPECT_EQ(number(get(get(v, "pan"), "y")), -1);
      // The same viewPort twice, and the same depth, ask for one layout each.
      const int32_t before = sv->layoutRequests;
      set(v, "viewPort", rect(10, 20, 300, 200));
      set(v, "viewPort", rect(10, 20, 300, 200));
      EXPECT_EQ(sv->layoutRequests, before + 1);
      set(v, "depth", korvex::intToAtom(3));
      set(v, "depth", korvex::intToAtom(3));
      EXPECT_EQ(sv->layoutRequests, before + 2);
      EXPECT_EQ(number(get(v, "depth")), 3);
      EXPECT_EQ(number(get(get(v, "viewPort"), "right")), 310);
    }));
  }
}

TEST_F(StageVideoScript, ColourSpacesAreThePlanesInOneVectorAndSourcesNeedANodeOrAPermission) {
  ASSERT_TRUE(play(probeMovie(10), [&] {
    coreplayer::StageVideoObject* sv = newStageVideo();
    const Atom v = sv->toAtom();
    const Atom none = get(v, "colorSpaces");
    EXPECT_EQ(number(get(none, "length")), 0) << "no plane, and no view client with colour spaces";
    coreplayer::IVideoPlane plane;
    sv->plane = &plane;
    const Atom names = get(v, "colorSpaces");
    EXPECT_EQ(names, none) << "the same Vector";
    ASSERT_EQ(number(get(names, "length")), 8);
    EXPECT_EQ(text(call(names, "join", {str(",")})),
              "BT.601,BT.601 full range,BT.709,BT.709 full range,SMP240M,SMP240M full range,USFCC,"
              "USFCC full range");
    plane.setDisplaySize(640, 360);
    EXPECT_EQ(number(get(v, "videoWidth")), 640);
    EXPECT_EQ(number(get(v, "videoHeight")), 360);
    sv->plane = nullptr;

    // A NetStream without a node to show it on is kept as the source and attaches nothing; null clears it.
    const Atom nc = construct(toplevel->platformClass(scripts_platform_ids::kClass_NetConnection));
    call(nc, "connect", {korvex::kNullObjectAtom});
    const Atom ns = construct(toplevel->platformClass(scripts_platform_ids::kClass_NetStream), {nc});
    call(v, "attachNetStream", {ns});
    EXPECT_EQ(sv->source.get(), object(ns));
    EXPECT_EQ(sv->feedingStream, nullptr);
    call(v, "attachNetStream", {korvex::kNullObjectAtom});
    EXPECT_EQ(sv->source.get(), nullptr);
    EXPECT_EQ(sv->feedingStream, nullptr);

    EXPECT_EQ(errorOf([&] { call(v, "attachCamera", {korvex::kNullObjectAtom}); }), 3800);
  }));
}

TEST_F(StageVideoScript, ItsStageVideoViewReportsOnTheFeedingStreamAndTheStageVideo) {
  describe = [this](korvex::ScriptObject* e) {
    const Atom a = e->toAtom();
    const std::string type = text(get(a, "type"));
    if (type == "netStatus")
      return text(get(get(a, "info"), "code")) + " " + text(get(get(a, "info"), "level"));
    if (type == "mediaTypeData") {
      const Atom info = get(a, "info");
      return type + " " + text(get(info, "handler")) + " " + text(get(get(get(info, "args"), "0"), "code"));
    }
    return type + " " + text(get(a, "status")) + " " + text(get(a, "colorSpace"));
  };
  coreplayer::StageVideoObject* sv = nullptr;
  ASSERT_TRUE(play(probeMovie(13), [&] {
    sv = newStageVideo();
    // The stage video shows on a node of the display list, and a stream of a null connection feeds it.
    showOnSprite(sv);
    const Atom ns = nullStream();
    call(ns, "addEventListener", {str("netStatus"), handler()});
    call(ns, "addEventListener", {str("mediaTypeData"), handler()});
    call(sv->toAtom(), "addEventListener", {str("renderState"), handler()});
    call(sv->toAtom(), "attachNetStream", {ns});
  }));
  ASSERT_NE(sv->feedingStream, nullptr);
  // The reports enter the player themselves, from outside it, as the platform's callbacks do.
  std::unique_ptr<VexilVideo::CTStageVideoView> view = coreplayer::createStageVideoView(sv);
  ASSERT_NE(view, nullptr);
  events.clear();
  view->play("app:/missing.mp4");
  EXPECT_FALSE(view->playing());
  view->onPlaybackStarted();
  EXPECT_TRUE(sv->visible);
  const int32_t layouts = sv->layoutRequests;
  view->onRenderState(false);
  EXPECT_FALSE(sv->visible);
  EXPECT_EQ(sv->layoutRequests, layouts + 1) << "the visibility changed";
  EXPECT_EQ(events, (std::vector<std::string>{
                        "NetStream.Play.StreamNotFound error", "renderState accelerated Unknown",
                        "NetStream.Play.Start status", "renderState unavailable Unknown"}));
  // The end: the stop, then (content of version 12 and later) the play-complete status as data.
  events.clear();
  view->onPlaybackEnded();
  EXPECT_EQ(events, (std::vector<std::string>{"NetStream.Play.Stop status",
                                              "mediaTypeData onPlayStatus NetStream.Play.Complete"}));
}

// A frame provider leaves the rendering and the view alone; the detach then sends its last "renderState"
// (to a listener only), and leaves the stage video without source, stream, provider, rendering or node. The
// codec text of an event never reaches content from outside the maker's domain.
TEST_F(StageVideoScript, DetachSendsTheLastRenderStateAndLeavesNoTies) {
  for (bool listening : {false, true}) {
    SCOPED_TRACE(listening ? "with a listener" : "without listeners");
    describe = [this](korvex::ScriptObject* e) {
      const Atom a = e->toAtom();
      return text(get(a, "type")) + " " + text(get(a, "status")) + " " + text(get(a, "colorSpace")) + " " +
             text(get(a, "codecInfo"));
    };
    coreplayer::StageVideoObject* sv = nullptr;
    coreplayer::NetStreamCore* stream = nullptr;
    ASSERT_TRUE(play(probeMovie(13), [&] {
      sv = newStageVideo();
      showOnSprite(sv);
      const Atom ns = nullStream();
      if (listening) call(sv->toAtom(), "addEventListener", {str("renderState"), handler()});
      call(sv->toAtom(), "attachNetStream", {ns});
      stream = sv->feedingStream;
    }));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->stageVideo.lock(), sv->platformOutput);
    movie.p->enter([&] {
      int provider = 0;
      auto* decoder = reinterpret_cast<coreplayer::VideoDisplayDecoder*>(&provider);
      sv->rendering = true;
      const int32_t layouts = sv->layoutRequests;
      sv->setFrameProvider(decoder);
      EXPECT_EQ(sv->frameProvider, decoder);
      EXPECT_TRUE(sv->rendering);
      EXPECT_EQ(sv->layoutRequests, layouts) << "no layout for a provider";
      events.clear();
      sv->dispatchRenderState(2, 16, "avc1.42E01E");
      sv->detach();
    });
    const std::vector<std::string> expected =
        listening ? std::vector<std::string>{"renderState accelerated BT.601 full range null",
                                             "renderState unavailable Unknown null"}
                  : std::vector<std::string>{};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(sv->source.get(), nullptr);
    EXPECT_EQ(sv->feedingStream, nullptr);
    EXPECT_TRUE(stream->stageVideo.expired()) << "the stream no longer plays through the stage video";
    EXPECT_EQ(sv->frameProvider, nullptr);
    EXPECT_FALSE(sv->rendering);
    EXPECT_EQ(sv->displayNode, nullptr);
    if (listening) continue;
    TearDown();
    SetUp();
  }
}

// The part of a 640 x 360 stream the StageVideo shows: the centre cut by the zoom, moved by the pan towards
// an edge, and widened by the clip's share of the viewport; nothing before the stream has a decoder.
TEST_F(StageVideoScript, TheVideoOutputShowsThePartThatZoomAndPanChoose) {
  coreplayer::StageVideoObject* sv = nullptr;
  ASSERT_TRUE(play(probeMovie(13), [&] {
    sv = newStageVideo();
    const Atom sprite = construct(toplevel->platformClass(scripts_platform_ids::kClass_Sprite));
    call(root()->toAtom(), "addChild", {sprite});
    sv->displayNode = static_cast<coreplayer::DisplayObject*>(object(sprite))->node();
    const Atom nc = construct(toplevel->platformClass(scripts_platform_ids::kClass_NetConnection));
    call(nc, "connect", {korvex::kNullObjectAtom});
    const Atom ns = construct(toplevel->platformClass(scripts_platform_ids::kClass_NetStream), {nc});
    set(root()->toAtom(), "ns", ns);
    call(sv->toAtom(), "attachNetStream", {ns});
  }));
  coreplayer::NetStreamCore* stream = sv->feedingStream;
  ASSERT_NE(stream, nullptr);
  stream->videoWidth = 640;
  stream->videoHeight = 360;
  sv->viewPortPixels = coreplayer::SRECT{0, 640, 0, 360};
  coreplayer::layoutVideoOutput(sv, nullptr);
  EXPECT_TRUE(sv->shownRect == (coreplayer::SRECT{0, 0, 0, 0})) << "no decoder yet";
  coreplayer::NullDecoder decoder;
  stream->decoder = &decoder;
  const coreplayer::SRECT left{0, 320, 0, 360};
  const struct {
    double zoomX, zoomY, panX, panY;
    const coreplayer::SRECT* clip;
    coreplayer::SRECT shown;
  } cases[] = {{1, 1, 0, 0, nullptr, {0, 640, 0, 360}},
               {2, 2, 1, 0, nullptr, {320, 640, 90, 270}},
               {2, 2, -1, 1, nullptr, {0, 320, 180, 360}},
               {4, 2, 0.5, 0, nullptr, {360, 520, 90, 270}},
               {2, 2, 0, 0, &left, {0, 640, 90, 270}}};
  for (const auto& c : cases) {
    sv->zoom[0] = c.zoomX;
    sv->zoom[1] = c.zoomY;
    sv->pan[0] = c.panX;
    sv->pan[1] = c.panY;
    coreplayer::layoutVideoOutput(sv, c.clip);
    const coreplayer::SRECT& r = sv->shownRect;
    EXPECT_TRUE(r == c.shown) << c.zoomX << "," << c.zoomY << " pan " << c.panX << "," << c.panY << ": "
                              << r.xmin << " " << r.xmax << " " << r.ymin << " " << r.ymax;
  }
  stream->decoder = nullptr;
}

// A stream of a null connection that the StageVideo shows plays an MP4 through the platform's player: its
// play makes the StageVideo's stage video view, binds it as the StageVideo's plane and plays the file on the
// host media player, whose reports reach the stream and the StageVideo; the close unbinds the view again.
TEST_F(StageVideoScript, AStreamItShowsPlaysAnMp4ThroughItsStageVideoView) {
  testaudio::ScratchDir scratch;
  ASSERT_TRUE(
      testaudio::run("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                     "testsrc=size=160x120:rate=25:duration=1 -c:v libx264 -pix_fmt yuv420p -threads 1 " +
                     scratch.file("clip.mp4")));
  describe = [this](korvex::ScriptObject* e) {
    const Atom a = e->toAtom();
    const std::string type = text(get(a, "type"));
    if (type == "netStatus") return text(get(get(a, "info"), "code"));
    if (type == "mediaTypeData") return type + " " + text(get(get(get(get(a, "info"), "args"), "0"), "code"));
    return type + " " + text(get(a, "status")) + " " + text(get(a, "colorSpace"));
  };
  coreplayer::StageVideoObject* sv = nullptr;
  Atom ns = 0;
  ASSERT_TRUE(play(probeMovie(13), [&] {
    sv = newStageVideo();
    const Atom sprite = construct(toplevel->platformClass(scripts_platform_ids::kClass_Sprite));
    call(root()->toAtom(), "addChild", {sprite});
    sv->displayNode = static_cast<coreplayer::DisplayObject*>(object(sprite))->node();
    const Atom nc = construct(toplevel->platformClass(scripts_platform_ids::kClass_NetConnection));
    call(nc, "connect", {korvex::kNullObjectAtom});
    ns = construct(toplevel->platformClass(scripts_platform_ids::kClass_NetStream), {nc});
    set(root()->toAtom(), "ns", ns);
    call(ns, "addEventListener", {str("netStatus"), handler()});
    call(ns, "addEventListener", {str("mediaTypeData"), handler()});
    call(sv->toAtom(), "addEventListener", {str("renderState"), handler()});
    call(sv->toAtom(), "attachNetStream", {ns});
    call(ns, "play", {str(("file://" + scratch.file("clip.mp4")).c_str())});
  }));
  ASSERT_NE(sv->plane, nullptr) << "the stage video view is the StageVideo's plane";
  for (int i = 0; i < 2000 && std::find(events.begin(), events.end(), "NetStream.Play.Stop") == events.end();
       ++i)
    host::RunLoop::current().runFor(5000000);
  EXPECT_EQ(events, (std::vector<std::string>{"renderState accelerated Unknown", "NetStream.Play.Start",
                                              "NetStream.Buffer.Full", "NetStream.Play.Stop",
                                              "mediaTypeData NetStream.Play.Complete"}));
  EXPECT_EQ(sv->feedingStream->videoWidth, 160u) << "the platform player's size";
  EXPECT_EQ(sv->feedingStream->videoHeight, 120u);
  // The close lets the view go.
  movie.p->enter([&] { call(ns, "close", {}); });
  EXPECT_EQ(sv->plane, nullptr);
}

}  // namespace
}  // namespace natives_testing
