// Imports and the movies' security contexts in the core player: the root movie imports from an auxiliary
// player; the cross-domain check is answered on the player's queue (same security domain allows, by exact
// or wide domains as the versions ask; any other domain is refused and reported as a security error), and
// the binding follows its answer.
// The root's timeline sounds and the legacy engine see the root movie's record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/player/core_player.h"
#include "player/core/player/legacy_security_context.h"
#include "player/core/player/player_hosts.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/timeline_sounds.h"
#include "tests/player/movie/sound_tag_bodies.h"
#include "tests/player/test_player.h"
#include "tests/support/movie_builder.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

constexpr int32_t kLibraryLayer = 100;

// A player whose mixer records the security context of every channel it is handed, and refuses it.
class SoundPlayer : public TestPlayer {
 public:
  using TestPlayer::TestPlayer;
  bool addSoundChannel(CSoundChannel* channel, int32_t) override {
    channelContexts.push_back(channel->securityContext);
    return false;
  }
  void reportSecurityError(const std::string& rootUrl, const std::string& url) override {
    securityErrors.push_back(rootUrl + " -> " + url);
  }
  std::vector<QZgc::GCObject*> channelContexts;
  std::vector<std::string> securityErrors;
};

Bytes shapeTag(uint16_t id) {
  Bytes body;
  putU16(body, id);
  putBytes(body, rectRecord(0, 20, 0, 20));
  return body;
}

Bytes nameEntry(uint16_t id, const char* name) {
  Bytes body;
  putU16(body, 1);
  putU16(body, id);
  putString(body, name);
  return body;
}

// ImportAssets up to version 7, ImportAssets2 from 8: id 5 is the exporter's "star".
Bytes importerMovie(uint8_t version, const char* url) {
  Bytes body;
  putString(body, url);
  if (version >= 8) {
    body.push_back(1);
    body.push_back(0);
  }
  putBytes(body, nameEntry(5, "star"));
  return MovieBuilder().version(version).tag(version >= 8 ? 71 : 57, body).showFrame().end().plain();
}

void runTags(ScriptPlayer* m) {
  for (int n = 0; n < 100 && m->doTag() == kTagExecuted; n++) {
  }
}

class MovieImportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p = CorePlayer::make<SoundPlayer>(world.globals.get(), world.gc.get(), nullptr);
    ASSERT_NE(p, nullptr);
  }
  void TearDown() override {
    if (p) TestPlayerWorld::destroyPlayer(p);
  }

  // The root movie of the player at `url`, its tags run until it waits or ends.
  ScriptPlayer* playRoot(const char* url, const Bytes& file) {
    ScriptPlayer* root = p->rootMovie();
    root->url = url;
    root->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
    runTags(root);
    return root;
  }
  // An auxiliary player that has loaded completely and exports shape 3 as "star".
  ScriptPlayer* library(uint8_t version, const char* url) {
    ScriptPlayer* lib = ScriptPlayer::create(p->gc, p);
    lib->setRootMovie(lib, false);
    lib->url = url;
    lib->levelNumber = kLibraryLayer;
    lib->auxiliaryPlayer = true;
    const Bytes file = MovieBuilder()
                           .version(version)
                           .tag(2, shapeTag(3))
                           .tag(56, nameEntry(3, "star"))
                           .showFrame()
                           .end()
                           .plain();
    lib->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
    lib->loadedCompletely = true;
    runTags(lib);
    lib->nextLevel = p->layerMovies;
    p->layerMovies = lib;
    return lib;
  }

  TestPlayerWorld world;
  SoundPlayer* p = nullptr;
};

TEST_F(MovieImportsTest, TheImportCheckAllowsOnlyTheSameSecurityDomain) {
  struct Row {
    uint8_t importerVersion;
    const char* importerUrl;
    uint8_t exporterVersion;
    const char* exporterUrl;
    const char* importUrl;
    bool bound;
  } rows[] = {
      {8, "http://a.example/app/root.swf", 8, "http://a.example/app/lib.swf", "lib.swf", true},
      {6, "http://a.example/root.swf", 6, "http://a.example/lib.swf", "http://A.example/lib.swf", true},
      {8, "http://a.example/root.swf", 8, "http://b.example/lib.swf", "http://b.example/lib.swf", false},
      {8, "https://a.example/root.swf", 8, "http://a.example/lib.swf", "http://a.example/lib.swf", false},
      // Up to version 6 hosts that differ only in their first label share a domain; later content and an
      // exporter above 6 compare the exact hosts.
      {6, "http://www.a.example/root.swf", 6, "http://cdn.a.example/lib.swf", "http://cdn.a.example/lib.swf",
       true},
      {7, "http://www.a.example/root.swf", 7, "http://cdn.a.example/lib.swf", "http://cdn.a.example/lib.swf",
       false},
      {6, "http://www.a.example/root.swf", 7, "http://cdn.a.example/lib.swf", "http://cdn.a.example/lib.swf",
       false},
  };
  for (const Row& row : rows) {
    TestPlayerWorld::destroyPlayer(p);
    SetUp();
    ScriptPlayer* root = nullptr;
    ScriptPlayer* lib = nullptr;
    p->enter([&] {
      lib = library(row.exporterVersion, row.exporterUrl);
      root = playRoot(row.importerUrl, importerMovie(row.importerVersion, row.importUrl));
      EXPECT_EQ(root->pendingImport, kLibraryLayer) << row.importerUrl << " found the library by URL";
      EXPECT_TRUE(root->importInProgress) << "the check is answered later, not inside the tag";
      EXPECT_EQ(root->findCharacter(5), nullptr);
    });
    p->drainAsyncMessages(1000);
    p->enter([&] {
      EXPECT_FALSE(root->importInProgress);
      EXPECT_EQ(root->pendingImport, -1);
      CharacterDef* star = root->findCharacter(5);
      EXPECT_EQ(star != nullptr, row.bound) << row.importerUrl << " importing " << row.exporterUrl;
      if (star) {
        EXPECT_EQ(star, lib->findCharacter(3));
      }
    });
    // A refusal is reported as a security error naming both movies.
    const std::vector<std::string> reported =
        row.bound ? std::vector<std::string>{}
                  : std::vector<std::string>{std::string(row.importerUrl) + " -> " + row.exporterUrl};
    EXPECT_EQ(p->securityErrors, reported);
  }
}

TEST_F(MovieImportsTest, ACheckPendingWhenThePlayerClosesIsDropped) {
  ScriptPlayerHandle* handle = nullptr;
  p->enter([&] {
    library(8, "http://a.example/lib.swf");
    ScriptPlayer* root = playRoot("http://a.example/root.swf", importerMovie(8, "lib.swf"));
    EXPECT_TRUE(root->importInProgress);
    handle = root->getHandle()->retain();
    EXPECT_EQ(handle->count, 3) << "the movie, the check and this test";
  });
  // The close cancels the request: the check lets go of the movie's handle.
  TestPlayerWorld::destroyPlayer(p);
  p = nullptr;
  EXPECT_EQ(handle->movie, nullptr);
  EXPECT_EQ(handle->count, 1);
  ScriptPlayerHandle::release(handle);
}

TEST_F(MovieImportsTest, TheRootsSoundsAndTheLegacyEngineSeeTheRootMoviesRecord) {
  p->enter([&] {
    ScriptPlayer* root =
        playRoot("http://a.example/root.swf", MovieBuilder()
                                                  .version(8)
                                                  .tag(14, sound_bodies::defineSound(1, 0x30))
                                                  .tag(15, sound_bodies::startSound(1, 1))
                                                  .showFrame()
                                                  .end()
                                                  .plain());
    QZgc::GCObject* context = p->movieSecurityContext(root);
    auto* record = LegacySecurityContext::from(context);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->contentVersion, 8);
    EXPECT_EQ(p->channelContexts, std::vector<QZgc::GCObject*>{context});

    PlayerLegacyHost host(p);
    EXPECT_EQ(host.rootSecurityContext(), context);
    ScriptPlayer* other = ScriptPlayer::create(p->gc, p);
    other->setRootMovie(other, false);
    other->url = "http://b.example/other.swf";
    EXPECT_FALSE(host.sameDomain(context, p->movieSecurityContext(other)));
    other->url = "http://a.example/other.swf";
    EXPECT_TRUE(host.sameDomain(context, p->movieSecurityContext(other)));
    delete other;
  });
}

}  // namespace
}  // namespace tarro::testing
