// Buttons: the transitions the tracker makes of pointer reports (seen through the condition actions each
// transition queues), menu tracking, disabled buttons, the two pointer slots, the records a state shows and
// the version-1 button that acts only on release.
#include "player/movie/node/button_states.h"

#include <deque>
#include <map>
#include <vector>

#include "player/movie/swf/swf_data_ref.h"
#include "player/movie/timeline/character_def.h"
#include "tests/player/movie/node_fixture.h"
#include "tests/support/movie_builder.h"

namespace coreplayer::testing {
namespace {

using tarro::testing::Bytes;
using tarro::testing::putU16;

// Records the queued action blocks as the transition types whose condition record they belong to.
class RecordingButtonHost : public ButtonHost {
 public:
  bool isEnabled(SObject* node) const override { return enabled; }
  void queueButtonActions(SObject*, int32_t position, int32_t length) override {
    auto it = recordOf.find(position);
    queued.push_back(it == recordOf.end() ? -1 : it->second);
  }
  bool enabled = true;
  std::map<int32_t, int32_t> recordOf;  // action position -> transition type
  std::vector<int32_t> queued;
};

class Buttons : public NodeTest {
 protected:
  ~Buttons() override {
    for (CharacterDef& d : defs) d.destroy();
  }
  // A DefineButton2 with three records (up, over and down) and one condition record per transition type,
  // each with one action byte; `menu` sets its track-as-menu flag.
  SObject* button2(bool menu = false) {
    Bytes b = {0};  // a pad byte: the data start at position 1
    putU16(b, 0);   // the action offset, patched below
    for (uint8_t flags : {0x01, 0x02, 0x04}) {
      b.push_back(flags);
      putU16(b, 10 + flags);  // character id
      putU16(b, flags);       // layer depth
      b.push_back(0x00);      // matrix: no scale, no rotation, no translation
      b.push_back(0x00);      // colour transform: nothing
    }
    b.push_back(0);
    const size_t offset = b.size() - 1;
    b[1] = uint8_t(offset);
    for (int t = 0; t < 9; t++) {
      putU16(b, t == 8 ? 0 : 5);
      putU16(b, 1u << t);
      host.recordOf[int32_t(b.size())] = t;
      b.push_back(0x00);  // the action: end
    }
    return buttonNode(std::move(b), 34, menu);
  }
  SObject* buttonNode(Bytes bytes, uint16_t tagCode, bool menu = false) {
    Bytes& kept = data.emplace_back(std::move(bytes));
    CharacterDef& d = defs.emplace_back();
    d.init(nullptr, 5, kButtonChar, tagCode);
    SwfDataRef::create(&d.heldData, kept.data(), int32_t(kept.size()));
    d.filePosition = 1;
    d.dataLength = int32_t(kept.size() - 1);
    d.kindData.button.flags = menu ? 1 : 0;
    SObject* n = placed(nullptr, 7);
    n->setCharacter(&d);
    return n;
  }

  // Pointer reports: target (null: none) and pressed bits.
  struct Report {
    SObject* target;
    uint32_t pressed;
  };
  std::vector<int32_t> run(std::vector<Report> reports, int32_t kind = 0) {
    host.queued.clear();
    for (const Report& r : reports) tracker.trackButton(&host, r.target, r.pressed, kind);
    return host.queued;
  }

  RecordingButtonHost host;
  ButtonTracker tracker;
  std::deque<Bytes> data;
  std::deque<CharacterDef> defs;
};

TEST_F(Buttons, TransitionSequences) {
  SObject* b = button2();
  EXPECT_EQ(run({{b, 0}, {b, 1}, {b, 0}}), (std::vector<int32_t>{0, 2, 3}));  // press and release
  EXPECT_EQ(buttonStateOf(b), kButtonOver);
  EXPECT_EQ(tracker.slots[0].node, b);
  EXPECT_EQ(run({{b, 1}, {nullptr, 1}, {nullptr, 0}}), (std::vector<int32_t>{2, 4, 6}));  // release outside
  EXPECT_EQ(buttonStateOf(b), kButtonUp);
  EXPECT_EQ(tracker.slots[0].node, nullptr);
  EXPECT_EQ(run({{b, 0}, {b, 1}, {nullptr, 1}, {b, 1}, {b, 0}}), (std::vector<int32_t>{0, 2, 4, 5, 3}));
}

TEST_F(Buttons, MovingFromOneButtonToAnotherRollsOutThenOver) {
  SObject* a = button2();
  SObject* b = button2();
  run({{a, 0}});
  host.queued.clear();
  tracker.trackButton(&host, b, 0, 0);
  EXPECT_EQ(host.queued, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(tracker.slots[0].node, b);
  EXPECT_EQ(buttonStateOf(a), kButtonUp);
}

TEST_F(Buttons, MenuButtonsTrackWhilePressed) {
  SObject* menu = button2(true);
  SObject* plain = button2(false);
  EXPECT_EQ(run({{menu, 1}, {nullptr, 1}}), (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(buttonStateOf(menu), kButtonUp);
  EXPECT_TRUE(run({{plain, 1}}).empty());  // a plain button entered pressed stays idle
}

TEST_F(Buttons, DisabledButtonShowsUpAndRunsNothing) {
  SObject* b = button2();
  host.enabled = false;
  EXPECT_TRUE(run({{b, 0}, {b, 1}, {b, 0}}).empty());
  EXPECT_EQ(buttonStateOf(b), kButtonUp);
  EXPECT_EQ(tracker.slots[0].node, nullptr);
}

TEST_F(Buttons, TouchesHaveTheirOwnSlotFromVersion9) {
  SObject* b = button2();
  run({{b, 0}}, 1);
  EXPECT_EQ(tracker.slots[1].node, b);
  EXPECT_EQ(tracker.slots[0].node, nullptr);
}

TEST_F(Buttons, VersionOneButtonActsOnlyOnRelease) {
  Bytes b = {0, 0x0F};  // one record for every state
  putU16(b, 3);
  putU16(b, 1);
  b.push_back(0x00);  // matrix
  b.push_back(0);     // end of records
  const int32_t actions = int32_t(b.size());
  b.push_back(0x07);  // an action (stop)
  b.push_back(0x00);
  SObject* n = buttonNode(b, 7);
  host.recordOf[actions] = 3;
  EXPECT_EQ(run({{n, 0}, {n, 1}, {n, 0}}), std::vector<int32_t>{3});
}

TEST_F(Buttons, RecordsShownByState) {
  struct Case {
    uint8_t flags;
    int32_t state;
    bool shown;
  };
  const Case cases[] = {{0x0F, 0, false}, {0x01, 1, true}, {0x02, 1, false},
                        {0x02, 2, true},  {0x04, 3, true}, {0x02, 4, true},
                        {0x04, 4, false}, {0x02, 6, true}, {0x08, 1, false}};
  for (const Case& c : cases)
    EXPECT_EQ(buttonRecordVisible(c.flags, c.state), c.shown) << int(c.flags) << c.state;

  SObject* b = button2();
  std::vector<ButtonRecord> records;
  ASSERT_TRUE(readButtonRecords(b, &records));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].characterId, 12);
  EXPECT_EQ(records[1].depth, 2 + 7);  // the layer depth plus the button's
}

TEST_F(Buttons, RebuiltButtonKeepsTheTrackedState) {
  SObject* stage = placed(nullptr);
  SObject* b = button2();
  stage->linkChild(b);
  run({{b, 0}, {b, 1}});
  tracker.forgetNode(b);  // the timeline removed it
  SObject* again = placed(nullptr, 7);
  again->setCharacter(const_cast<CharacterDef*>(b->character()));
  stage->linkChild(again);
  EXPECT_TRUE(tracker.adoptRebuiltNode(&host, again));
  EXPECT_EQ(buttonStateOf(again), kButtonDown);
  EXPECT_EQ(run({{again, 0}}), std::vector<int32_t>{3});
}

}  // namespace
}  // namespace coreplayer::testing
