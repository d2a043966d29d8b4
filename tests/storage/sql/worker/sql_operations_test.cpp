// The operation kinds on a worker and inline, with a recording stand-in for the script side's reports: an
// encrypted open, statements whose rows and row changes arrive before their finish, a worker that stops
// idle while the connection keeps its handle, close committing or rolling back by the content's version,
// attach with a key and the stamp, re-encryption, schema loads, and cancels.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "storage/sql/codec_vfs.h"
#include "storage/sql/connection_statements.h"
#include "storage/sql/sql_error_ids.h"
#include "storage/sql/worker/connection_operations.h"
#include "storage/sql/worker/sql_worker.h"
#include "storage/sql/worker/statement_operations.h"
#include "tests/storage/sql/worker/sql_worker_world.h"

namespace tarro::testing {
namespace {

using namespace coreplayer::storage;

const std::vector<uint8_t> kKey(16, 0x3C);

// What the script side would hear, in order.
using Heard = std::vector<std::string>;

// The report of any operation kind: its name and result, and what arrived before it.
template <class Base>
class Recorded : public Base {
 public:
  template <class... Args>
  explicit Recorded(Heard& heard, Args&&... args) : Base(std::forward<Args>(args)...), heard_(heard) {}
  void finish() override {
    heard_.push_back(std::string(this->operationName) + " " + std::to_string(this->result) +
                     (this->detail.detailId > 0 ? " detail " + std::to_string(this->detail.detailId) : ""));
  }

 protected:
  Heard& heard_;
};

class RecordedStatement : public Recorded<SqlStatementOperation> {
 public:
  using Recorded::Recorded;
  void rowsArrived(SqlRowBatch&& batch) override {
    heard_.push_back("rows " + std::to_string(batch.rows.size()));
  }
  void rowChanged(SqlUpdateNotice&& n) override {
    heard_.push_back(std::string(sqlUpdateEventType(n.operation)) + " " + n.table + " " +
                     std::to_string(n.rowId));
  }
};

class RecordedSchema : public Recorded<SqlSchemaOperation> {
 public:
  using Recorded::Recorded;
  void schemaArrived(SqlSchemaBatch&& batch) override {
    heard_.push_back("schema " + std::to_string(batch.rows.size()) + (batch.last ? " last" : ""));
  }
};

// The connection side of the operations: its handle, its worker and its one statement.
class SqlOperations : public SqlWorkerWorld {
 protected:
  void TearDown() override {
    execution.reset();
    if (worker != nullptr) {
      worker->stop();
      worker->cancelAndRelease();
    } else if (db != nullptr) {
      sqlite3_close_v2(db);
    }
    SqlWorkerWorld::TearDown();
  }
  void submit(SqlOperation* operation) { ASSERT_TRUE(SqlOperation::submit(operation, worker, &db)); }
  // Waits for the finish of everything submitted (on a worker), then returns what was heard.
  Heard settle(size_t finishes) {
    drainUntil([&] {
      size_t n = 0;
      for (const std::string& h : heard)
        n += h.rfind("rows", 0) != 0 && h.rfind("schema", 0) != 0 && h.rfind("insert", 0) != 0 &&
             h.rfind("update", 0) != 0;
      return n >= finishes;
    });
    Heard out = heard;
    heard.clear();
    return out;
  }
  SqlOpenRequest request(const char* name, bool withKey = true) {
    SqlOpenRequest r;
    r.path = path(name);
    r.existed = std::filesystem::exists(r.path);
    r.openFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    r.hasKey = withKey;
    if (withKey) r.key = kKey;
    return r;
  }
  // The open's finish stores the handle in the connection, as the script side does.
  void open(const char* name, bool withKey = true) {
    class StoringOpen : public Recorded<SqlOpenOperation> {
     public:
      StoringOpen(Heard& heard, SqlOpenRequest r, sqlite3** field)
          : Recorded(heard, std::move(r)), field_(field) {}
      void finish() override {
        if (!ranInline() && result == SQLITE_OK) *field_ = workerHandle();
        Recorded::finish();
      }

     private:
      sqlite3** field_;
    };
    submit(new StoringOpen(heard, request(name, withKey), &db));
  }
  void statement(const char16_t* text, int32_t prefetch = -1, bool listeners = false) {
    submit(new RecordedStatement(heard, db, &execution, &cancelRequested, true, text,
                                 std::vector<SqlParameterValue>{}, true, prefetch, listeners));
  }
  std::string countRows(const char* file, const char* table) {
    sqlite3* other = nullptr;
    SqlOpenRequest r = request(file);
    int32_t level = 0;
    SqlDetail ignored;
    if (openSqlDatabase(r, &other, &level, &ignored) != SQLITE_OK) return "<no open>";
    sqlite3_stmt* s = nullptr;
    std::string out = "<none>";
    if (sqlite3_prepare_v2(other, (std::string("SELECT count(*) FROM ") + table).c_str(), -1, &s, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
      out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    }
    sqlite3_finalize(s);
    sqlite3_close(other);
    return out;
  }

  SqlWorker* worker = nullptr;
  sqlite3* db = nullptr;
  SqlStatementExecution execution;
  std::atomic<bool> cancelRequested{false};
  Heard heard;
};

TEST_F(SqlOperations, AnAsynchronousConnectionHearsRowsAndChangesBeforeEachFinish) {
  worker = new SqlWorker(player);
  open("a.db");
  ASSERT_EQ(settle(1), Heard{"OPEN 0"});
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(worker->currentHandle(), db);
  statement(u"CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT)");
  statement(
      u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2) "
      u"INSERT INTO t (body) SELECT 'row ' || i FROM n",
      -1, true);
  statement(
      u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
      u"INSERT INTO t (body) SELECT printf('%0200d', i) FROM n");
  statement(u"SELECT * FROM t");
  statement(u"SELECT * FROM missing");
  const Heard got = settle(5);
  ASSERT_GE(got.size(), 9u);
  EXPECT_EQ(got[0], "EXECUTE 101");
  EXPECT_EQ(got[1], "insert t 1");
  EXPECT_EQ(got[2], "insert t 2");
  EXPECT_EQ(got[3], "EXECUTE 101");
  EXPECT_EQ(got[4], "EXECUTE 101");
  // The select's rows in several batches, all before its finish; then the failure.
  size_t rows = 0, at = 5;
  for (; at < got.size() && got[at].rfind("rows ", 0) == 0; ++at) rows += std::stoul(got[at].substr(5));
  EXPECT_GT(at, 6u);
  EXPECT_EQ(rows, 1502u);
  ASSERT_EQ(got.size(), at + 2);
  EXPECT_EQ(got[at], "EXECUTE 101");
  EXPECT_EQ(got[at + 1], "EXECUTE 1 detail 2013");
}

TEST_F(SqlOperations, AnIdleWorkerGoesAndTheConnectionKeepsItsHandle) {
  worker = new SqlWorker(player, 20);
  const int64_t first = worker->id;
  open("b.db");
  // Requests capture the handle the connection has when they are made: the script half waits for "open".
  ASSERT_EQ(settle(1), Heard{"OPEN 0"});
  statement(u"CREATE TABLE t (a)");
  ASSERT_EQ(settle(1), Heard{"EXECUTE 101"});
  ASSERT_TRUE(drainUntil([&] { return coreplayer::asyncRegistry().findById(first) == nullptr; }));
  coreplayer::asyncRegistry().purge(player);
  // The next request gets a new worker, on the same open handle.
  worker = new SqlWorker(player, SqlWorker::kDefaultIdleWaitMs);
  worker->setCurrentHandle(db);
  statement(u"INSERT INTO t VALUES (1)");
  EXPECT_EQ(settle(1), Heard{"EXECUTE 101"});
  EXPECT_EQ(countRows("b.db", "t"), "1");
}

TEST_F(SqlOperations, AnOpenWhoseConnectionWentAwayClosesItsHandle) {
  worker = new SqlWorker(player);
  std::atomic<bool> go{false};
  class Held : public Recorded<SqlOpenOperation> {
   public:
    Held(Heard& heard, SqlOpenRequest r, std::atomic<bool>& go) : Recorded(heard, std::move(r)), go_(go) {}
    int execute(sqlite3** field) override {
      const int rc = SqlOpenOperation::execute(field);
      while (!go_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return rc;
    }

   private:
    std::atomic<bool>& go_;
  };
  auto* held = new Held(heard, request("gone.db"), go);
  submit(held);
  std::thread owner([&] { held->detach(); });  // waits for the running execution
  go = true;
  owner.join();
  ASSERT_TRUE(drainUntil(
      [&] { return worker->completionsOutstanding() == 0 && worker->currentHandle() == nullptr; }));
  EXPECT_TRUE(heard.empty());  // no report; the handle is closed (the leak check would see it otherwise)
}

TEST_F(SqlOperations, CloseCommitsForOlderContentAndRollsBackForNewer) {
  for (const int32_t version : {9, 10}) {
    const std::string name = "close" + std::to_string(version) + ".db";
    open(name.c_str());  // inline: no worker
    ASSERT_EQ(settle(1), Heard{"OPEN 0"});
    statement(u"CREATE TABLE t (a)");
    auto* begin = new Recorded<SqlOperation>(heard, "BEGIN", db);
    begin->sqlText = "BEGIN";
    submit(begin);
    statement(u"INSERT INTO t VALUES (1)");
    int resets = 0;
    submit(new Recorded<SqlCloseOperation>(heard, db, version, [&] {
      ++resets;
      execution.reset();
    }));
    EXPECT_EQ(settle(4), (Heard{"EXECUTE 101", "BEGIN 0", "EXECUTE 101", "CLOSE 0"}));
    EXPECT_EQ(resets, 1);
    db = nullptr;
    EXPECT_EQ(countRows(name.c_str(), "t"), version < 10 ? "1" : "0") << version;
  }
}

TEST_F(SqlOperations, AttachStampsANewFileAndReencryptNeedsTheLayout) {
  worker = new SqlWorker(player);
  open("main.db");
  ASSERT_EQ(settle(1), Heard{"OPEN 0"});
  submit(new Recorded<SqlAttachOperation>(heard, db, path("other.db"), "o'ther", false, kKey));
  submit(new Recorded<SqlAttachOperation>(heard, db, path("nodir/x.db"), "x", false, kKey));
  submit(new Recorded<SqlAttachOperation>(heard, nullptr, path("y.db"), "y", false, kKey));
  EXPECT_EQ(settle(3), (Heard{"ATTACH 0", "ATTACH 14", "ATTACH 14 detail 1002"}));
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA \"o'ther\".user_version", -1, &s, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(s, 0), kSqlCompatibilityLevel);
  sqlite3_finalize(s);

  const std::vector<uint8_t> next(16, 0x77);
  submit(new Recorded<SqlReencryptOperation>(heard, db, next));
  EXPECT_EQ(settle(1), Heard{"REENCRYPT 0"});

  // A plain file has no room for the codec: 102, which is 3143.
  worker->stop();
  worker->cancelAndRelease();
  worker = nullptr;
  db = nullptr;
  open("plain.db", false);
  ASSERT_EQ(settle(1), Heard{"OPEN 0"});
  submit(new Recorded<SqlReencryptOperation>(heard, db, next));
  EXPECT_EQ(settle(1), Heard{"REENCRYPT 102"});
  EXPECT_EQ(sqlErrorIdForResult(kSqlResultNotEncrypted), 3143);
}

TEST_F(SqlOperations, SchemaRowsArriveInBatchesBeforeTheFinish) {
  worker = new SqlWorker(player);
  open("s.db");
  ASSERT_EQ(settle(1), Heard{"OPEN 0"});
  submit(new RecordedSchema(heard, db, SqlSchemaRequest{}));
  EXPECT_EQ(settle(1), (Heard{"SCHEMA 1 detail 1010"}));
  statement(u"CREATE TABLE t (a)");
  statement(u"CREATE INDEX t_a ON t (a)", -1);
  settle(2);
  submit(new RecordedSchema(heard, db, SqlSchemaRequest{}));
  EXPECT_EQ(settle(1), (Heard{"schema 2 last", "SCHEMA 101"}));
}

TEST_F(SqlOperations, CancelledStatementsAnswerFourAndLetGoOfTheirStatement) {
  open("c.db");  // inline
  ASSERT_EQ(settle(1), Heard{"OPEN 0"});
  statement(u"CREATE TABLE t (a)");
  settle(1);
  cancelRequested = true;
  statement(u"INSERT INTO t VALUES (1)");
  EXPECT_EQ(settle(1), Heard{"EXECUTE 4"});
  EXPECT_FALSE(execution.prepared());
  cancelRequested = false;
  EXPECT_EQ(countRows("c.db", "t"), "0");
  // The worker's own cancel flag cancels what runs after it is raised.
  worker = new SqlWorker(player);
  worker->setCurrentHandle(db);
  class NoReport : public SqlCancelRequest {
    void resetStatements() override {}
    void complete() override {}
  };
  worker->startCancel(std::make_unique<NoReport>());
  statement(u"INSERT INTO t VALUES (2)");
  EXPECT_EQ(settle(1), Heard{"EXECUTE 4"});
  EXPECT_EQ(countRows("c.db", "t"), "0");
}

}  // namespace
}  // namespace tarro::testing
