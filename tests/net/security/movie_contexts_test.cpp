// The movies of a player whose parts carry the security-context table: a movie fed through the load road
// and played on the virtual clock gets its context from the table at admission, and a movie of script-VM
// content then hands its script blocks to the player's VM; legacy content never makes the VM. The URLs such
// a movie asks for are checked against its table context, and a root movie named by a local path is loaded
// from the "file:" URL the path gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "player/core/player/load_movie.h"
#include "player/core/player/local_file_load.h"
#include "player/core/player/url_access.h"
#include "tests/net/security/secure_avm_parts.h"
#include "tests/player/core/playing_movie.h"
#include "vm/gc/gc_root.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using namespace movie_tags;

// A movie of one frame: FileAttributes (0x08 marks script-VM content), a script block of bytecode and a
// square.
std::vector<uint8_t> scriptMovie(uint32_t attributes) {
  SwfWriter w = header(10, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 30, 1);
  w.beginTag(69, false);
  w.writeU32(attributes);
  w.endTag();
  w.beginTag(82, true);  // DoABC2: flags, name, then a block that is bytecode, not a compiled stub
  w.writeU32(0);
  w.writeByte('m');
  w.writeByte(0);
  const uint8_t bytecode[] = {0x10, 0x00, 0x2e, 0x00, 0x00, 0x00, 0x00};
  w.writeBytes(bytecode, sizeof bytecode);
  w.endTag();
  square(w, 1, 800, 0xE02020);
  place(w, 1, 1, 200, 400);
  showFrame(w);
  return finish(w);
}

struct Played {
  bool scriptVm = false;
  bool vmMade = false;
  int32_t version = 0;
  std::string sandbox;
  bool frameShown = false;
};

// Plays a movie of the URL for 40 ms; `inspect` then sees the playing movie.
Played play(SecureAvmParts& parts, const char* url, uint32_t attributes,
            const std::function<void(PlayingMovie&)>& inspect = {}) {
  PlayingMovie movie(PlayingMovie::kViewWidth, PlayingMovie::kViewHeight, &parts);
  Played out;
  if (!movie.start()) return out;
  movie.root()->url = url;
  movie.load(scriptMovie(attributes));
  movie.runFor(40);
  if (inspect) inspect(movie);
  out.scriptVm = movie.root()->securityContextAS3;
  out.vmMade = movie.p->avmCore != nullptr;
  out.frameShown = movie.pixel(30, 40) == 0xFFE02020u;
  auto* services = dynamic_cast<TableSecurityServices*>(movie.p->securityServices());
  SecurityContext* context = services ? services->contextOf(movie.root()->securityContext) : nullptr;
  if (context) {
    out.version = context->version();
    out.sandbox = context->getSandboxTypeName() ? context->getSandboxTypeName() : "";
  }
  return out;
}

TEST(MovieContexts, ScriptVmMoviesGetTheirContextAndRunTheirBlocks) {
  SecureAvmParts parts;
  const Played app = play(parts, "app:/game.swf", 0x08);
  EXPECT_TRUE(app.scriptVm);
  EXPECT_TRUE(app.vmMade) << "the script block reached the VM";
  EXPECT_TRUE(app.frameShown);
  EXPECT_EQ(app.version, 10);
  EXPECT_EQ(app.sandbox, "application");

  const Played legacy = play(parts, "app:/game.swf", 0);
  EXPECT_FALSE(legacy.scriptVm);
  EXPECT_FALSE(legacy.vmMade);
  EXPECT_TRUE(legacy.frameShown);
  EXPECT_EQ(legacy.sandbox, "application");
}

// The player's teardown ends its security state before it unloads the movies: the table and its policy
// files go, and a context still held elsewhere answers no table.
TEST(MovieContexts, TheTeardownEndsTheTableAndThePolicyFiles) {
  SecureAvmParts parts;
  PlayingMovie movie(PlayingMovie::kViewWidth, PlayingMovie::kViewHeight, &parts);
  ASSERT_TRUE(movie.start());
  movie.root()->url = "http://a.example/m.swf";
  movie.load(scriptMovie(0x08));
  movie.runFor(40);
  QZgc::GCObject* kept[1] = {};
  QZgc::GCRoot keeper(movie.world.gc.get(), kept, sizeof kept);
  auto* services = dynamic_cast<TableSecurityServices*>(movie.p->securityServices());
  ASSERT_NE(services, nullptr);
  SecurityContext* context = services->contextOf(movie.root()->securityContext);
  ASSERT_NE(context, nullptr);
  kept[0] = context;
  EXPECT_EQ(context->table(), &services->table());
  EXPECT_EQ(context->getMovie(), movie.root());
  movie.loader.reset();
  movie.p->teardown();
  EXPECT_EQ(movie.p->securityServices(), nullptr);
  EXPECT_EQ(context->table(), nullptr);
  kept[0] = nullptr;
}

TEST(MovieContexts, LocalMoviesAreTrustedOnlyWithoutEnforcement) {
  SecureAvmParts parts;
  EXPECT_EQ(play(parts, "file:///var/game.swf", 0x08).sandbox, "localWithFile");
  EXPECT_EQ(play(parts, "file:///var/game.swf", 0x09).sandbox, "localWithNetwork");
  parts.enforced = false;
  EXPECT_EQ(play(parts, "file:///var/game.swf", 0x08).sandbox, "localTrusted");
}

TEST(MovieContexts, RequestedUrlsAreCheckedAgainstTheMovieTableContext) {
  struct Row {
    const char* movie;
    const char* url;
    int32_t kind;
    int32_t expected;
  } rows[] = {
      // Application content answers through its sandbox policy, which lets it read local files.
      {"app:/game.swf", "file:///var/data.txt", kDataRequest, kUrlAllowed},
      {"app:/game.swf", "data/level1.txt", kDataRequest, kUrlAllowed},
      {"http://a.example/m.swf", "file:///var/data.txt", kDataRequest, kUrlFileAccessRefused},
      // A text with a scheme of its own does not take the kind of the movie's URL.
      {"http://a.example/m.swf", "telnet://h/", kWindowRequest, kUrlAllowed},
      {"http://a.example/m.swf", "mailto:x@a.example", kWindowRequest, kUrlAllowed},
      {"http://a.example/m.swf", "HTTP://Example.com:8080/a?b", kDataRequest, kUrlAllowed},
      // The port is the one the connection would use: after any user information.
      {"http://a.example/m.swf", "http://user:pw@a.example:25/", kDataRequest, kUrlPortBlocked},
      {"http://a.example/m.swf", "http://a.example:21/x", kDataRequest, kUrlPortBlocked},
      {"http://a.example/m.swf", "ftp://a.example:21/x", kDataRequest, kUrlAllowed},
      {"http://a.example/m.swf", "rtmp://a.example:25/app", kDataRequest, kUrlAllowed},
      // A network URL without a server host never reaches the network layer.
      {"http://a.example/m.swf", "http:///x", kDataRequest, kUrlSchemeRefused},
      {"file:///var/game.swf", "data.txt", kDataRequest, kUrlAllowed},
      {"file:///var/game.swf", "http://a.example/", kDataRequest, kUrlSchemeRefused},
  };
  SecureAvmParts parts;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.movie) + " asks for " + row.url);
    int32_t result = -1;
    play(parts, row.movie, 0x08, [&](PlayingMovie& movie) {
      ASSERT_NE(movie.root()->securityContext, nullptr) << "admission gave the movie a table context";
      movie.p->enter([&] { result = movie.p->checkNavigateUrlScheme(movie.root(), row.url, row.kind); });
    });
    EXPECT_EQ(result, row.expected);
  }
}

TEST(MovieContexts, ARootMovieNamedByALocalPathLoadsFromItsFileUrl) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("root-path-" + std::to_string(::getpid()));
  fs::create_directories(dir / "a b");
  const fs::path file = dir / "a b" / "game.swf";
  {
    const std::vector<uint8_t> bytes = scriptMovie(0x08);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  SecureAvmParts parts;
  {
    PlayingMovie movie(PlayingMovie::kViewWidth, PlayingMovie::kViewHeight, &parts);
    ASSERT_TRUE(movie.start());
    LocalLoadServices services(movie.p);
    StreamLoader* loader = nullptr;
    movie.p->enter([&] { loader = loadMovie(*movie.p, services, file.string()); });
    ASSERT_NE(loader, nullptr) << "the path names a file URL the local loader reads";
    movie.p->drainAsyncMessages(1000);
    movie.runFor(40);
    EXPECT_EQ(movie.pixel(30, 40), 0xFFE02020u) << "the root movie played";
    // Outside text that is no URL and no path: no load.
    movie.p->enter([&] { EXPECT_EQ(loadMovie(*movie.p, services, std::string()), nullptr); });
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tarro::testing
