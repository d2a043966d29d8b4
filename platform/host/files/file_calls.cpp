#include "platform/host/files/file_calls.h"

#include <fcntl.h>
#include <unistd.h>

namespace host {

int FileCalls::open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}
ssize_t FileCalls::read(int fd, void* buffer, size_t count) {
  return ::read(fd, buffer, count);
}
ssize_t FileCalls::write(int fd, const void* buffer, size_t count) {
  return ::write(fd, buffer, count);
}
off_t FileCalls::seek(int fd, off_t offset, int whence) {
  return ::lseek(fd, offset, whence);
}
int FileCalls::truncate(int fd, off_t length) {
  return ::ftruncate(fd, length);
}
int FileCalls::sync(int fd) {
  return ::fsync(fd);
}
int FileCalls::close(int fd) {
  return ::close(fd);
}

std::shared_ptr<FileCalls> posixFileCalls() {
  static const std::shared_ptr<FileCalls> calls = std::make_shared<FileCalls>();
  return calls;
}

}  // namespace host
