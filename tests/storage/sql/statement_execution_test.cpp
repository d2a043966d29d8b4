// One statement's executions against a database file: prefetch limits and the pending result, rows
// affected and the last row id, which statements keep their prepared form, the 51200-byte batches, and
// failures that leave the statement reset.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "sql_database_fixture.h"
#include "storage/sql/statement_execution.h"

namespace {

using coreplayer::storage::kSqlRowBatchBytes;
using coreplayer::storage::SqlAffinity;
using coreplayer::storage::SqlDetail;
using coreplayer::storage::SqlExecutionOutcome;
using coreplayer::storage::SqlParameterKind;
using coreplayer::storage::SqlParameterValue;
using coreplayer::storage::SqlRowBatch;
using coreplayer::storage::SqlStatementExecution;

class SqlStatementRuns : public sqltest::SqlDatabaseTest {
 protected:
  void SetUp() override {
    SqlDatabaseTest::SetUp();
    exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(10), d DATETIME)");
    exec("INSERT INTO t (name, d) VALUES ('one', 2459000.5), ('two', NULL)");
  }
  SqlExecutionOutcome run(const char16_t* text, int32_t prefetch,
                          const std::vector<SqlParameterValue>& params = {}, bool reprepare = false) {
    detail = SqlDetail{};
    return statement.execute(db_, text, params, reprepare, prefetch, sink(), &detail);
  }
  SqlStatementExecution::BatchSink sink() {
    return [this](SqlRowBatch&& b) { batches.push_back(std::move(b)); };
  }
  size_t rowsReceived() const {
    size_t n = 0;
    for (const SqlRowBatch& b : batches) n += b.rows.size();
    return n;
  }

  SqlStatementExecution statement;
  SqlDetail detail;
  std::vector<SqlRowBatch> batches;
};

TEST_F(SqlStatementRuns, PrefetchZeroPreparesAndBindsButStepsNothing) {
  SqlParameterValue name;
  name.kind = SqlParameterKind::kString;
  name.text = u"three";
  SqlExecutionOutcome out = run(u"INSERT INTO t (name) VALUES (?)", 0, {name});
  EXPECT_EQ(out.result, SQLITE_OK);
  EXPECT_TRUE(out.complete);
  EXPECT_EQ(out.rowsAffected, 0);
  EXPECT_TRUE(statement.prepared());
  EXPECT_EQ(scalarText("SELECT count(*) FROM t"), "2");
  // The binding did run: a wrong count fails there.
  out = run(u"INSERT INTO t (name) VALUES (?)", 0, {name, name});
  EXPECT_EQ(out.result, SQLITE_ERROR);
  EXPECT_EQ(detail.detailId, 1004);
  EXPECT_FALSE(statement.prepared());
}

TEST_F(SqlStatementRuns, APrefetchLimitLeavesTheResultPending) {
  SqlExecutionOutcome out = run(u"SELECT id, name AS \"a.b\", d, 1 + 1 FROM t ORDER BY id", 2);
  EXPECT_EQ(out.result, SQLITE_ROW);
  EXPECT_FALSE(out.complete);
  ASSERT_EQ(rowsReceived(), 2u);
  ASSERT_EQ(statement.columns().size(), 4u);
  EXPECT_EQ(statement.columns()[1].name, "a_b");
  EXPECT_EQ(statement.columns()[1].affinity, SqlAffinity::kText);
  EXPECT_EQ(statement.columns()[2].affinity, SqlAffinity::kDate);
  EXPECT_EQ(statement.columns()[3].affinity, SqlAffinity::kNone);
  const auto& first = batches[0].rows[0].values;
  EXPECT_EQ(first[0].storageClass, SQLITE_INTEGER);
  EXPECT_EQ(first[0].number, 1);
  EXPECT_EQ(first[1].text, u"one");
  EXPECT_EQ(first[2].number, 2459000.5);
  EXPECT_EQ(batches[0].rows[1].values[2].storageClass, SQLITE_NULL);

  out = statement.next(db_, -1, sink(), &detail);
  EXPECT_EQ(out.result, SQLITE_DONE);
  EXPECT_TRUE(out.complete);
  EXPECT_EQ(rowsReceived(), 2u);  // no more rows
  EXPECT_TRUE(statement.prepared());
  // The kept statement runs again from its start.
  batches.clear();
  out = run(u"SELECT id, name AS \"a.b\", d, 1 + 1 FROM t ORDER BY id", -1);
  EXPECT_EQ(out.result, SQLITE_DONE);
  EXPECT_EQ(rowsReceived(), 2u);
}

TEST_F(SqlStatementRuns, RowsAffectedAndWhichStatementsArePreparedAfresh) {
  SqlExecutionOutcome out = run(u"UPDATE t SET name = 'x'", -1);
  EXPECT_EQ(out.result, SQLITE_DONE);
  EXPECT_EQ(out.rowsAffected, 2);
  EXPECT_EQ(statement.kind(), 23);
  EXPECT_TRUE(statement.prepared());
  out = run(u"INSERT INTO t (name) VALUES ('z')", -1, {}, true);
  EXPECT_EQ(out.rowsAffected, 1);
  EXPECT_EQ(out.lastInsertRowId, 3);
  EXPECT_EQ(statement.kind(), 18);
  out = run(u"SELECT * FROM t", -1, {}, true);
  EXPECT_EQ(out.rowsAffected, 0);  // the new text's kind, not the insert's
  out = run(u"CREATE TABLE IF NOT EXISTS u (a)", -1, {}, true);
  EXPECT_EQ(out.result, SQLITE_DONE);
  EXPECT_EQ(out.rowsAffected, 0);
  EXPECT_FALSE(statement.prepared());  // prepared again at its next execution
  out = run(u"CREATE TABLE IF NOT EXISTS u (a)", -1);
  EXPECT_EQ(out.result, SQLITE_DONE);
}

TEST_F(SqlStatementRuns, RowsTravelInBatchesOfAbout51200Bytes) {
  exec("CREATE TABLE big (v TEXT)");
  exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
      "INSERT INTO big SELECT printf('%.1000c', 'x') FROM n");
  SqlExecutionOutcome out = run(u"SELECT v FROM big", -1);
  EXPECT_EQ(out.result, SQLITE_DONE);
  ASSERT_EQ(rowsReceived(), 100u);
  ASSERT_GT(batches.size(), 1u);
  for (size_t i = 0; i + 1 < batches.size(); ++i) {
    EXPECT_GE(batches[i].bytes, kSqlRowBatchBytes) << i;
    EXPECT_LT(batches[i].bytes - batches[i].rows.back().sizeEstimate, kSqlRowBatchBytes) << i;
  }
  EXPECT_EQ(batches[0].rows[0].sizeEstimate, 12u + 2u * 1001u);
}

TEST_F(SqlStatementRuns, FailuresResetTheStatement) {
  SqlExecutionOutcome out = run(u"INSERT INTO t (id) VALUES (1)", -1);
  EXPECT_EQ(out.result, SQLITE_CONSTRAINT);
  EXPECT_TRUE(out.complete);
  EXPECT_FALSE(statement.prepared());
  EXPECT_EQ(statement.kind(), -1);
  EXPECT_EQ(detail.message, "UNIQUE constraint failed: t.id");
  out = run(u"PRAGMA user_version", -1);
  EXPECT_EQ(out.result, SQLITE_ERROR);
  EXPECT_EQ(detail.detailId, 2005);
  out = statement.next(db_, -1, sink(), &detail);
  EXPECT_EQ(out.result, SQLITE_MISUSE);
  EXPECT_TRUE(batches.empty());
}

}  // namespace
