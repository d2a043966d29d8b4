// Engine results become the script error ids that SQLError carries; a foreign file met by the real engine
// reports as "not a database"; the engine's own messages get their detail ids and arguments.
#include <sqlite3.h>

#include <fstream>
#include <string>
#include <vector>

#include "sql_database_fixture.h"
#include "storage/sql/sql_error_ids.h"

namespace {

using coreplayer::storage::assignSqlEngineDetailId;
using coreplayer::storage::kSqlResultNotEncrypted;
using coreplayer::storage::SqlDetail;
using coreplayer::storage::sqlErrorIdForResult;

TEST(SqlErrorIds, EachResultHasItsId) {
  struct Case {
    int result;
    int32_t id;
  } cases[] = {
      {SQLITE_ERROR, 3115},      {SQLITE_ABORT, 3118},
      {SQLITE_BUSY, 3119},       {SQLITE_READONLY, 3122},
      {SQLITE_IOERR, 3128},      {SQLITE_IOERR_WRITE, 3128},
      {SQLITE_CORRUPT, 3123},    {SQLITE_FULL, 3124},
      {SQLITE_CANTOPEN, 3125},   {SQLITE_EMPTY, 3127},
      {SQLITE_CONSTRAINT, 3131}, {SQLITE_MISMATCH, 3132},
      {SQLITE_AUTH, 3135},       {SQLITE_RANGE, 3137},
      {SQLITE_NOTADB, 3138},     {kSqlResultNotEncrypted, 3143},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sqlErrorIdForResult(c.result), c.id) << c.result;
  }
  for (int unlisted : {SQLITE_OK, SQLITE_INTERRUPT, SQLITE_NOTFOUND, SQLITE_ROW, SQLITE_DONE, 27, 101 + 2}) {
    EXPECT_EQ(sqlErrorIdForResult(unlisted), -1) << unlisted;
  }
}

using SqlErrorIdsFromTheEngine = sqltest::SqlDatabaseTest;

TEST_F(SqlErrorIdsFromTheEngine, AForeignFileIsNotADatabase) {
  const std::string path = dir_ + "/foreign.db";
  {
    std::ofstream out(path, std::ios::binary);
    out << std::string(4096, 'x');
  }
  sqlite3* foreign = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &foreign, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  const int rc = sqlite3_prepare_v2(foreign, "SELECT 1 FROM t", -1, &s, nullptr);
  EXPECT_EQ(sqlErrorIdForResult(rc), 3138);
  sqlite3_finalize(s);
  sqlite3_close_v2(foreign);
}

TEST_F(SqlErrorIdsFromTheEngine, TheEnginesMessagesGetTheirDetailIds) {
  exec("CREATE TABLE t (a, b)");
  exec("CREATE INDEX t_a ON t (a)");
  struct Case {
    const char* sql;
    int32_t detailId;
    const char* message;
    std::vector<std::string> arguments;
  } cases[] = {
      {"SELECT * FROM missing", 2013, "no such table: 'missing'", {"missing"}},
      {"SELECT * FROM main.missing", 2013, "no such table: 'main.missing'", {"main", "missing"}},
      {"DROP VIEW gone", 2058, "no such view: 'gone'", {"gone"}},
      {"CREATE TRIGGER r1 AFTER INSERT ON t BEGIN DELETE FROM main.t; END",
       2512,
       "qualified table names are not allowed on INSERT, UPDATE, and DELETE statements within triggers",
       {}},
      {"CREATE TRIGGER r2 AFTER INSERT ON t BEGIN DELETE FROM t INDEXED BY t_a WHERE a = 1; END",
       2513,
       "the INDEXED BY clause is not allowed on UPDATE or DELETE statements within triggers",
       {}},
      {"CREATE TRIGGER r3 AFTER INSERT ON t BEGIN UPDATE t NOT INDEXED SET b = 1; END",
       2514,
       "the NOT INDEXED clause is not allowed on UPDATE or DELETE statements within triggers",
       {}},
      // Messages without a pattern keep the engine's text and have no id.
      {"SELEC 1", -1, "near \"SELEC\": syntax error", {}},
  };
  for (const Case& c : cases) {
    sqlite3_stmt* s = nullptr;
    const int rc = sqlite3_prepare_v2(db_, c.sql, -1, &s, nullptr);
    sqlite3_finalize(s);
    ASSERT_EQ(rc, SQLITE_ERROR) << c.sql;
    SqlDetail detail;
    detail.set(rc, -1, sqlite3_errmsg(db_));
    EXPECT_EQ(assignSqlEngineDetailId(&detail), c.detailId > 0) << c.sql;
    EXPECT_EQ(detail.detailId, c.detailId) << c.sql;
    EXPECT_EQ(detail.message, c.message) << c.sql;
    EXPECT_EQ(detail.arguments, c.arguments) << c.sql;
  }
  // The open's failure has its message too.
  sqlite3* none = nullptr;
  const int rc = sqlite3_open_v2((dir_ + "/no/such/dir.db").c_str(), &none, SQLITE_OPEN_READWRITE, nullptr);
  SqlDetail open;
  open.set(rc, 0, sqlite3_errmsg(none));
  sqlite3_close_v2(none);
  EXPECT_TRUE(assignSqlEngineDetailId(&open));
  EXPECT_EQ(open.detailId, 2201);
}

TEST(SqlEngineDetailIds, AnIdTheLayersChoseIsKept) {
  SqlDetail refused;
  refused.set(1, 2005, "no such table: x");
  EXPECT_FALSE(assignSqlEngineDetailId(&refused));
  EXPECT_EQ(refused.detailId, 2005);
  EXPECT_EQ(refused.message, "no such table: x");
  // A bare prefix names nothing.
  SqlDetail bare;
  bare.set(1, 0, "no such table: ");
  EXPECT_FALSE(assignSqlEngineDetailId(&bare));
}

}  // namespace
