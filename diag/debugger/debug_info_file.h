// Reading a movie's debug-information file: the letters F, W, D and a version byte, then records of a u32
// tag and a body that name the movie's scripts, map their lines to code offsets, list saved breakpoints,
// carry the file's identifier and name the registers of functions. The records go into the movie's own
// debug tables; the registry (movie_registry.cpp) decides when a file is read and what the tool hears.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "player/movie/timeline/movie_debug_tables.h"

namespace diag {

// The oldest version of the file this player reads.
constexpr uint8_t kDebugInfoMinVersion = 6;

bool hasDebugInfoHeader(std::span<const uint8_t> bytes);

// What a read found, for the reports about the movie.
struct DebugInfoContents {
  std::vector<int32_t> scripts;  // the player's script ids, in file order
  int32_t lineEntries = 0;
};

// Reads the records of a file whose header was checked into `tables`. The file's script ids become the
// player's through `agent`. Tag 4, an unknown tag or a record cut short by the end of the data ends the
// read; the records before it stay.
DebugInfoContents readDebugInfo(std::span<const uint8_t> bytes, coreplayer::ScriptPlayer* movie,
                                coreplayer::MovieDebugTables& tables, coreplayer::MovieDebugAgent* agent);

}  // namespace diag
