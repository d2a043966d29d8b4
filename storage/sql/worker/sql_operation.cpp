// The operation's lock is held only around its execution and its detaching: the worker's queue lock and
// the worker's own lock are never taken inside it except by the cancel test, which takes the worker's.
#include "storage/sql/worker/sql_operation.h"

#include <sqlite3.h>

#include "storage/sql/connection_statements.h"
#include "storage/sql/sql_error_ids.h"
#include "storage/sql/worker/sql_worker.h"

namespace coreplayer::storage {

void collectSqlEngineDetail(sqlite3* db, int result, SqlDetail* detail) {
  if (result == SQLITE_OK || result == SQLITE_ROW || result == SQLITE_DONE) return;
  detail->result = result;
  if (detail->message.empty() && db != nullptr) detail->message = sqlite3_errmsg(db);
  assignSqlEngineDetailId(detail);
}

SqlOperation::SqlOperation(const char* name, sqlite3* handle) : operationName(name), engineHandle(handle) {
  detail.detailId = -1;
  workerHandle_ = handle;
  lock_.init();
}

SqlOperation::~SqlOperation() = default;

bool SqlOperation::submit(SqlOperation* operation, SqlWorker* worker, sqlite3** handleField) {
  if (worker != nullptr) {
    operation->worker_ = worker;
    return worker->submit(operation);
  }
  operation->runInline_ = true;
  struct Release {
    SqlOperation* operation;
    ~Release() { operation->release(); }
  } release{operation};
  operation->executeLocked(handleField);
  operation->complete();
  return true;
}

void SqlOperation::executeLocked(sqlite3** handleField) {
  CriticalSectionLock hold(lock_);
  if (detached_) return;
  result = execute(handleField);
  if (collectEngineDetail) {
    collectSqlEngineDetail(handleField != nullptr ? *handleField : engineHandle, result, &detail);
  }
}

void SqlOperation::run() {
  executeLocked(&workerHandle_);
}

class SqlOperation::Delivery final : public NetworkASyncMessageImpl {
 public:
  Delivery(SqlOperation* operation, std::function<void()> deliver)
      : operation_(operation), deliver_(std::move(deliver)) {}
  // Posted before the operation's completion and by the same worker, so the operation is still there.
  void handle(NetworkASync*) override {
    if (!operation_->isDetached()) deliver_();
  }

 private:
  SqlOperation* operation_;
  std::function<void()> deliver_;
};

void SqlOperation::onPlayersThread(std::function<void()> deliver) {
  if (worker_ == nullptr) {
    deliver();
    return;
  }
  worker_->postMessage(new Delivery(this, std::move(deliver)));
}

void SqlOperation::complete() {
  if (isDetached()) {
    abandon();
  } else {
    finish();
  }
}

void SqlOperation::detach() {
  CriticalSectionLock hold(lock_);
  detached_ = true;
}

bool SqlOperation::isDetached() const {
  CriticalSectionLock hold(lock_);
  return detached_;
}

int SqlOperation::execute(sqlite3** /*handleField*/) {
  if (engineHandle == nullptr) {
    detail.set(SQLITE_ERROR, kSqlDetailNotOpen, kSqlNotOpenText);
    return SQLITE_ERROR;
  }
  return runConnectionStatement(engineHandle, sqlText, {}, &detail);
}

bool SqlOperation::isCancelled() {
  if (!cancelSeen_ && worker_ != nullptr) cancelSeen_ = worker_->cancelFlag();
  return cancelSeen_;
}

}  // namespace coreplayer::storage
