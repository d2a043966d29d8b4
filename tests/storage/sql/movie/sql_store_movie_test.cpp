// The SQL store movie (decl/) fed through the load road into the real player ticked on the virtual clock,
// with the SQL, file and store natives linked: the movie's own code keeps a database key in the encrypted
// local store and drives SQLConnection and SQLStatement through their compiled halves. The worker runs the
// requests while the player plays; the player's message drain delivers "open", each "result" and "close" to
// the movie's listeners in submission order. A second player reads the rows back with the kept key; a
// third, whose store has lost the key, makes another and is refused with 3138.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/host/files/file_manager.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "sqlstore_movie/sqlstore_movie_natives.h"
#include "tests/natives/support/natives_parts.h"
#include "tests/player/core/playing_movie.h"
#include "tests/storage/sql/movie/store_file.h"
#include "tests/support/document_movie.h"
#include "vm/core/class_closure.h"
#include "vm/core/multiname.h"
#include "vm/core/toplevel.h"
#include "vm/exec/compiled_library_record.h"
#include "vm/lib/vm_string.h"

namespace tarro::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAppId = "test.sqlstore";

// The natives' player parts over a sandbox home of the test's own.
struct StoreParts : natives_testing::NativesParts {
  explicit StoreParts(fs::path home) : home(std::move(home)) {}
  std::unique_ptr<host::CTFileManager> fileManager(coreplayer::CorePlayer*) override {
    auto files = std::make_unique<host::CTFileManager>((home / "Documents").string());
    files->setMinimumFreeBytesForWrites(0);
    return files;
  }
  fs::path home;
};

class SqlStoreMovie : public ::testing::Test {
 protected:
  void SetUp() override {
    static korvex::CompiledLibraryRecord* const records[] = {&sqlstore_movie::record};
    korvex::setCompiledLibraryList(records, 1);
    home = fs::temp_directory_path() / ("sql-store-movie-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "Documents");
    const char* old = ::getenv("XDG_CONFIG_HOME");
    savedConfig = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);  // the store's key file
  }
  void TearDown() override {
    if (savedConfig)
      ::setenv("XDG_CONFIG_HOME", savedConfig->c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    korvex::setCompiledLibraryList(nullptr, 0);
    fs::remove_all(home);
  }
  fs::path storage() const { return home / "Library/Application Support" / kAppId; }

  // One player plays the movie until its log ends with `last` (or five seconds of the worker's real time
  // pass); answers the movie's log.
  std::string play(const std::string& last) {
    StoreParts parts(home);
    PlayingMovie movie(PlayingMovie::kViewWidth, PlayingMovie::kViewHeight, &parts);
    EXPECT_TRUE(movie.start());
    movie.p->hasDescriptor = true;
    movie.p->descriptor.applicationElements["id"] = kAppId;
    movie.root()->url = "app:/store.swf";
    movie.load(support::documentMovie(sqlstore_movie::record, "sqlstoretest.StoreMovie"));
    std::string log;
    auto read = [&] {
      movie.p->enter([&] {
        auto* core = dynamic_cast<coreplayer::PlayerAvmCore*>(movie.p->avmCore.get());
        korvex::ClassClosure* cls = core->toplevel()->resolveClassByName(core->domainEnvOfMovie(movie.root()),
                                                                         "sqlstoretest.StoreMovie");
        if (!cls) return;
        korvex::Multiname n(core->findPublicNamespace(), core->internStringLatin1("log"));
        korvex::StringUtf8Buffer b(
            core->atomToString(core->toplevel()->getProperty(cls->toAtom(), n, cls->vtable())));
        log = std::string(b.c_str(), size_t(b.length()));
      });
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (log.find(last) == std::string::npos && std::chrono::steady_clock::now() < until) {
      movie.runFor(33, 33);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      read();
    }
    // The movie traces what it hears; an error report would be a line of its own.
    for (const std::string& line : movie.p->logLines)
      EXPECT_EQ(line.find("Error"), std::string::npos) << line;
    return log;
  }

  fs::path home;
  std::optional<std::string> savedConfig;
};

TEST_F(SqlStoreMovie, AMoviesOwnCodeKeepsAnEncryptedDatabaseWhoseKeyLivesInTheStore) {
  EXPECT_EQ(play("close;"), "open;result;result;result;result;rows kept row,second row;close;")
      << "the row after the rolled-back savepoint is gone";
  const fs::path db = storage() / "Local Store/game.db";
  ASSERT_TRUE(fs::exists(db));
  const std::string bytes = fileBytes(db.string());
  EXPECT_EQ(bytes.find("kept row"), std::string::npos) << "no row text in clear";
  EXPECT_EQ(bytes.find("CREATE TABLE"), std::string::npos);
  EXPECT_EQ(errorOpeningWithoutKey(db.string()), 3138) << "without a key the file is not a database";

  // A second player reads the rows back with the key the store kept.
  EXPECT_EQ(play("close;"), "open;rows kept row,second row;close;");
  // A third, whose store lost the item, makes another key: the database refuses it.
  ASSERT_TRUE(fs::remove(home / "Library/Keychains" / (std::string(kAppId) + ".items")));
  EXPECT_EQ(play("error"), "error 3138;");
}

}  // namespace
}  // namespace tarro::testing
