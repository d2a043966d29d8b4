#include "platform/host/files/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/host/files/file_errors.h"
#include "platform/host/files/file_manager.h"

namespace host {

bool replaceFile(CTFileManager& files, const std::string& source, const std::string& destination) {
  if (source.empty() || destination.empty()) return false;
  if (std::rename(source.c_str(), destination.c_str()) == 0) return true;
  files.setLastError(fileErrorForErrno(errno));
  return false;
}

bool syncDirectory(CTFileManager& files, const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    files.setLastError(fileErrorForErrno(errno));
    return false;
  }
  bool synced = ::fsync(fd) == 0;
  if (!synced) files.setLastError(fileErrorForErrno(errno));
  ::close(fd);
  return synced;
}

}  // namespace host
