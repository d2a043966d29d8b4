// The script error id of an engine result code, as SQLError reports it (its text is the player's message of
// that id). Codes without an id of their own, the interrupt (9) among them, give -1.
#pragma once

#include <cstdint>

namespace coreplayer::storage {

// The runtime's own result beside the engine's: a re-key asked of a database that has no reserved bytes.
inline constexpr int kSqlResultNotEncrypted = 102;

int32_t sqlErrorIdForResult(int engineResult);

}  // namespace coreplayer::storage
