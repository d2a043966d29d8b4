// The compiled library list: the records of the script blocks whose code is compiled into the application
// and that a movie names by a stub (the game's block, then the extension's sixteen). The builtin and the
// platform library are not in it: their loaders name their records directly.
#pragma once

#include <cstdint>

#include "vm/exec/compiled_library_record.h"

namespace game {

// The records in list order, and their count.
korvex::CompiledLibraryRecord* const* compiledLibraries();
uint64_t compiledLibraryCount();

// Installs the list with korvex::setCompiledLibraryList; called before the root movie loads.
void installCompiledLibraryList();

}  // namespace game
