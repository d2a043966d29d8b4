// Keys are wiped as soon as the operation that carried them is done with them, and never appear in a
// detail or a statement text.
#include "storage/sql/worker/connection_operations.h"

#include <openssl/crypto.h>
#include <sqlite3.h>

#include "storage/sql/codec_vfs.h"
#include "storage/sql/connection_statements.h"
#include "storage/sql/worker/sql_worker.h"

namespace coreplayer::storage {
namespace {

void wipe(std::vector<uint8_t>& key) {
  if (!key.empty()) OPENSSL_cleanse(key.data(), key.size());
  key.clear();
}

}  // namespace

SqlOpenOperation::SqlOpenOperation(SqlOpenRequest request)
    : SqlOperation("OPEN", nullptr), request_(std::move(request)) {}

SqlOpenOperation::~SqlOpenOperation() {
  wipe(request_.key);
}

int SqlOpenOperation::execute(sqlite3** handleField) {
  sqlite3* db = nullptr;
  const int rc = openSqlDatabase(request_, &db, &compatibilityLevel, &detail);
  wipe(request_.key);
  *handleField = db;
  if (rc == SQLITE_OK && worker() != nullptr) worker()->setCurrentHandle(db);
  return rc;
}

void SqlOpenOperation::abandon() {
  sqlite3* db = workerHandle();
  if (db == nullptr) return;
  if (worker() != nullptr && worker()->currentHandle() == db) worker()->setCurrentHandle(nullptr);
  sqlite3_close_v2(db);
}

SqlCloseOperation::SqlCloseOperation(sqlite3* handle, int32_t contentVersion,
                                     std::function<void()> resetStatements)
    : SqlOperation("CLOSE", handle),
      contentVersion_(contentVersion),
      resetStatements_(std::move(resetStatements)) {}

int SqlCloseOperation::execute(sqlite3** /*handleField*/) {
  sqlite3* db = engineHandle;
  if (db == nullptr) return SQLITE_OK;
  if (worker() != nullptr) worker()->setCurrentHandle(nullptr);
  sqlite3_update_hook(db, nullptr, nullptr);
  if (resetStatements_) resetStatements_();
  if (sqlite3_get_autocommit(db) == 0) {
    SqlDetail ignored;
    runConnectionStatement(db, contentVersion_ < 10 ? "COMMIT" : "ROLLBACK", {}, &ignored);
  }
  const int rc = sqlite3_close(db);
  if (rc != SQLITE_OK) {
    // A statement outside the connection's list still holds the handle: it goes once that one is gone.
    detail.set(rc, 0, sqlite3_errmsg(db));
    sqlite3_close_v2(db);
  }
  return rc;
}

SqlAttachOperation::SqlAttachOperation(sqlite3* handle, std::string path, std::string name, bool existed,
                                       std::vector<uint8_t> key)
    : SqlOperation("ATTACH", handle),
      path_(std::move(path)),
      name_(std::move(name)),
      existed_(existed),
      key_(std::move(key)) {}

SqlAttachOperation::~SqlAttachOperation() {
  wipe(key_);
}

int SqlAttachOperation::execute(sqlite3** handleField) {
  int rc = SQLITE_OK;
  if (engineHandle == nullptr) {
    rc = SqlOperation::execute(handleField);
  } else {
    rc = attachKeyedDatabase(engineHandle, path_, name_, key_.data(), key_.size(), &detail);
    if (rc == SQLITE_OK && !existed_)
      rc = setSqlUserVersion(engineHandle, name_, kSqlCompatibilityLevel, &detail);
  }
  wipe(key_);
  return rc == SQLITE_ERROR ? SQLITE_CANTOPEN : rc;
}

SqlReencryptOperation::SqlReencryptOperation(sqlite3* handle, std::vector<uint8_t> key)
    : SqlOperation("REENCRYPT", handle), key_(std::move(key)) {
  collectEngineDetail = false;
}

SqlReencryptOperation::~SqlReencryptOperation() {
  wipe(key_);
}

int SqlReencryptOperation::execute(sqlite3** handleField) {
  if (engineHandle == nullptr) return SqlOperation::execute(handleField);
  const int rc = rekeyDatabase(engineHandle, key_.data(), key_.size());
  wipe(key_);
  return rc;
}

}  // namespace coreplayer::storage
