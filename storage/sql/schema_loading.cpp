// The values asked for are bound and the database name is one quoted identifier, so no name can end the
// query and start another; the column query names its table the same way, in its own database, so that a
// name that needs quoting gets its columns and a table of the same name elsewhere is never asked instead.
// The engine's own objects are left out by the pattern '%sqlite_%' (its '_' matching any one character).
#include "storage/sql/schema_loading.h"

#include <sqlite3.h>

#include "storage/sql/connection_statements.h"

namespace coreplayer::storage {
namespace {

constexpr const char* kNotEngineObjects = "(tbl_name not like '%sqlite_%') and (name not like '%sqlite_%')";

struct SchemaQuery {
  std::string sql;
  std::vector<std::string> values;
  int32_t emptyDetail = 0;
  std::string emptyText;
  std::vector<std::string> emptyArguments;
};

SchemaQuery schemaQuery(const SqlSchemaRequest& request) {
  SchemaQuery q;
  q.sql = "select name, sql, tbl_name, type from ";
  q.sql += request.database == "temp" ? std::string("sqlite_temp_master")
                                      : quoteSqlIdentifier(request.database) + ".sqlite_master";
  const std::string& db = request.database;
  if (request.type && request.name) {
    q.sql += " where (name = ?1 or (tbl_name = ?1 and tbl_name not like '%sqlite_%')) and type = ?2";
    q.values = {*request.name, *request.type};
    q.emptyDetail = 1007;
    q.emptyText = "The schema object with name '" + *request.name + "' of type '" + *request.type +
                  "' in database '" + db + "' was not found.";
    q.emptyArguments = {*request.name, *request.type, db};
  } else if (request.name) {
    q.sql += std::string(" where (name = ?1 or tbl_name = ?1) and ") + kNotEngineObjects;
    q.values = {*request.name};
    q.emptyDetail = 1008;
    q.emptyText =
        "The schema object with name '" + *request.name + "' in database '" + db + "' was not found.";
    q.emptyArguments = {*request.name, db};
  } else if (request.type) {
    q.sql += std::string(" where type = ?1 and ") + kNotEngineObjects;
    q.values = {*request.type};
    q.emptyDetail = 1009;
    q.emptyText = "No schema objects with type '" + *request.type + "' in database '" + db + "' were found.";
    q.emptyArguments = {*request.type, db};
  } else {
    q.sql += std::string(" where ") + kNotEngineObjects;
    q.emptyDetail = 1010;
    q.emptyText = "No schema objects in database '" + db + "' were found.";
    q.emptyArguments = {db};
  }
  return q;
}

std::string columnText(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text != nullptr ? reinterpret_cast<const char*>(text) : std::string();
}

bool pragmaIsOn(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  bool on = false;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    on = sqlite3_column_int(statement, 0) == 1;
  }
  sqlite3_finalize(statement);
  return on;
}

// Full column names would give "table.column": plain names are asked for while the columns are read, and
// the setting is put back afterwards.
class PlainColumnNames {
 public:
  explicit PlainColumnNames(sqlite3* db) : db_(db), wasFull_(pragmaIsOn(db, "PRAGMA full_column_names")) {
    if (wasFull_) set("PRAGMA short_column_names = 1", "PRAGMA full_column_names = 0");
  }
  ~PlainColumnNames() {
    if (wasFull_) set("PRAGMA short_column_names = 0", "PRAGMA full_column_names = 1");
  }

 private:
  void set(const char* shortSql, const char* fullSql) {
    SqlDetail ignored;
    runConnectionStatement(db_, shortSql, {}, &ignored);
    runConnectionStatement(db_, fullSql, {}, &ignored);
  }
  sqlite3* db_;
  bool wasFull_;
};

}  // namespace

std::vector<SqlSchemaColumn> sqlSchemaColumns(sqlite3* db, const std::string& database,
                                              const std::string& table, bool isView) {
  std::vector<SqlSchemaColumn> columns;
  const std::string sql = "select * from " + quoteSqlIdentifier(database) + "." + quoteSqlIdentifier(table);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK || statement == nullptr) {
    return columns;
  }
  for (int i = 0; i < sqlite3_column_count(statement); ++i) {
    const char* name = sqlite3_column_name(statement, i);
    if (name == nullptr) continue;
    SqlSchemaColumn column;
    column.name = name;
    if (!isView) {
      const char* type = nullptr;
      const char* collation = nullptr;
      int notNull = 0, primaryKey = 0, autoIncrement = 0;
      if (sqlite3_table_column_metadata(db, database.c_str(), table.c_str(), name, &type, &collation,
                                        &notNull, &primaryKey, &autoIncrement) != SQLITE_OK) {
        continue;
      }
      if (type != nullptr && *type != '\0') column.dataType = type;
      column.primaryKey = primaryKey == 1;
      column.allowNull = notNull == 0;
      column.autoIncrement = autoIncrement == 1;
      column.noCase = collation != nullptr && std::string(collation) == "NOCASE";
    }
    columns.push_back(std::move(column));
  }
  sqlite3_finalize(statement);
  return columns;
}

int loadSqlSchema(sqlite3* db, const SqlSchemaRequest& request, size_t batchBytes,
                  const std::function<bool()>& cancelled, const std::function<void(SqlSchemaBatch&&)>& sink,
                  SqlDetail* detail) {
  const SchemaQuery query = schemaQuery(request);
  std::optional<PlainColumnNames> plainNames;
  if (request.includeColumnSchema) plainNames.emplace(db);
  sqlite3_stmt* statement = nullptr;
  int rc = prepareConnectionStatement(db, query.sql, query.values, &statement, detail);
  if (rc != SQLITE_OK) return rc;
  SqlSchemaBatch batch;
  bool anyRow = false;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    if (cancelled()) {
      rc = SQLITE_ABORT;
      break;
    }
    anyRow = true;
    SqlSchemaRow row;
    row.row = copySqlRow(statement, 4);
    const std::string type = columnText(statement, 3);
    if (request.includeColumnSchema && (type == "table" || type == "view")) {
      row.hasColumns = true;
      row.columns = sqlSchemaColumns(db, request.database, columnText(statement, 2), type == "view");
    }
    batch.bytes += row.row.sizeEstimate;
    batch.rows.push_back(std::move(row));
    if (batch.bytes >= batchBytes) {
      sink(std::move(batch));
      batch = SqlSchemaBatch{};
    }
  }
  sqlite3_finalize(statement);
  if (rc == SQLITE_ABORT || (rc == SQLITE_DONE && cancelled())) {
    detail->set(SQLITE_ABORT, -1, "");
    return SQLITE_ABORT;
  }
  if (rc != SQLITE_DONE) {
    detail->set(rc, 0, sqlite3_errmsg(db));
    return rc;
  }
  if (!anyRow) {
    detail->set(SQLITE_ERROR, query.emptyDetail, query.emptyText, query.emptyArguments);
    return SQLITE_ERROR;
  }
  *detail = SqlDetail{};
  batch.last = true;
  sink(std::move(batch));
  return SQLITE_DONE;
}

}  // namespace coreplayer::storage
