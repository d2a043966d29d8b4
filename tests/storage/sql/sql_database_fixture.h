// A database file in a scratch directory of the test's own, opened through Debian's libsqlite3 as the
// connection opens its files (UTF-16 text encoding), and a few helpers that ask the engine itself what was
// stored.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace sqltest {

class SqlDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarro-sql-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/test.db";
    ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    exec("PRAGMA encoding = 'UTF-16'");
  }
  void TearDown() override {
    sqlite3_close_v2(db_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Unrestricted, as the connection's own operations run.
  void exec(const char* sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "") << " in " << sql;
  }
  std::string scalarText(const char* sql) {
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql, -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    std::string out = "<none>";
    if (s != nullptr && sqlite3_step(s) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(s, 0);
      out = t ? reinterpret_cast<const char*>(t) : "<null>";
    }
    sqlite3_finalize(s);
    return out;
  }

  sqlite3* db_ = nullptr;
  std::string dir_;
  std::string path_;
};

// A scratch directory of the test's own, with the handles the test opened there closed at its end.
class SqlScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarro-sqldir-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (sqlite3* db : open_) sqlite3_close_v2(db);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string dir_;
  std::vector<sqlite3*> open_;
};

}  // namespace sqltest
