// onClipEvent actions of a whole movie: a sprite placed by PlaceObject2 with clip actions gets its record
// from the core player, and the events its timeline dispatches queue the action bytes, by their position
// in the movie file, on the player's action lists.
#include <gtest/gtest.h>

#include <vector>

#include "player/core/legacy/clip_actions.h"
#include "player/movie/node/sobject.h"
#include "player/movie/stream/synth_movie.h"
#include "player/movie/timeline/action_list.h"
#include "player/movie/timeline/placement.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/test_player.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

// The placement handler the player's own tag sink will have: records build the display list.
class PlacingSink : public TagSink {
 public:
  explicit PlacingSink(PlacementHost* host) : host_(host) {}
  void placeObject(ScriptThread* t, PlaceInfo& info) override {
    info.placed = DisplayList::placeObject(host_, t->displayNode, info);
  }
  bool describeClip(ScriptThread* source, ClipSnapshot* out) override {
    SObject* node = source->displayNode;
    if (!node) return false;
    out->character = node->character();
    out->matrix = node->matrix();
    return true;
  }

 private:
  PlacementHost* host_;
};

class ClipActionPlayer : public TestPlayer {
 public:
  using TestPlayer::TestPlayer;
  TagSink* tagSink() override { return &sink; }
  // Actions are queued only under a security context; the movie stands in for one.
  QZgc::GCObject* legacySecurityContext(ScriptThread* t) override { return t->rootMovie; }
  PlacingSink sink{placement()};
};

struct Record {
  uint32_t events;
  std::vector<uint8_t> bytes;  // the key code first for key press
};

// A version-6 movie: sprite 1 (one frame) placed at depth 1 with the clip actions. `positions` receives the
// file position of each record's action bytes, `end` the position just past the clip actions.
std::vector<uint8_t> clipActionMovie(const std::vector<Record>& records, std::vector<int32_t>* positions,
                                     int32_t* end) {
  SwfWriter w;
  for (char c : {'F', 'W', 'S'}) w.writeByte(uint8_t(c));
  w.writeByte(6);
  w.writeU32(0);
  w.writeRect(0, 2000, 0, 2000);
  w.writeU16(12 << 8);
  w.writeU16(1);
  w.beginTag(39, true);  // DefineSprite 1: one empty frame (inner ShowFrame and End written by hand)
  w.writeU16(1);
  w.writeU16(1);
  w.writeU16(1 << 6);
  w.writeU16(0);
  w.endTag();
  w.beginTag(26, true);  // PlaceObject2: clip actions, character
  w.writeByte(0x82);
  w.writeU16(1);
  w.writeU16(1);
  w.writeU16(0);
  uint32_t all = 0;
  for (const Record& r : records) all |= r.events;
  w.writeU32(all);
  for (const Record& r : records) {
    w.writeU32(r.events);
    w.writeU32(uint32_t(r.bytes.size()));
    positions->push_back(int32_t(w.length()) + ((r.events & kClipEventKeyPress) ? 1 : 0));
    w.writeBytes(r.bytes.data(), int64_t(r.bytes.size()));
  }
  w.writeU32(0);
  *end = int32_t(w.length());
  w.endTag();
  w.beginTag(1, false);
  w.endTag();
  w.beginTag(0, false);
  w.endTag();
  w.patchU32(4, uint32_t(w.length()));
  return w.take();
}

class ClipActionMovie : public ::testing::Test {
 protected:
  void SetUp() override {
    p = CorePlayer::make<ClipActionPlayer>(world.globals.get(), world.gc.get());
    file = clipActionMovie({{kClipEventLoad, {0x06, 0x00}},
                            {kClipEventEnterFrame, {0x07, 0x00}},
                            {kClipEventKeyPress | kClipEventKeyDown, {13, 0x06, 0x00}}},
                           &positions, &end);
  }
  void TearDown() override { p->closeProtected(); }

  // The sprite's timeline after the movie's first frame.
  ScriptThread* load() {
    movie = ScriptPlayer::create(p->gc, p);
    SObject* stage = SObject::create(p->gc);
    movie->displayNode = stage;
    stage->setTimeline(movie, false);
    movie->pushStreamData(file.data(), int32_t(file.size()), nullptr, true);
    if (movie->seekFrame(0, false) != kTagExecuted) return nullptr;
    SObject* sprite = movie->displayNode ? movie->displayNode->firstChild() : nullptr;
    return sprite ? sprite->timeline() : nullptr;
  }
  // (position, byte count) of every block of action bytes on the main action list, in order (the handler
  // calls of the same events are entries without code).
  std::vector<std::pair<int32_t, int32_t>> mainEntries() {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (ActionEntry* e = p->actionList(2)->first; e; e = e->next) {
      if (e->event == -1) out.emplace_back(e->position, e->lengthLimit);
    }
    return out;
  }
  std::pair<int32_t, int32_t> entry(int record) { return {positions[record], end - positions[record]}; }

  TestPlayerWorld world;
  ClipActionPlayer* p = nullptr;
  ScriptPlayer* movie = nullptr;
  std::vector<uint8_t> file;
  std::vector<int32_t> positions;
  int32_t end = 0;
};

TEST_F(ClipActionMovie, PlacementRunsTheLoadRecordAndFramesTheEnterFrameRecord) {
  p->enter([&] {
    ScriptThread* clip = load();
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(clip->clipActions(), nullptr);
    EXPECT_EQ(mainEntries(), (std::vector{entry(0)})) << "load on placement";
    EXPECT_EQ(p->actionList(0)->first, nullptr) << "no initialize record";

    EXPECT_FALSE(clip->dispatchClipEvent(kClipEventLoad)) << "load is dispatched once per frame";
    EXPECT_TRUE(clip->dispatchClipEvent(kClipEventEnterFrame));
    EXPECT_TRUE(clip->dispatchClipEvent(kClipEventLoad)) << "a new frame";
    EXPECT_EQ(mainEntries(), (std::vector{entry(0), entry(1), entry(0)}));
  });
}

TEST_F(ClipActionMovie, KeyRecordsAndTheBroadcast) {
  p->enter([&] {
    ScriptThread* clip = load();
    ASSERT_NE(clip, nullptr);
    p->clearActionLists();
    EXPECT_FALSE(clip->dispatchClipEvent(kClipEventKeyPress, 27));
    EXPECT_TRUE(clip->dispatchClipEvent(kClipEventKeyPress, 13));
    EXPECT_EQ(mainEntries(), (std::vector{entry(2)}));

    p->clearActionLists();
    const int32_t played = p->framesPlayed;
    EXPECT_FALSE(p->broadcastClipEvent(kClipEventMouseDown, 1)) << "no clip handles it";
    EXPECT_EQ(p->framesPlayed, played);
    EXPECT_TRUE(p->broadcastClipEvent(kClipEventKeyDown, 0)) << "key down whatever the code";
    EXPECT_EQ(mainEntries(), (std::vector{entry(2)}));
  });
}

TEST_F(ClipActionMovie, ADuplicatedClipHasItsOwnRecord) {
  p->enter([&] {
    ScriptThread* clip = load();
    ASSERT_NE(clip, nullptr);
    SObject* copy = p->duplicateClip(clip, p->internName("copy"), 5, kAtomUndefined);
    ASSERT_NE(copy, nullptr);
    ScriptThread* twin = copy->timeline();
    ASSERT_NE(twin, nullptr);
    void* record = *static_cast<void**>(twin->clipActions());
    EXPECT_NE(record, nullptr);
    EXPECT_NE(record, *static_cast<void**>(clip->clipActions())) << "each timeline frees its own";
    p->clearActionLists();
    EXPECT_TRUE(twin->dispatchClipEvent(kClipEventKeyPress, 13));
    EXPECT_EQ(mainEntries(), (std::vector{entry(2)}));
  });
}

}  // namespace
}  // namespace tarro::testing
