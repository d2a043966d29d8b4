// Timeline and movie objects: construction flags, reset, single destruction, versions and the API index.
#include <gtest/gtest.h>

#include "tests/support/movie_test_env.h"

namespace coreplayer {
namespace {

using tarro::testing::RecordingHost;

class Counting : public RecordingHost {
 public:
  void registerTimeline(ScriptThread*) override { registered++; }
  void unregisterTimeline(ScriptThread*) override { unregistered++; }
  MovieClipScriptObject* createLegacyObject(ScriptThread*) override {
    return reinterpret_cast<MovieClipScriptObject*>(&registered);
  }
  int registered = 0;
  int unregistered = 0;
};

TEST(TimelineObjects, ConstructionResetAndDestroy) {
  Counting host;
  tarro::testing::MovieTestEnv env;
  ScriptPlayer* m = env.movie(&host);
  EXPECT_EQ(host.registered, 1);
  EXPECT_EQ(m->rootMovie, m);
  EXPECT_EQ(m->flags & 0x00FF, 0x0087) << "0x80 from the constructor, 0x7 from the reset";
  EXPECT_EQ(m->currentFrame, -1);
  m->setRootMovie(m, true);
  MovieClipScriptObject* legacy = m->legacyObject;
  ASSERT_NE(legacy, nullptr);
  m->flags |= ScriptThread::kEnded;
  m->streamState = kStreamDecompressFailed;
  m->reset();
  EXPECT_EQ(m->legacyObject, legacy) << "a reset keeps the legacy object";
  EXPECT_EQ(m->streamState, kStreamHealthy);
  EXPECT_FALSE(m->flags & ScriptThread::kEnded);
  m->destroy();
  m->destroy();
  EXPECT_EQ(host.unregistered, 1);
  env.destroy(m);
  EXPECT_EQ(host.unregistered, 1);
}

TEST(TimelineObjects, ApiIndexOfVersions) {
  const std::pair<uint32_t, int32_t> cases[] = {{9, 0}, {10, 1}, {43, 34}, {44, 35}, {0, 0}};
  for (auto [version, index] : cases)
    EXPECT_EQ(ScriptPlayer::apiIndexForSwfVersion(version), index) << version;
}

TEST(TimelineObjects, VersionBeforeTheHeaderComesFromTheContainer) {
  RecordingHost host;
  tarro::testing::MovieTestEnv env;
  ScriptPlayer* outer = env.movie(&host);
  ScriptPlayer* inner = env.movie(&host);
  EXPECT_EQ(inner->getSwfVersion(), 44u) << "not placed";
  host.container = outer;
  outer->swfVersion = 5;
  EXPECT_EQ(inner->getSwfVersion(), 0u);
  outer->swfVersion = 9;
  EXPECT_EQ(inner->getSwfVersion(), 9u);
  EXPECT_TRUE(inner->hasVersion8Ancestor());
  inner->swfVersion = 6;
  EXPECT_EQ(inner->getSwfVersion(), 6u);
  host.container = nullptr;
  EXPECT_FALSE(inner->hasVersion8Ancestor());
}

}  // namespace
}  // namespace coreplayer

namespace coreplayer {
namespace {

// A clip's timeline keeps the movie that defines it alive through the collector's trace.
TEST(TimelineObjects, RootMovieIsTracedFromItsClips) {
  Counting host;
  tarro::testing::MovieTestEnv env;
  uintptr_t slots[1] = {};
  QZgc::GCRoot root(env.gc(), slots, sizeof slots);
  ScriptThread* clip = ScriptThread::create(env.gc(), &host);
  slots[0] = reinterpret_cast<uintptr_t>(clip);
  clip->setRootMovie(ScriptPlayer::create(env.gc(), &host), false);
  env.gc()->collect(false, false);
  EXPECT_EQ(host.unregistered, 0);
  EXPECT_EQ(clip->rootMovie->rootMovie, clip->rootMovie.get());
  clip->setRootMovie(nullptr, false);
  env.gc()->collect(false, false);
  EXPECT_EQ(host.unregistered, 1) << "the movie was finalized once nothing referred to it";
  slots[0] = 0;
  delete clip;
}

}  // namespace
}  // namespace coreplayer
