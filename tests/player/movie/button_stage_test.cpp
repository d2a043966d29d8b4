// A legacy button of a loaded movie changing state on the display list: the records of the old state that
// the new one does not show are removed, the new state's records placed, a record shown in both keeps its
// node, and a record naming the button itself never shows.
#include "player/movie/node/button_states.h"
#include "tests/player/movie/timeline_stage_fixture.h"

namespace coreplayer::testing {
namespace {

using tarro::testing::MovieBuilder;

class PlacingButtons : public ButtonHost {
 public:
  explicit PlacingButtons(PlacementHost* p) : placement_(p) {}
  PlacementHost* placement() override { return placement_; }

 private:
  PlacementHost* placement_;
};

// DefineButton2 3: up shows shape 1, over shape 2, up and down shape 1 again at another layer, and an over
// record naming the button itself.
Bytes buttonTag() {
  Bytes b;
  putU16(b, 3);
  b.push_back(0);  // no menu tracking
  putU16(b, 0);    // no actions
  const struct {
    uint8_t flags;
    uint16_t id, layer;
  } records[] = {{0x01, 1, 1}, {0x02, 2, 2}, {0x05, 1, 3}, {0x02, 3, 4}};
  for (const auto& r : records) {
    b.push_back(r.flags);
    putU16(b, r.id);
    putU16(b, r.layer);
    b.push_back(0x00);  // matrix
    b.push_back(0x00);  // colour transform
  }
  b.push_back(0);
  return b;
}

class ButtonStage : public StageTest {
 protected:
  // The character ids of the button's children, by depth.
  static std::vector<uint16_t> shown(SObject* button) {
    std::vector<uint16_t> ids;
    for (SObject* c : children(button)) ids.push_back(c->character()->id);
    return ids;
  }
};

TEST_F(ButtonStage, StateChangesSwapTheRecordsChildren) {
  host.version = 10;
  MovieBuilder b;
  b.version(10).tag(2, shapeTag(1)).tag(2, shapeTag(2)).tag(34, buttonTag(), true);
  b.tag(26, place2(3, 5)).showFrame().end();
  ScriptPlayer* m = load(b.plain());
  ASSERT_EQ(m->seekFrame(0, false), kTagExecuted);
  SObject* button = childAt(m->displayNode, 5);
  ASSERT_NE(button, nullptr);
  PlacingButtons buttons(&host);

  setButtonState(&buttons, button, kButtonUp, false);
  EXPECT_EQ(shown(button), (std::vector<uint16_t>{1, 1}));
  EXPECT_EQ(childAt(button, 5 + 1)->character()->id, 1);  // layer depth plus the button's
  setButtonState(&buttons, button, kButtonOver, false);
  EXPECT_EQ(shown(button), std::vector<uint16_t>{2});  // the self-naming record stays out
  setButtonState(&buttons, button, kButtonDown, false);
  EXPECT_EQ(shown(button), std::vector<uint16_t>{1});
  SObject* kept = childAt(button, 5 + 3);
  setButtonState(&buttons, button, kButtonUp, false);
  EXPECT_EQ(shown(button), (std::vector<uint16_t>{1, 1}));
  EXPECT_EQ(childAt(button, 5 + 3), kept);  // shown in both states: the same node stays
  EXPECT_EQ(buttonStateOf(button), kButtonUp);
}

}  // namespace
}  // namespace coreplayer::testing
