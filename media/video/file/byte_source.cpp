// The byte sources: the chunked memory buffer, and the two sources over a platform file object, which share
// their forwarding.
#include "media/video/file/byte_source.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "platform/host/files/file_manager.h"
#include "platform/host/files/vexil_file.h"

namespace coreplayer {

void MediaByteSource::acquire(bool restore) {
  lock_.section.lock();
  if (!restore) return;
  if (savedPosition_ == -1) {
    position(&savedPosition_);
  } else {
    int64_t at = 0;
    seek(savedPosition_, kFromStart, &at);
  }
}

void MediaByteSource::release(bool save) {
  if (save) position(&savedPosition_);
  lock_.section.unlock();
}

int64_t MediaByteSource::seekTarget(int64_t current, int64_t length, int64_t offset, int whence) {
  // Saturating: a hostile offset must not wrap a position into the bytes held.
  auto add = [](int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
      return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
  };
  int64_t target = current;
  if (whence == kFromCurrent)
    target = add(current, offset);
  else if (whence == kFromStart)
    target = offset;
  else if (whence == kFromEnd)
    target = add(length, offset);
  return std::min(target, length);
}

// MemoryChunkSource

bool MemoryChunkSource::open() {
  opened_ = true;
  return true;
}

bool MemoryChunkSource::isOpen() {
  return opened_;
}

bool MemoryChunkSource::seek(int64_t offset, int whence, int64_t* position) {
  position_ = seekTarget(position_, length_, offset, whence);
  *position = position_;
  return true;
}

bool MemoryChunkSource::read(void* destination, int64_t count, uint32_t* got) {
  *got = 0;
  if (count <= 0 || position_ < 0) return true;
  const int64_t end = position_ + std::min(count, length_ - position_);
  auto* out = static_cast<uint8_t*>(destination);
  int64_t copied = 0;
  while (position_ < end) {
    const int64_t inChunk = position_ % kChunkSize;
    const int64_t n = std::min(end - position_, kChunkSize - inChunk);
    std::memcpy(out + copied, chunks_[static_cast<size_t>(position_ / kChunkSize)].get() + inChunk,
                static_cast<size_t>(n));
    copied += n;
    position_ += n;
  }
  if (copied > std::numeric_limits<uint32_t>::max()) {
    *got = std::numeric_limits<uint32_t>::max();
    return false;
  }
  *got = static_cast<uint32_t>(copied);
  return true;
}

bool MemoryChunkSource::write(const void* source, int64_t count) {
  if (count <= 0 || position_ < 0) return true;
  // Past the table the download cannot be held; refusing it whole lets the reader close the stream.
  if (count > kCapacity - position_) return false;
  const auto* in = static_cast<const uint8_t*>(source);
  int64_t at = position_;
  int64_t done = 0;
  while (done < count) {
    auto& chunk = chunks_[static_cast<size_t>(at / kChunkSize)];
    if (!chunk) {
      chunk.reset(new (std::nothrow) uint8_t[kChunkSize]);
      if (!chunk) return false;
    }
    const int64_t inChunk = at % kChunkSize;
    const int64_t n = std::min(count - done, kChunkSize - inChunk);
    std::memcpy(chunk.get() + inChunk, in + done, static_cast<size_t>(n));
    done += n;
    at += n;
  }
  position_ = at;
  length_ = at;
  return true;
}

bool MemoryChunkSource::position(int64_t* out) {
  *out = position_;
  return position_ >= 0;
}

bool MemoryChunkSource::length(int64_t* out) {
  *out = length_;
  return length_ >= 0;
}

// The file sources' forwarding: without a file, seek and position report -1, read and length 0.

namespace {

bool fileSourceSeek(host::VexilFile* file, int64_t offset, int whence, int64_t* position) {
  *position = -1;
  int64_t current = 0;
  int64_t size = 0;
  if (!file || !file->getPosition(&current) || !file->getSize(&size)) return false;
  // A negative target is refused by the file, which keeps its position.
  return file->seek(MediaByteSource::seekTarget(current, size, offset, whence), MediaByteSource::kFromStart,
                    position);
}

bool fileSourceRead(host::VexilFile* file, void* destination, int64_t count, uint32_t* got) {
  *got = 0;
  if (!file) return false;
  if (count <= 0) return true;
  // A file read may stop short; the sources answer with everything up to the end.
  const size_t wanted = static_cast<size_t>(std::min<int64_t>(count, std::numeric_limits<uint32_t>::max()));
  auto* out = static_cast<uint8_t*>(destination);
  size_t total = 0;
  while (total < wanted) {
    size_t n = 0;
    if (!file->read(out + total, wanted - total, &n)) {
      *got = static_cast<uint32_t>(total);
      return false;
    }
    if (n == 0) break;
    total += n;
  }
  *got = static_cast<uint32_t>(total);
  return true;
}

bool fileSourcePosition(host::VexilFile* file, int64_t* out) {
  *out = -1;
  return file && file->getPosition(out);
}

bool fileSourceLength(host::VexilFile* file, int64_t* out) {
  *out = 0;
  return file && file->getSize(out);
}

}  // namespace

// PlatformFileSource

PlatformFileSource::PlatformFileSource(host::CTFileManager& files) : files_(files) {}

PlatformFileSource::~PlatformFileSource() {
  host::CriticalSectionLock hold(lock_);
  inner_.reset();
}

bool PlatformFileSource::seek(int64_t offset, int whence, int64_t* position) {
  return fileSourceSeek(inner_.get(), offset, whence, position);
}
bool PlatformFileSource::read(void* destination, int64_t count, uint32_t* got) {
  return fileSourceRead(inner_.get(), destination, count, got);
}
bool PlatformFileSource::position(int64_t* out) {
  return fileSourcePosition(inner_.get(), out);
}
bool PlatformFileSource::length(int64_t* out) {
  return fileSourceLength(inner_.get(), out);
}

// FileSource

FileSource::FileSource(host::CTFileManager& files, std::string path)
    : PlatformFileSource(files), path_(std::move(path)) {}

bool FileSource::open() {
  host::CriticalSectionLock hold(lock_);
  inner_ = files_.openFile(path_, host::kOpenRead);
  return inner_ != nullptr;
}

bool FileSource::write(const void*, int64_t) {
  return false;
}

// CacheFileSource

CacheFileSource::CacheFileSource(host::CTFileManager& files) : PlatformFileSource(files) {}

bool CacheFileSource::open() {
  host::CriticalSectionLock hold(lock_);
  inner_ = files_.openTemporaryFile();
  return inner_ != nullptr;
}

bool CacheFileSource::reopen() {
  if (!inner_) return true;
  host::CriticalSectionLock hold(lock_);
  inner_.reset();
  return open();
}

bool CacheFileSource::write(const void* source, int64_t count) {
  if (!inner_) return false;
  if (count <= 0) return true;
  return inner_->writeWithSpaceCheck(source, static_cast<size_t>(count));
}

}  // namespace coreplayer
