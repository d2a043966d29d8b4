// Opening database files in a scratch directory: the mode and page-size checks, the stamp of new files and
// the level read from existing ones, the settings a new file takes, and the failures that leave no handle.
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sql_database_fixture.h"
#include "storage/sql/connection_statements.h"
#include "storage/sql/sql_open.h"

namespace {

using coreplayer::storage::isValidSqlPageSize;
using coreplayer::storage::kSqlCompatibilityLevel;
using coreplayer::storage::openSqlDatabase;
using coreplayer::storage::SqlDetail;
using coreplayer::storage::sqlOpenFlagsForMode;
using coreplayer::storage::SqlOpenRequest;

TEST(SqlOpenChecks, ModesAndPageSizes) {
  EXPECT_EQ(sqlOpenFlagsForMode(u"read"), SQLITE_OPEN_READONLY);
  EXPECT_EQ(sqlOpenFlagsForMode(u"update"), SQLITE_OPEN_READWRITE);
  EXPECT_EQ(sqlOpenFlagsForMode(u"create"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  for (const char16_t* bad : {u"READ", u"CREATE", u"", u"create ", u"write"}) {
    EXPECT_EQ(sqlOpenFlagsForMode(bad), 0);
  }
  const int read = sqlOpenFlagsForMode(u"read");
  const int create = sqlOpenFlagsForMode(u"create");
  struct Case {
    int32_t size;
    int flags;
    bool valid;
  } cases[] = {
      {1024, read, true},
      {2048, read, false},
      {512, create, true},
      {32768, create, true},
      {520, create, true},
      {504, create, false},
      {32776, create, false},
      {1025, create, false},
      {0, create, false},
      {-1024, create, false},
      {4096, sqlOpenFlagsForMode(u"update"), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isValidSqlPageSize(c.size, c.flags), c.valid) << c.size << " flags " << c.flags;
  }
}

class SqlOpen : public sqltest::SqlScratchDirTest {
 protected:
  // Opens as the connection does, recording whether the file was there.
  int open(const std::string& name, const char16_t* mode, SqlDetail* detail, int32_t* level,
           int32_t pageSize = 1024, bool autoCompact = false) {
    SqlOpenRequest request;
    request.path = name == ":memory:" ? name : dir_ + "/" + name;
    request.existed = name != ":memory:" && std::filesystem::exists(request.path);
    request.openFlags = sqlOpenFlagsForMode(mode);
    request.pageSize = pageSize;
    request.autoCompact = autoCompact;
    sqlite3* db = nullptr;
    const int rc = openSqlDatabase(request, &db, level, detail);
    EXPECT_EQ(rc == SQLITE_OK, db != nullptr);
    if (db != nullptr) open_.push_back(db);
    last_ = db;
    return rc;
  }
  std::string pragma(const char* name) {
    std::string sql = std::string("PRAGMA ") + name;
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(last_, sql.c_str(), -1, &s, nullptr), SQLITE_OK);
    std::string out;
    if (sqlite3_step(s) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return out;
  }

  sqlite3* last_ = nullptr;
};

TEST_F(SqlOpen, NewFilesAreStampedAndExistingOnesKeepTheirLevel) {
  SqlDetail detail;
  int32_t level = 0;
  ASSERT_EQ(open("new.db", u"create", &detail, &level, 4096, true), SQLITE_OK) << detail.message;
  EXPECT_EQ(level, kSqlCompatibilityLevel);
  EXPECT_EQ(pragma("user_version"), std::to_string(kSqlCompatibilityLevel));
  EXPECT_EQ(pragma("encoding"), "UTF-16le");
  EXPECT_EQ(pragma("page_size"), "4096");
  EXPECT_EQ(pragma("auto_vacuum"), "1");
  // A file made elsewhere with its own version keeps it, and its level is that version.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ + "/old.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE t (a); PRAGMA user_version = 7", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  ASSERT_EQ(open("old.db", u"update", &detail, &level), SQLITE_OK) << detail.message;
  EXPECT_EQ(level, 7);
  EXPECT_EQ(pragma("user_version"), "7");
  EXPECT_EQ(pragma("encoding"), "UTF-8");  // an existing file keeps its encoding too
  ASSERT_EQ(open("old.db", u"read", &detail, &level), SQLITE_OK) << detail.message;
  EXPECT_EQ(level, 7);
}

TEST_F(SqlOpen, APageSizeThatIsNoPowerOfTwoLeavesTheSizeAlone) {
  SqlDetail detail;
  int32_t level = 0;
  ASSERT_EQ(open("default.db", u"create", &detail, &level), SQLITE_OK) << detail.message;
  EXPECT_EQ(pragma("page_size"), "1024");  // asked for, though the engine's own default differs
  // The engine's own default, from a database it made without being asked.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ + "/raw.db").c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA page_size", -1, &s, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  const std::string engineDefault = std::to_string(sqlite3_column_int(s, 0));
  sqlite3_finalize(s);
  sqlite3_close(raw);
  ASSERT_EQ(open("odd.db", u"create", &detail, &level, 520), SQLITE_OK) << detail.message;
  EXPECT_EQ(pragma("page_size"), engineDefault);
  ASSERT_EQ(open(":memory:", u"create", &detail, &level), SQLITE_OK);
  EXPECT_EQ(level, kSqlCompatibilityLevel);
}

TEST_F(SqlOpen, FailuresLeaveNoHandle) {
  SqlDetail missing;
  int32_t level = -5;
  EXPECT_EQ(open("absent.db", u"read", &missing, &level), SQLITE_CANTOPEN);
  EXPECT_EQ(missing.detailId, 1001);
  EXPECT_EQ(missing.message, "Connection closed.");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/absent.db"));
  EXPECT_EQ(level, -5);

  {
    std::ofstream out(dir_ + "/foreign.db", std::ios::binary);
    out << std::string(8192, '\x5a');
  }
  SqlDetail foreign;
  EXPECT_EQ(open("foreign.db", u"update", &foreign, &level), SQLITE_NOTADB);
  EXPECT_EQ(foreign.result, SQLITE_NOTADB);
  EXPECT_EQ(foreign.message, "file is not a database");
  EXPECT_EQ(std::filesystem::file_size(dir_ + "/foreign.db"), 8192u);  // untouched
  EXPECT_TRUE(open_.empty());
}

}  // namespace
