#include "platform/host/files/vexil_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/host/files/file_errors.h"
#include "platform/host/files/file_manager.h"

namespace host {

VexilFile::VexilFile(CTFileManager& owner, std::shared_ptr<FileCalls> calls, int fd, std::string path,
                     int64_t size)
    : owner_(owner),
      calls_(std::move(calls)),
      fd_(fd),
      path_(std::move(path)),
      handleOffset_(size),
      size_(size) {}

VexilFile::~VexilFile() {
  calls_->close(fd_);
  if (deleteOnClose_) ::unlink(path_.c_str());
}

bool VexilFile::getPosition(int64_t* out) {
  *out = position_;
  return true;
}

bool VexilFile::getSize(int64_t* out) {
  *out = size_;
  return true;
}

bool VexilFile::seek(int64_t offset, int origin, int64_t* newPosition) {
  const int64_t base = origin == 1 ? 0 : origin == 2 ? size_ : position_;
  // A failed seek keeps the position: a later write must not land at an offset nobody asked for.
  if ((offset > 0 && base > INT64_MAX - offset) || (offset < 0 && base + offset < 0)) {
    lastError_ = kFileIOError;
    *newPosition = position_;
    return false;
  }
  position_ = base + offset;
  lastError_ = 0;
  *newPosition = position_;
  return true;
}

bool VexilFile::moveHandle(int64_t offset) {
  const off_t at = calls_->seek(fd_, static_cast<off_t>(offset), SEEK_SET);
  if (at < 0) return false;
  handleOffset_ = at;
  return true;
}

bool VexilFile::fail(int error) {
  lastError_ = fileErrorForErrno(error);
  return false;
}

bool VexilFile::read(void* buffer, size_t count, size_t* bytesRead) {
  *bytesRead = 0;
  const bool pending = lastError_ != 0;
  lastError_ = 0;
  if (position_ >= size_ || count == 0) return true;
  if ((pending || handleOffset_ != position_) && !moveHandle(position_)) return fail(errno);
  ssize_t n;
  do {
    n = calls_->read(fd_, buffer, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return fail(errno);
  position_ += n;
  handleOffset_ += n;
  *bytesRead = static_cast<size_t>(n);
  return true;
}

bool VexilFile::write(const void* buffer, size_t count) {
  const bool pending = lastError_ != 0;
  lastError_ = 0;
  if (size_ < position_) {
    if (calls_->truncate(fd_, static_cast<off_t>(position_)) != 0) return fail(errno);
    size_ = position_;
    if (!moveHandle(position_)) return fail(errno);
  } else if ((pending || handleOffset_ != position_) && !moveHandle(position_)) {
    return fail(errno);
  }
  size_t done = 0;
  int error = 0;
  while (done < count) {
    const ssize_t n = calls_->write(fd_, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    // A write that makes no progress would loop for ever; the volume is treated as failing.
    if (n == 0) {
      error = EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  position_ += static_cast<int64_t>(done);
  const off_t end = calls_->seek(fd_, 0, SEEK_END);
  if (end >= 0) handleOffset_ = size_ = end;
  // A failed write reports only a full volume apart; everything else is an I/O error.
  if (error != 0) return fail(error == ENOSPC || error == EDQUOT ? error : EIO);
  if (end < 0) return fail(EIO);
  return true;
}

bool VexilFile::append(const void* buffer, size_t count) {
  lastError_ = 0;
  const off_t end = calls_->seek(fd_, 0, SEEK_END);
  if (end < 0) return fail(errno);
  position_ = handleOffset_ = size_ = end;
  return write(buffer, count);
}

bool VexilFile::hasSpace() {
  if (owner_.freeSpace(path_) > owner_.minimumFreeBytesForWrites()) return true;
  lastError_ = kFileNoSpace;
  return false;
}

bool VexilFile::writeWithSpaceCheck(const void* buffer, size_t count) {
  return hasSpace() && write(buffer, count);
}

bool VexilFile::appendWithSpaceCheck(const void* buffer, size_t count) {
  return hasSpace() && append(buffer, count);
}

bool VexilFile::truncate() {
  lastError_ = 0;
  if (calls_->truncate(fd_, static_cast<off_t>(position_)) != 0) return fail(errno);
  handleOffset_ = size_ = position_;
  return moveHandle(position_) || fail(errno);
}

bool VexilFile::sync() {
  lastError_ = 0;
  return calls_->sync(fd_) == 0 || fail(errno);
}

}  // namespace host
