// The engine side of one script statement: its prepared statement, kept between executions of SELECT,
// INSERT, UPDATE and DELETE and prepared afresh for the others; the prefetch-limited stepping that copies
// rows into batches of about 51200 bytes for the player's thread; rows affected and the last row id. The
// script side (row objects, results, events) takes the batches and the outcome.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "storage/sql/column_affinity.h"
#include "storage/sql/parameter_binding.h"
#include "storage/sql/sql_detail.h"

struct sqlite3;
struct sqlite3_stmt;

namespace coreplayer::storage {

inline constexpr size_t kSqlRowBatchBytes = 51200;

struct SqlColumn {
  std::string name;  // UTF-8, with every '.' made '_'
  SqlAffinity affinity = SqlAffinity::kNone;
};

struct SqlRowValue {
  int storageClass = 5;  // 1 integer, 2 float, 3 text, 4 blob, 5 null
  double number = 0;     // integers and floats
  std::u16string text;
  std::vector<uint8_t> blob;
};

struct SqlRow {
  std::vector<SqlRowValue> values;
  size_t sizeEstimate = 0;  // 12 per column, 8 per number, 2 per UTF-16 unit with the end, blob bytes
};

struct SqlRowBatch {
  std::vector<SqlRow> rows;
  size_t bytes = 0;
};

struct SqlExecutionOutcome {
  int result = 0;  // 0 (nothing stepped), 100 (rows may follow), 101 (done) or the failure
  double rowsAffected = 0;
  double lastInsertRowId = 0;
  bool complete = true;  // no rows pending
};

// The current row of `statement`, copied out of the engine (so that the next step cannot overwrite it),
// with its size estimate.
SqlRow copySqlRow(sqlite3_stmt* statement, size_t columnCount);

class SqlStatementExecution {
 public:
  SqlStatementExecution() = default;
  ~SqlStatementExecution();
  SqlStatementExecution(const SqlStatementExecution&) = delete;
  SqlStatementExecution& operator=(const SqlStatementExecution&) = delete;

  using BatchSink = std::function<void(SqlRowBatch&&)>;
  // Asked before each step: true once the statement or its connection was cancelled.
  using CancelTest = std::function<bool()>;

  // An execution of `text` with its captured parameters; `reprepare` when the text changed. prefetch is the
  // number of rows to take, -1 for all; any other value below 1 prepares and binds but steps nothing. A
  // cancel, seen before the start or between steps, resets the statement and answers 4 (SQLITE_ABORT)
  // without handing on the rows not yet handed on.
  SqlExecutionOutcome execute(sqlite3* db, std::u16string_view text,
                              const std::vector<SqlParameterValue>& parameters, bool reprepare,
                              int32_t prefetch, const BatchSink& sink, SqlDetail* detail,
                              const CancelTest& cancelled = {});
  // Continues a pending result (complete false) with up to `prefetch` more rows.
  SqlExecutionOutcome next(sqlite3* db, int32_t prefetch, const BatchSink& sink, SqlDetail* detail,
                           const CancelTest& cancelled = {});

  // Finalises the prepared statement: complete again, kind unknown (also the cancel and the close).
  void reset();

  bool prepared() const { return statement_ != nullptr; }
  bool complete() const { return complete_; }
  int32_t kind() const { return kind_; }
  const std::vector<SqlColumn>& columns() const { return columns_; }

 private:
  SqlExecutionOutcome step(sqlite3* db, int32_t prefetch, const BatchSink& sink, SqlDetail* detail,
                           const CancelTest& cancelled);
  SqlExecutionOutcome cancel(SqlDetail* detail);
  SqlExecutionOutcome finish(sqlite3* db, int result, SqlDetail* detail);

  sqlite3_stmt* statement_ = nullptr;
  bool complete_ = true;
  int32_t kind_ = -1;
  std::vector<SqlColumn> columns_;
  bool columnsPending_ = false;  // the execution's columns are read at its first row
};

}  // namespace coreplayer::storage
