// Frame control and clip events over built movies: replays run only the target frame's actions, looping and
// stopping at the end, root names of script VM movies, frame-label scans over partly loaded data, the tag
// list end, and which clip events reach a clip's handlers.
#include "tests/player/movie/timeline_stage_fixture.h"

namespace coreplayer::testing {
namespace {

using tarro::testing::MovieBuilder;
using tarro::testing::tagRecord;

class FrameControlTest : public StageTest {};

Bytes labelBody(const char* text) {
  Bytes b;
  tarro::testing::putString(b, text);
  return b;
}

// `frames` frames; frame i places shape 1 at depth i + 1 and has one action block.
Bytes framesWithActions(int frames, uint8_t version = 6) {
  MovieBuilder b;
  b.version(version).frameCount(static_cast<uint16_t>(frames)).tag(2, shapeTag(1));
  for (int i = 0; i < frames; i++)
    b.tag(26, place2(1, static_cast<uint16_t>(i + 1))).tag(12, {0}).showFrame();
  return b.end().plain();
}

TEST_F(FrameControlTest, AReplayRunsEveryPlacementButOnlyTheTargetFramesActions) {
  ScriptPlayer* m = load(framesWithActions(10));
  ASSERT_EQ(m->seekFrame(9, true), kTagExecuted);
  EXPECT_EQ(m->currentFrame, 9);
  EXPECT_EQ(children(m->displayNode).size(), 10u);
  EXPECT_EQ(host.count("place"), 10);
  EXPECT_EQ(host.count("action"), 1);

  EXPECT_EQ(m->seekFrame(9, true), kTagExecuted) << "seeking to the current frame runs nothing";
  EXPECT_EQ(host.count("action"), 1);

  EXPECT_EQ(m->seekFrame(0, true), kTagExecuted);
  EXPECT_EQ(m->currentFrame, 0);
  EXPECT_EQ(host.count("action"), 2) << "frame 0 replays with its actions";
  EXPECT_EQ(children(m->displayNode).size(), 1u) << "the merge removed what frame 0 does not place";
}

// The window's text focus snapshot is taken before a seek places anything and emptied after its last frame;
// a timeline shown in no window takes none.
TEST_F(FrameControlTest, ASeekInAWindowKeepsTheTextFocusSnapshotWhileItsFramesRun) {
  for (bool replay : {false, true}) {
    ScriptPlayer* m = load(framesWithActions(3));
    host.calls.clear();
    ASSERT_EQ(m->seekFrame(0, false), kTagExecuted);
    EXPECT_EQ(host.count("saveTextFocus"), 0);
    int window = 0;
    m->window = reinterpret_cast<Window*>(&window);
    ASSERT_EQ(m->seekFrame(2, replay), kTagExecuted);
    std::vector<std::string> order;
    for (const auto& c : host.calls)
      if (c.what == "place" || c.what.find("TextFocus") != std::string::npos)
        order.push_back(c.what + " " + std::to_string(c.a));
    EXPECT_EQ(order, (std::vector<std::string>{"place 1", "saveTextFocus 1", "place 2", "place 3",
                                               "clearTextFocus 3"}))
        << replay;
    m->window = nullptr;
  }
}

TEST_F(FrameControlTest, AdvanceLoopsAtTheEndStopsWithoutLoopAndPlayRewinds) {
  ScriptPlayer* m = load(framesWithActions(2));
  ASSERT_EQ(m->seekFrame(0, false), kTagExecuted);
  ASSERT_TRUE(m->playing());
  m->advanceFrame(1);
  EXPECT_EQ(m->currentFrame, 1);
  m->advanceFrame(1);
  EXPECT_EQ(m->currentFrame, 0) << "a looping timeline at its end goes back to frame 0";
  EXPECT_EQ(host.count("action"), 3);
  EXPECT_TRUE(m->playing());

  m->flags &= static_cast<uint16_t>(~ScriptThread::kLoop);
  m->advanceFrame(1);
  m->advanceFrame(1);
  EXPECT_EQ(m->currentFrame, 1);
  EXPECT_FALSE(m->playing()) << "without the loop flag the end stops playback";

  m->play(true);
  EXPECT_EQ(m->currentFrame, 0) << "play with rewind from the last frame starts again";
  EXPECT_TRUE(m->playing());
  EXPECT_EQ(host.count("action"), 5);

  m->stopPlaying();
  m->advanceFrame(1);
  EXPECT_EQ(m->currentFrame, 0);
  m->flags |= ScriptThread::kSkipAdvance;
  m->play(false);
  m->advanceFrame(1);
  EXPECT_EQ(m->currentFrame, 0) << "a skipped advance does nothing, once";
  m->advanceFrame(1);
  EXPECT_EQ(m->currentFrame, 1);
}

TEST_F(FrameControlTest, ScriptVmMoviesGetNumberedRootNames) {
  Bytes file = MovieBuilder().tag(2, shapeTag(1)).showFrame().end().plain();
  ScriptPlayer* a = load(file, SIZE_MAX, true);
  ScriptPlayer* b = load(file, SIZE_MAX, true);
  ASSERT_EQ(a->seekFrame(0, false), kTagExecuted);
  ASSERT_EQ(b->seekFrame(0, false), kTagExecuted);
  EXPECT_EQ(host.nameOf(a->displayNode), "root1");
  EXPECT_EQ(host.nameOf(b->displayNode), "root2");
  EXPECT_TRUE(a->flags & ScriptThread::kOwnsNode);
  EXPECT_EQ(a->displayNode->timeline(), a);
}

TEST_F(FrameControlTest, ADeletedMovieLeavesNoNodeOrClipPointingAtIt) {
  // A movie's node stays on the stage after the movie is deleted; with a clip, the clip's timeline stays too.
  for (bool clip : {false, true}) {
    MovieBuilder b;
    if (clip)
      b.tag(39, spriteTag(2, 1, tagRecord(1, {}))).tag(26, place2(2, 1));
    else
      b.tag(2, shapeTag(1)).tag(26, place2(1, 1));
    ScriptPlayer* m = load(b.showFrame().end().plain());
    ASSERT_EQ(m->seekFrame(0, false), kTagExecuted);
    SObject* node = m->displayNode;
    ASSERT_EQ(node->timeline(), m);
    ASSERT_NE(node->firstChild(), nullptr);
    ScriptThread* clipTimeline = node->firstChild()->timeline();
    ASSERT_EQ(clipTimeline != nullptr, clip);
    if (clip) {
      ASSERT_EQ(clipTimeline->rootMovie.get(), m);
    }
    keep[4 + (movies - 1) % 10] = nullptr;
    env.destroy(m);
    EXPECT_EQ(node->timeline(), nullptr);
    if (clip) {
      EXPECT_EQ(clipTimeline->rootMovie.get(), nullptr);
    }
    // The stage still holds the nodes: the collections trace them.
    for (int i = 0; i < 2; i++) {
      env.gc()->collect(false, false);
      env.gc()->finishLazySweep();
    }
  }
}

TEST_F(FrameControlTest, ASeekWithoutAPlayerOrDisplayListFails) {
  StageHost& bare = other;
  struct NoStage : tarro::testing::RecordingHost {};
  NoStage noStage;
  ScriptPlayer* m = env.movie(&noStage);
  Bytes file = MovieBuilder().showFrame().end().plain();
  m->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
  EXPECT_EQ(m->seekFrame(0, false), -2) << "no display list to place the root node in";
  env.destroy(m);
  (void)bare;

  ScriptThread* orphan = ScriptThread::create(env.gc(), &host);
  keep[14] = orphan;
  EXPECT_EQ(orphan->seekFrame(0, false), -3);
}

TEST_F(FrameControlTest, AClipsTimelineWithoutItsNodeNeverComesBackOnTheStage) {
  // A two-frame clip (its shape on frame 2) at depth 3, taken off by the movie's frame 2 at once, as the
  // frame merge removes a replayed clip it does not keep: the clip's timeline is left playing without a
  // node until the collector takes it, and is still ticked meanwhile. It must never place a root node of
  // its own at the stage's origin, whenever that collection comes.
  for (bool vm : {false, true}) {
    Bytes inner = tagRecord(1, {});
    tarro::testing::putBytes(inner, tagRecord(26, place2(1, 1)));
    tarro::testing::putBytes(inner, tagRecord(1, {}));
    ScriptPlayer* m = load(MovieBuilder()
                               .version(vm ? 9 : 6)
                               .frameCount(2)
                               .tag(2, shapeTag(1))
                               .tag(39, spriteTag(2, 2, inner))
                               .tag(26, place2(2, 3))
                               .showFrame()
                               .tag(28, removeTag(3))
                               .showFrame()
                               .end()
                               .plain(),
                           SIZE_MAX, vm);
    ASSERT_EQ(m->seekFrame(0, false), kTagExecuted);
    SObject* clipNode = childAt(m->displayNode, 3);
    ASSERT_NE(clipNode, nullptr);
    ScriptThread* clip = clipNode->timeline();
    ASSERT_NE(clip, nullptr);
    keep[14] = clip;
    const size_t onStage = children(host.stage).size();

    host.removeAtOnce = true;
    m->seekFrame(1, false);
    host.removeAtOnce = false;
    ASSERT_EQ(m->currentFrame, 1);
    EXPECT_EQ(childAt(m->displayNode, 3), nullptr);
    ASSERT_EQ(clip->displayNode, nullptr) << vm;
    ASSERT_TRUE(clip->playing());
    for (int frame = 0; frame < 4; frame++) clip->advanceFrame(1);
    EXPECT_EQ(children(host.stage).size(), onStage) << "no root node for the clip's timeline, vm " << vm;
    EXPECT_EQ(clip->displayNode, nullptr);
    EXPECT_FALSE(clip->playing()) << "a timeline with nothing to show stops";
    EXPECT_EQ(clip->seekFrame(0, true), -2) << "a seek from script finds no node either";
    EXPECT_EQ(children(host.stage).size(), onStage);
    EXPECT_EQ(clip->displayNode, nullptr);
    keep[14] = nullptr;
  }
}

TEST_F(FrameControlTest, LabelScansStopAtTheLoadedDataAndKeepTheParser) {
  MovieBuilder first;
  // The shape makes the first frame long enough for the header to be taken before the rest arrives.
  first.frameCount(2).tag(2, shapeTag(1)).tag(43, labelBody("a")).showFrame();
  MovieBuilder full = first;
  full.tag(43, labelBody("B")).showFrame().end();
  Bytes file = full.plain();
  ScriptPlayer* m = load(file, first.plain().size());
  ASSERT_EQ(m->seekFrame(0, false), kTagExecuted);
  int32_t position = m->parser.position;
  ASSERT_NE(m->frameLabelAt(0), nullptr);
  EXPECT_STREQ(m->frameLabelAt(0), "a");
  EXPECT_EQ(m->frameLabelAt(1), nullptr) << "frame 1 has not arrived";
  EXPECT_EQ(m->findFrameLabel("B", 0, true), -1);
  EXPECT_EQ(m->parser.position, position);

  size_t at = first.plain().size();
  m->pushStreamData(file.data() + at, static_cast<int32_t>(file.size() - at), nullptr, true);
  EXPECT_STREQ(m->frameLabelAt(1), "B");
  EXPECT_EQ(m->frameLabelAt(2), nullptr);
  EXPECT_EQ(m->findFrameLabel("b", 0, false), 1);
  EXPECT_EQ(m->findFrameLabel("b", 0, true), -1);
  EXPECT_EQ(m->findFrameLabel("a", 1, true), -1) << "before the from-frame";
  EXPECT_EQ(m->parser.position, position);
  EXPECT_EQ(host.aborts, 0);
}

TEST_F(FrameControlTest, TagListEndIsFoundOrTheListIsDamaged) {
  ScriptPlayer* m = load(MovieBuilder().showFrame().end().plain());
  Bytes list = tagRecord(1, {});
  tarro::testing::putBytes(list, tagRecord(12, {1, 2, 3}, true));
  tarro::testing::putBytes(list, tagRecord(0, {}));
  tarro::testing::putBytes(list, tagRecord(1, {}));
  EXPECT_EQ(m->findTagListEnd(list.data(), static_cast<int32_t>(list.size())), 2 + 9 + 2);
  EXPECT_EQ(host.aborts, 0);
  EXPECT_EQ(m->findTagListEnd(list.data(), 6), 0) << "the long tag runs past the length";
  EXPECT_EQ(host.aborts, 1);
}

class ClipEventTest : public StageTest {
 protected:
  // A clip placed by a version-6 movie: two frames, the second labelled `label` (none when null).
  ScriptThread* clip(const char* label, bool vm = false) {
    Bytes inner = tagRecord(1, {});
    if (label)
      tarro::testing::putBytes(inner, tagRecord(43, [&] {
                                 Bytes b;
                                 tarro::testing::putString(b, label);
                                 return b;
                               }()));
    tarro::testing::putBytes(inner, tagRecord(1, {}));
    ScriptPlayer* m = load(MovieBuilder()
                               .version(6)
                               .tag(39, spriteTag(2, 2, inner))
                               .tag(26, place2(2, 1))
                               .showFrame()
                               .end()
                               .plain(),
                           SIZE_MAX, vm);
    EXPECT_EQ(m->seekFrame(0, false), kTagExecuted);
    SObject* node = childAt(m->displayNode, 1);
    return node ? node->timeline() : nullptr;
  }
  int queued() const { return host.lists[2]->count(); }
};

TEST_F(ClipEventTest, OncePerFrameEventsWaitForTheNextEnterFrame) {
  host.handlerMask = 0x1 | 0x2 | 0x8 | 0x100;
  ScriptThread* t = clip(nullptr);
  ASSERT_NE(t, nullptr);
  int before = queued();
  struct Case {
    uint32_t event;
    bool answer;
  };
  const Case cases[] = {
      {0x2, true}, {0x2, true},  // every enterFrame
      {0x1, true}, {0x1, false}, {0x100, true},     {0x100, false}, {0x8, true}, {0x8, true},  // repeatable
      {0x2, true}, {0x1, true},  {0x400000, false}, {0x3, false},
  };
  int expected = before;
  for (const Case& c : cases) {
    EXPECT_EQ(t->dispatchClipEvent(c.event), c.answer) << std::hex << c.event;
    expected += c.answer;
  }
  EXPECT_EQ(queued(), expected);
  EXPECT_EQ(host.lists[2]->last->event, 0);
}

TEST_F(ClipEventTest, KeyEventsReachOnlyTheFocusedClip) {
  host.handlerMask = 0x40;
  ScriptThread* t = clip(nullptr);
  ASSERT_NE(t, nullptr);
  int window = 0;
  t->window = reinterpret_cast<Window*>(&window);
  host.focus = t->displayNode->parent();
  EXPECT_FALSE(t->dispatchClipEvent(0x40));
  host.focus = t->displayNode;
  EXPECT_TRUE(t->dispatchClipEvent(0x40));
}

TEST_F(ClipEventTest, ButtonEventsMoveToTheStateFrameWhenItExists) {
  host.handlerMask = 0x2000;
  ScriptThread* withOver = clip("_over");
  ASSERT_NE(withOver, nullptr);
  withOver->play(false);
  EXPECT_TRUE(withOver->dispatchClipEvent(0x2000));
  EXPECT_EQ(withOver->currentFrame, 1);
  EXPECT_FALSE(withOver->playing());

  ScriptThread* without = clip("_down");
  ASSERT_NE(without, nullptr);
  EXPECT_TRUE(without->dispatchClipEvent(0x2000)) << "the handler runs even without an _over frame";
  EXPECT_EQ(without->currentFrame, 0);
  EXPECT_FALSE(without->dispatchClipEvent(0x400)) << "press has no handler";
  EXPECT_EQ(without->currentFrame, 1) << "but the clip still moves to its _down frame";
}

TEST_F(ClipEventTest, ScriptVmMoviesDispatchOnlyLoadAndData) {
  host.handlerMask = ~0u;
  ScriptThread* t = clip(nullptr, true);
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->dispatchClipEvent(0x2));
  EXPECT_FALSE(t->dispatchClipEvent(0x40));
  EXPECT_TRUE(t->dispatchClipEvent(0x1));
  EXPECT_TRUE(t->dispatchClipEvent(0x100));
}

}  // namespace
}  // namespace coreplayer::testing
