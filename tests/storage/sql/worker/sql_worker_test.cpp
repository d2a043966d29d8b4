// Connection operations on the worker of an asynchronous connection and inline: they execute off the
// player's thread and finish on it in submission order; without a handle they fail with 1002; a detached
// operation is skipped; a cancel waits for an empty queue, resets the statements, rolls an open transaction
// back and reports after the earlier completions; an idle stop leaves the handle open and any other stop
// closes it.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "storage/sql/worker/sql_operation.h"
#include "storage/sql/worker/sql_worker.h"
#include "tests/storage/sql/worker/sql_worker_world.h"

namespace tarro::testing {
namespace {

using coreplayer::asyncRegistry;
using coreplayer::storage::SqlCancelRequest;
using coreplayer::storage::SqlOperation;
using coreplayer::storage::SqlWorker;

struct Finished {
  std::string name;
  int result;
  int32_t detailId;
  std::string message;
  bool onPlayersThread;
};

class LoggedOperation : public SqlOperation {
 public:
  LoggedOperation(std::vector<Finished>& log, const char* name, sqlite3* db, std::string text,
                  std::function<void()> during = nullptr)
      : SqlOperation(name, db), log_(log), during_(std::move(during)) {
    sqlText = std::move(text);
  }
  int execute(sqlite3** handleField) override {
    if (std::this_thread::get_id() == player_) ++executedOnPlayer;
    if (during_) during_();
    if (isCancelled()) ++cancelledRuns;
    return SqlOperation::execute(handleField);
  }
  void finish() override {
    log_.push_back(
        {operationName, result, detail.detailId, detail.message, std::this_thread::get_id() == player_});
    if (throwOnFinish) throw std::runtime_error("script exception");
  }
  void release() override {
    ++released;
    SqlOperation::release();
  }

  static inline std::atomic<int> released{0};
  static inline std::atomic<int> cancelledRuns{0};
  static inline std::atomic<int> executedOnPlayer{0};
  bool throwOnFinish = false;

 private:
  std::vector<Finished>& log_;
  std::function<void()> during_;
  std::thread::id player_ = std::this_thread::get_id();
};

class CountedCancel : public SqlCancelRequest {
 public:
  CountedCancel(std::atomic<int>& resets, std::vector<Finished>& log) : resets_(resets), log_(log) {}
  void resetStatements() override { ++resets_; }
  void complete() override { log_.push_back({"CANCEL", 0, -1, "", true}); }

 private:
  std::atomic<int>& resets_;
  std::vector<Finished>& log_;
};

class SqlWorkerTest : public SqlWorkerWorld {
 protected:
  void SetUp() override {
    SqlWorkerWorld::SetUp();
    LoggedOperation::released = 0;
    LoggedOperation::cancelledRuns = 0;
    LoggedOperation::executedOnPlayer = 0;
  }

  std::vector<Finished> log;
};

TEST_F(SqlWorkerTest, OperationsRunOffThePlayersThreadAndFinishOnItInOrder) {
  sqlite3* db = openFile("a.db");
  auto* worker = new SqlWorker(player);
  worker->setCurrentHandle(db);
  std::vector<LoggedOperation*> ops = {
      new LoggedOperation(log, "BEGIN", db, "BEGIN"),
      new LoggedOperation(log, "EXECUTE", db, "CREATE TABLE t (a)"),
      new LoggedOperation(log, "EXECUTE", db, "INSERT INTO missing VALUES (1)"),
      new LoggedOperation(log, "COMMIT", db, "COMMIT"),
      new LoggedOperation(log, "ANALYZE", nullptr, "ANALYZE"),
  };
  for (LoggedOperation* op : ops) ASSERT_TRUE(SqlOperation::submit(op, worker, nullptr));
  ASSERT_TRUE(drainUntil([&] { return log.size() == ops.size(); }));
  const char* names[] = {"BEGIN", "EXECUTE", "EXECUTE", "COMMIT", "ANALYZE"};
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].name, names[i]) << i;
    EXPECT_TRUE(log[i].onPlayersThread) << i;
  }
  EXPECT_EQ(log[0].result, SQLITE_OK);
  EXPECT_EQ(log[2].result, SQLITE_ERROR);
  // The engine's message with its detail id's form.
  EXPECT_EQ(log[2].message, "no such table: 'missing'");
  EXPECT_EQ(log[2].detailId, 2013);
  EXPECT_EQ(log[3].result, SQLITE_OK);
  EXPECT_EQ(log[4].result, SQLITE_ERROR);
  EXPECT_EQ(log[4].detailId, 1002);
  EXPECT_EQ(log[4].message, "Database must be open to perform this operation.");
  EXPECT_EQ(LoggedOperation::released.load(), 5);
  EXPECT_EQ(LoggedOperation::executedOnPlayer.load(), 0);
  worker->stop();  // closes the handle: the worker held it
  worker->cancelAndRelease();
}

TEST_F(SqlWorkerTest, InlineOperationsRunAtOnceAndAreReleasedEvenWhenTheFinishThrows) {
  sqlite3* db = openFile("b.db");
  sqlite3* field = db;
  auto* op = new LoggedOperation(log, "BEGIN", db, "BEGIN");
  ASSERT_TRUE(SqlOperation::submit(op, nullptr, &field));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].result, SQLITE_OK);
  EXPECT_EQ(sqlite3_get_autocommit(db), 0);
  auto* throwing = new LoggedOperation(log, "COMMIT", db, "COMMIT");
  throwing->throwOnFinish = true;
  EXPECT_THROW(SqlOperation::submit(throwing, nullptr, &field), std::runtime_error);
  EXPECT_EQ(LoggedOperation::released.load(), 2);
  EXPECT_EQ(LoggedOperation::executedOnPlayer.load(), 2);
  EXPECT_EQ(sqlite3_get_autocommit(db), 1);
  // A text of two statements never runs its second.
  auto* two = new LoggedOperation(log, "BEGIN", db, "BEGIN; DROP TABLE IF EXISTS x");
  SqlOperation::submit(two, nullptr, &field);
  EXPECT_EQ(log.back().result, SQLITE_ERROR);
  EXPECT_EQ(sqlite3_get_autocommit(db), 1);
  sqlite3_close(db);
}

TEST_F(SqlWorkerTest, ADetachedOperationIsSkippedAndNotFinished) {
  sqlite3* db = openFile("c.db");
  auto* worker = new SqlWorker(player);
  std::atomic<bool> go{false};
  auto* blocker = new LoggedOperation(log, "EXECUTE", db, "CREATE TABLE t (a)", [&] {
    while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  auto* skipped = new LoggedOperation(log, "EXECUTE", db, "CREATE TABLE u (a)");
  ASSERT_TRUE(SqlOperation::submit(blocker, worker, nullptr));
  ASSERT_TRUE(SqlOperation::submit(skipped, worker, nullptr));
  skipped->detach();
  go = true;
  ASSERT_TRUE(drainUntil([&] { return LoggedOperation::released.load() == 2; }));
  ASSERT_EQ(log.size(), 1u);
  int rc = 0;
  sqlite3_stmt* s = nullptr;
  rc = sqlite3_prepare_v2(db, "SELECT * FROM u", -1, &s, nullptr);
  sqlite3_finalize(s);
  EXPECT_EQ(rc, SQLITE_ERROR);  // never created
  worker->cancelAndRelease();
  sqlite3_close(db);
}

TEST_F(SqlWorkerTest, ACancelRunsOnAnEmptyQueueAndReportsAfterEarlierCompletions) {
  sqlite3* db = openFile("d.db");
  auto* worker = new SqlWorker(player);
  worker->setCurrentHandle(db);
  std::atomic<int> resets{0};
  std::atomic<bool> go{false};
  ASSERT_TRUE(SqlOperation::submit(new LoggedOperation(log, "BEGIN", db, "BEGIN"), worker, nullptr));
  auto* running = new LoggedOperation(log, "EXECUTE", db, "CREATE TABLE t (a)", [&] {
    while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  ASSERT_TRUE(SqlOperation::submit(running, worker, nullptr));
  ASSERT_TRUE(SqlOperation::submit(new LoggedOperation(log, "EXECUTE", db, "INSERT INTO t VALUES (1)"),
                                   worker, nullptr));
  worker->startCancel(std::make_unique<CountedCancel>(resets, log));
  worker->startCancel(std::make_unique<CountedCancel>(resets, log));  // under way: dropped
  EXPECT_TRUE(worker->cancelFlag());
  go = true;
  ASSERT_TRUE(drainUntil([&] { return log.size() == 4; }));
  EXPECT_EQ(log[0].name, "BEGIN");
  EXPECT_EQ(log[3].name, "CANCEL");
  EXPECT_GE(LoggedOperation::cancelledRuns.load(), 1);  // the queued one at least saw the flag
  EXPECT_EQ(resets.load(), 1);
  EXPECT_FALSE(worker->cancelFlag());
  // The transaction was rolled back on the worker: the table never came to be.
  sqlite3_stmt* s = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT * FROM t", -1, &s, nullptr), SQLITE_ERROR);
  sqlite3_finalize(s);
  // The next cancel is a new one.
  worker->startCancel(std::make_unique<CountedCancel>(resets, log));
  ASSERT_TRUE(drainUntil([&] { return log.size() == 5; }));
  EXPECT_EQ(resets.load(), 2);
  worker->stop();
  worker->cancelAndRelease();
}

// Whether another connection can write the file, which a handle in exclusive locking mode prevents for
// as long as it is open.
bool fileIsFree(const std::string& path) {
  sqlite3* other = nullptr;
  sqlite3_open_v2(path.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr);
  const int rc = sqlite3_exec(other, "INSERT INTO t VALUES (2)", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  return rc == SQLITE_OK;
}

TEST_F(SqlWorkerTest, AnIdleStopLeavesTheHandleOpenAndOtherStopsCloseIt) {
  for (const bool idle : {true, false}) {
    const std::string file = path(idle ? "idle.db" : "stop.db");
    sqlite3* db = openFile(idle ? "idle.db" : "stop.db");
    ASSERT_EQ(
        sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE; CREATE TABLE t (a); INSERT INTO t VALUES (1)",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    auto* worker = new SqlWorker(player, idle ? 10 : SqlWorker::kDefaultIdleWaitMs);
    const int64_t id = worker->id;
    worker->setCurrentHandle(db);
    ASSERT_TRUE(SqlOperation::submit(new LoggedOperation(log, "EXECUTE", db, "INSERT INTO t VALUES (3)"),
                                     worker, nullptr));
    if (idle) {
      ASSERT_TRUE(drainUntil([&] { return asyncRegistry().findById(id) == nullptr; }));
      asyncRegistry().purge(player);
      EXPECT_FALSE(fileIsFree(file));
      EXPECT_EQ(sqlite3_exec(db, "INSERT INTO t VALUES (4)", nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(db);
    } else {
      ASSERT_TRUE(drainUntil([&] { return !log.empty(); }));
      worker->stop();
      worker->cancelAndRelease();
      EXPECT_TRUE(fileIsFree(file));
    }
    log.clear();
  }
}

}  // namespace
}  // namespace tarro::testing
