// The "app:" loader through the real platform player: the file reaches the root movie in 64 KB chunks, one
// per run-loop turn, a load into a new level makes its movie, and URLs that leave the bundle are refused with
// one log line.
#include "platform/ios/app/app_file_loader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/host/clock.h"
#include "platform/host/log.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/ios/app/swf_player.h"
#include "platform/ios/player/ct_player.h"
#include "player/core/player/load_movie.h"
#include "player/movie/timeline/script_player.h"
#include "tests/platform/ios/app/temp_bundle.h"
#include "tools/bundle/movie_tags.h"

using tarro::testing::TempBundle;

namespace {

// A movie of one frame whose binary-data tag carries `payload` bytes.
std::vector<uint8_t> movieWithPayload(size_t payload) {
  using namespace tarro::movie_tags;
  SwfWriter w = header(10, 4000, 3000, 24, 1);
  w.beginTag(87, true);
  w.writeU16(1);
  w.writeU32(0);
  std::vector<uint8_t> bytes(payload, 0x5A);
  w.writeBytes(bytes.data(), int64_t(bytes.size()));
  w.endTag();
  showFrame(w);
  return finish(w);
}

class AppFileLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    host::setLogSink([this](const std::string& line) { log.push_back(line); });
    host_ = ios::SWFPlayer::instance(false);
    ASSERT_NE(host_, nullptr);
    player = host_->player();
    services =
        std::make_unique<ios::AppFileLoadServices>(player, bundle.bundle(), &host::RunLoop::current(),
                                                   [this](bool complete) { ends.push_back(complete); });
    player->setLoadServices(services.get());
  }
  void TearDown() override {
    ios::SWFPlayer::destroyInstance();
    host::setLogSink({});
  }

  // The root movie's loaded bytes after each run-loop turn, until the load ended (or `turns` turns).
  std::vector<int32_t> turnByTurn(int turns) {
    std::vector<int32_t> seen;
    std::function<void()> look = [&] {
      seen.push_back(player->rootMovie()->bytesLoaded);
      if (ends.empty() && int(seen.size()) < turns) host::RunLoop::current().post(look);
    };
    host::RunLoop::current().post(look);
    host::RunLoop::current().runFor(host::kNanosPerSecond / 10);
    return seen;
  }

  host::ScopedVirtualClock clock;
  TempBundle bundle;
  ios::SWFPlayer* host_ = nullptr;
  ios::CTPlayer* player = nullptr;
  std::unique_ptr<ios::AppFileLoadServices> services;
  std::vector<bool> ends;
  std::vector<std::string> log;
};

}  // namespace

TEST_F(AppFileLoader, FilePassesInChunksOnLaterTurns) {
  const std::vector<uint8_t> movie = movieWithPayload(200 * 1024);
  bundle.write("Big.swf", movie);
  ASSERT_TRUE(player->loadMovie("app:/Big.swf"));
  EXPECT_EQ(player->rootMovie()->bytesLoaded, 0) << "nothing is read inside the load call";
  const std::vector<int32_t> seen = turnByTurn(10);
  const int32_t chunk = int32_t(ios::kAppFileChunkBytes);
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen[0], chunk);
  EXPECT_EQ(seen[1], 2 * chunk);
  EXPECT_EQ(seen[2], 3 * chunk);
  EXPECT_EQ(seen[3], int32_t(movie.size()));
  EXPECT_EQ(ends, std::vector<bool>{true});
  EXPECT_EQ(player->rootMovie()->totalLength, int32_t(movie.size()));
}

TEST_F(AppFileLoader, TruncatedMovieEndsIncomplete) {
  std::vector<uint8_t> movie = movieWithPayload(1000);
  movie.resize(movie.size() / 2);
  bundle.write("Cut.swf", movie);
  ASSERT_TRUE(player->loadMovie("app:/Cut.swf"));
  turnByTurn(10);
  EXPECT_EQ(ends, std::vector<bool>{false});
}

TEST_F(AppFileLoader, UrlsLeavingTheBundleAreRefusedWithOneLine) {
  TempBundle::writeAt(bundle.base() + "/outside.swf", std::string(40, 'x'));
  std::filesystem::create_symlink(bundle.base() + "/outside.swf", bundle.bundle() + "/link.swf");
  for (const char* url : {"app:/../outside.swf", "app:/link.swf", "app:/%2E%2E/outside.swf"}) {
    log.clear();
    player->loadMovie(url);
    turnByTurn(3);
    EXPECT_EQ(log.size(), 1u) << url;
    EXPECT_EQ(player->rootMovie()->bytesLoaded, 0) << url;
  }
  EXPECT_TRUE(ends.empty());
}

// The root movie keeps the URL it was loaded from: the security context made from it when its header is read
// is then the application's (an app:/ URL), where an empty URL made it local content.
TEST_F(AppFileLoader, TheMovieKeepsTheUrlItWasLoadedFrom) {
  bundle.write("Small.swf", movieWithPayload(100));
  ASSERT_TRUE(player->loadMovie("app:/Small.swf"));
  turnByTurn(10);
  ASSERT_EQ(ends, std::vector<bool>{true});
  coreplayer::ScriptPlayer* movie = player->rootMovie();
  EXPECT_EQ(movie->url, "app:/Small.swf");
}

// A load into a level that has no movie yet makes the level's movie, which gets the whole file and its URL.
TEST_F(AppFileLoader, ALoadIntoANewLevelMakesItsMovie) {
  const std::vector<uint8_t> movie = movieWithPayload(100);
  bundle.write("Root.swf", movie);
  bundle.write("Level.swf", movie);
  ASSERT_TRUE(player->loadMovie("app:/Root.swf"));
  turnByTurn(10);
  ASSERT_EQ(player->findLayer(1), nullptr);
  coreplayer::LoadTarget one;
  one.level = 1;
  player->enter([&] {
    EXPECT_NE(coreplayer::loadFile(*player, *services, "app:/Level.swf", one, std::nullopt, 0, "", nullptr,
                                   nullptr),
              nullptr);
  });
  turnByTurn(10);
  coreplayer::ScriptPlayer* level = player->findLayer(1);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->bytesLoaded, int32_t(movie.size()));
  EXPECT_EQ(level->url, "app:/Level.swf");
}
