// Engine results become the script error ids that SQLError carries; a foreign file met by the real engine
// reports as "not a database".
#include <sqlite3.h>

#include <fstream>

#include "sql_database_fixture.h"
#include "storage/sql/sql_error_ids.h"

namespace {

using coreplayer::storage::kSqlResultNotEncrypted;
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

}  // namespace
