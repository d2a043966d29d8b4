// The legacy script object every timeline of the player owns: a movie gets its own when it is attached to
// the player, a clip of legacy content when its sprite is placed (the movie fed through the load road into
// the real player and ticked); each object answers its timeline's node and movie, survives collections while
// its timeline lives, and is where the node's legacy properties ("enabled", "trackAsMenu") are read from, in
// the object's security context.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"
#include "player/core/player/movie_clip_object.h"
#include "player/movie/node/sobject.h"
#include "player/movie/stream/synth_movie.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/core/playing_movie_fixture.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

// A movie whose one frame places sprite 2 (a one-frame clip of its own) at depth 1.
std::vector<uint8_t> spriteMovie() {
  using namespace movie_tags;
  SwfWriter w = header(8, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 12, 1);
  SwfWriter frames;
  showFrame(frames);
  sprite(w, 2, 1, frames);
  place(w, 2, 1, 0, 0);
  showFrame(w);
  return finish(w);
}

MovieClipScriptObject* objectOf(ScriptThread* t) {
  return t ? static_cast<MovieClipScriptObject*>(t->legacyObject) : nullptr;
}

class TimelineLegacyObjectsTest : public PlayingMovieFixture {
 protected:
  // The movie fed through the load road into the root movie and ticked once: its first frame placed.
  ScriptPlayer* play(const std::vector<uint8_t>& file) {
    p->enter([&] { root()->url = "file:///movies/clip.swf"; });
    load(file);
    tick(100);
    return root();
  }
  void setProperty(ScriptObject* object, const char* name, ScriptAtom value) {
    ASSERT_NE(object->setSlot(p->internName(name), value, 0), nullptr) << name;
  }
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
  ScriptPlayer* root = play(spriteMovie());
  p->enter([&] {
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
  tick(100);
  p->enter([&] {
    EXPECT_FALSE(rootObject->isDestroyed());
    EXPECT_FALSE(spriteObject->isDestroyed());
    EXPECT_EQ(objectOf(sprite->timeline()), spriteObject);
    EXPECT_FALSE(sprite->getAvm1Property("enabled", true)) << "the property stored before the collection";
  });
}

TEST_F(TimelineLegacyObjectsTest, AMovieResetForNewContentKeepsItsObjectButNotItsProperties) {
  ScriptPlayer* root = play(spriteMovie());
  p->enter([&] {
    MovieClipScriptObject* object = objectOf(root);
    setProperty(object, "score", intAtom(7));
    root->reset();
    EXPECT_EQ(objectOf(root), object);
    EXPECT_EQ(object->findOwn(p->internName("score"), true), nullptr);
  });
}

TEST_F(TimelineLegacyObjectsTest, LegacyNodePropertiesReadFromTheTimelinesObject) {
  ScriptPlayer* root = play(spriteMovie());
  p->enter([&] {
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
