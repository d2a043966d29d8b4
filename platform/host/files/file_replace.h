// Atomic replacement of a data file beside the file manager's own operations (whose rename never replaces):
// the caller writes and syncs a temporary file in the target's directory, moves it over the target in one
// step and syncs the directory, so that a crash at any moment leaves the old file or the new one.
#pragma once

#include <string>

namespace host {

class CTFileManager;

// Moves source over destination (an existing destination is replaced, never deleted first); false with
// the manager's last error set on failure.
bool replaceFile(CTFileManager& files, const std::string& source, const std::string& destination);
// Puts the directory's entries on storage (fsync of the directory).
bool syncDirectory(CTFileManager& files, const std::string& path);

}  // namespace host
