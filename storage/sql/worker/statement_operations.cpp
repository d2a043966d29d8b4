// On the worker every batch and row change is copied into a message of its own; inline they are handed on
// at once. Either way they reach the player's thread in the order the engine made them, before the finish.
#include "storage/sql/worker/statement_operations.h"

#include <sqlite3.h>

#include <memory>

namespace coreplayer::storage {

SqlStatementOperation::SqlStatementOperation(sqlite3* handle, SqlStatementExecution* execution,
                                             const std::atomic<bool>* cancelRequested, bool hasText,
                                             std::u16string text, std::vector<SqlParameterValue> parameters,
                                             bool reprepare, int32_t prefetch, bool updateListeners)
    : SqlOperation("EXECUTE", handle),
      execution_(execution),
      cancelRequested_(cancelRequested),
      hasText_(hasText),
      text_(std::move(text)),
      parameters_(std::move(parameters)),
      reprepare_(reprepare),
      prefetch_(prefetch),
      updateListeners_(updateListeners) {}

bool SqlStatementOperation::isCancelled() {
  if (execution_ == nullptr || (cancelRequested_ != nullptr && cancelRequested_->load())) return true;
  return SqlOperation::isCancelled();
}

int SqlStatementOperation::execute(sqlite3** /*handleField*/) {
  sqlite3* db = engineHandle;
  if (isCancelled() || db == nullptr) {
    if (execution_ != nullptr) execution_->reset();
    collectEngineDetail = false;
    return SQLITE_ABORT;
  }
  ScopedSqlUpdateHook::Sink changes;
  if (updateListeners_) {
    changes = [this](SqlUpdateNotice&& notice) {
      auto shared = std::make_shared<SqlUpdateNotice>(std::move(notice));
      onPlayersThread([this, shared] { rowChanged(std::move(*shared)); });
    };
  }
  ScopedSqlUpdateHook hook(db, std::move(changes));
  const SqlStatementExecution::BatchSink rows = [this](SqlRowBatch&& batch) {
    auto shared = std::make_shared<SqlRowBatch>(std::move(batch));
    onPlayersThread([this, shared] { rowsArrived(std::move(*shared)); });
  };
  const SqlStatementExecution::CancelTest cancelled = [this] { return isCancelled(); };
  outcome = hasText_
                ? execution_->execute(db, text_, parameters_, reprepare_, prefetch_, rows, &detail, cancelled)
                : execution_->next(db, prefetch_, rows, &detail, cancelled);
  parameters_.clear();
  if (outcome.result == SQLITE_ABORT) collectEngineDetail = false;
  return outcome.result;
}

SqlSchemaOperation::SqlSchemaOperation(sqlite3* handle, SqlSchemaRequest request)
    : SqlOperation("SCHEMA", handle), request_(std::move(request)) {}

int SqlSchemaOperation::execute(sqlite3** handleField) {
  if (engineHandle == nullptr) return SqlOperation::execute(handleField);
  const size_t batchBytes = worker() != nullptr ? kSqlSchemaBatchBytes : 0;
  const int rc = loadSqlSchema(
      engineHandle, request_, batchBytes, [this] { return isCancelled(); },
      [this](SqlSchemaBatch&& batch) {
        auto shared = std::make_shared<SqlSchemaBatch>(std::move(batch));
        onPlayersThread([this, shared] { schemaArrived(std::move(*shared)); });
      },
      &detail);
  if (rc == SQLITE_ABORT) collectEngineDetail = false;
  return rc;
}

}  // namespace coreplayer::storage
