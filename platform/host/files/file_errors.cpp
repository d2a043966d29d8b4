#include "platform/host/files/file_errors.h"

#include <cerrno>

namespace host {

int32_t fileErrorForErrno(int error) {
  switch (error) {
    case EPERM:
      return kFileNotAFile;
    case ENOENT:
      return kFileDoesNotExist;
    case EACCES:
      return kFileAccessDenied;
    case EBUSY:
      return kFileInUse;
    case EEXIST:
      return kFileDestinationExists;
    case ENOTDIR:
      return kFileNotADirectory;
    case EINVAL:
    case ELOOP:
    case ENAMETOOLONG:
      return kFileIllegalPath;
    case ENOSPC:
    case EDQUOT:
      return kFileNoSpace;
    case EROFS:
      return kFileReadOnlyMedia;
    case ENOTEMPTY:
      return kFileDirectoryNotEmpty;
    default:
      return kFileIOError;
  }
}

}  // namespace host
