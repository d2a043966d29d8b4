// The player's error ids for file failures, and how a POSIX error becomes one. The mapping goes by errno
// name, never by number: the numbers differ between systems.
#pragma once

#include <cstdint>

namespace host {

enum FileErrorId : int32_t {
  kFileNoError = 0,
  kFileIOError = 2038,            // "File I/O Error."
  kFileIllegalPath = 3000,        // "Illegal path name."
  kFileAccessDenied = 3001,       // "File or directory access denied."
  kFileDoesNotExist = 3003,       // "File or directory does not exist."
  kFileNoSpace = 3004,            // "Insufficient file space."
  kFileNotAFile = 3006,           // "Not a file."
  kFileNotADirectory = 3007,      // "Not a directory."
  kFileReadOnlyMedia = 3008,      // "Read-only or write-protected media."
  kFileDirectoryNotEmpty = 3010,  // "Directory is not empty."
  kFileDestinationExists = 3011,  // "Move or copy destination already exists."
  kFileCannotDelete = 3012,       // "Cannot delete file or directory."
  kFileInUse = 3013,              // "File or directory is in use."
};

// The error id of `errno` after a failed POSIX call; anything unlisted is 2038.
int32_t fileErrorForErrno(int error);

}  // namespace host
