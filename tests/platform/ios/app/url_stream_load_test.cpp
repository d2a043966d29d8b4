// The root movie's load over http through the real platform player: the load road makes a URL stream
// client, the platform stream fetches from the scripted loopback server, and the movie's load gets every
// byte; a 404, a body cut short and a redirect to a parent directory end the load unfinished.
#include <gtest/gtest.h>

#include "platform/host/net/url_connection.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/ios/app/app_file_loader.h"
#include "platform/ios/app/swf_player.h"
#include "platform/ios/player/ct_player.h"
#include "player/movie/timeline/script_player.h"
#include "tests/platform/ios/app/temp_bundle.h"
#include "tests/support/http_test_server.h"
#include "tools/bundle/movie_tags.h"

using tarro::testing::HttpTestServer;
using tarro::testing::TempBundle;
using Route = HttpTestServer::Route;

namespace {

std::string movieWithPayload(size_t payload) {
  using namespace tarro::movie_tags;
  SwfWriter w = header(10, 4000, 3000, 24, 1);
  w.beginTag(87, true);
  w.writeU16(1);
  w.writeU32(0);
  std::vector<uint8_t> bytes(payload, 0x5A);
  w.writeBytes(bytes.data(), int64_t(bytes.size()));
  w.endTag();
  showFrame(w);
  const std::vector<uint8_t> out = finish(w);
  return std::string(out.begin(), out.end());
}

class UrlStreamLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    host::net::setLoopbackOnly(true);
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
    host::net::setLoopbackOnly(false);
  }
  void runUntilEnded() {
    for (int i = 0; i < 1000 && ends.empty(); ++i) host::RunLoop::current().runFor(10'000'000);
  }

  TempBundle bundle;
  HttpTestServer server;
  ios::SWFPlayer* host_ = nullptr;
  ios::CTPlayer* player = nullptr;
  std::unique_ptr<ios::AppFileLoadServices> services;
  std::vector<bool> ends;
};

TEST_F(UrlStreamLoad, TheRootMovieArrivesWholeFromTheServer) {
  const std::string movie = movieWithPayload(200 * 1024);
  server.route("/Big.swf", Route().chunk(movie.substr(0, 70000)).chunk(movie.substr(70000)).delayMs(20));
  ASSERT_TRUE(server.start());
  ASSERT_TRUE(player->loadMovie(server.url("/Big.swf")));
  runUntilEnded();
  EXPECT_EQ(ends, std::vector<bool>{true});
  EXPECT_EQ(player->rootMovie()->totalLength, int32_t(movie.size()));
  EXPECT_EQ(player->rootMovie()->bytesLoaded, int32_t(movie.size()));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].method, "GET");
}

TEST_F(UrlStreamLoad, MissingCutAndParentDirectoryRedirectedLoadsEndUnfinished) {
  const std::string movie = movieWithPayload(1000);
  server.route("/missing.swf", Route().status(404).chunk("no"));
  server.route("/cut.swf", Route().chunk(movie).length(std::to_string(movie.size() + 500)).closeAfter(600));
  server.route("/up.swf", Route().status(302).header("Location", "/a/%2e%2e/b.swf"));
  server.route("*", Route().chunk(movie));  // any other path serves the whole movie
  ASSERT_TRUE(server.start());
  for (const char* path : {"/missing.swf", "/cut.swf", "/up.swf"}) {
    SCOPED_TRACE(path);
    ends.clear();
    ASSERT_TRUE(player->loadMovie(server.url(path)));
    runUntilEnded();
    EXPECT_EQ(ends, std::vector<bool>{false});
    EXPECT_LT(player->rootMovie()->bytesLoaded, int32_t(movie.size()));
  }
}

}  // namespace
