// The engine's row-change notices for the length of one statement's execution, for connections with
// update listeners: each insert, delete or update of a row is handed on with its table and row id (on a
// worker the sink copies it into a message for the player's thread; the engine's mutex is held, so the sink
// must not call into the engine).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct sqlite3;

namespace coreplayer::storage {

struct SqlUpdateNotice {
  int operation = 0;  // the engine's action code: 18 insert, 9 delete, 23 update
  std::string database;
  std::string table;
  int64_t rowId = 0;
};

// The type of the update event of an engine action code: "insert", "delete", "update", else "unknown".
const char* sqlUpdateEventType(int operation);

class ScopedSqlUpdateHook {
 public:
  using Sink = std::function<void(SqlUpdateNotice&&)>;
  // Installs the hook on `db` when `sink` is set; removes it at the end of the scope.
  ScopedSqlUpdateHook(sqlite3* db, Sink sink);
  ~ScopedSqlUpdateHook();
  ScopedSqlUpdateHook(const ScopedSqlUpdateHook&) = delete;
  ScopedSqlUpdateHook& operator=(const ScopedSqlUpdateHook&) = delete;

 private:
  static void changed(void* self, int operation, const char* database, const char* table, long long rowId);
  sqlite3* db_;
  Sink sink_;
};

}  // namespace coreplayer::storage
