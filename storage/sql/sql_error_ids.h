// The script error id of an engine result code, as SQLError reports it (its text is the player's message of
// that id). Codes without an id of their own, the interrupt (9) among them, give -1. And the detail id of
// an engine message, from the table of the engine's message patterns.
#pragma once

#include <cstdint>

#include "storage/sql/sql_detail.h"

namespace coreplayer::storage {

// The runtime's own result beside the engine's: a re-key asked of a database that has no reserved bytes.
inline constexpr int kSqlResultNotEncrypted = 102;

int32_t sqlErrorIdForResult(int engineResult);

// A detail that carries the engine's message alone (detail id 0 or -1) and whose message matches one of the
// engine's patterns gets that pattern's id; a name the message carries becomes the detail's argument and
// is shown in quotes ("no such table: 'x'"; a qualified name gives two arguments). True when the detail got
// an id.
bool assignSqlEngineDetailId(SqlDetail* detail);

}  // namespace coreplayer::storage
