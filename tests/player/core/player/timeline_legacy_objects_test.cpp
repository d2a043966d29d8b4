// The legacy script object every timeline of the player owns: a movie gets its own when it is attached to
// the player, a clip of legacy content when its sprite is placed (the movie fed through the load road into
// the real player); each object answers its timeline's node and movie, survives collections while its
// timeline lives, and is where the node's legacy properties ("enabled", "trackAsMenu") are read from, in the
// object's security context.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"
#include "player/core/player/movie_clip_object.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/sobject.h"
#include "player/movie/stream/load_state.h"
#include "player/movie/stream/synth_movie.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/test_player.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

// A movie whose one frame places sprite 2 (a one-frame clip of its own) at depth 1.
std::vector<uint8_t> spriteMovie() {
  SwfWriter w;
  for (char c : {'F', 'W', 'S'}) w.writeByte(static_cast<uint8_t>(c));
  w.writeByte(8);
  w.writeU32(0);
  w.writeRect(0, 2000, 0, 2000);
  w.writeU16(12 << 8);
  w.writeU16(1);
  w.beginTag(39, true);  // DefineSprite: one empty frame
  w.writeU16(2);
  w.writeU16(1);
  w.writeU16(1 << 6);  // ShowFrame
  w.writeU16(0);       // End
  w.endTag();
  w.beginTag(26, false);  // PlaceObject2 of the sprite at depth 1
  w.writeByte(0x02);
  w.writeU16(1);
  w.writeU16(2);
  w.endTag();
  w.beginTag(1, false);
  w.endTag();
  w.beginTag(0, false);
  w.endTag();
  w.patchU32(4, static_cast<uint32_t>(w.length()));
  return w.take();
}

MovieClipScriptObject* objectOf(ScriptThread* t) {
  return t ? static_cast<MovieClipScriptObject*>(t->legacyObject) : nullptr;
}

class TimelineLegacyObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p = world.makePlayer();
    ASSERT_NE(p, nullptr);
    p->enter([&] {
      auto list = std::make_unique<PlayerDisplayList>(p);
      PlayerDisplayList* stage = list.get();
      p->mainDisplayList = std::move(list);
      p->displayLists[0] = stage;
      stage->createRootNode();
    });
  }
  void TearDown() override {
    if (p) TestPlayerWorld::destroyPlayer(p);
  }
  // The movie fed whole through the load road into the root movie; its first frame placed.
  ScriptPlayer* play(const std::vector<uint8_t>& file) {
    ScriptPlayer* root = p->rootMovie();
    root->url = "file:///movies/clip.swf";
    MovieLoad load(root, p->loadHost());
    load.responseStarted();
    load.setContentLength(static_cast<int32_t>(file.size()));
    load.receiveData(file.data(), static_cast<int32_t>(file.size()));
    load.streamDone(true, 8);
    return root;
  }
  static SObject* childAt(SObject* parent, int32_t depth) {
    for (SObject* c = parent ? parent->firstChild() : nullptr; c; c = c->nextSibling())
      if (c->depth == depth) return c;
    return nullptr;
  }
  void setProperty(ScriptObject* object, const char* name, ScriptAtom value) {
    ASSERT_NE(object->setSlot(p->internName(name), value, 0), nullptr) << name;
  }

  TestPlayerWorld world;
  TestPlayer* p = nullptr;
};

TEST_F(TimelineLegacyObjectsTest, EveryTimelineHasItsObjectFromTheStart) {
  p->enter([&] {
    ScriptPlayer* root = p->rootMovie();
    ScriptPlayer* other = ScriptPlayer::create(p->gc, p);
    for (ScriptPlayer* movie : {root, other}) {
      MovieClipScriptObject* object = objectOf(movie);
      ASSERT_NE(object, nullptr) << "attached to the player with its object";
      EXPECT_EQ(object->timeline(), movie);
      EXPECT_EQ(object->clipMovie(), movie);
      EXPECT_EQ(object->getDisplayObject(), nullptr) << "nothing placed yet";
    }
    EXPECT_NE(objectOf(root), objectOf(other));
    delete other;
  });
}

TEST_F(TimelineLegacyObjectsTest, ObjectsFollowTheirTimelinesNodesAndSurviveCollections) {
  SObject* sprite = nullptr;
  MovieClipScriptObject* rootObject = nullptr;
  MovieClipScriptObject* spriteObject = nullptr;
  p->enter([&] {
    ScriptPlayer* root = play(spriteMovie());
    rootObject = objectOf(root);
    ASSERT_NE(root->displayNode, nullptr);
    EXPECT_EQ(rootObject->getDisplayObject(), root->displayNode)
        << "the node placed after the object was made";
    sprite = childAt(root->displayNode, 1);
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(sprite->timeline(), nullptr);
    spriteObject = objectOf(sprite->timeline());
    ASSERT_NE(spriteObject, nullptr) << "a placed clip of legacy content has its own object";
    EXPECT_EQ(spriteObject->timeline(), sprite->timeline());
    EXPECT_EQ(spriteObject->getDisplayObject(), sprite);
    EXPECT_EQ(spriteObject->clipMovie(), root);
    setProperty(spriteObject, "enabled", kFalseValue);
  });
  ASSERT_NE(spriteObject, nullptr);
  // Only the timelines hold the objects: a full collection must keep them.
  world.gc->collect(false, false);
  world.gc->collect(false, false);
  p->enter([&] {
    EXPECT_FALSE(rootObject->isDestroyed());
    EXPECT_FALSE(spriteObject->isDestroyed());
    EXPECT_EQ(objectOf(sprite->timeline()), spriteObject);
    EXPECT_FALSE(sprite->getAvm1Property("enabled", true)) << "the property stored before the collection";
  });
}

TEST_F(TimelineLegacyObjectsTest, LegacyNodePropertiesReadFromTheTimelinesObject) {
  p->enter([&] {
    ScriptPlayer* root = play(spriteMovie());
    SObject* sprite = childAt(root->displayNode, 1);
    ASSERT_NE(sprite, nullptr);
    MovieClipScriptObject* object = objectOf(sprite->timeline());
    ASSERT_NE(object, nullptr);

    // Nothing stored: the defaults hold.
    EXPECT_TRUE(sprite->getAvm1Property("enabled", true));
    EXPECT_FALSE(sprite->getTrackAsMenu());
    EXPECT_EQ(sprite->getAvm1PropertyValue("enabled"), kUndefinedValue);

    setProperty(object, "enabled", kFalseValue);
    setProperty(object, "trackAsMenu", intAtom(1));
    setProperty(object, "label", kUndefinedValue);
    EXPECT_FALSE(sprite->getAvm1Property("enabled", true));
    EXPECT_TRUE(sprite->getTrackAsMenu()) << "a number converts to true";
    EXPECT_TRUE(sprite->getAvm1Property("label", true))
        << "a property that holds undefined gives the default";
    EXPECT_EQ(sprite->getAvm1PropertyValue("enabled"), kFalseValue);
    // The root's own node reads the root movie's object, not the clip's.
    EXPECT_TRUE(root->displayNode->getAvm1Property("enabled", true));

    // The read runs in the object's security context and gives the player's current one back.
    QZgc::GCObject* before = p->currentSecurityContext;
    sprite->getAvm1Property("enabled", true);
    EXPECT_EQ(p->currentSecurityContext, before);
  });
}

}  // namespace
}  // namespace tarro::testing
