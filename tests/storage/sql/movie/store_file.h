// What the SQL store movie's tests check of the database file the movie leaves: its bytes, and the error id
// of opening it without a key.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include <sqlite3.h>

#include "storage/sql/sql_detail.h"
#include "storage/sql/sql_error_ids.h"
#include "storage/sql/sql_open.h"

namespace tarro::testing {

inline std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The error id of a read-only open of the file with no key (0: it opened, and is closed again).
inline int32_t errorOpeningWithoutKey(const std::string& path) {
  coreplayer::storage::SqlOpenRequest request;
  request.path = path;
  request.existed = true;
  request.openFlags = coreplayer::storage::sqlOpenFlagsForMode(u"read");
  sqlite3* handle = nullptr;
  int32_t level = 0;
  coreplayer::storage::SqlDetail detail;
  const int result = coreplayer::storage::openSqlDatabase(request, &handle, &level, &detail);
  if (handle) sqlite3_close(handle);
  return result == 0 ? 0 : coreplayer::storage::sqlErrorIdForResult(result);
}

}  // namespace tarro::testing
