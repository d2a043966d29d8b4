// The load road over http in a player of the security table's parts: the root movie and a movie loaded into
// level 1, served by the scripted loopback server, reach their movies through the URL stream client and show
// the same picture as the same two files loaded from disk; each movie runs in the context of the URL it came
// from. A level that goes while its movie is still arriving ends the transfer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "net/loader/url_stream_client.h"
#include "platform/host/net/url_connection.h"
#include "platform/host/runloop/run_loop.h"
#include "player/core/player/load_movie.h"
#include "player/core/player/local_file_load.h"
#include "tests/net/security/secure_avm_parts.h"
#include "tests/player/core/playing_movie.h"
#include "tests/support/http_test_server.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using namespace movie_tags;
using Route = HttpTestServer::Route;

// The shell's choice of loader: http and https over the platform stream, files from disk.
class RoadServices : public LocalLoadServices {
 public:
  explicit RoadServices(CorePlayer* player) : LocalLoadServices(player), player_(player) {}
  StreamLoader* createLoader(const StreamLoadRequest& request) override {
    if (StreamLoader* http = createUrlStreamLoader(player_, request)) return http;
    return LocalLoadServices::createLoader(request);
  }

 private:
  CorePlayer* player_;
};

// A movie of one frame showing a square of `size` twips at (x, y); the root's also sets the background.
std::vector<uint8_t> squareMovie(uint32_t rgb, int32_t x, int32_t y, bool background) {
  SwfWriter w = header(10, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 30, 1);
  if (background) backgroundColour(w, 0x2040A0);
  square(w, 1, 800, rgb);
  place(w, 1, 1, x, y);
  showFrame(w);
  return finish(w);
}

class UrlStreamLevelLoad : public ::testing::Test {
 protected:
  void SetUp() override { host::net::setLoopbackOnly(true); }
  void TearDown() override { host::net::setLoopbackOnly(false); }

  // Loads the root movie from `rootUrl`, then `levelUrl` into level 1, each until its movie has arrived, and
  // plays; the pixels shown, with the sandbox of each level's movie.
  struct Shown {
    std::vector<uint32_t> pixels;
    std::string rootSandbox, levelSandbox;
    std::string rootUrl, levelUrl;
  };
  Shown play(const std::string& rootUrl, const std::string& levelUrl) {
    Shown shown;
    PlayingMovie movie(PlayingMovie::kViewWidth, PlayingMovie::kViewHeight, &parts);
    if (!movie.start()) return shown;
    RoadServices services(movie.p);
    movie.p->enter([&] { EXPECT_NE(loadMovie(*movie.p, services, rootUrl), nullptr); });
    pumpUntil(movie, [&] { return movie.root()->loadedCompletely; });
    LoadTarget one;
    one.level = 1;
    movie.p->enter([&] {
      EXPECT_NE(loadFile(*movie.p, services, levelUrl, one, std::nullopt, 0, std::string(), nullptr, nullptr),
                nullptr);
    });
    pumpUntil(movie, [&] {
      ScriptPlayer* level = movie.p->findLayer(1);
      return level && level->loadedCompletely;
    });
    movie.runFor(40);
    shown.pixels = movie.pixels();
    auto* services_ = dynamic_cast<TableSecurityServices*>(movie.p->securityServices());
    auto sandboxOf = [&](ScriptPlayer* m) -> std::string {
      SecurityContext* c = m && services_ ? services_->contextOf(m->securityContext) : nullptr;
      return c && c->getSandboxTypeName() ? c->getSandboxTypeName() : "";
    };
    shown.rootSandbox = sandboxOf(movie.root());
    shown.rootUrl = movie.root()->url;
    if (ScriptPlayer* level = movie.p->findLayer(1)) {
      shown.levelSandbox = sandboxOf(level);
      shown.levelUrl = level->url;
    }
    return shown;
  }
  template <typename Done>
  void pumpUntil(PlayingMovie& movie, Done&& done) {
    for (int i = 0; i < 500 && !done(); i++) {
      host::RunLoop::current().runFor(10'000'000);
      movie.p->processAsyncMessages(1000);
    }
    EXPECT_TRUE(done());
  }

  SecureAvmParts parts;
  HttpTestServer server;
};

TEST_F(UrlStreamLevelLoad, TheRootAndLevelOneOverHttpShowWhatTheirFilesShow) {
  const std::vector<uint8_t> root = squareMovie(0xE02020, 200, 400, true);
  const std::vector<uint8_t> level = squareMovie(0x20C040, 2000, 1200, false);
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("level-load-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const auto& [name, bytes] : {std::pair{"root.swf", &root}, std::pair{"level.swf", &level}}) {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
  }
  const Shown fromFiles =
      play("file://" + (dir / "root.swf").string(), "file://" + (dir / "level.swf").string());
  fs::remove_all(dir);

  // The root arrives in two writes, the level's movie after a redirect.
  server.route("/root.swf", Route()
                                .chunk(std::string(root.begin(), root.begin() + 20))
                                .chunk(std::string(root.begin() + 20, root.end()))
                                .delayMs(10));
  server.route("/moved.swf", Route().status(302).header("Location", "/level.swf"));
  server.route("/level.swf", Route().chunk(std::string(level.begin(), level.end())));
  ASSERT_TRUE(server.start());
  const Shown fromServer = play(server.url("/root.swf"), server.url("/moved.swf"));

  ASSERT_EQ(fromFiles.pixels.size(), size_t(PlayingMovie::kViewWidth) * PlayingMovie::kViewHeight);
  EXPECT_EQ(fromFiles.pixels[40 * PlayingMovie::kViewWidth + 30], 0xFFE02020u) << "the root's square";
  EXPECT_EQ(fromFiles.pixels[80 * PlayingMovie::kViewWidth + 120], 0xFF20C040u) << "level 1's square";
  EXPECT_EQ(fromFiles.pixels[5 * PlayingMovie::kViewWidth + 190], 0xFF2040A0u) << "the root's background";
  EXPECT_TRUE(fromServer.pixels == fromFiles.pixels) << "the same picture over http as from the files";

  // Each movie has the URL it came from and its context: a movie from the server is remote content.
  EXPECT_EQ(fromServer.rootUrl, server.url("/root.swf"));
  EXPECT_EQ(fromServer.levelUrl, server.url("/level.swf")) << "the URL the redirect led to";
  EXPECT_EQ(fromServer.rootSandbox, "remote");
  EXPECT_EQ(fromServer.levelSandbox, "remote");
  EXPECT_EQ(fromFiles.rootSandbox, "localWithFile");
  EXPECT_EQ(fromFiles.levelSandbox, "localWithFile");
}

// A level unloaded while its movie arrives: the client lets the transfer go and feeds nothing more, even once
// the collector has taken the movie.
TEST_F(UrlStreamLevelLoad, ALevelThatGoesDuringItsLoadEndsTheTransfer) {
  const std::vector<uint8_t> level = squareMovie(0x20C040, 2000, 1200, false);
  server.route("/slow.swf", Route()
                                .chunk(std::string(level.begin(), level.begin() + 30))
                                .chunk(std::string(level.begin() + 30, level.end()))
                                .delayMs(200));
  ASSERT_TRUE(server.start());
  PlayingMovie movie(PlayingMovie::kViewWidth, PlayingMovie::kViewHeight, &parts);
  ASSERT_TRUE(movie.start());
  movie.load(squareMovie(0xE02020, 200, 400, true));
  RoadServices services(movie.p);
  LoadTarget one;
  one.level = 1;
  movie.p->enter([&] {
    loadFile(*movie.p, services, server.url("/slow.swf"), one, std::nullopt, 0, "", nullptr, nullptr);
  });
  pumpUntil(movie, [&] {
    ScriptPlayer* m = movie.p->findLayer(1);
    return m && m->bytesLoaded > 0;
  });
  movie.p->enter([&] { movie.p->removeLayer(1); });
  movie.p->enter([&] { movie.p->gc->collect(); });
  for (int i = 0; i < 60; i++) {
    host::RunLoop::current().runFor(10'000'000);
    movie.p->processAsyncMessages(1000);
  }
  EXPECT_EQ(movie.p->findLayer(1), nullptr) << "no level was made again for the rest of the data";
  movie.runFor(40);
  EXPECT_EQ(movie.pixel(30, 40), 0xFFE02020u) << "the root plays on";
}

}  // namespace
}  // namespace tarro::testing
