// The engine's one-shot exec runs every statement of a text, which is what made names spliced into texts
// dangerous; here the tail after the first statement must hold nothing but blanks and comments, which the
// engine itself decides by preparing it (a tail of no statement prepares to none).
#include "storage/sql/connection_statements.h"

#include <sqlite3.h>

namespace coreplayer::storage {
namespace {

int failWithEngineMessage(sqlite3* db, int rc, SqlDetail* detail) {
  detail->set(rc, 0, sqlite3_errmsg(db));
  return rc;
}

}  // namespace

std::string quoteSqlIdentifier(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out.push_back('"');
  for (char c : name) {
    out.push_back(c);
    if (c == '"') {
      out.push_back('"');
    }
  }
  out.push_back('"');
  return out;
}

int prepareConnectionStatement(sqlite3* db, std::string_view sql, const std::vector<std::string>& texts,
                               sqlite3_stmt** prepared, SqlDetail* detail) {
  *prepared = nullptr;
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, &tail);
  if (rc != SQLITE_OK) {
    return failWithEngineMessage(db, rc, detail);
  }
  const size_t used = static_cast<size_t>(tail - sql.data());
  if (used < sql.size()) {
    sqlite3_stmt* second = nullptr;
    const int tailRc = sqlite3_prepare_v2(db, tail, static_cast<int>(sql.size() - used), &second, nullptr);
    const bool more = tailRc != SQLITE_OK || second != nullptr;
    sqlite3_finalize(second);
    if (more) {
      sqlite3_finalize(statement);
      detail->set(SQLITE_ERROR, 0, "A connection statement holds more than one statement.");
      return SQLITE_ERROR;
    }
  }
  if (statement == nullptr) {
    return SQLITE_OK;  // blanks and comments only
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    rc = sqlite3_bind_text(statement, static_cast<int>(i + 1), texts[i].data(),
                           static_cast<int>(texts[i].size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(statement);
      return failWithEngineMessage(db, rc, detail);
    }
  }
  *prepared = statement;
  return SQLITE_OK;
}

int runConnectionStatement(sqlite3* db, std::string_view sql, const std::vector<std::string>& texts,
                           SqlDetail* detail) {
  sqlite3_stmt* statement = nullptr;
  int rc = prepareConnectionStatement(db, sql, texts, &statement, detail);
  if (rc != SQLITE_OK || statement == nullptr) {
    return rc;
  }
  do {
    rc = sqlite3_step(statement);
  } while (rc == SQLITE_ROW);
  sqlite3_finalize(statement);
  if (rc != SQLITE_DONE) {
    return failWithEngineMessage(db, rc, detail);
  }
  return SQLITE_OK;
}

int attachSqlDatabase(sqlite3* db, const std::string& path, const std::string& name, SqlDetail* detail) {
  return runConnectionStatement(db, "ATTACH ?1 AS ?2", {path, name}, detail);
}

int detachSqlDatabase(sqlite3* db, const std::string& name, SqlDetail* detail) {
  return runConnectionStatement(db, "DETACH ?1", {name}, detail);
}

int analyzeSqlResource(sqlite3* db, const std::string* name, SqlDetail* detail) {
  if (name == nullptr) {
    return runConnectionStatement(db, "ANALYZE", {}, detail);
  }
  return runConnectionStatement(db, "ANALYZE " + quoteSqlIdentifier(*name), {}, detail);
}

int setSqlUserVersion(sqlite3* db, const std::string& databaseName, int32_t version, SqlDetail* detail) {
  // A pragma takes no bound values: the name is quoted, and the version is a number the runtime chose.
  return runConnectionStatement(
      db, "PRAGMA " + quoteSqlIdentifier(databaseName) + ".user_version = " + std::to_string(version), {},
      detail);
}

int readSqlUserVersion(sqlite3* db, const std::string& databaseName, int32_t* version, SqlDetail* detail) {
  const std::string sql = "PRAGMA " + quoteSqlIdentifier(databaseName) + ".user_version";
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr);
  if (rc != SQLITE_OK) {
    return failWithEngineMessage(db, rc, detail);
  }
  rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW) {
    *version = sqlite3_column_int(statement, 0);
    rc = SQLITE_OK;
  }
  sqlite3_finalize(statement);
  return rc == SQLITE_OK ? rc : failWithEngineMessage(db, rc, detail);
}

}  // namespace coreplayer::storage
