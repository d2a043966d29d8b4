// The file object every open of CTFileManager hands out: one POSIX descriptor with a logical position, the
// offset where the descriptor is known to stand, the size as last learned, and its own last error id.
// Readers see it as IVexilFileReadOnly, writers of logs and downloads as IVexilFileAppendOnly. The opening
// itself (flags, creation, the colon form of paths) is the manager's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/files/file_calls.h"

namespace host {

class CTFileManager;

class IVexilFileReadOnly {
 public:
  virtual ~IVexilFileReadOnly() = default;
  virtual bool getPosition(int64_t* out) = 0;
  virtual bool getSize(int64_t* out) = 0;
  // Origin 1 counts from 0, origin 2 from the size, anything else from the position.
  virtual bool seek(int64_t offset, int origin, int64_t* newPosition) = 0;
  // At most `count` bytes from the position; 0 bytes and true at the end.
  virtual bool read(void* buffer, size_t count, size_t* bytesRead) = 0;
  virtual const std::string& getPath() const = 0;
  virtual int32_t getLastError() const = 0;
};

class IVexilFileAppendOnly {
 public:
  virtual ~IVexilFileAppendOnly() = default;
  // Every byte at the end, when the volume has room; false with the file's last error otherwise.
  virtual bool appendWithSpaceCheck(const void* buffer, size_t count) = 0;
  virtual int32_t getLastError() const = 0;
};

class VexilFile final : public IVexilFileReadOnly, public IVexilFileAppendOnly {
 public:
  // Takes the descriptor; `owner` answers the free-space test and outlives the file.
  VexilFile(CTFileManager& owner, std::shared_ptr<FileCalls> calls, int fd, std::string path, int64_t size);
  ~VexilFile() override;
  VexilFile(const VexilFile&) = delete;
  VexilFile& operator=(const VexilFile&) = delete;

  bool getPosition(int64_t* out) override;
  bool getSize(int64_t* out) override;
  bool seek(int64_t offset, int origin, int64_t* newPosition) override;
  bool read(void* buffer, size_t count, size_t* bytesRead) override;
  const std::string& getPath() const override { return path_; }
  int32_t getLastError() const override { return lastError_; }

  // Empties the file from the position on.
  bool truncate();
  // Writes at the position; a position beyond the size first extends the file. Short writes are repeated;
  // a failure leaves 2038, or 3004 when the volume is full.
  bool write(const void* buffer, size_t count);
  bool append(const void* buffer, size_t count);
  // As write and append, refused with 3004 unless the volume has more free bytes than the owner's threshold.
  bool writeWithSpaceCheck(const void* buffer, size_t count);
  bool appendWithSpaceCheck(const void* buffer, size_t count) override;
  // Asks the system to put the file's data on storage (fsync).
  bool sync();
  void setDeleteOnClose(bool on) { deleteOnClose_ = on; }

 private:
  bool moveHandle(int64_t offset);
  bool fail(int error);
  bool hasSpace();

  CTFileManager& owner_;
  std::shared_ptr<FileCalls> calls_;
  int fd_;
  std::string path_;
  bool deleteOnClose_ = false;
  int64_t position_ = 0;
  int64_t handleOffset_;
  int64_t size_;
  int32_t lastError_ = 0;
};

}  // namespace host
