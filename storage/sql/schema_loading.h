// The engine side of loading one database's schema: the query of its schema table (bound values for the
// type and name asked, the database as one quoted identifier, the engine's own objects left out), each row
// copied with, for tables and views, their columns' declared types, keys, nullability and collation; rows
// handed on in batches of about 5200 bytes, the last one flagged. An answer without rows is an error with
// the detail that names what was asked. Building schema objects from the rows is the script side's.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "storage/sql/sql_detail.h"
#include "storage/sql/statement_execution.h"

struct sqlite3;

namespace coreplayer::storage {

inline constexpr size_t kSqlSchemaBatchBytes = 5200;

struct SqlSchemaRequest {
  std::optional<std::string> type;  // "table", "view", "index", "trigger" (UTF-8), or any
  std::optional<std::string> name;  // an object or table name, or any
  std::string database = "main";    // "temp" reads the temporary schema
  bool includeColumnSchema = false;
};

struct SqlSchemaColumn {
  std::string name;
  std::optional<std::string> dataType;  // the declared type; none for view columns and untyped ones
  bool primaryKey = false;
  bool allowNull = true;
  bool autoIncrement = false;
  bool noCase = false;  // the "noCase" collation; "binary" otherwise
};

struct SqlSchemaRow {
  SqlRow row;  // name, sql, tbl_name, type
  bool hasColumns = false;
  std::vector<SqlSchemaColumn> columns;
};

struct SqlSchemaBatch {
  std::vector<SqlSchemaRow> rows;
  size_t bytes = 0;
  bool last = false;
};

// Answers 101 (done) after at least one row, the last batch flagged; 1 with detail 1007 to 1010 when no
// object matched; 4 when `cancelled` turned true (nothing more is handed on); or the engine's failure.
// `batchBytes` 0 hands on every row at once (a synchronous connection).
int loadSqlSchema(sqlite3* db, const SqlSchemaRequest& request, size_t batchBytes,
                  const std::function<bool()>& cancelled, const std::function<void(SqlSchemaBatch&&)>& sink,
                  SqlDetail* detail);

// The columns of one table or view of `database`; a column whose details the engine cannot give is left
// out, and a name the engine does not know gives none.
std::vector<SqlSchemaColumn> sqlSchemaColumns(sqlite3* db, const std::string& database,
                                              const std::string& table, bool isView);

}  // namespace coreplayer::storage
