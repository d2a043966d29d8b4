// Legacy action code stays queued and unrun on the real player: a version-6 movie with a DoInitAction,
// DoActions on two frames, a button's condition actions and a clip's load and enterFrame actions plays, with
// a press and a release on the button through the View, exactly as the same movie without those tags: after
// every frame pass the four action lists are empty and the frames are equal pixel for pixel.
#include <gtest/gtest.h>

#include <vector>

#include "player/movie/timeline/action_list.h"
#include "tests/legacy/legacy_player.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
namespace tags = movie_tags;

constexpr uint16_t kRed = 1, kBlue = 2, kGreen = 3, kClip = 4, kButton = 5;
// The button's square (40 pixels) at (100, 50) in view pixels; the clip's at the origin.
constexpr int32_t kButtonX = 120, kButtonY = 70;

// Bytes that would stop the movie, or start it again, if anything ran them.
const std::vector<uint8_t> kStop = {0x07};
const std::vector<uint8_t> kPlay = {0x06};

std::vector<uint8_t> buttonMovie(bool withActions) {
  SwfWriter w = tags::header(6, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 30, 3);
  tags::square(w, kRed, 40 * 20, 0xCC2222);
  tags::square(w, kBlue, 40 * 20, 0x2222CC);
  tags::square(w, kGreen, 40 * 20, 0x22CC22);
  SwfWriter clip;
  tags::place(clip, kRed, 1, 0, 0);
  tags::showFrame(clip);
  tags::sprite(w, kClip, 1, clip);
  if (withActions) tags::doInitAction(w, kClip, kStop);
  const std::initializer_list<std::pair<uint8_t, uint16_t>> states = {
      {tags::kRecordUp | tags::kRecordHitTest, kBlue},
      {tags::kRecordOver, kGreen},
      {tags::kRecordDown, kRed}};
  if (withActions)
    tags::legacyButtonWithActions(w, kButton, states,
                                  {{tags::kConditionPress, kStop}, {tags::kConditionRelease, kPlay}});
  else
    tags::legacyButton(w, kButton, states);
  if (withActions)
    tags::placeWithClipActions(w, kClip, 1, 0, 0,
                               {{tags::kClipEventLoad, kStop}, {tags::kClipEventEnterFrame, kStop}});
  else
    tags::place(w, kClip, 1, 0, 0);
  tags::place(w, kButton, 2, 100 * 20, 50 * 20);
  if (withActions) tags::doAction(w, kStop);
  tags::showFrame(w);
  if (withActions) tags::doAction(w, kStop);
  tags::showFrame(w);
  tags::showFrame(w);
  return tags::finish(w);
}

struct Played {
  std::vector<std::vector<uint32_t>> frames;
  int blocks = 0;
  bool listsEmpty = true;
};

// Plays the movie for 400 ms of 10 ms ticks, the pointer over the button from 100 ms, pressed at 150 and
// released at 200.
Played play(bool withActions) {
  TestHome home("legacy-queued");
  LegacyPlayer world(home.path, 6, buttonMovie(withActions));
  Played run;
  if (!world.started()) return run;
  world.player()->actionBlocks = &run.blocks;
  View& view = world.view();
  for (int32_t t = 10; t <= 400; t += 10) {
    if (t == 100) view.handleMouseMove(kButtonX, kButtonY, false);
    if (t == 150) view.handleMouseDown(kButtonX, kButtonY, 1);
    if (t == 200) view.handleMouseUp(kButtonX, kButtonY, 1);
    world.playing().tick(10);
    for (int list = 0; list < 4; list++) {
      ActionList* actions = world.player()->actionList(list);
      run.listsEmpty = run.listsEmpty && actions && actions->count() == 0;
    }
    run.frames.push_back(world.playing().pixels());
  }
  world.player()->actionBlocks = nullptr;
  return run;
}

TEST(QueuedLegacyActions, StayUnrunAndChangeNoFrame) {
  const Played with = play(true);
  const Played without = play(false);
  ASSERT_EQ(with.frames.size(), 40u);
  ASSERT_EQ(without.frames.size(), with.frames.size());
  // The init action, two frame actions, the press and the release, the load and the enterFrame actions.
  EXPECT_GE(with.blocks, 7) << "every kind of block was queued and handed to the consumer";
  EXPECT_EQ(without.blocks, 0);
  EXPECT_TRUE(with.listsEmpty) << "every frame pass empties the four lists";
  EXPECT_TRUE(without.listsEmpty);
  for (size_t i = 0; i < with.frames.size(); i++)
    EXPECT_TRUE(with.frames[i] == without.frames[i]) << "frame after tick " << i + 1;
  EXPECT_FALSE(with.frames[12] == with.frames[17]) << "the press shows the button's down state";
  EXPECT_FALSE(with.frames[8] == with.frames[12]) << "the pointer over the button shows its over state";
}

}  // namespace
}  // namespace tarro::testing
