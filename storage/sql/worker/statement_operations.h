// The operations that hand rows back while they run: a statement's execution or continuation (its rows
// in batches, the row changes when the connection has update listeners) and a schema load (its schema rows
// in batches). What arrives on the player's thread, before the finish, goes to the hooks that the script
// side overrides; a cancel (the worker's, or the statement's own) answers 4.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/sql/schema_loading.h"
#include "storage/sql/statement_execution.h"
#include "storage/sql/update_hook.h"
#include "storage/sql/worker/sql_operation.h"

namespace coreplayer::storage {

class SqlStatementOperation : public SqlOperation {
 public:
  // An execution of `text` (`hasText`), or without text the continuation of the pending result. The
  // execution state belongs to the statement, which detaches the operation before it lets go of it;
  // `cancelRequested` is the statement's own cancel flag.
  SqlStatementOperation(sqlite3* handle, SqlStatementExecution* execution,
                        const std::atomic<bool>* cancelRequested, bool hasText, std::u16string text,
                        std::vector<SqlParameterValue> parameters, bool reprepare, int32_t prefetch,
                        bool updateListeners);

  int execute(sqlite3** handleField) override;
  bool isCancelled() override;

  // Player's thread, before the finish.
  virtual void rowsArrived(SqlRowBatch&& /*batch*/) {}
  virtual void rowChanged(SqlUpdateNotice&& /*notice*/) {}

  SqlExecutionOutcome outcome;

 private:
  SqlStatementExecution* execution_;
  const std::atomic<bool>* cancelRequested_;
  bool hasText_;
  std::u16string text_;
  std::vector<SqlParameterValue> parameters_;
  bool reprepare_;
  int32_t prefetch_;
  bool updateListeners_;
};

class SqlSchemaOperation : public SqlOperation {
 public:
  SqlSchemaOperation(sqlite3* handle, SqlSchemaRequest request);

  int execute(sqlite3** handleField) override;

  // Player's thread, before the finish.
  virtual void schemaArrived(SqlSchemaBatch&& /*batch*/) {}

 private:
  SqlSchemaRequest request_;
};

}  // namespace coreplayer::storage
