// Imports whose exporter is not loaded yet: the importing movie, fed through the load road into the real
// player, names a local file or an "app:" file; the player makes an auxiliary player, the load road reads
// the file on the player's queue, the exporter runs its definitions once complete, and the importer binds
// on its next tag. "app:" paths that leave the application root and local content asking for an
// application file are refused; a cross-domain import is refused on the check and reported as a security
// error; a missing, short or corrupt exporter leaves the importer waiting without binding anything.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "player/core/player/core_player.h"
#include "player/movie/stream/load_state.h"
#include "player/movie/stream/synth_movie.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/core/playing_movie_fixture.h"
#include "tests/player/test_player.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
namespace fs = std::filesystem;

// A player that records the security errors it is asked to raise.
class ImportPlayer : public TestPlayer {
 public:
  using TestPlayer::TestPlayer;
  void reportSecurityError(const std::string& rootUrl, const std::string& url) override {
    securityErrors.push_back(rootUrl + " -> " + url);
  }
  std::vector<std::string> securityErrors;
};

// A zero-terminated text.
void writeText(SwfWriter& w, const std::string& text) {
  for (char c : text) w.writeByte(static_cast<uint8_t>(c));
  w.writeByte(0);
}

// The exporter: a red square as shape 3, exported as "star".
std::vector<uint8_t> exporterMovie(uint8_t version) {
  SwfWriter w = movie_tags::header(version, 2000, 2000, 12, 1);
  movie_tags::square(w, 3, 400, 0xFF0000);
  w.beginTag(56, false);
  w.writeU16(1);
  w.writeU16(3);
  writeText(w, "star");
  w.endTag();
  movie_tags::showFrame(w);
  return movie_tags::finish(w);
}

// The importer: ImportAssets up to version 7, ImportAssets2 (which loads) from 8; its id 5 is "star", which
// its first frame places at depth 1 when `place`.
std::vector<uint8_t> importerMovie(uint8_t version, const std::string& url, bool place = false) {
  SwfWriter w = movie_tags::header(version, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 12, 1);
  w.beginTag(version >= 8 ? 71 : 57, true);
  writeText(w, url);
  if (version >= 8) {
    w.writeByte(1);
    w.writeByte(0);
  }
  w.writeU16(1);
  w.writeU16(5);
  writeText(w, "star");
  w.endTag();
  if (place) movie_tags::place(w, 5, 1, 0, 0);
  movie_tags::showFrame(w);
  return movie_tags::finish(w);
}

class ImportLoadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarro-imports-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    fs::create_directories(dir / "app" / "lib");
    makePlayer();
  }
  void TearDown() override {
    closePlayer();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  void makePlayer() {
    p = CorePlayer::make<ImportPlayer>(world.globals.get(), world.gc.get(), nullptr);
    ASSERT_NE(p, nullptr);
    p->applicationRootPath = (dir / "app").string();
  }
  void closePlayer() {
    load.reset();
    if (!p) return;
    TestPlayerWorld::destroyPlayer(p);
    p = nullptr;
  }
  void write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::string fileUrl(const std::string& relative) { return "file://" + (dir / relative).string(); }

  // The importer fed into the root movie at `url` through the load road, all but its last tag: its first
  // frame runs up to the import and waits.
  void startImporter(const std::string& url, const std::vector<uint8_t>& file) {
    importer = file;
    p->enter([&] {
      root = p->rootMovie();
      root->url = url;
      load = std::make_unique<MovieLoad>(root, p->loadHost());
      load->responseStarted();
      load->setContentLength(static_cast<int32_t>(file.size()));
      load->receiveData(file.data(), static_cast<int32_t>(file.size() - 2));
    });
  }
  // The rest of the importer: its waiting frame runs again.
  void finishImporter() {
    p->enter([&] {
      load->receiveData(importer.data() + importer.size() - 2, 2);
      load->streamDone(true, root->getSwfVersion());
    });
  }
  // The player delivers what its queue holds (the exporter's load, the import check).
  void deliver() { p->drainAsyncMessages(1000); }

  // Imports through the whole road; the exporter's "star" as the importer's id 5, or null.
  CharacterDef* importThrough(uint8_t version, const std::string& importerUrl, const std::string& importUrl) {
    startImporter(importerUrl, importerMovie(version, importUrl));
    deliver();
    finishImporter();
    deliver();
    CharacterDef* bound = nullptr;
    p->enter([&] { bound = root->findCharacter(5); });
    return bound;
  }

  TestPlayerWorld world;
  ImportPlayer* p = nullptr;
  fs::path dir;
  ScriptPlayer* root = nullptr;
  std::unique_ptr<MovieLoad> load;
  std::vector<uint8_t> importer;
};

TEST_F(ImportLoadsTest, LocalAndApplicationExportersAreLoadedAndBound) {
  struct Row {
    uint8_t version;
    const char* importer;  // under the test directory, or an "app:" URL
    const char* importUrl;
    const char* exporter;  // where the exporter's file lies, under the test directory
  } rows[] = {
      {8, "root.swf", "lib.swf", "lib.swf"},
      {6, "root.swf", "sub/../lib.swf", "lib.swf"},
      {5, "root.swf", "lib.swf", "lib.swf"},
      {8, "root.swf", "<dir>/other/lib.swf", "other/lib.swf"},
      {8, "app:/root.swf", "app:/lib/lib.swf", "app/lib/lib.swf"},
      {7, "app:/lib/root.swf", "lib%2Eswf", "app/lib/lib.swf"},
      {8, "app:/root.swf", "lib/./inner/../lib.swf", "app/lib/lib.swf"},
      // A "../" above the application root stays at the root.
      {8, "app:/root.swf", "../lib.swf", "app/lib.swf"},
  };
  for (const Row& row : rows) {
    closePlayer();
    makePlayer();
    fs::create_directories((dir / row.exporter).parent_path());
    write(dir / row.exporter, exporterMovie(row.version));
    std::string importerUrl = row.importer;
    if (importerUrl.rfind("app:", 0) != 0) importerUrl = fileUrl(row.importer);
    std::string importUrl = row.importUrl;
    if (importUrl.rfind("<dir>", 0) == 0) importUrl = "file://" + dir.string() + importUrl.substr(5);
    SCOPED_TRACE(importerUrl + " imports " + importUrl);

    startImporter(importerUrl, importerMovie(row.version, importUrl));
    ScriptPlayer* exporter = nullptr;
    p->enter([&] {
      ASSERT_NE(root->pendingImport, -1) << "the import waits for its exporter";
      exporter = p->findAuxiliaryPlayerByLayer(root->pendingImport);
      ASSERT_NE(exporter, nullptr);
      EXPECT_TRUE(exporter->auxiliaryPlayer);
      EXPECT_EQ(p->findAuxiliaryPlayerByUrl(root, importUrl), exporter);
      EXPECT_FALSE(exporter->loadedCompletely) << "the load is delivered on the player's queue";
      EXPECT_GT(root->pendingImport, CorePlayer::kMaxOpenLevel) << "outside the open levels";
    });
    if (!exporter) continue;
    deliver();
    p->enter([&] {
      EXPECT_TRUE(exporter->loadedCompletely);
      EXPECT_NE(exporter->findExport("star"), nullptr) << "the exporter ran its definitions";
      EXPECT_EQ(root->findCharacter(5), nullptr) << "bound only on the importer's next tag";
    });
    finishImporter();
    deliver();
    p->enter([&] {
      EXPECT_EQ(root->pendingImport, -1);
      CharacterDef* star = root->findCharacter(5);
      ASSERT_NE(star, nullptr);
      EXPECT_EQ(star, exporter->findCharacter(3));
    });
    EXPECT_TRUE(p->securityErrors.empty());
  }
}

TEST_F(ImportLoadsTest, ASecondImportOfTheSameExporterLoadsItOnce) {
  write(dir / "lib.swf", exporterMovie(8));
  ASSERT_NE(importThrough(8, fileUrl("root.swf"), "lib.swf"), nullptr);
  ScriptPlayer* other = nullptr;
  p->enter([&] {
    // Another movie of the player imports the same file: it finds the loaded exporter and binds at once.
    other = ScriptPlayer::create(p->gc, p);
    other->url = fileUrl("other.swf");
    const std::vector<uint8_t> file = importerMovie(6, "LIB.swf");
    other->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
    for (int n = 0; n < 10 && other->doTag() == kTagExecuted; n++) {
    }
    EXPECT_NE(p->layerMovies, nullptr);
    EXPECT_EQ(p->layerMovies->nextLevel.get(), nullptr) << "one auxiliary player";
  });
  deliver();
  p->enter([&] {
    EXPECT_EQ(other->findCharacter(5), p->layerMovies->findCharacter(3));
    delete other;
  });
}

TEST_F(ImportLoadsTest, ApplicationPathsThatLeaveTheRootAreRefused) {
  // A valid exporter just outside the application root: a path that escaped would bind it.
  write(dir / "lib.swf", exporterMovie(8));
  write(dir / "app" / "lib.swf", exporterMovie(8));
  const char* urls[] = {
      "app:/../lib.swf",     "app:/lib/../../lib.swf",
      "app:/%2E%2E/lib.swf", "app:/lib/%2e%2e%2f%2e%2e%2flib.swf",
      "app:/..%5Clib.swf",   "app:/lib.swf%00.swf",
  };
  for (const char* url : urls) {
    SCOPED_TRACE(url);
    closePlayer();
    makePlayer();
    startImporter("app:/root.swf", importerMovie(8, url));
    p->enter([&] {
      EXPECT_EQ(root->pendingImport, -1);
      EXPECT_EQ(p->layerMovies, nullptr) << "no auxiliary player is made";
    });
    deliver();
    finishImporter();
    p->enter([&] { EXPECT_EQ(root->findCharacter(5), nullptr); });
  }
  // Without an application root no "app:" file loads.
  closePlayer();
  makePlayer();
  p->applicationRootPath.clear();
  EXPECT_EQ(importThrough(8, "app:/root.swf", "app:/lib.swf"), nullptr);
  p->enter([&] { EXPECT_EQ(p->layerMovies, nullptr); });
}

TEST_F(ImportLoadsTest, CrossDomainImportsAreRefusedAndReported) {
  write(dir / "app" / "lib.swf", exporterMovie(8));
  // Local content may not reach into the application's files: the URL check refuses with a violation.
  EXPECT_EQ(importThrough(8, fileUrl("root.swf"), "app:/lib.swf"), nullptr);
  p->enter([&] {
    EXPECT_EQ(root->pendingImport, -1);
    EXPECT_EQ(p->layerMovies, nullptr);
  });
  EXPECT_EQ(p->securityErrors, std::vector<std::string>{fileUrl("root.swf") + " -> app:/lib.swf"});
}

TEST_F(ImportLoadsTest, MissingShortOrCorruptExportersFailCleanly) {
  const std::vector<uint8_t> good = exporterMovie(8);
  std::vector<uint8_t> claimsMore = good;  // the header announces far more than the file holds
  claimsMore[6] = 0xFF;
  const std::pair<const char*, std::optional<std::vector<uint8_t>>> rows[] = {
      {"missing", std::nullopt},
      {"empty", std::vector<uint8_t>{}},
      {"short",
       std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
      {"claims more", claimsMore},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
  };
  for (const auto& [name, bytes] : rows) {
    SCOPED_TRACE(name);
    closePlayer();
    makePlayer();
    std::error_code ignored;
    fs::remove(dir / "lib.swf", ignored);
    if (bytes) write(dir / "lib.swf", *bytes);
    EXPECT_EQ(importThrough(8, fileUrl("root.swf"), "lib.swf"), nullptr);
    p->enter([&] {
      ScriptPlayer* exporter = p->findAuxiliaryPlayerByLayer(root->pendingImport);
      ASSERT_NE(exporter, nullptr) << "the importer keeps waiting for its exporter";
      EXPECT_FALSE(exporter->loadedCompletely);
    });
  }
  // Data that is no movie, or a movie whose first tag runs past its end: the damaged data may stop the
  // player, but nothing crashes and nothing is bound.
  std::vector<uint8_t> pastEnd = good;
  const size_t firstTag = 8 + (5 + 4 * static_cast<size_t>(good[8] >> 3u) + 7) / 8 + 4;
  // DefineShape is written in the long form: its 32-bit length follows the 2-byte code.
  for (size_t i = 2; i < 5; i++) pastEnd[firstTag + i] = 0xFF;
  pastEnd[firstTag + 5] = 0x0F;
  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>(300, 0xA5), pastEnd}) {
    closePlayer();
    makePlayer();
    write(dir / "lib.swf", bytes);
    EXPECT_EQ(importThrough(8, fileUrl("root.swf"), "lib.swf"), nullptr);
  }
}

// The whole road on the virtual clock: the importer's first frame waits for its import, the ticking player
// delivers the exporter's load and the import check from its queue, and the frame then binds the import and
// places the imported square, which the player draws.
class PlayedImportTest : public PlayingMovieFixture {};

TEST_F(PlayedImportTest, TheTickBindsTheImportOnceTheExporterLoadedAndDrawsTheImportedShape) {
  char pattern[] = "/tmp/tarro-played-import-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  {
    const std::vector<uint8_t> exporter = exporterMovie(8);
    std::ofstream out(dir / "lib.swf", std::ios::binary);
    out.write(reinterpret_cast<const char*>(exporter.data()), static_cast<std::streamsize>(exporter.size()));
  }
  p->enter([&] { root()->url = "file://" + (dir / "root.swf").string(); });
  load(importerMovie(8, "lib.swf", true));
  p->enter([&] {
    ASSERT_NE(root()->pendingImport, -1) << "the first frame waits for its import";
    ASSERT_NE(p->layerMovies, nullptr);
    EXPECT_FALSE(p->layerMovies->loadedCompletely);
  });
  // The player's own idle step delivers the exporter's load and then the import check.
  bool drawn = false;
  for (int step = 0; step < 100 && !drawn; step++) {
    tick(10);
    drawn = pixel(5, 5) == 0xFFFF0000u;
  }
  EXPECT_TRUE(drawn) << "the imported red square is drawn";
  p->enter([&] {
    EXPECT_EQ(root()->pendingImport, -1);
    ASSERT_NE(p->layerMovies, nullptr);
    EXPECT_EQ(root()->findCharacter(5), p->layerMovies->findCharacter(3));
  });
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
}  // namespace tarro::testing
