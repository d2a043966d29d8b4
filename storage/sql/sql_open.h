// Opening a database file for a connection: the open mode and page-size checks made before any work is
// queued, and the open itself (run inline or on the worker): the engine handle, UTF-16 text, auto compact,
// the page size, a first read of the schema that tells a foreign file, and the compatibility level that new
// databases are stamped with as their user_version. Every file is opened through the page codec's file
// layer; a key given with the open is handed to it before the first page is read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/sql/sql_detail.h"

struct sqlite3;

namespace coreplayer::storage {

// The level that stands for this runtime; new databases get it as user_version.
inline constexpr int32_t kSqlCompatibilityLevel = 300000;

// The engine's open flags for the SQLMode values "read" (1), "update" (2) and "create" (6); 0 for any other
// text (the constants' names among them).
int sqlOpenFlagsForMode(std::u16string_view mode);
// A multiple of 8 from 512 to 32768, and exactly 1024 for a read-only open.
bool isValidSqlPageSize(int32_t pageSize, int openFlags);

struct SqlOpenRequest {
  std::string path;      // the engine's path (":memory:" for none)
  bool existed = false;  // whether the file was there before the open
  int openFlags = 0;
  bool autoCompact = false;
  int32_t pageSize = 1024;
  // The encryption key; an empty key with hasKey still reserves the codec's bytes on a new file.
  bool hasKey = false;
  std::vector<uint8_t> key;
};

// On success answers 0 with the handle and the compatibility level (the database's user_version, or the
// runtime's own for a new one). On failure the handle is closed and *db is null.
int openSqlDatabase(const SqlOpenRequest& request, sqlite3** db, int32_t* compatibilityLevel,
                    SqlDetail* detail);

}  // namespace coreplayer::storage
