// A movie with a document class, fed through the load road into the real player (its VM core booting the
// builtin and platform libraries, the natives' hooks installed) and played on the virtual clock. The class
// (movie/timeline_main.asd) gives frames 1 to 3 scripts whose bodies are below: they log what they see, draw
// into the clip's Graphics and seek. The software renderer's canvas shows what was drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "displaytest_movie/displaytest_movie_natives.h"
#include "natives/display/graphics_object.h"
#include "natives/display/leaf_objects.h"
#include "natives/display/sprite_object.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/mouse_dispatch.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/natives/support/natives_parts.h"
#include "tests/player/core/playing_movie.h"
#include "tests/support/compiled_stub.h"
#include "vm/core/toplevel.h"
#include "vm/exec/abc_decoder.h"
#include "vm/lib/array_object.h"

namespace {

namespace platform = scripts_platform::natives;
using coreplayer::MovieClipObject;

// What the frame scripts saw, and what the next one does.
struct Script {
  std::vector<std::string> log;
  // Frame 1: seek to frame 2 and play from inside the script (carried out once the script returned).
  bool frame1Seeks = true;
  // Frame 1: seek to frame 1 (its own) and stop.
  bool frame1SeeksItself = false;
  // Frame 2: stop the clip.
  bool frame2Stops = true;
  // Frame 3: throw.
  bool frame3Throws = false;
} script;

MovieClipObject* clipOf(korvex::MovieClipObject* self) {
  return reinterpret_cast<MovieClipObject*>(self);
}

std::string frameAndLabel(MovieClipObject* clip) {
  korvex::String* label = platform::MovieClip_get_currentLabel(clip);
  korvex::StringUtf8Buffer text(label ? label : clip->core()->newStringUTF8Cstr("-"));
  return std::to_string(platform::MovieClip_get_currentFrame(clip)) + " " + text.c_str();
}

using natives_testing::NativesParts;

class TimelineMovie : public ::testing::Test {
 protected:
  static constexpr uint16_t kBox = 1, kBoxClip = 2, kGreen = 3, kBlue = 4, kRed = 5, kButton = 6;

  // The movie's stub names the block's compiled record, which the VM finds in the compiled library list.
  void SetUp() override {
    static korvex::CompiledLibraryRecord* const records[] = {&displaytest_movie::record};
    korvex::setCompiledLibraryList(records, 1);
    script = Script{};
    ASSERT_TRUE(movie.start());
  }
  void TearDown() override {
    movie.stop();
    korvex::setCompiledLibraryList(nullptr, 0);
  }

  // The start of a version-10 movie of `frames` frames at 30 a second, the stage's size, with the block and
  // its document class.
  static coreplayer::SwfWriter documentMovie(uint16_t frames) {
    using namespace tarro::movie_tags;
    SwfWriter w = header(10, tarro::testing::PlayingMovie::kStageWidth,
                         tarro::testing::PlayingMovie::kStageHeight, 30, frames);
    fileAttributes(w, kScriptVmContent);
    doAbc(w, tarro::support::stubOf(displaytest_movie::record));
    symbolClass(w, {{0, "displaytest.Main"}});
    return w;
  }

  // Version 10, 30 frames a second, three frames labelled "one", "two", "three"; the first defines the
  // document class and places a sprite named "box" holding a red square. With a button, a 50-pixel button
  // at (120, 100) pixels: green up and hit area, blue over, red down.
  std::vector<uint8_t> timelineMovie(bool withButton = false) {
    using namespace tarro::movie_tags;
    SwfWriter w = documentMovie(3);
    square(w, kBox, 400, 0xE02020);
    SwfWriter inBox;
    place(inBox, kBox, 1, 0, 0);
    showFrame(inBox);
    sprite(w, kBoxClip, 1, inBox);
    placeNamed(w, kBoxClip, 1, 2000, 0, "box");
    if (withButton) {
      square(w, kGreen, 1000, 0x20A040);
      square(w, kBlue, 1000, 0x2040E0);
      square(w, kRed, 1000, 0xE02020);
      legacyButton(w, kButton,
                   {{kRecordUp | kRecordHitTest, kGreen}, {kRecordOver, kBlue}, {kRecordDown, kRed}});
      placeNamed(w, kButton, 3, 2400, 2000, "button");
    }
    frameLabel(w, "one");
    showFrame(w);
    frameLabel(w, "two");
    showFrame(w);
    frameLabel(w, "three");
    showFrame(w);
    return finish(w);
  }

  // Version 10 with a button at depth 3 whose up state is two records listed in reverse depth order (blue
  // at layer 2, then green at layer 1), red when over or down, green as its hit area.
  std::vector<uint8_t> twoRecordButtonMovie() {
    using namespace tarro::movie_tags;
    SwfWriter w = documentMovie(1);
    square(w, kGreen, 1000, 0x20A040);
    square(w, kBlue, 1000, 0x2040E0);
    square(w, kRed, 1000, 0xE02020);
    w.beginTag(34, true);  // DefineButton2
    w.writeU16(kButton);
    w.writeByte(0);
    w.writeU16(0);
    const struct {
      uint8_t flags;
      uint16_t character, layer;
    } records[] = {
        {kRecordUp, kBlue, 2}, {kRecordUp | kRecordHitTest, kGreen, 1}, {kRecordOver | kRecordDown, kRed, 3}};
    for (const auto& r : records) {
      w.writeByte(r.flags);
      w.writeU16(r.character);
      w.writeU16(r.layer);
      translation(w, 0, 0);
      w.writeByte(0x00);
    }
    w.writeByte(0);
    w.endTag();
    placeNamed(w, kButton, 3, 2400, 2000, "button");
    showFrame(w);
    return finish(w);
  }
  // Version 10 with a button at depth 3 whose one up record says it carries filters, and whose filter list
  // (one drop shadow) runs past the end of the definition.
  std::vector<uint8_t> damagedButtonMovie() {
    using namespace tarro::movie_tags;
    SwfWriter w = documentMovie(1);
    square(w, kGreen, 1000, 0x20A040);
    w.beginTag(34, true);  // DefineButton2
    w.writeU16(kButton);
    w.writeByte(0);
    w.writeU16(0);
    w.writeByte(kRecordUp | 0x10);
    w.writeU16(kGreen);
    w.writeU16(1);
    translation(w, 0, 0);
    w.writeByte(0x00);  // the colour transform
    w.writeByte(1);     // one filter
    w.writeByte(0);     // a drop shadow, whose 23 bytes never come
    w.writeByte(0x20);
    w.endTag();
    placeNamed(w, kButton, 3, 2400, 2000, "button");
    showFrame(w);
    return finish(w);
  }
  coreplayer::SimpleButtonObject* buttonAt(int32_t depth) {
    coreplayer::SObject* node = tarro::testing::PlayingMovie::childAt(movie.root()->displayNode, depth);
    return node ? dynamic_cast<coreplayer::SimpleButtonObject*>(
                      static_cast<korvex::ScriptObject*>(node->getScriptObject()))
                : nullptr;
  }
  void mouse(int32_t kind, int32_t x, int32_t y) {
    bool handled = false;
    movie.p->enter([&] { movie.p->dispatchMouseEvent(movie.stage, kind, x, y, 1, &handled); });
    movie.tick(40);
  }

  MovieClipObject* rootClip() {
    coreplayer::SObject* node = movie.root()->displayNode;
    return node ? dynamic_cast<MovieClipObject*>(static_cast<korvex::ScriptObject*>(node->getScriptObject()))
                : nullptr;
  }

  NativesParts parts;
  tarro::testing::PlayingMovie movie{tarro::testing::PlayingMovie::kViewWidth,
                                     tarro::testing::PlayingMovie::kViewHeight, &parts};
};

TEST_F(TimelineMovie, FrameScriptsRunAndASeekInsideOneWaitsForItsEnd) {
  movie.load(timelineMovie());
  movie.tick();
  ASSERT_NE(rootClip(), nullptr) << "the document class is the root's script object";
  // Frame 1's script asked for frame 2 while it ran: frame 2 is entered after it returned, and its script
  // runs at once (version 10), seeing frame 2.
  ASSERT_GE(script.log.size(), 2u);
  EXPECT_EQ(script.log[0], "frame1 1 one box bound");
  EXPECT_EQ(script.log[1], "frame2 2 two");
  // Frame 2's script stopped the clip: later frames of the clock leave it there.
  movie.runFor(200, 10);
  EXPECT_EQ(movie.root()->currentFrame, 1);
  EXPECT_EQ(script.log.size(), 2u);
  EXPECT_FALSE(platform::MovieClip_get_isPlaying(rootClip()));
  // The children are bound only by the pass that makes their script objects: another pass binds nothing.
  MovieClipObject* clip = rootClip();
  movie.p->enter([&] {
    korvex::String* box = clip->core()->newStringUTF8Cstr("box");
    clip->toplevel()->setPublicProperty(clip, box, korvex::kNullObjectAtom);
    platform::Sprite_private_constructChildren(clip);
    EXPECT_EQ(clip->toplevel()->getPublicProperty(clip, box), korvex::kNullObjectAtom);
  });
}

TEST_F(TimelineMovie, AFrameScriptThatSeeksToItsOwnFrameRunsOnce) {
  script.frame1Seeks = false;
  script.frame1SeeksItself = true;
  movie.load(timelineMovie());
  movie.runFor(200, 10);
  EXPECT_EQ(script.log, std::vector<std::string>{"frame1 1 one box bound"});
  EXPECT_EQ(movie.root()->currentFrame, 0);
}

TEST_F(TimelineMovie, AFrameScriptThatThrowsStopsTheClip) {
  script.frame1Seeks = false;
  script.frame2Stops = false;
  script.frame3Throws = true;
  movie.load(timelineMovie());
  movie.runFor(200, 10);
  // Frames 1 to 3 played; frame 3's error stopped the clip there.
  ASSERT_EQ(script.log.size(), 3u);
  EXPECT_EQ(script.log[2], "frame3 3 three");
  EXPECT_EQ(movie.root()->currentFrame, 2);
}

TEST_F(TimelineMovie, GraphicsDrawnByAFrameScriptReachTheCanvas) {
  movie.load(timelineMovie());
  movie.tick();
  movie.runFor(100, 10);
  // Frame 1 drew a blue 40 x 30 pixel rectangle at (10, 60); the box's red square sits at (100, 0).
  EXPECT_EQ(movie.pixel(15, 65), 0xFF2040E0u);
  EXPECT_EQ(movie.pixel(48, 88), 0xFF2040E0u);
  EXPECT_EQ(movie.pixel(55, 65), 0xFFFFFFFFu);
  EXPECT_EQ(movie.pixel(105, 5), 0xFFE02020u);
}

TEST_F(TimelineMovie, GotoAndStopByLabelSceneAndNumberText) {
  script.frame1Seeks = false;
  movie.load(timelineMovie());
  movie.tick();
  MovieClipObject* clip = rootClip();
  ASSERT_NE(clip, nullptr);
  movie.p->enter([&] {
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(clip->core());
    platform::MovieClip_gotoAndStop(clip, core->newStringUTF8Cstr("three")->toAtom(), nullptr);
    EXPECT_EQ(frameAndLabel(clip), "3 three");
    platform::MovieClip_gotoAndStop(clip, core->newStringUTF8Cstr("2")->toAtom(), nullptr);
    EXPECT_EQ(frameAndLabel(clip), "2 two") << "a numeric string seeks like the number";
    platform::MovieClip_gotoAndStop(clip, korvex::intToAtom(0), nullptr);
    EXPECT_EQ(frameAndLabel(clip), "1 one") << "frame 0 is the first frame";
    EXPECT_EQ(platform::MovieClip_get_totalFrames(clip), 3);
    korvex::ArrayObject* scenes = platform::MovieClip_get_scenes(clip);
    ASSERT_NE(scenes, nullptr);
    EXPECT_EQ(scenes->getLength(), 1u) << "a movie without scene data has one scene";
  });
  // The seeks ran each frame's script (frame 1's again at the end).
  std::vector<std::string> expected = {"frame1 1 one box bound", "frame3 3 three", "frame2 2 two",
                                       "frame1 1 one box bound"};
  EXPECT_EQ(script.log, expected);
}

TEST_F(TimelineMovie, AButtonShowsItsStatesUnderThePointer) {
  script.frame1Seeks = false;
  movie.load(timelineMovie(true));
  movie.tick();
  coreplayer::SimpleButtonObject* button = buttonAt(3);
  ASSERT_NE(button, nullptr) << "the timeline's button is a SimpleButton";
  ASSERT_NE(button->state(coreplayer::SimpleButtonObject::kUpState), nullptr);
  EXPECT_NE(dynamic_cast<coreplayer::ShapeObject*>(button->state(coreplayer::SimpleButtonObject::kUpState)),
            nullptr)
      << "an up state of one record is that record's object";
  EXPECT_EQ(movie.pixel(140, 120), 0xFF20A040u) << "up";
  mouse(coreplayer::kMouseMove, 140, 120);
  EXPECT_EQ(movie.pixel(140, 120), 0xFF2040E0u) << "over";
  mouse(coreplayer::kMouseDown, 140, 120);
  EXPECT_EQ(movie.pixel(140, 120), 0xFFE02020u) << "down";
  mouse(coreplayer::kMouseUp, 140, 120);
  EXPECT_EQ(movie.pixel(140, 120), 0xFF2040E0u) << "over again";
  mouse(coreplayer::kMouseMove, 10, 10);
  EXPECT_EQ(movie.pixel(140, 120), 0xFF20A040u) << "up again";
}

TEST_F(TimelineMovie, AnUpStateOfTwoRecordsIsASpriteOfBothAndAStateSetWhileUpWaitsForItsState) {
  script.frame1Seeks = false;
  movie.load(twoRecordButtonMovie());
  movie.tick();
  coreplayer::SimpleButtonObject* button = buttonAt(3);
  ASSERT_NE(button, nullptr);
  auto* up = dynamic_cast<coreplayer::SpriteObject*>(button->state(coreplayer::SimpleButtonObject::kUpState));
  ASSERT_NE(up, nullptr) << "two records: a new Sprite";
  coreplayer::SObject* first = up->node() ? up->node()->firstChild() : nullptr;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->nextSibling(), nullptr);
  EXPECT_EQ(first->character()->id, kGreen) << "the lower depth first";
  EXPECT_EQ(first->nextSibling()->character()->id, kBlue);
  EXPECT_EQ(first->nextSibling()->nextSibling(), nullptr);
  EXPECT_EQ(movie.pixel(140, 120), 0xFF2040E0u) << "up: blue lies over green";

  // An over state set while the button is up shows only once the pointer is over it.
  coreplayer::DisplayObject* green =
      dynamic_cast<coreplayer::DisplayObject*>(static_cast<korvex::ScriptObject*>(first->getScriptObject()));
  ASSERT_NE(green, nullptr);
  movie.p->enter([&] { platform::SimpleButton_set_overState(button, green); });
  movie.tick(40);
  EXPECT_EQ(movie.pixel(140, 120), 0xFF2040E0u) << "still up";
  mouse(coreplayer::kMouseMove, 140, 120);
  EXPECT_EQ(movie.pixel(140, 120), 0xFF20A040u) << "over: the new state";
  mouse(coreplayer::kMouseDown, 140, 120);
  EXPECT_EQ(movie.pixel(140, 120), 0xFFE02020u) << "down: the record's";

  // enabled and trackAsMenu are the button node's legacy properties.
  movie.p->enter([&] {
    platform::SimpleButton_set_enabled(button, false);
    platform::SimpleButton_set_trackAsMenu(button, true);
    EXPECT_FALSE(button->node()->getAvm1Property("enabled", true));
    EXPECT_TRUE(button->node()->getTrackAsMenu());
    EXPECT_FALSE(platform::SimpleButton_get_enabled(button));
    EXPECT_TRUE(platform::SimpleButton_get_trackAsMenu(button));
  });
}

TEST_F(TimelineMovie, AButtonRecordRunningPastItsDataIsVerifyError1107) {
  script.frame1Seeks = false;
  movie.load(damagedButtonMovie());
  movie.tick();
  EXPECT_NE(std::find(movie.p->logLines.begin(), movie.p->logLines.end(), "VerifyError: Error #1107"),
            movie.p->logLines.end())
      << "the placed button's construction reports the damage";
  coreplayer::SimpleButtonObject* button = buttonAt(3);
  EXPECT_TRUE(button == nullptr || button->state(coreplayer::SimpleButtonObject::kUpState) == nullptr)
      << "no state is built from a damaged list";
  EXPECT_NE(movie.pixel(140, 120), 0xFF20A040u) << "nothing of the record is shown";
}

}  // namespace

namespace displaytest_movie::compiled {

void Main_frame1(korvex::MovieClipObject* self, korvex::MethodEnv*) {
  MovieClipObject* clip = clipOf(self);
  korvex::Atom box = clip->toplevel()->getPublicProperty(clip, clip->core()->newStringUTF8Cstr("box"));
  bool bound = korvex::isObject(box) && !korvex::isNullOrUndefined(box);
  script.log.push_back("frame1 " + frameAndLabel(clip) + (bound ? " box bound" : " box missing"));
  coreplayer::GraphicsObject* g = platform::Sprite_get_graphics(clip);
  platform::Graphics_clear(g);
  platform::Graphics_beginFill(g, 0x2040E0, 1.0);
  platform::Graphics_drawRect(g, 10, 60, 40, 30);
  platform::Graphics_endFill(g);
  if (script.frame1SeeksItself) platform::MovieClip_gotoAndStop(clip, korvex::intToAtom(1), nullptr);
  if (script.frame1Seeks) {
    platform::MovieClip_gotoAndPlay(clip, korvex::intToAtom(2), nullptr);
    EXPECT_EQ(platform::MovieClip_get_currentFrame(clip), 1) << "the seek waits for the script's end";
  }
}

void Main_frame2(korvex::MovieClipObject* self, korvex::MethodEnv*) {
  MovieClipObject* clip = clipOf(self);
  script.log.push_back("frame2 " + frameAndLabel(clip));
  if (script.frame2Stops) platform::MovieClip_stop(clip);
}

void Main_frame3(korvex::MovieClipObject* self, korvex::MethodEnv*) {
  script.log.push_back("frame3 " + frameAndLabel(clipOf(self)));
  if (script.frame3Throws) clipOf(self)->toplevel()->throwArgumentError(2004);
}

}  // namespace displaytest_movie::compiled
