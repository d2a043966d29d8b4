// Script statement texts are the caller's own SQL, but what they may do is restricted: the refused
// statements fail with their detail ids and never run, the engine's own tables cannot be seen, and
// everything else prepares with its statement kind recorded.
#include <sqlite3.h>

#include <string>

#include "sql_database_fixture.h"
#include "storage/sql/restricted_prepare.h"

namespace {

using coreplayer::storage::prepareRestricted;
using coreplayer::storage::SqlDetail;

std::u16string widen(const char* s) {
  std::u16string out;
  for (; *s != '\0'; ++s) {
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s)));
  }
  return out;
}

class SqlRestrictedPrepare : public sqltest::SqlDatabaseTest {
 protected:
  void SetUp() override {
    SqlDatabaseTest::SetUp();
    exec("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT)");
    exec("INSERT INTO t (v) VALUES ('one')");
    exec("SAVEPOINT outer_sp");  // so RELEASE and ROLLBACK TO name an existing savepoint
  }
  void TearDown() override {
    exec("RELEASE outer_sp");
    SqlDatabaseTest::TearDown();
  }

  // Prepares, steps to the end and finalises; answers the prepare's result.
  int run(const char* sql, SqlDetail* detail, int32_t* kind = nullptr) {
    int32_t ownKind = -1;
    sqlite3_stmt* s = nullptr;
    int rc = prepareRestricted(db_, widen(sql), &s, kind ? kind : &ownKind, detail);
    if (rc == SQLITE_OK) {
      EXPECT_NE(s, nullptr);
      while (sqlite3_step(s) == SQLITE_ROW) {
      }
      sqlite3_finalize(s);
    } else {
      EXPECT_EQ(s, nullptr);
    }
    return rc;
  }
};

TEST_F(SqlRestrictedPrepare, RefusedStatementsGiveTheirDetailAndDoNotRun) {
  struct Case {
    const char* sql;
    int32_t id;
    const char* message;
  } cases[] = {
      {"PRAGMA journal_mode = WAL", 2005, "PRAGMA is not allowed in SQL."},
      {"pragma user_version = 7", 2005, "PRAGMA is not allowed in SQL."},
      {"VACUUM", 2037, "VACUUM is not allowed from SQL."},
      {"  -- first\n /* then */ vacuum main", 2037, "VACUUM is not allowed from SQL."},
      {"CREATE VIRTUAL TABLE v USING fts5(x)", 2038, "CREATE VIRTUAL TABLE is not allowed in SQL."},
      {"ANALYZE", 2051, "ANALYZE is not allowed in SQL."},
      {"ATTACH 'other.db' AS other", 2053, "ATTACH is not allowed from SQL."},
      {"DETACH main", 2053, "ATTACH is not allowed from SQL."},
      {"BEGIN", 2083, "BEGIN is not allowed in SQL."},
      {"COMMIT", 2084, "COMMIT is not allowed in SQL."},
      {"END TRANSACTION", 2084, "COMMIT is not allowed in SQL."},
      {"ROLLBACK", 2085, "ROLLBACK is not allowed in SQL."},
      {"ROLLBACK TO outer_sp", 2085, "ROLLBACK is not allowed in SQL."},
      {"SAVEPOINT inner_sp", 2506, "SAVEPOINT is not allowed in SQL."},
      {"RELEASE outer_sp", 2507, "RELEASE is not allowed in SQL."},
  };
  for (const Case& c : cases) {
    SqlDetail detail;
    EXPECT_EQ(run(c.sql, &detail), SQLITE_ERROR) << c.sql;
    EXPECT_EQ(detail.result, SQLITE_ERROR) << c.sql;
    EXPECT_EQ(detail.detailId, c.id) << c.sql;
    EXPECT_EQ(detail.message, c.message) << c.sql;
  }
  // Nothing of them happened: the journal mode, the version, the attached list and the savepoint stand.
  EXPECT_EQ(scalarText("PRAGMA journal_mode"), "delete");
  EXPECT_EQ(scalarText("PRAGMA user_version"), "0");
  EXPECT_EQ(scalarText("SELECT count(*) FROM pragma_database_list"), "1");
  EXPECT_EQ(sqlite3_get_autocommit(db_), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/other.db"));
}

TEST_F(SqlRestrictedPrepare, EngineTablesAreNotFound) {
  exec("CREATE TEMP TABLE tt (x)");
  // Ways round the direct read: a view and a trigger made beforehand, and a table made from a select.
  exec("CREATE VIEW schema_view AS SELECT name FROM sqlite_master");
  exec("CREATE TABLE log (name)");
  exec(
      "CREATE TRIGGER copy_schema AFTER INSERT ON t BEGIN INSERT INTO log SELECT name FROM sqlite_master; "
      "END");
  const char* texts[] = {"SELECT * FROM sqlite_master",
                         "SELECT count(*) FROM SQLITE_MASTER",
                         "SELECT name FROM main.sqlite_schema",
                         "SELECT * FROM sqlite_sequence",
                         "SELECT * FROM sqlite_temp_master",
                         ("SELECT v FROM t WHERE id IN "
                          "(SELECT rowid FROM sqlite_master)"),
                         "SELECT * FROM schema_view",
                         "INSERT INTO t (v) VALUES ('fires')",
                         "CREATE TABLE leak AS SELECT * FROM sqlite_master"};
  for (const char* sql : texts) {
    SqlDetail detail;
    EXPECT_EQ(run(sql, &detail), SQLITE_ERROR) << sql;
    EXPECT_EQ(detail.detailId, 2013) << sql;
    ASSERT_EQ(detail.arguments.size(), 1u) << sql;
    EXPECT_EQ(detail.message, "no such table: '" + detail.arguments[0] + "'") << sql;
    EXPECT_EQ(sqlite3_strnicmp(detail.arguments[0].c_str(), "sqlite_", 7), 0) << sql;
  }
  EXPECT_EQ(scalarText("SELECT count(*) FROM log"), "0");
  EXPECT_EQ(scalarText("SELECT count(*) FROM sqlite_master WHERE name = 'leak'"), "0");
}

TEST_F(SqlRestrictedPrepare, OrdinaryStatementsRunWithTheirKind) {
  struct Case {
    const char* sql;
    int32_t kind;
  } cases[] = {
      {"SELECT v FROM t", 21},
      {"INSERT INTO t (v) VALUES ('two')", 18},  // AUTOINCREMENT writes sqlite_sequence itself
      {"UPDATE t SET v = 'three' WHERE id = 2", 23},
      {"DELETE FROM t WHERE id = 1", 9},
      {"CREATE TABLE u (a)", SQLITE_CREATE_TABLE},
      {"CREATE INDEX ui ON u (a)", SQLITE_CREATE_INDEX},
      {"DROP TABLE u", SQLITE_DROP_TABLE},
      {"ALTER TABLE t ADD COLUMN z", SQLITE_ALTER_TABLE},
      {"CREATE VIEW w AS SELECT v FROM t", SQLITE_CREATE_VIEW},
      {"DROP VIEW w", SQLITE_DROP_VIEW},
      {"SELECT 1 AS vacuum", 21},
      {"CREATE TABLE vacuum_log (a)", SQLITE_CREATE_TABLE},
  };
  for (const Case& c : cases) {
    SqlDetail detail;
    int32_t kind = -1;
    EXPECT_EQ(run(c.sql, &detail, &kind), SQLITE_OK) << c.sql << ": " << detail.message;
    EXPECT_EQ(kind, c.kind) << c.sql;
  }
  EXPECT_EQ(scalarText("SELECT group_concat(id || '=' || v) FROM t"), "2=three");
  EXPECT_EQ(scalarText("SELECT seq FROM sqlite_sequence WHERE name = 't'"), "2");
  // The handle's authorizer is gone afterwards: the connection's own statements run unrestricted.
  EXPECT_EQ(scalarText("PRAGMA journal_mode"), "delete");
}

TEST_F(SqlRestrictedPrepare, EngineErrorsKeepTheirResultAndMessage) {
  SqlDetail detail;
  EXPECT_EQ(run("SELECT nope FROM t", &detail), SQLITE_ERROR);
  EXPECT_EQ(detail.detailId, 0);
  EXPECT_EQ(detail.message, "no such column: nope");
  SqlDetail second;
  EXPECT_EQ(run("SELEC 1", &second), SQLITE_ERROR);
  EXPECT_EQ(second.message, "near \"SELEC\": syntax error");
}

TEST_F(SqlRestrictedPrepare, OnlyTheFirstStatementOfTheTextIsCompiled) {
  SqlDetail detail;
  EXPECT_EQ(run("SELECT 1; DROP TABLE t", &detail), SQLITE_OK);
  EXPECT_EQ(scalarText("SELECT count(*) FROM t"), "1");
}

}  // namespace
