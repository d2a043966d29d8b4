// The POSIX calls behind a file object, behind one small face so that tests can count them or make them fail
// (EIO, a full disk, short writes). Each call has the POSIX call's contract: -1 with errno on failure.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>

namespace host {

class FileCalls {
 public:
  virtual ~FileCalls() = default;
  virtual int open(const char* path, int flags, mode_t mode);
  virtual ssize_t read(int fd, void* buffer, size_t count);
  virtual ssize_t write(int fd, const void* buffer, size_t count);
  virtual off_t seek(int fd, off_t offset, int whence);
  virtual int truncate(int fd, off_t length);
  virtual int sync(int fd);
  virtual int close(int fd);
};

// The calls as the system makes them.
std::shared_ptr<FileCalls> posixFileCalls();

}  // namespace host
