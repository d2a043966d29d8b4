// Schema loading on a real database: which objects each filter lists (the engine's own never), the detail
// of an empty answer, the temporary schema, column details, full column names put back, batches of about
// 5200 bytes with the last one flagged, and names holding quotes, "]" and ";" as databases and tables.
#include "storage/sql/schema_loading.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sql_database_fixture.h"
#include "storage/sql/connection_statements.h"

namespace {

using namespace coreplayer::storage;

std::string utf8(const SqlRowValue& value) {
  std::string out;
  for (char16_t c : value.text) out.push_back(char(c));
  return out;
}

class SchemaLoading : public sqltest::SqlDatabaseTest {
 protected:
  void SetUp() override {
    SqlDatabaseTest::SetUp();
    exec(
        "CREATE TABLE t1 (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT COLLATE NOCASE NOT NULL, "
        "born DATE, UNIQUE (name));"
        "CREATE INDEX t1_born ON t1 (born);"
        "CREATE TRIGGER t1_log AFTER INSERT ON t1 BEGIN SELECT 1; END;"
        "CREATE TABLE t2 (a, b BOOLEAN);"
        "CREATE VIEW v1 AS SELECT id, name FROM t1;"
        "INSERT INTO t1 (name) VALUES ('x')");
  }

  struct Loaded {
    int rc = 0;
    SqlDetail detail;
    std::vector<SqlSchemaBatch> batches;
    // "type name" of every row, in order.
    std::vector<std::string> objects() const {
      std::vector<std::string> out;
      for (const SqlSchemaBatch& b : batches)
        for (const SqlSchemaRow& r : b.rows)
          out.push_back(utf8(r.row.values[3]) + " " + utf8(r.row.values[0]));
      return out;
    }
    const SqlSchemaRow* find(const std::string& name) const {
      for (const SqlSchemaBatch& b : batches)
        for (const SqlSchemaRow& r : b.rows)
          if (utf8(r.row.values[0]) == name) return &r;
      return nullptr;
    }
  };

  Loaded load(std::optional<std::string> type, std::optional<std::string> name, std::string database = "main",
              bool columns = false, size_t batchBytes = kSqlSchemaBatchBytes) {
    Loaded out;
    SqlSchemaRequest request{std::move(type), std::move(name), std::move(database), columns};
    out.rc = loadSqlSchema(
        db_, request, batchBytes, [] { return false; },
        [&](SqlSchemaBatch&& batch) { out.batches.push_back(std::move(batch)); }, &out.detail);
    return out;
  }
};

TEST_F(SchemaLoading, FiltersListUserObjectsOnly) {
  struct Case {
    std::optional<std::string> type;
    std::optional<std::string> name;
    std::vector<std::string> objects;
  } cases[] = {
      {std::nullopt, std::nullopt, {"table t1", "index t1_born", "trigger t1_log", "table t2", "view v1"}},
      // By name: the table with its indices and triggers (their table name matches).
      {std::nullopt, "t1", {"table t1", "index t1_born", "trigger t1_log"}},
      {"table", "t1", {"table t1"}},
      {"index", std::nullopt, {"index t1_born"}},
      {"view", "v1", {"view v1"}},
      // The engine's sequence table and automatic indices never show, even when asked by name.
      {std::nullopt, "sqlite_sequence", {}},
  };
  for (const Case& c : cases) {
    const Loaded got = load(c.type, c.name);
    if (c.objects.empty()) {
      EXPECT_EQ(got.rc, SQLITE_ERROR);
      continue;
    }
    ASSERT_EQ(got.rc, SQLITE_DONE) << got.detail.message;
    std::vector<std::string> objects = got.objects(), expected = c.objects;
    std::sort(objects.begin(), objects.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(objects, expected) << c.type.value_or("-") << " " << c.name.value_or("-");
    EXPECT_TRUE(got.batches.back().last);
  }
}

TEST_F(SchemaLoading, AnEmptyAnswerNamesWhatWasAsked) {
  exec("ATTACH ':memory:' AS empty");
  struct Case {
    std::optional<std::string> type;
    std::optional<std::string> name;
    std::string database;
    int32_t id;
    std::string text;
    std::vector<std::string> arguments;
  } cases[] = {
      {std::nullopt,
       std::nullopt,
       "empty",
       1010,
       "No schema objects in database 'empty' were found.",
       {"empty"}},
      {"trigger",
       std::nullopt,
       "empty",
       1009,
       "No schema objects with type 'trigger' in database 'empty' were found.",
       {"trigger", "empty"}},
      {std::nullopt,
       "nope",
       "main",
       1008,
       "The schema object with name 'nope' in database 'main' was not found.",
       {"nope", "main"}},
      {"view",
       "t1",
       "main",
       1007,
       "The schema object with name 't1' of type 'view' in database 'main' was not found.",
       {"t1", "view", "main"}},
  };
  for (const Case& c : cases) {
    const Loaded got = load(c.type, c.name, c.database);
    EXPECT_EQ(got.rc, SQLITE_ERROR);
    EXPECT_EQ(got.detail.detailId, c.id);
    EXPECT_EQ(got.detail.message, c.text);
    EXPECT_EQ(got.detail.arguments, c.arguments);
    EXPECT_TRUE(got.batches.empty());
  }
}

TEST_F(SchemaLoading, TempReadsTheTemporarySchema) {
  exec("CREATE TEMP TABLE scratch (q INTEGER NOT NULL)");
  const Loaded got = load(std::nullopt, std::nullopt, "temp", true);
  ASSERT_EQ(got.rc, SQLITE_DONE);
  EXPECT_EQ(got.objects(), std::vector<std::string>{"table scratch"});
  ASSERT_EQ(got.find("scratch")->columns.size(), 1u);
  EXPECT_FALSE(got.find("scratch")->columns[0].allowNull);
}

TEST_F(SchemaLoading, ColumnDetailsOfTablesAndViews) {
  exec("PRAGMA short_column_names = 0; PRAGMA full_column_names = 1");
  const Loaded got = load(std::nullopt, std::nullopt, "main", true);
  ASSERT_EQ(got.rc, SQLITE_DONE);
  const SqlSchemaRow* t1 = got.find("t1");
  ASSERT_TRUE(t1 && t1->hasColumns);
  ASSERT_EQ(t1->columns.size(), 3u);
  const SqlSchemaColumn& id = t1->columns[0];
  EXPECT_EQ(id.name, "id");
  EXPECT_EQ(id.dataType.value_or("-"), "INTEGER");
  EXPECT_TRUE(id.primaryKey);
  EXPECT_TRUE(id.autoIncrement);
  const SqlSchemaColumn& name = t1->columns[1];
  EXPECT_EQ(name.name, "name");
  EXPECT_FALSE(name.allowNull);
  EXPECT_TRUE(name.noCase);
  EXPECT_FALSE(name.primaryKey);
  EXPECT_EQ(t1->columns[2].dataType.value_or("-"), "DATE");
  const SqlSchemaRow* t2 = got.find("t2");
  ASSERT_EQ(t2->columns.size(), 2u);
  EXPECT_FALSE(t2->columns[0].dataType.has_value());  // declared without a type
  EXPECT_TRUE(t2->columns[0].allowNull);
  const SqlSchemaRow* v1 = got.find("v1");
  ASSERT_EQ(v1->columns.size(), 2u);
  EXPECT_EQ(v1->columns[1].name, "name");
  EXPECT_FALSE(v1->columns[1].dataType.has_value());
  EXPECT_FALSE(got.find("t1_born")->hasColumns);
  // Full column names are on again.
  EXPECT_EQ(scalarText("PRAGMA full_column_names"), "1");
  EXPECT_EQ(scalarText("PRAGMA short_column_names"), "0");
}

TEST_F(SchemaLoading, RowsTravelInBatchesWithTheLastFlagged) {
  exec("BEGIN");
  for (int i = 0; i < 120; ++i) {
    exec(("CREATE TABLE wide_table_number_" + std::to_string(i) + " (a TEXT, b TEXT, c TEXT, d TEXT)")
             .c_str());
  }
  exec("COMMIT");
  const Loaded got = load("table", std::nullopt);
  ASSERT_EQ(got.rc, SQLITE_DONE);
  ASSERT_GT(got.batches.size(), 2u);
  size_t rows = 0;
  for (size_t i = 0; i < got.batches.size(); ++i) {
    rows += got.batches[i].rows.size();
    EXPECT_EQ(got.batches[i].last, i + 1 == got.batches.size());
    if (i + 1 < got.batches.size()) {
      EXPECT_GE(got.batches[i].bytes, kSqlSchemaBatchBytes);
      EXPECT_LT(got.batches[i].bytes - got.batches[i].rows.back().row.sizeEstimate, kSqlSchemaBatchBytes);
    }
  }
  EXPECT_EQ(rows, 122u);
  // Every row at once (a synchronous connection), then the flagged end.
  const Loaded each = load("table", std::nullopt, "main", false, 0);
  EXPECT_EQ(each.batches.size(), 123u);

  // A cancel ends the load with 4 and no last batch.
  Loaded cancelled;
  int seen = 0;
  SqlSchemaRequest request{"table", std::nullopt, "main", false};
  cancelled.rc = loadSqlSchema(
      db_, request, 0, [&] { return seen >= 3; },
      [&](SqlSchemaBatch&& b) {
        ++seen;
        cancelled.batches.push_back(std::move(b));
      },
      &cancelled.detail);
  EXPECT_EQ(cancelled.rc, SQLITE_ABORT);
  EXPECT_EQ(cancelled.batches.size(), 3u);
  EXPECT_FALSE(cancelled.batches.back().last);
}

TEST_F(SchemaLoading, HostileNamesAreNamesAndNeverStatements) {
  const std::string names[] = {"it's", "a\"b", "x]y", "semi; DROP TABLE t1; --", "' OR 1=1 --"};
  for (const std::string& n : names) {
    const std::string quoted = quoteSqlIdentifier(n);
    exec(("CREATE TABLE " + quoted + " (" + quoteSqlIdentifier(n + "_col") + " INTEGER NOT NULL)").c_str());
    SqlDetail detail;
    ASSERT_EQ(attachSqlDatabase(db_, ":memory:", n, &detail), SQLITE_OK) << n;
    exec(("CREATE TABLE " + quoted + "." + quoted + " (k TEXT PRIMARY KEY)").c_str());

    const Loaded inMain = load("table", n, "main", true);
    ASSERT_EQ(inMain.rc, SQLITE_DONE) << n << ": " << inMain.detail.message;
    ASSERT_EQ(inMain.objects(), std::vector<std::string>{"table " + n});
    ASSERT_EQ(inMain.find(n)->columns.size(), 1u) << n;
    EXPECT_EQ(inMain.find(n)->columns[0].name, n + "_col");
    EXPECT_FALSE(inMain.find(n)->columns[0].allowNull);

    // The attached database of that name, and its own table of that name (not main's).
    const Loaded inAttached = load(std::nullopt, std::nullopt, n, true);
    ASSERT_EQ(inAttached.rc, SQLITE_DONE) << n << ": " << inAttached.detail.message;
    const SqlSchemaRow* own = inAttached.find(n);
    ASSERT_TRUE(own != nullptr) << n;
    ASSERT_EQ(own->columns.size(), 1u);
    EXPECT_EQ(own->columns[0].name, "k");
    EXPECT_TRUE(own->columns[0].primaryKey);
  }
  EXPECT_EQ(scalarText("SELECT count(*) FROM t1"), "1");
}

}  // namespace
