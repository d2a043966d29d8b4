// A sprite's clip stands for itself, not for its movie, on the real player: a version-8 movie with two named
// clips of one sprite, loaded through the load road. Each clip converts to its own target path, two clips
// are equal only when they are the same clip, a relative path starts at the clip it is read from, and a
// Sound made on a clip acts on that clip's timeline, leaving the root's transform alone.
#include <gtest/gtest.h>

#include "player/movie/timeline/script_player.h"
#include "tests/legacy/natives/natives_world.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

class ClipIdentityTest : public MovieNativesWorld {
 protected:
  static void SetUpTestSuite() {
    SwfWriter w = squareSpriteMovie();
    movie_tags::placeNamed(w, 2, 1, 200, 200, "left");
    movie_tags::placeNamed(w, 2, 2, 2000, 200, "right");
    movie_tags::showFrame(w);
    startWorld("legacy-clip-identity", movie_tags::finish(w));
  }

  // The clip of the node (as a clip value), or of the root movie for null.
  static ScriptAtom clip(SObject* node) {
    ScriptAtom out = kUndefinedValue;
    w().run([&] {
      LegacyHost& host = w().bridge().host();
      ScriptObject* o = node ? host.nodeObject(node) : host.movieObject(w().playing().root());
      out = clipAtom(o->getHandle());
    });
    return out;
  }
  static ScriptObject* object(ScriptAtom clipValue) { return atomHandle(clipValue)->object(); }
};

TEST_F(ClipIdentityTest, EachClipConvertsToItsOwnPathAndEqualsOnlyItself) {
  const ScriptAtom left = clip(named("left")), right = clip(named("right")), root = clip(nullptr);
  EXPECT_EQ(w().text(left), "_level0.left");
  EXPECT_EQ(w().text(right), "_level0.right");
  EXPECT_EQ(w().text(root), "_level0");
  w().run([&] {
    LegacyBridge& b = w().bridge();
    EXPECT_FALSE(b.valuesEqual(left, right));
    EXPECT_FALSE(b.valuesEqual(left, root));
    EXPECT_TRUE(b.valuesEqual(left, clipAtom(object(left)->getHandle())));
  });
}

TEST_F(ClipIdentityTest, RelativePathsStartAtTheClipTheyAreReadFrom) {
  const ScriptAtom left = clip(named("left")), right = clip(named("right"));
  struct Case {
    const char* path;
    ScriptObject* start;
    ScriptObject* reaches;  // null: the path names nothing
  } cases[] = {
      {"../right", object(left), object(right)},
      {"../right", object(clip(nullptr)), nullptr},  // the root has no parent
      {"..", object(left), object(clip(nullptr))},
      {"_parent.left", object(right), object(left)},
  };
  w().run([&] {
    for (const Case& c : cases) {
      ScriptAtom value = w().text16(c.path);
      w().bridge().toClipOrLevel(c.start, &value);
      if (!c.reaches) {
        EXPECT_EQ(value, kNullValue) << c.path;
        continue;
      }
      ASSERT_EQ(atomKind(value), kKindClip) << c.path;
      EXPECT_EQ(object(value), c.reaches) << c.path;
    }
  });
  int32_t frame = -1;
  w().run([&] {
    ScriptThread* found = w().bridge().resolveFrameTarget("../right:1", object(left)->clipTimeline(), &frame);
    EXPECT_EQ(found, named("right")->timeline());
  });
  EXPECT_EQ(frame, 0);
}

TEST_F(ClipIdentityTest, ASoundOfASpriteActsOnTheSpritesTimeline) {
  SObject* left = named("left");
  ScriptPlayer* root = w().playing().root();
  const SoundXform saved = w().player()->globalSoundXform;
  ScriptAtom sound = kUndefinedValue;
  w().run([&] { sound = objectAtom(w().keep(w().bridge().createScriptObject())); });
  w().call(500, 17, sound, {clip(left)});
  w().call(500, 5, sound, {w().bridge().numberToAtom(20)});
  EXPECT_EQ(w().text(w().call(500, 2, sound, {})), "20");
  EXPECT_EQ(left->timeline()->getStreamSoundState()->volumes[0], 20);
  EXPECT_TRUE(!root->streamSound || root->streamSound->volumes[0] == 100);
  EXPECT_EQ(w().player()->globalSoundXform.volume, saved.volume);
}

}  // namespace
}  // namespace tarro::testing
