// The condition action records of DefineButton2 definitions: the walk over well-formed and broken records
// (every read inside the data), the key number of a condition, and a key press reaching the first button
// with a record for its key.
#include "player/movie/node/button_conditions.h"

#include <deque>
#include <vector>

#include "player/movie/node/button_states.h"
#include "player/movie/swf/swf_data_ref.h"
#include "player/movie/timeline/character_def.h"
#include "tests/player/movie/node_fixture.h"
#include "tests/support/movie_builder.h"

namespace coreplayer::testing {
namespace {

using tarro::testing::Bytes;
using tarro::testing::putU16;

// Action data: the offset word (2: the records follow it) and records of (size, condition, action bytes).
struct RecordSpec {
  uint16_t size;
  uint16_t conditions;
  int actionBytes;
};
Bytes actionData(std::initializer_list<RecordSpec> records, uint16_t offset = 2) {
  Bytes b;
  putU16(b, offset);
  for (const RecordSpec& r : records) {
    putU16(b, r.size);
    putU16(b, r.conditions);
    for (int i = 0; i < r.actionBytes; i++) b.push_back(0x07);
  }
  return b;
}

// A condition word with key number `key` (bits 9..15) over the transition bits.
constexpr uint16_t keyCondition(int key, uint16_t transitions = 0) {
  return uint16_t(key << 9 | transitions);
}

struct KeyCase {
  const char* what;
  Bytes data;
  int32_t key;
  ButtonWalk walk;
  int32_t actionsAt;  // of a match
  int32_t actionsLength;
};

TEST(ButtonConditionsTest, KeyRecordsAreFoundAndBrokenRecordsEndTheWalk) {
  const KeyCase cases[] = {
      {"key 1 is Left", actionData({{6, keyCondition(1), 2}, {0, keyCondition(2), 1}}), 1, ButtonWalk::kMatch,
       6, 2},
      {"the last record is examined", actionData({{6, keyCondition(1), 2}, {0, keyCondition(2), 3}}), 2,
       ButtonWalk::kMatch, 12, 3},
      {"key 0 never matches", actionData({{0, keyCondition(0, 1), 1}}), 0, ButtonWalk::kNoMatch, 0, 0},
      {"another key", actionData({{0, keyCondition(13), 1}}), 32, ButtonWalk::kNoMatch, 0, 0},
      {"no records", actionData({}, 0), 1, ButtonWalk::kNoMatch, 0, 0},
      {"offset past the data", actionData({}, 40), 1, ButtonWalk::kStop, 0, 0},
      {"size below 4", actionData({{3, keyCondition(5), 0}, {0, keyCondition(1), 1}}), 1, ButtonWalk::kStop,
       0, 0},
      {"size past the data", actionData({{200, keyCondition(1), 1}}), 1, ButtonWalk::kStop, 0, 0},
      {"header cut short", Bytes{2, 0, 6, 0, 0x02}, 1, ButtonWalk::kStop, 0, 0},
      {"no offset word", Bytes{2}, 1, ButtonWalk::kStop, 0, 0},
  };
  for (const KeyCase& c : cases) {
    SwfBitParser p;
    p.attach(c.data.data(), 0, int32_t(c.data.size()));
    ButtonConditionRecord record;
    EXPECT_EQ(findButtonKeyActions(&p, c.key, &record), c.walk) << c.what;
    if (c.walk == ButtonWalk::kMatch) {
      EXPECT_EQ(record.actionsAt, c.actionsAt) << c.what;
      EXPECT_EQ(record.actionsLength, c.actionsLength) << c.what;
    }
  }
  EXPECT_EQ(buttonConditionKey(0xFE00), 127);
  EXPECT_EQ(buttonConditionKey(0x01FF), 0);
}

class KeyHost : public ButtonHost {
 public:
  void queueButtonActions(SObject* button, int32_t position, int32_t length) override {
    queued.push_back({button, position, length});
  }
  struct Queued {
    SObject* button;
    int32_t position;
    int32_t length;
  };
  std::vector<Queued> queued;
};

class ButtonKeyActionsTest : public NodeTest {
 protected:
  ~ButtonKeyActionsTest() override {
    for (CharacterDef& d : defs) d.destroy();
  }
  // A DefineButton2 button under parent whose action data are `actions` (its definition starts at 1).
  SObject* button(SObject* parent, Bytes actions) {
    Bytes& kept = data.emplace_back(Bytes{0});
    kept.insert(kept.end(), actions.begin(), actions.end());
    CharacterDef& d = defs.emplace_back();
    d.init(nullptr, 5, kButtonChar, 34);  // DefineButton2
    SwfDataRef::create(&d.heldData, kept.data(), int32_t(kept.size()));
    d.filePosition = 1;
    d.dataLength = int32_t(kept.size() - 1);
    SObject* n = placed(parent, 1);
    n->setCharacter(&d);
    return n;
  }
  KeyHost host;
  std::deque<Bytes> data;
  std::deque<CharacterDef> defs;
};

TEST_F(ButtonKeyActionsTest, TheFirstButtonWithARecordForTheKeyQueuesItsActions) {
  SObject* clip = placed(nullptr, 1);
  SObject* first = button(clip, actionData({{0, keyCondition(13), 1}}));
  SObject* nested = placed(clip, 2);
  SObject* second = button(nested, actionData({{6, keyCondition(1), 2}, {0, keyCondition(13), 1}}));
  // Left: only the nested button has a record for it.
  EXPECT_TRUE(queueButtonKeyActions(&host, clip, 1));
  ASSERT_EQ(host.queued.size(), 1u);
  EXPECT_EQ(host.queued[0].button, second);
  EXPECT_EQ(host.queued[0].position, 1 + 6);
  EXPECT_EQ(host.queued[0].length, 2);
  // Enter: both have one, the first in child order takes it.
  host.queued.clear();
  EXPECT_TRUE(queueButtonKeyActions(&host, clip, 13));
  ASSERT_EQ(host.queued.size(), 1u);
  EXPECT_EQ(host.queued[0].button, first);
  // A key no record names, and key 0.
  host.queued.clear();
  EXPECT_FALSE(queueButtonKeyActions(&host, clip, 32));
  EXPECT_FALSE(queueButtonKeyActions(&host, clip, 0));
  EXPECT_TRUE(host.queued.empty());
}

}  // namespace
}  // namespace coreplayer::testing
