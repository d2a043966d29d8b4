// Every failure after the engine's open closes the new handle, so a failed open leaves no handle behind.
// The settings that only a new file can take (encoding, auto compact, page size) are asked before the
// first read of the schema, which is what fixes them.
#include "storage/sql/sql_open.h"

#include <sqlite3.h>

#include "storage/sql/codec_vfs.h"
#include "storage/sql/connection_statements.h"

namespace coreplayer::storage {
namespace {

constexpr int kOpenReadOnly = SQLITE_OPEN_READONLY;
constexpr int kOpenReadWrite = SQLITE_OPEN_READWRITE;
constexpr int kOpenCreate = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;

// With an id the detail is the open's own; without one the engine's detail, already taken, stays.
int failOpen(sqlite3** db, int result, int32_t id, const char* text, SqlDetail* detail) {
  if (id != 0) {
    detail->set(result, id, text);
  } else {
    detail->result = result;
  }
  sqlite3_close_v2(*db);
  *db = nullptr;
  return result;
}

}  // namespace

int sqlOpenFlagsForMode(std::u16string_view mode) {
  if (mode == u"read") return kOpenReadOnly;
  if (mode == u"update") return kOpenReadWrite;
  if (mode == u"create") return kOpenCreate;
  return 0;
}

bool isValidSqlPageSize(int32_t pageSize, int openFlags) {
  if (pageSize % 8 != 0 || pageSize < 512 || pageSize > 32768) {
    return false;
  }
  return openFlags != kOpenReadOnly || pageSize == 1024;
}

int openSqlDatabase(const SqlOpenRequest& request, sqlite3** db, int32_t* compatibilityLevel,
                    SqlDetail* detail) {
  *db = nullptr;
  if (sqlite3_open_v2(request.path.c_str(), db, request.openFlags, codecVfsName()) != SQLITE_OK) {
    return failOpen(db, SQLITE_CANTOPEN, 1001, "Connection closed.", detail);
  }
  if (request.hasKey) {
    // Asked before the key is set: setting it reserves the codec's bytes, which the test would then see.
    if (request.existed && !isDatabaseEncrypted(*db)) {
      return failOpen(db, SQLITE_CANTOPEN, 1011,
                      "An encryption key cannot be specified when the database is not encrypted.", detail);
    }
    if (setDatabaseKey(*db, request.key.data(), request.key.size()) != SQLITE_OK) {
      return failOpen(db, SQLITE_CANTOPEN, 0, nullptr, detail);
    }
  }
  if (runConnectionStatement(*db, "PRAGMA encoding = 'UTF-16'", {}, detail) != SQLITE_OK) {
    return failOpen(db, SQLITE_CANTOPEN, 0, nullptr, detail);
  }
  if (request.autoCompact && runConnectionStatement(*db, "PRAGMA auto_vacuum = 1", {}, detail) != SQLITE_OK) {
    return failOpen(db, SQLITE_CANTOPEN, 1005, "Auto compact could not be turned on.", detail);
  }
  // Set even at 1024: this engine's own default is larger, and 1024 is what the caller asked for. The
  // engine ignores sizes that are no power of two, and any size for a file that has pages already.
  if (runConnectionStatement(*db, "PRAGMA page_size = " + std::to_string(request.pageSize), {}, detail) !=
      SQLITE_OK) {
    return failOpen(db, SQLITE_CANTOPEN, 1006, "The pageSize value could not be set.", detail);
  }
  sqlite3_stmt* probe = nullptr;
  const int probeRc = sqlite3_prepare_v2(*db, "SELECT * FROM sqlite_master", -1, &probe, nullptr);
  sqlite3_finalize(probe);
  if (probeRc != SQLITE_OK) {
    detail->set(probeRc, 0, sqlite3_errmsg(*db));
    return failOpen(db, probeRc, 0, nullptr, detail);
  }
  int32_t level = kSqlCompatibilityLevel;
  if (request.existed) {
    if (const int rc = readSqlUserVersion(*db, "main", &level, detail); rc != SQLITE_OK) {
      return failOpen(db, rc, 0, nullptr, detail);
    }
  } else if (const int rc = setSqlUserVersion(*db, "main", level, detail); rc != SQLITE_OK) {
    return failOpen(db, rc, 0, nullptr, detail);
  }
  *compatibilityLevel = level;
  return SQLITE_OK;
}

}  // namespace coreplayer::storage
