// The restricted parse of a script statement's text: the text is the caller's own SQL, compiled as one
// statement with the engine's authorizer refusing what script statements may not do (PRAGMA, ATTACH and
// DETACH, the transaction and savepoint statements, ANALYZE, CREATE VIRTUAL TABLE, reads of the engine's
// own "sqlite_" tables) and, since the authorizer never sees it, VACUUM by its keyword. The connection's own
// operations prepare their statements unrestricted.
#pragma once

#include <cstdint>
#include <string_view>

#include "storage/sql/sql_detail.h"

struct sqlite3;
struct sqlite3_stmt;

namespace coreplayer::storage {

// Engine action codes of the statement kinds that report rows affected or rows.
inline constexpr int32_t kSqlKindDelete = 9;
inline constexpr int32_t kSqlKindInsert = 18;
inline constexpr int32_t kSqlKindSelect = 21;
inline constexpr int32_t kSqlKindUpdate = 23;

// Prepares the first statement of `text` (UTF-16). On success answers 0 with *statement set and, when *kind
// is -1, *kind set to the action code of the statement. A refused statement answers 1 with the refusal's
// detail id and message; any other failure answers the engine's result with its message. The handle's own
// authorizer is cleared afterwards.
int prepareRestricted(sqlite3* db, std::u16string_view text, sqlite3_stmt** statement, int32_t* kind,
                      SqlDetail* detail);

}  // namespace coreplayer::storage
