// Rows are copied out of the engine as they are stepped, so a batch handed to the player's thread never
// points into the prepared statement, which the next step overwrites.
#include "storage/sql/statement_execution.h"

#include <sqlite3.h>

#include "storage/sql/restricted_prepare.h"

namespace coreplayer::storage {
namespace {

bool reportsRowsAffected(int32_t kind) {
  return kind == kSqlKindDelete || kind == kSqlKindInsert || kind == kSqlKindUpdate;
}

bool keepsItsPreparedStatement(int32_t kind) {
  return reportsRowsAffected(kind) || kind == kSqlKindSelect;
}

std::vector<SqlColumn> resultColumnsOf(sqlite3_stmt* statement) {
  std::vector<SqlColumn> columns(static_cast<size_t>(sqlite3_column_count(statement)));
  for (size_t i = 0; i < columns.size(); ++i) {
    const char* name = sqlite3_column_name(statement, static_cast<int>(i));
    columns[i].name = name != nullptr ? name : "";
    for (char& c : columns[i].name) {
      if (c == '.') c = '_';
    }
    columns[i].affinity = resultColumnAffinity(statement, static_cast<int>(i));
  }
  return columns;
}

}  // namespace

SqlRow copySqlRow(sqlite3_stmt* statement, size_t columnCount) {
  SqlRow row;
  row.values.resize(columnCount);
  row.sizeEstimate = 12 * columnCount;
  for (size_t i = 0; i < columnCount; ++i) {
    const int c = static_cast<int>(i);
    SqlRowValue& v = row.values[i];
    v.storageClass = sqlite3_column_type(statement, c);
    switch (v.storageClass) {
      case SQLITE_INTEGER:
      case SQLITE_FLOAT:
        v.number = sqlite3_column_double(statement, c);
        row.sizeEstimate += 8;
        break;
      case SQLITE_TEXT: {
        const auto* units = static_cast<const char16_t*>(sqlite3_column_text16(statement, c));
        const size_t count = static_cast<size_t>(sqlite3_column_bytes16(statement, c)) / sizeof(char16_t);
        if (units != nullptr) v.text.assign(units, count);
        row.sizeEstimate += 2 * (count + 1);
        break;
      }
      case SQLITE_BLOB: {
        const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement, c));
        const size_t count = static_cast<size_t>(sqlite3_column_bytes(statement, c));
        if (bytes != nullptr) v.blob.assign(bytes, bytes + count);
        row.sizeEstimate += count;
        break;
      }
      default:
        v.storageClass = SQLITE_NULL;
        break;
    }
  }
  return row;
}

SqlStatementExecution::~SqlStatementExecution() {
  reset();
}

void SqlStatementExecution::reset() {
  sqlite3_finalize(statement_);
  statement_ = nullptr;
  complete_ = true;
  kind_ = -1;
}

SqlExecutionOutcome SqlStatementExecution::execute(sqlite3* db, std::u16string_view text,
                                                   const std::vector<SqlParameterValue>& parameters,
                                                   bool reprepare, int32_t prefetch, const BatchSink& sink,
                                                   SqlDetail* detail, const CancelTest& cancelled) {
  if (cancelled && cancelled()) {
    return cancel(detail);
  }
  if (reprepare) {
    // A new text is a new statement: its kind is asked again, so that rows affected follow the new one.
    reset();
  }
  if (statement_ == nullptr) {
    const int rc = prepareRestricted(db, text, &statement_, &kind_, detail);
    if (rc != SQLITE_OK) {
      reset();
      return finish(db, rc, detail);
    }
    if (statement_ == nullptr) {
      // Blanks and comments only: nothing to run.
      reset();
      return finish(db, SQLITE_DONE, detail);
    }
  } else if (const int rc = sqlite3_reset(statement_); rc != SQLITE_OK) {
    // The previous run's failure, reported again by the reset: the statement stays unusable.
    detail->set(rc, 0, sqlite3_errmsg(db));
    return finish(db, rc, detail);
  }
  complete_ = false;
  if (const int rc = bindSqlParameters(statement_, parameters, detail); rc != SQLITE_OK) {
    return finish(db, rc, detail);
  }
  // Once per execution, at its first row: the pages that `next` takes share them, and the engine may
  // have prepared the statement again at the first step (a schema change alters what "*" stands for).
  columnsPending_ = true;
  return step(db, prefetch, sink, detail, cancelled);
}

SqlExecutionOutcome SqlStatementExecution::next(sqlite3* db, int32_t prefetch, const BatchSink& sink,
                                                SqlDetail* detail, const CancelTest& cancelled) {
  if (cancelled && cancelled()) {
    return cancel(detail);
  }
  if (statement_ == nullptr || complete_) {
    detail->set(SQLITE_MISUSE, 0, "No result is pending.");
    return finish(db, SQLITE_MISUSE, detail);
  }
  return step(db, prefetch, sink, detail, cancelled);
}

SqlExecutionOutcome SqlStatementExecution::cancel(SqlDetail* detail) {
  reset();
  detail->set(SQLITE_ABORT, -1, "");
  SqlExecutionOutcome outcome;
  outcome.result = SQLITE_ABORT;
  return outcome;
}

SqlExecutionOutcome SqlStatementExecution::step(sqlite3* db, int32_t prefetch, const BatchSink& sink,
                                                SqlDetail* detail, const CancelTest& cancelled) {
  if (prefetch < 1 && prefetch != -1) {
    return finish(db, SQLITE_OK, detail);
  }
  SqlRowBatch batch;
  int rc = SQLITE_DONE;
  int32_t taken = 0;
  while ((rc = sqlite3_step(statement_)) == SQLITE_ROW) {
    if (cancelled && cancelled()) {
      return cancel(detail);  // the rows of the unsent batch go with it
    }
    if (columnsPending_) {
      columns_ = resultColumnsOf(statement_);
      columnsPending_ = false;
    }
    SqlRow row = copySqlRow(statement_, columns_.size());
    batch.bytes += row.sizeEstimate;
    batch.rows.push_back(std::move(row));
    if (batch.bytes >= kSqlRowBatchBytes) {
      sink(std::move(batch));
      batch = SqlRowBatch{};
    }
    if (++taken == prefetch) {
      break;
    }
  }
  if (cancelled && cancelled()) {
    return cancel(detail);
  }
  if (!batch.rows.empty()) {
    sink(std::move(batch));
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    detail->set(rc, 0, sqlite3_errmsg(db));
  }
  return finish(db, rc, detail);
}

SqlExecutionOutcome SqlStatementExecution::finish(sqlite3* db, int result, SqlDetail* detail) {
  SqlExecutionOutcome outcome;
  outcome.result = result;
  if (result == SQLITE_OK || result == SQLITE_ROW || result == SQLITE_DONE) {
    // Nothing stepped (prefetch 0) changed nothing, whatever the handle's last change count says.
    const bool stepped = result != SQLITE_OK;
    if (stepped && reportsRowsAffected(kind_)) {
      outcome.rowsAffected = sqlite3_changes(db);
    }
    if (stepped && kind_ == kSqlKindInsert) {
      outcome.lastInsertRowId = static_cast<double>(sqlite3_last_insert_rowid(db));
    }
    outcome.complete = result != SQLITE_ROW;
    if (result == SQLITE_DONE && !keepsItsPreparedStatement(kind_)) {
      reset();  // such statements are prepared afresh at every execution
    }
  } else {
    reset();
    outcome.complete = true;
    if (detail->result == 0) detail->result = result;
  }
  complete_ = outcome.complete;
  return outcome;
}

}  // namespace coreplayer::storage
