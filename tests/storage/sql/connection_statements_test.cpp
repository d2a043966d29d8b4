// Names holding quotes, "]" or ";" work as names through attach, detach, analyze, the user_version stamp
// and savepoints, and a connection statement never runs a second statement.
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "sql_database_fixture.h"
#include "storage/sql/connection_statements.h"

namespace {

using coreplayer::storage::analyzeSqlResource;
using coreplayer::storage::attachSqlDatabase;
using coreplayer::storage::detachSqlDatabase;
using coreplayer::storage::quoteSqlIdentifier;
using coreplayer::storage::readSqlUserVersion;
using coreplayer::storage::runConnectionStatement;
using coreplayer::storage::setSqlUserVersion;
using coreplayer::storage::SqlDetail;

const char* const kHostileNames[] = {
    "plain", "a\"b", "x]y", "s;t", "q'r", "'; DROP TABLE t; --", "\"; DROP TABLE t; --", "[z", "two words",
};

class SqlConnectionStatements : public sqltest::SqlDatabaseTest {
 protected:
  void SetUp() override {
    SqlDatabaseTest::SetUp();
    exec("CREATE TABLE t (a)");
    exec("INSERT INTO t VALUES (1)");
  }
  void expectTableStands() { EXPECT_EQ(scalarText("SELECT count(*) FROM main.t"), "1"); }
};

TEST_F(SqlConnectionStatements, AttachStampAndDetachTakeAnyName) {
  int i = 0;
  for (const char* name : kHostileNames) {
    const std::string path = dir_ + "/attached" + std::to_string(i++) + ".db";
    SqlDetail detail;
    ASSERT_EQ(attachSqlDatabase(db_, path, name, &detail), SQLITE_OK) << name << ": " << detail.message;
    ASSERT_EQ(setSqlUserVersion(db_, name, 300000 + i, &detail), SQLITE_OK) << name << ": " << detail.message;
    int32_t version = 0;
    ASSERT_EQ(readSqlUserVersion(db_, name, &version, &detail), SQLITE_OK) << name;
    EXPECT_EQ(version, 300000 + i) << name;
    EXPECT_EQ(readSqlUserVersion(db_, "main", &version, &detail), SQLITE_OK);
    EXPECT_EQ(version, 0) << name;  // the stamp went to the attached file only
    ASSERT_EQ(detachSqlDatabase(db_, name, &detail), SQLITE_OK) << name << ": " << detail.message;
    EXPECT_EQ(scalarText("SELECT count(*) FROM pragma_database_list"), "1") << name;
    // The stamp is in the file itself.
    sqlite3* check = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &check), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(check, "PRAGMA user_version", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 300000 + i) << name;
    sqlite3_finalize(s);
    sqlite3_close(check);
  }
  expectTableStands();
}

TEST_F(SqlConnectionStatements, AnalyzeAndSavepointsTakeAnyName) {
  for (const char* name : kHostileNames) {
    const std::string table = quoteSqlIdentifier(name);
    exec(("CREATE TABLE " + table + " (v)").c_str());
    exec(("CREATE INDEX " + quoteSqlIdentifier(std::string(name) + "_i") + " ON " + table + " (v)").c_str());
    exec(("INSERT INTO " + table + " VALUES (1), (2)").c_str());
    SqlDetail detail;
    const std::string resource = name;
    ASSERT_EQ(analyzeSqlResource(db_, &resource, &detail), SQLITE_OK) << name << ": " << detail.message;
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_stat1 WHERE tbl = ?1", -1, &s, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 1) << name;
    sqlite3_finalize(s);

    ASSERT_EQ(runConnectionStatement(db_, "SAVEPOINT " + quoteSqlIdentifier(name), {}, &detail), SQLITE_OK)
        << name << ": " << detail.message;
    EXPECT_EQ(sqlite3_get_autocommit(db_), 0) << name;
    exec("INSERT INTO t VALUES (2)");
    ASSERT_EQ(runConnectionStatement(db_, "ROLLBACK TO " + quoteSqlIdentifier(name), {}, &detail), SQLITE_OK)
        << name;
    ASSERT_EQ(runConnectionStatement(db_, "RELEASE " + quoteSqlIdentifier(name), {}, &detail), SQLITE_OK)
        << name;
    EXPECT_NE(sqlite3_get_autocommit(db_), 0) << name;
  }
  SqlDetail detail;
  EXPECT_EQ(analyzeSqlResource(db_, nullptr, &detail), SQLITE_OK);
  expectTableStands();
}

TEST_F(SqlConnectionStatements, ASecondStatementIsRefusedBeforeAnythingRuns) {
  const char* texts[] = {
      "SAVEPOINT s; DROP TABLE t",
      "DELETE FROM t; -- x\n DROP TABLE t",
      "SAVEPOINT s;SELECT 1",
  };
  for (const char* sql : texts) {
    SqlDetail detail;
    EXPECT_EQ(runConnectionStatement(db_, sql, {}, &detail), SQLITE_ERROR) << sql;
    EXPECT_NE(sqlite3_get_autocommit(db_), 0) << sql;
    expectTableStands();
  }
  // Blanks, comments and a last semicolon are no second statement.
  SqlDetail detail;
  EXPECT_EQ(runConnectionStatement(db_, "SAVEPOINT s ; -- done\n /* really */ ", {}, &detail), SQLITE_OK);
  EXPECT_EQ(runConnectionStatement(db_, "RELEASE s;", {}, &detail), SQLITE_OK);
  EXPECT_EQ(runConnectionStatement(db_, "  ", {}, &detail), SQLITE_OK);
}

TEST_F(SqlConnectionStatements, EngineFailuresKeepTheirResult) {
  SqlDetail detail;
  EXPECT_EQ(detachSqlDatabase(db_, "absent", &detail), SQLITE_ERROR);
  EXPECT_EQ(detail.message, "no such database: absent");
  const std::string missingTable = "no_table";
  SqlDetail second;
  EXPECT_EQ(analyzeSqlResource(db_, &missingTable, &second), SQLITE_ERROR);
  EXPECT_EQ(second.message, "no such table: no_table");
  // A directory cannot be attached as a database file.
  std::filesystem::create_directory(dir_ + "/dir.db");
  SqlDetail third;
  EXPECT_EQ(attachSqlDatabase(db_, dir_ + "/dir.db", "d", &third), SQLITE_CANTOPEN);
}

}  // namespace
