// One statement's executions against a database file: prefetch limits and the pending result, rows
// affected and the last row id, which statements keep their prepared form, the 51200-byte batches,
// failures, cancels and interrupts that leave the statement reset, and the update hook of an execution.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "sql_database_fixture.h"
#include "storage/sql/statement_execution.h"
#include "storage/sql/update_hook.h"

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

TEST_F(SqlStatementRuns, PagesShareTheirExecutionsColumnsAndASchemaChangeIsSeenAtTheNextRun) {
  SqlExecutionOutcome out = run(u"SELECT * FROM t ORDER BY id", 1);
  ASSERT_EQ(out.result, SQLITE_ROW);
  ASSERT_EQ(statement.columns().size(), 3u);
  out = statement.next(db_, -1, sink(), &detail);
  EXPECT_EQ(out.result, SQLITE_DONE);
  EXPECT_EQ(statement.columns().size(), 3u);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[1].rows[0].values.size(), 3u);
  // The kept statement is prepared again by the engine at its first step after the change.
  exec("ALTER TABLE t ADD COLUMN extra TEXT DEFAULT 'x'");
  batches.clear();
  out = run(u"SELECT * FROM t ORDER BY id", -1);
  EXPECT_EQ(out.result, SQLITE_DONE);
  ASSERT_EQ(statement.columns().size(), 4u);
  EXPECT_EQ(statement.columns()[3].name, "extra");
  ASSERT_EQ(rowsReceived(), 2u);
  EXPECT_EQ(batches[0].rows[0].values.size(), 4u);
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

namespace {

using coreplayer::storage::ScopedSqlUpdateHook;
using coreplayer::storage::sqlUpdateEventType;
using coreplayer::storage::SqlUpdateNotice;

TEST_F(SqlStatementRuns, ACancelResetsTheStatementAndHandsOnNothingMore) {
  exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "INSERT INTO t (name) SELECT printf('row %d of many, with text', i) FROM n");
  int steps = 0;
  // Cancelled while stepping: the batches already handed on stay, the rest goes, and the statement resets.
  SqlExecutionOutcome out = statement.execute(db_, u"SELECT * FROM t", {}, false, -1, sink(), &detail,
                                              [&] { return ++steps > 2500; });
  EXPECT_EQ(out.result, SQLITE_ABORT);
  EXPECT_TRUE(out.complete);
  EXPECT_FALSE(statement.prepared());
  EXPECT_EQ(statement.kind(), -1);
  EXPECT_LT(rowsReceived(), 2500u);
  EXPECT_EQ(detail.detailId, -1);
  // Cancelled before the start: nothing runs at all.
  batches.clear();
  out = statement.execute(db_, u"DELETE FROM t", {}, false, -1, sink(), &detail, [] { return true; });
  EXPECT_EQ(out.result, SQLITE_ABORT);
  EXPECT_EQ(scalarText("SELECT count(*) FROM t"), "3002");
  // The engine's interrupt ends a step with 9 and leaves the statement reset.
  sqlite3_progress_handler(
      db_, 100,
      [](void* self) {
        sqlite3_interrupt(static_cast<sqlite3*>(self));
        return 0;
      },
      db_);
  out = run(u"SELECT count(*) FROM t a, t b", -1);
  sqlite3_progress_handler(db_, 0, nullptr, nullptr);
  EXPECT_EQ(out.result, SQLITE_INTERRUPT);
  EXPECT_FALSE(statement.prepared());
}

TEST_F(SqlStatementRuns, TheUpdateHookReportsEachRowChangeOfItsScope) {
  std::vector<SqlUpdateNotice> notices;
  {
    ScopedSqlUpdateHook hook(db_, [&](SqlUpdateNotice&& n) { notices.push_back(std::move(n)); });
    run(u"INSERT INTO t (name) VALUES ('three')", -1);
    run(u"UPDATE t SET name = 'x' WHERE id <= 2", -1, {}, true);
    run(u"DELETE FROM t WHERE id = 3", -1, {}, true);
  }
  exec("INSERT INTO t (name) VALUES ('after the scope')");
  ASSERT_EQ(notices.size(), 4u);
  EXPECT_STREQ(sqlUpdateEventType(notices[0].operation), "insert");
  EXPECT_EQ(notices[0].table, "t");
  EXPECT_EQ(notices[0].database, "main");
  EXPECT_EQ(notices[0].rowId, 3);
  EXPECT_STREQ(sqlUpdateEventType(notices[1].operation), "update");
  EXPECT_EQ(notices[2].rowId, 2);
  EXPECT_STREQ(sqlUpdateEventType(notices[3].operation), "delete");
  EXPECT_STREQ(sqlUpdateEventType(0), "unknown");
  // Without listeners nothing is installed.
  ScopedSqlUpdateHook none(db_, nullptr);
  exec("INSERT INTO t (name) VALUES ('unheard')");
  EXPECT_EQ(notices.size(), 4u);
}

}  // namespace
