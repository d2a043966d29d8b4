#include "storage/files/file_stream.h"

#include <algorithm>
#include <cstring>

#include "storage/files/file_stream_object.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

namespace {

constexpr int32_t kSequenceError = 2037;
constexpr int32_t kFileIOError = 2038;
// The file objects' origin for an offset from the start of the file.
constexpr int kFromStart = 1;

}  // namespace

uint32_t fileStreamFlagsOf(const char* mode) {
  if (!mode || std::strcmp(mode, "read") == 0) return kStreamRead;
  if (std::strcmp(mode, "write") == 0) return kStreamWrite | kStreamCreate | kStreamTruncate;
  if (std::strcmp(mode, "update") == 0) return kStreamRead | kStreamWrite | kStreamCreate;
  if (std::strcmp(mode, "append") == 0) return kStreamWrite | kStreamCreate | kStreamAppend;
  return 0;
}

void FileStreamRelease::operator()(FileStreamBase* stream) const {
  stream->release();
}

uint32_t fileOpenFlagsOf(uint32_t streamFlags) {
  uint32_t open = 0;
  if (streamFlags & kStreamRead) open |= host::kOpenRead;
  if (streamFlags & kStreamWrite) open |= host::kOpenWrite;
  if (streamFlags & kStreamCreate) open |= host::kOpenCreate;
  if (streamFlags & kStreamTruncate) open |= host::kOpenTruncate;
  if (streamFlags & kStreamAppend) open |= host::kOpenAppend;
  return open;
}

BufferedFileStream::BufferedFileStream(korvex::StreamToplevel* toplevel, host::CTFileManager& files,
                                       uint32_t flags)
    : toplevel_(toplevel), files_(files), flags_(flags) {}

BufferedFileStream::~BufferedFileStream() {
  // A stream dropped without close still puts its pending bytes into the file; a failure cannot be
  // reported here.
  if (file_ && dirty_) {
    if (seekTo(blockStart_)) file_->writeWithSpaceCheck(buffer_, cursor_);
    file_->sync();
  }
}

bool BufferedFileStream::open(const std::string& path) {
  if ((flags_ & kStreamWrite) && !files_.createParentDirectory(path)) {
    if (!files_.getLastError()) files_.setLastError(kFileIOError);
    return false;
  }
  file_ = files_.openFile(path, fileOpenFlagsOf(flags_));
  if (!file_) return false;
  file_->getSize(&size_);
  if (flags_ & kStreamAppend) position_ = size_;
  return true;
}

bool BufferedFileStream::seekTo(int64_t position) {
  int64_t now = 0;
  return file_->seek(position, kFromStart, &now);
}

void BufferedFileStream::failIO(int32_t id) const {
  toplevel_->throwStreamError(korvex::StreamErrorClass::kIOError, id ? id : kFileIOError);
}

void BufferedFileStream::failEOF() const {
  toplevel_->throwStreamError(korvex::StreamErrorClass::kEOFError, korvex::kStreamEndOfFile);
}

void BufferedFileStream::refreshSize() const {
  if (file_) file_->getSize(&size_);
}

uint32_t BufferedFileStream::available() const {
  int64_t size = std::max(size_, dirty_ ? blockStart_ + cursor_ : 0);
  if (position_ >= size) {
    refreshSize();
    size = std::max(size_, dirty_ ? blockStart_ + cursor_ : 0);
  }
  const int64_t left = size - position_;
  return left <= 0 ? 0 : uint32_t(std::min<int64_t>(left, UINT32_MAX));
}

void BufferedFileStream::flush() {
  if (!dirty_) return;
  int64_t at = blockStart_;
  if (flags_ & kStreamAppend) {
    refreshSize();
    at = size_;
  }
  if (!seekTo(at) || !file_->writeWithSpaceCheck(buffer_, cursor_)) {
    dirty_ = false;
    position_ -= cursor_;
    cursor_ = fill_ = 0;
    failIO(file_->getLastError());
  }
  dirty_ = false;
  cursor_ = fill_ = 0;
  refreshSize();
  file_->sync();
}

void BufferedFileStream::read(void* out, uint32_t count) {
  if (available() < count) failEOF();
  auto* to = static_cast<uint8_t*>(out);
  while (count > 0) {
    flush();
    const bool inBlock = fill_ > 0 && position_ >= blockStart_ && position_ < blockStart_ + fill_;
    if (!inBlock && count > kBlock) {
      size_t got = 0;
      if (!seekTo(position_) || !file_->read(to, count, &got) || got != count) failEOF();
      position_ += count;
      return;
    }
    if (!inBlock) {
      blockStart_ = position_;
      const uint32_t want = kBlock - uint32_t(position_ % kBlock);
      size_t got = 0;
      if (!seekTo(position_) || !file_->read(buffer_, want, &got) || got == 0) {
        fill_ = 0;
        failEOF();
      }
      fill_ = uint32_t(got);
    }
    const uint32_t offset = uint32_t(position_ - blockStart_);
    const uint32_t piece = std::min(count, fill_ - offset);
    std::memcpy(to, buffer_ + offset, piece);
    to += piece;
    count -= piece;
    position_ += piece;
  }
}

void BufferedFileStream::write(const void* in, uint32_t count) {
  const auto* from = static_cast<const uint8_t*>(in);
  while (count > 0) {
    if (count > kBlock) {
      flush();
      fill_ = 0;
      if (flags_ & kStreamAppend) {
        refreshSize();
        position_ = size_;
      }
      if (!seekTo(position_) || !file_->writeWithSpaceCheck(from, count)) failIO(file_->getLastError());
      position_ += count;
      size_ = std::max(size_, position_);
      return;
    }
    if (!dirty_) {
      // Bytes read ahead are dropped: the new block starts at the script's position.
      blockStart_ = position_;
      cursor_ = 0;
      fill_ = kBlock - uint32_t(position_ % kBlock);
    }
    const uint32_t piece = std::min(count, fill_ - cursor_);
    std::memcpy(buffer_ + cursor_, from, piece);
    cursor_ += piece;
    dirty_ = true;
    from += piece;
    count -= piece;
    position_ += piece;
    size_ = std::max(size_, position_);
    if (cursor_ == fill_) flush();
  }
}

void BufferedFileStream::setPosition(int64_t position) {
  if (flags_ & kStreamAppend) toplevel_->scriptToplevel()->throwIllegalOperationError(kSequenceError);
  flush();
  if (fill_ > 0 && position >= blockStart_ && position < blockStart_ + fill_) {
    position_ = position;
    return;
  }
  fill_ = 0;
  int64_t now = 0;
  if (!file_->seek(position, kFromStart, &now)) failIO(file_->getLastError());
  position_ = now;
  refreshSize();
}

void BufferedFileStream::truncate() {
  flush();
  fill_ = 0;
  if (!seekTo(position_) || !file_->truncate()) failIO(file_->getLastError());
  refreshSize();
}

void BufferedFileStream::close() {
  if (closed_) return;
  closed_ = true;
  // The file goes and the stream stays closed also when the last flush fails (its error is thrown).
  struct Release {
    BufferedFileStream* stream;
    ~Release() {
      stream->file_.reset();
      stream->flags_ = 0;
      stream->dirty_ = false;
    }
  } release{this};
  if (file_) flush();
}

}  // namespace coreplayer
