// Parameters are matched to the statement's markers by position or by their prefixed name, refused with
// details 1004 and 1003 when they do not fit, and bound by kind; the values reach the file as values, never
// as statement text.
#include <sqlite3.h>

#include <cmath>
#include <string>
#include <vector>

#include "sql_database_fixture.h"
#include "storage/sql/parameter_binding.h"

namespace {

using coreplayer::storage::bindSqlParameters;
using coreplayer::storage::civilTimeFromJulianDay;
using coreplayer::storage::julianDayFromLocalTime;
using coreplayer::storage::SqlDetail;
using coreplayer::storage::SqlParameterKind;
using coreplayer::storage::SqlParameterValue;

SqlParameterValue positional(int32_t index, int32_t value) {
  SqlParameterValue p;
  p.index = index;
  p.kind = SqlParameterKind::kInteger;
  p.integer = value;
  return p;
}

SqlParameterValue named(const char* name, int32_t value) {
  SqlParameterValue p = positional(0, value);
  p.named = true;
  p.name = name;
  return p;
}

class SqlParameterBinding : public sqltest::SqlDatabaseTest {
 protected:
  void SetUp() override {
    SqlDatabaseTest::SetUp();
    exec("CREATE TABLE t (a, b, c)");
  }
  void TearDown() override {
    sqlite3_finalize(statement_);
    SqlDatabaseTest::TearDown();
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql, -1, &statement_, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    return statement_;
  }
  sqlite3_stmt* statement_ = nullptr;
};

TEST_F(SqlParameterBinding, MismatchesAreRefusedWithTheirDetails) {
  struct Case {
    const char* sql;
    std::vector<SqlParameterValue> parameters;
    int32_t id;
    std::string message;
    std::vector<std::string> arguments;
  } cases[] = {
      {"INSERT INTO t VALUES (?, ?, ?)",
       {positional(0, 1), positional(1, 2)},
       1004,
       "Mismatch in parameter count. Found 3 in SQL specified and 2 value(s) set in parameters property.\n",
       {"3", "2"}},
      {"INSERT INTO t VALUES (:a, @b, :c)",
       {named(":a", 1)},
       1004,
       "Mismatch in parameter count. Found 3 in SQL specified and 1 value(s) set in parameters property.\n"
       "Expecting values for ':a', '@b' and ':c'",
       {"3", "1", ":a", "@b", ":c"}},
      {"INSERT INTO t VALUES (:id, ?, 0)",
       {named(":id", 1)},
       1004,
       "Mismatch in parameter count. Found 2 in SQL specified and 1 value(s) set in parameters property.\n"
       "Expecting values for ':id'",
       {"2", "1", ":id"}},
      // The name must carry the prefix the text uses.
      {"INSERT INTO t VALUES (:id, 0, 0)",
       {named("id", 1)},
       1003,
       "'id' parameter name(s) found in parameters property but not in the SQL specified.",
       {"id"}},
      {"INSERT INTO t VALUES (:x, :y, :z)",
       {named(":x", 1), named("@y", 2), named("z", 3)},
       1003,
       "'@y' and 'z' parameter name(s) found in parameters property but not in the SQL specified.",
       {"@y", "z"}},
  };
  for (const Case& c : cases) {
    sqlite3_stmt* s = prepare(c.sql);
    SqlDetail detail;
    EXPECT_EQ(bindSqlParameters(s, c.parameters, &detail), SQLITE_ERROR) << c.sql;
    EXPECT_EQ(detail.detailId, c.id) << c.sql;
    EXPECT_EQ(detail.message, c.message) << c.sql;
    EXPECT_EQ(detail.arguments, c.arguments) << c.sql;
    // Nothing was bound: the first marker is still null.
    EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
  }
  EXPECT_EQ(scalarText("SELECT count(*) FROM t WHERE a IS NULL"), "5");
}

TEST_F(SqlParameterBinding, KeysBindByPositionAndByPrefixedName) {
  std::vector<SqlParameterValue> parameters{named("@second", 20), positional(0, 10), named(":third", 30)};
  sqlite3_stmt* s = prepare("INSERT INTO t VALUES (?, @second, :third)");
  SqlDetail detail;
  ASSERT_EQ(bindSqlParameters(s, parameters, &detail), SQLITE_OK) << detail.message;
  ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
  EXPECT_EQ(scalarText("SELECT a || ',' || b || ',' || c FROM t"), "10,20,30");
}

TEST_F(SqlParameterBinding, AnIndexOutsideTheMarkersIsTheEnginesRangeError) {
  sqlite3_stmt* s = prepare("INSERT INTO t VALUES (?, ?, 0)");
  SqlDetail detail;
  EXPECT_EQ(bindSqlParameters(s, {positional(0, 1), positional(5, 2)}, &detail), SQLITE_RANGE);
  EXPECT_EQ(detail.result, SQLITE_RANGE);
  // Without markers there is no count to compare, and a value has nowhere to go.
  s = prepare("INSERT INTO t VALUES (1, 2, 3)");
  SqlDetail none;
  EXPECT_EQ(bindSqlParameters(s, {positional(0, 1)}, &none), SQLITE_RANGE);
}

TEST_F(SqlParameterBinding, EachKindIsStoredAsItsValue) {
  exec("CREATE TABLE k (v)");
  const std::u16string hostile = u"x'); DROP TABLE t; --";
  std::vector<SqlParameterValue> values(8);
  values[0].kind = SqlParameterKind::kInteger;
  values[0].integer = 3;
  values[1].kind = SqlParameterKind::kDouble;
  values[1].number = 3.5;
  values[2].kind = SqlParameterKind::kString;
  values[2].text = hostile;
  values[3].kind = SqlParameterKind::kObject;
  values[3].bytes = {0x0A, 0x00, 0x01};
  values[4].kind = SqlParameterKind::kNull;
  values[5].kind = SqlParameterKind::kBoolean;
  values[5].integer = 1;
  values[6].kind = SqlParameterKind::kDate;
  values[6].number = julianDayFromLocalTime(2020, 1, 2, 0, 0, 0, 5);
  values[7].kind = SqlParameterKind::kXml;
  values[7].text = u"<a b=\"1\"/>";
  for (SqlParameterValue& v : values) {
    sqlite3_stmt* s = prepare("INSERT INTO k VALUES (?)");
    SqlDetail detail;
    ASSERT_EQ(bindSqlParameters(s, {v}, &detail), SQLITE_OK) << detail.message;
    ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
  }
  EXPECT_EQ(scalarText("SELECT group_concat(typeof(v), ' ') FROM k"),
            "integer real text blob null integer real text");
  EXPECT_EQ(scalarText("SELECT v FROM k WHERE rowid = 3"), "x'); DROP TABLE t; --");
  EXPECT_EQ(scalarText("SELECT hex(v) FROM k WHERE rowid = 4"), "0A0001");
  EXPECT_EQ(scalarText("SELECT strftime('%Y-%m-%d %H:%M:%f', v) FROM k WHERE rowid = 7"),
            "2020-01-02 00:00:00.005");
  EXPECT_EQ(scalarText("SELECT count(*) FROM t"), "0");  // the table is still there
}

TEST(SqlJulianDay, AgreesWithTheEnginesDayCountBothWays) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  EXPECT_EQ(julianDayFromLocalTime(2000, 1, 1, 12, 0, 0, 0), 2451545.0);
  // Dates across the engine's range, some with milliseconds, compared with its julianday().
  for (int32_t year = 1; year <= 9999; year += 97) {
    const int32_t month = 1 + year % 12;
    const int32_t day = 1 + year % 28;
    const int32_t ms = year % 1000;
    const double jd = julianDayFromLocalTime(year, month, day, year % 24, year % 60, (year * 7) % 60, ms);
    char text[64];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", year, month, day, year % 24, year % 60,
             (year * 7) % 60, ms);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT julianday(?1)", -1, &s, nullptr), SQLITE_OK);
    sqlite3_bind_text(s, 1, text, -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(jd, sqlite3_column_double(s, 0)) << text;
    sqlite3_finalize(s);

    const auto back = civilTimeFromJulianDay(jd);
    EXPECT_EQ(back.year, year) << text;
    EXPECT_EQ(back.month, month) << text;
    EXPECT_EQ(back.day, day) << text;
    EXPECT_EQ(back.hours, year % 24) << text;
    EXPECT_EQ(back.minutes, year % 60) << text;
    EXPECT_EQ(back.seconds, (year * 7) % 60) << text;
    EXPECT_EQ(back.milliseconds, ms) << text;
  }
  sqlite3_close(db);
  // Outside the range and for non-numbers the answer is the zero time, not an overflow.
  for (double bad : {-1.0, 1e300, double(NAN), double(INFINITY)}) {
    EXPECT_EQ(civilTimeFromJulianDay(bad).year, 0);
  }
}

}  // namespace
