// The cancel runs on the worker only once its queue is empty, so that it never races an operation for the
// handle; its report is a message like any completion, so it reaches the player after every completion
// of the operations that ran before it.
#include "storage/sql/worker/sql_worker.h"

#include <sqlite3.h>

#include "storage/sql/connection_statements.h"

namespace coreplayer::storage {

class SqlWorker::CancelMessage final : public NetworkASyncMessageImpl {
 public:
  explicit CancelMessage(std::unique_ptr<SqlCancelRequest> request) : request_(std::move(request)) {}
  void handle(NetworkASync* target) override {
    auto* worker = static_cast<SqlWorker*>(target);
    {
      CriticalSectionLock hold(worker->lock_);
      worker->cancelFlag_ = false;
    }
    request_->complete();
  }

 private:
  std::unique_ptr<SqlCancelRequest> request_;
};

SqlWorker::SqlWorker(CorePlayer* player, uint32_t idleWaitMs) : WorkerThread(player, idleWaitMs) {
  lock_.init();
}

SqlWorker::~SqlWorker() {
  // The thread must be over before the handle it may be using is closed.
  WorkerThread::stop();
  if (!stoppedIdle()) closeCurrentHandle();
}

bool SqlWorker::cancelFlag() const {
  CriticalSectionLock hold(lock_);
  return cancelFlag_;
}

void SqlWorker::startCancel(std::unique_ptr<SqlCancelRequest> request) {
  {
    CriticalSectionLock hold(lock_);
    if (!cancelFlag_ && pendingCancel_ == nullptr) pendingCancel_ = std::move(request);
    cancelFlag_ = true;
  }
  wakeWhenIdle();
}

sqlite3* SqlWorker::currentHandle() const {
  CriticalSectionLock hold(lock_);
  return currentHandle_;
}

void SqlWorker::setCurrentHandle(sqlite3* db) {
  CriticalSectionLock hold(lock_);
  currentHandle_ = db;
}

void SqlWorker::stop() {
  WorkerThread::stop();
  if (!stoppedIdle()) closeCurrentHandle();
}

void SqlWorker::closeCurrentHandle() {
  sqlite3* db = nullptr;
  {
    CriticalSectionLock hold(lock_);
    db = currentHandle_;
    currentHandle_ = nullptr;
  }
  // Statements of the connection may still hold prepared statements: the handle goes once they are gone.
  if (db != nullptr) sqlite3_close_v2(db);
}

void SqlWorker::idle() {
  std::unique_ptr<SqlCancelRequest> cancel;
  sqlite3* db = nullptr;
  {
    CriticalSectionLock hold(lock_);
    cancel = std::move(pendingCancel_);
    db = currentHandle_;
  }
  if (cancel == nullptr) return;
  cancel->resetStatements();
  if (db != nullptr && sqlite3_get_autocommit(db) == 0) {
    SqlDetail ignored;
    runConnectionStatement(db, "ROLLBACK", {}, &ignored);
  }
  postMessage(new CancelMessage(std::move(cancel)));
}

}  // namespace coreplayer::storage
