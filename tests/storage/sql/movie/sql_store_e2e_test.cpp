// The SQL store movie run by the program itself: the shell's probe program (which links the movie's block)
// runs a bundle of it headless twice with the same data directory. The first run makes a key, keeps it in
// the encrypted local store and writes the rows; the second reads the key back and traces the rows that
// were kept. The database file holds none of the rows' text, and without the key it is not a database.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sqlstore_movie/sqlstore_movie_natives.h"
#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/storage/sql/movie/store_file.h"
#include "tests/support/document_movie.h"
#include "tools/bundle/bundle_writer.h"

namespace tarro::e2e {
namespace {

class SqlStoreE2E : public ScratchTest {
 protected:
  SqlStoreE2E() { program = TARRO_PROBE_EXE; }
  // The movie's trace lines of one headless run of the bundle.
  std::vector<std::string> play(const std::string& app) {
    TarroRun r = run({"--headless", "--clock", "real", "--frames", "45", app},
                     {{"XDG_CONFIG_HOME", (dir / "config").string()}});
    EXPECT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
    std::vector<std::string> traced;
    for (const std::string& line : lines(r.out + r.err))
      for (const char* head : {"open", "result", "rows ", "close", "error "})
        if (line.rfind(head, 0) == 0) traced.push_back(line);
    return traced;
  }
};

TEST_F(SqlStoreE2E, TwoRunsKeepAnEncryptedDatabaseWhoseKeyLivesInTheStore) {
  bundle::BundleSpec spec;
  spec.name = "Store";
  spec.movie = support::documentMovie(sqlstore_movie::record, "sqlstoretest.StoreMovie");
  std::string app, error;
  ASSERT_TRUE(bundle::writeBundle((dir / "bundles").string(), spec, &app, &error)) << error;

  EXPECT_EQ(play(app), (std::vector<std::string>{"open", "result", "result", "result", "result",
                                                 "rows kept row,second row", "close"}));
  EXPECT_EQ(play(app), (std::vector<std::string>{"open", "rows kept row,second row", "close"}));

  fs::path db;
  for (const auto& e : fs::recursive_directory_iterator(dir / "data"))
    if (e.path().filename() == "game.db") db = e.path();
  ASSERT_FALSE(db.empty());
  EXPECT_NE(db.string().find("Local Store"), std::string::npos) << db;
  const std::string bytes = testing::fileBytes(db.string());
  EXPECT_EQ(bytes.find("kept row"), std::string::npos) << "no row text in clear";
  EXPECT_EQ(bytes.find("second row"), std::string::npos);
  EXPECT_EQ(testing::errorOpeningWithoutKey(db.string()), 3138) << "opened without the key";
}

}  // namespace
}  // namespace tarro::e2e
