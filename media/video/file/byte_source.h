// The random-access byte sources that the progressive media reader and the ISO box parser read media through:
// a chunked memory buffer that holds a download, a local file read through the platform's file layer, and a
// temporary file that holds a large download. Every source carries its own lock, so the reader's thread and
// the main thread can share one; `acquire` and `release` bracket a run of positioned reads and keep the
// position for the next user. Seeks are capped at the length; nothing outside the bytes held is ever touched.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/threads/critical_section.h"

namespace host {
class CTFileManager;
class VexilFile;
}  // namespace host

namespace coreplayer {

class MediaByteSource {
 public:
  // The whence values of seek.
  static constexpr int kFromCurrent = 0;
  static constexpr int kFromStart = 1;
  static constexpr int kFromEnd = 2;

  virtual ~MediaByteSource() = default;
  MediaByteSource(const MediaByteSource&) = delete;
  MediaByteSource& operator=(const MediaByteSource&) = delete;

  // Takes the lock. With `restore`, a user that shares the source continues where the last release(true)
  // left it: the first acquire(true) records the current position, later ones seek back to the recorded one.
  virtual void acquire(bool restore);
  // With `save`, records the current position for the next acquire(true); then releases the lock.
  virtual void release(bool save);
  virtual bool open() = 0;
  // Whence 0 counts from the position, 1 from the start, 2 from the end, anything else stays; the new
  // position is capped at the length (it may be negative: reads there give nothing).
  virtual bool seek(int64_t offset, int whence, int64_t* position) = 0;
  // Up to `count` bytes from the position, which advances by what was copied.
  virtual bool read(void* destination, int64_t count, uint32_t* got) = 0;
  virtual bool write(const void* source, int64_t count) = 0;
  // Whether the position (the length) is valid (known); the value is written either way.
  virtual bool position(int64_t* out) = 0;
  virtual bool length(int64_t* out) = 0;
  virtual bool isOpen() = 0;
  int64_t savedPosition() const { return savedPosition_; }
  // Whether the source is a view onto a part of another source.
  virtual bool isView() const { return false; }

  // The target of a seek by the rule above.
  static int64_t seekTarget(int64_t current, int64_t length, int64_t offset, int whence);

 protected:
  MediaByteSource() = default;

  host::TMutex lock_;

 private:
  int64_t savedPosition_ = -1;
};

// A download held in memory: 16384 chunks of 256 KiB, each allocated on its first write, so at most 4 GiB.
// A write that would pass the end of the table is refused whole.
class MemoryChunkSource final : public MediaByteSource {
 public:
  static constexpr int64_t kChunkSize = 262144;
  static constexpr size_t kChunkCount = 16384;
  static constexpr int64_t kCapacity = kChunkSize * static_cast<int64_t>(kChunkCount);

  MemoryChunkSource() = default;
  bool open() override;
  bool seek(int64_t offset, int whence, int64_t* position) override;
  bool read(void* destination, int64_t count, uint32_t* got) override;
  // Writes at the position; the end of the write becomes the length, even in the middle of the bytes held.
  bool write(const void* source, int64_t count) override;
  bool position(int64_t* out) override;
  bool length(int64_t* out) override;
  bool isOpen() override;

 private:
  std::array<std::unique_ptr<uint8_t[]>, kChunkCount> chunks_;
  int64_t length_ = 0;
  int64_t position_ = 0;
  bool opened_ = true;
};

// The two sources over a platform file object; without a file, seek and position report -1, read and
// length 0.
class PlatformFileSource : public MediaByteSource {
 public:
  ~PlatformFileSource() override;
  bool seek(int64_t offset, int whence, int64_t* position) override;
  bool read(void* destination, int64_t count, uint32_t* got) override;
  bool position(int64_t* out) override;
  bool length(int64_t* out) override;
  bool isOpen() override { return inner_ != nullptr; }

 protected:
  explicit PlatformFileSource(host::CTFileManager& files);
  host::CTFileManager& files_;
  std::unique_ptr<host::VexilFile> inner_;
};

// A local file, read only. `path` is the native path, already resolved from its URL by the caller.
class FileSource final : public PlatformFileSource {
 public:
  FileSource(host::CTFileManager& files, std::string path);
  bool open() override;
  bool write(const void* source, int64_t count) override;

 private:
  std::string path_;
};

// A large download kept in a fresh file of the sandbox's private temporary directory, removed when it goes.
class CacheFileSource final : public PlatformFileSource {
 public:
  explicit CacheFileSource(host::CTFileManager& files);
  bool open() override;
  // Refused when the volume is nearly full, like every download writer.
  bool write(const void* source, int64_t count) override;
  // Starts over with a fresh empty file (true without one open).
  bool reopen();
};

}  // namespace coreplayer
