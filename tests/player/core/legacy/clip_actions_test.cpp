// Clip actions: which records an event selects, where their bytes go, the per-frame mask and malformed
// records.
#include "player/core/legacy/clip_actions.h"

#include <gtest/gtest.h>

#include <vector>

namespace coreplayer {
namespace {

struct Queued {
  int32_t list;
  uint8_t firstByte;
  int32_t offset;
  int32_t length;
};

class RecordingSink : public ClipActionSink {
 public:
  bool queueClipActions(int32_t list, const uint8_t* actions, int32_t offset, int32_t length) override {
    queued.push_back({list, actions[0], offset, length});
    return true;
  }
  void requestQuit() override { quits++; }
  std::vector<Queued> queued;
  int quits = 0;
};

// Clip actions as a PlaceObject tag carries them: reserved word, all-events flags, records, end flags.
class ClipActionsBuilder {
 public:
  explicit ClipActionsBuilder(int version) : wide_(version >= 6) { put(0, 2); }
  ClipActionsBuilder& allEvents(uint32_t events) {
    put(events, wide_ ? 4 : 2);
    return *this;
  }
  // One record whose action bytes are `action` repeated `count` times.
  ClipActionsBuilder& record(uint32_t events, uint8_t action, int count = 2, int key = -1) {
    put(events, wide_ ? 4 : 2);
    put(static_cast<uint32_t>(count + (key >= 0 ? 1 : 0)), 4);
    if (key >= 0) bytes.push_back(static_cast<uint8_t>(key));
    bytes.insert(bytes.end(), count, action);
    return *this;
  }
  ClipActionsBuilder& end() {
    put(0, wide_ ? 4 : 2);
    return *this;
  }
  void put(uint32_t v, int n) {
    for (int i = 0; i < n; i++) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t> bytes;

 private:
  bool wide_;
};

int movie;  // stands for the owning movie

ClipActions load(const std::vector<uint8_t>& bytes, int version, int32_t dataOffset = 1000) {
  ClipActions actions;
  actions.setMovie(&movie);
  actions.addFromTag(bytes.data(), static_cast<int32_t>(bytes.size()), dataOffset, version, nullptr);
  return actions;
}

TEST(ClipActions, KeyPressRecordsMatchTheirOwnKeyCode) {
  ClipActionsBuilder b(6);
  b.allEvents(kClipEventKeyPress | kClipEventKeyDown)
      .record(kClipEventKeyPress, 0xA1, 2, 13)
      .record(kClipEventKeyPress | kClipEventKeyDown, 0xB2, 3, 65)
      .end();
  ClipActions actions = load(b.bytes, 6);
  struct Case {
    uint32_t event;
    uint8_t key;
    std::vector<uint8_t> runs;
  } cases[] = {{kClipEventKeyPress, 13, {0xA1}},
               {kClipEventKeyPress, 27, {}},
               {kClipEventKeyPress, 65, {0xB2}},
               {kClipEventKeyDown, 99, {0xB2}},
               {kClipEventMouseDown, 13, {}}};
  for (const Case& c : cases) {
    RecordingSink sink;
    EXPECT_EQ(actions.dispatch(c.event, c.key, false, sink), !c.runs.empty()) << c.event << "/" << int(c.key);
    std::vector<uint8_t> ran;
    for (const Queued& q : sink.queued) ran.push_back(q.firstByte);
    EXPECT_EQ(ran, c.runs) << c.event << "/" << int(c.key);
    EXPECT_EQ(sink.quits, 0);
  }
}

TEST(ClipActions, ActionsGoToTheListOfTheirEventWithAbsoluteOffsets) {
  ClipActionsBuilder b(6);
  b.allEvents(kClipEventLoad | kClipEventInitialize)
      .record(kClipEventLoad, 0x11, 2)
      .record(kClipEventInitialize | kClipEventLoad, 0x22, 3)
      .end();
  ClipActions actions = load(b.bytes, 6, 1000);
  // Records start after the reserved word and four flag bytes; the first record's actions after its
  // flags and size.
  RecordingSink sink;
  ASSERT_TRUE(actions.dispatch(kClipEventLoad, 0, false, sink));
  ASSERT_EQ(sink.queued.size(), 2u);
  const int32_t total = static_cast<int32_t>(b.bytes.size());
  EXPECT_EQ(sink.queued[0].list, 2);
  EXPECT_EQ(sink.queued[0].offset, 1000 + 6 + 8);
  EXPECT_EQ(sink.queued[0].length, total - (6 + 8));
  EXPECT_EQ(sink.queued[1].offset, 1000 + 6 + 8 + 2 + 8);

  RecordingSink fourth;
  actions.dispatch(kClipEventLoad, 0, true, fourth);
  EXPECT_EQ(fourth.queued[0].list, 3);
  RecordingSink init;
  actions.dispatch(kClipEventInitialize, 0, true, init);
  ASSERT_EQ(init.queued.size(), 1u);
  EXPECT_EQ(init.queued[0].list, 0) << "initialize always runs from the first list";
  EXPECT_EQ(actions.eventsUnion(), kClipEventLoad | kClipEventInitialize);
}

TEST(ClipActions, SixteenBitFlagsBeforeVersionSix) {
  ClipActionsBuilder b(5);
  b.allEvents(kClipEventMouseUp).record(kClipEventMouseUp, 0x33).end();
  ClipActions actions = load(b.bytes, 5);
  RecordingSink sink;
  EXPECT_TRUE(actions.dispatch(kClipEventMouseUp, 0, false, sink));
  EXPECT_FALSE(actions.dispatch(kClipEventDragOut, 0, false, sink)) << "no flag bit for drag out";
  EXPECT_EQ(sink.queued.size(), 1u);
}

TEST(ClipActions, MalformedRecordsQuitTheMovie) {
  std::vector<std::vector<uint8_t>> bad;
  {
    ClipActionsBuilder b(6);  // a size that points past the tag
    b.allEvents(kClipEventLoad).record(kClipEventLoad, 0x44).end();
    b.bytes[6 + 4] = 0x40;
    bad.push_back(b.bytes);
  }
  {
    ClipActionsBuilder b(6);  // a negative size
    b.allEvents(kClipEventLoad).record(kClipEventLoad, 0x44).end();
    b.bytes[6 + 7] = 0x80;
    bad.push_back(b.bytes);
  }
  {
    ClipActionsBuilder b(6);  // no end flags: the next read runs past the tag
    b.allEvents(kClipEventLoad).record(kClipEventMouseUp, 0x44);
    bad.push_back(b.bytes);
  }
  {
    ClipActionsBuilder b(6);  // a key-press record too short for its key code
    b.allEvents(kClipEventKeyPress).record(kClipEventKeyPress, 0x44, 0).end();
    bad.push_back(b.bytes);
  }
  for (size_t i = 0; i < bad.size(); i++) {
    ClipActions actions = load(bad[i], 6);
    RecordingSink sink;
    uint32_t event = i == 3 ? kClipEventKeyPress : kClipEventLoad;
    EXPECT_FALSE(actions.dispatch(event, 0, false, sink)) << i;
    EXPECT_EQ(sink.quits, 1) << i;
    EXPECT_TRUE(sink.queued.empty()) << i;
    EXPECT_FALSE(actions.ownsAction(bad[i].data(), -1, sink)) << i;
  }
}

TEST(ClipActions, OwnsLoadAndUnloadActionsByTheirStart) {
  ClipActionsBuilder b(6);
  b.allEvents(kClipEventUnload | kClipEventMouseDown)
      .record(kClipEventMouseDown, 0x55)
      .record(kClipEventUnload, 0x66)
      .end();
  ClipActions actions = load(b.bytes, 6);
  RecordingSink sink;
  const uint8_t* unloadActions = b.bytes.data() + 6 + 8 + 2 + 8;
  EXPECT_TRUE(actions.ownsAction(unloadActions, -1, sink));
  EXPECT_FALSE(actions.ownsAction(b.bytes.data() + 6 + 8, -1, sink)) << "mouse-down actions";
  EXPECT_TRUE(actions.ownsAction(nullptr, 0, sink));
  EXPECT_TRUE(actions.ownsAction(nullptr, 2, sink));
  EXPECT_FALSE(actions.ownsAction(nullptr, 1, sink));
  EXPECT_EQ(sink.quits, 0);
}

TEST(ClipActions, NothingWithoutAMovieAndAReplacedTagIsNotLinkedTwice) {
  ClipActionsBuilder b(6);
  b.allEvents(kClipEventLoad).record(kClipEventLoad, 0x77).end();
  ClipActions none;
  none.addFromTag(b.bytes.data(), static_cast<int32_t>(b.bytes.size()), 0, 6, nullptr);
  EXPECT_EQ(none.head(), nullptr);

  ClipActions actions = load(b.bytes, 6);
  actions.addFromTag(b.bytes.data(), static_cast<int32_t>(b.bytes.size()), 0, 6, nullptr);
  ASSERT_NE(actions.head(), nullptr);
  EXPECT_EQ(actions.head()->next, nullptr);
  RecordingSink sink;
  actions.dispatch(kClipEventLoad, 0, false, sink);
  EXPECT_EQ(sink.queued.size(), 1u);
}

TEST(ClipEvents, IndexesAndThePerFrameMask) {
  struct Case {
    uint32_t event;
    int32_t index;
  } cases[] = {{0x1, 0}, {0x20000, 17}, {0x200000, 21}, {0x3, -1}, {0, -1}, {0x400000, -1}};
  for (const Case& c : cases) EXPECT_EQ(eventIndexOf(c.event), c.index) << c.event;

  uint32_t mask = 0;
  EXPECT_FALSE(ClipEventMask::isDone(mask, kClipEventLoad));
  ClipEventMask::add(&mask, kClipEventLoad);
  ClipEventMask::add(&mask, kClipEventMouseDown);
  EXPECT_TRUE(ClipEventMask::isDone(mask, kClipEventLoad)) << "load runs once per frame";
  EXPECT_FALSE(ClipEventMask::isDone(mask, kClipEventMouseDown)) << "input events repeat";
  EXPECT_FALSE(ClipEventMask::isDone(mask, kClipEventEnterFrame));
}

}  // namespace
}  // namespace coreplayer
