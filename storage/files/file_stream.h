// The synchronous file stream behind vexil.filesystem::FileStream's `open`: one file read and written
// through the script data streams' typed operations, with one 4096-byte block that holds either bytes read
// ahead or bytes not yet written. Blocks start on 4096-byte boundaries of the file. Pending bytes reach the
// file when the block fills, before any read, seek or truncation, and at close; every flush ends with the
// file's data on storage. A refused write (the free-space rule included) is IOError with the file's error
// (3004 for a full volume); nothing is dropped silently.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/files/file_manager.h"
#include "vm/lib/data_stream.h"

namespace coreplayer {

// The open flags of the four modes.
enum FileStreamFlags : uint32_t {
  kStreamRead = 0x01,
  kStreamWrite = 0x02,
  kStreamCreate = 0x10,
  kStreamTruncate = 0x20,
  kStreamAppend = 0x40,
};
// The flags of a mode string ("read", "write", "update", "append"; null is "read"); 0 for any other text.
uint32_t fileStreamFlagsOf(const char* mode);
// The file manager's open flags of a stream's flags.
uint32_t fileOpenFlagsOf(uint32_t streamFlags);

// What the script object sees of either stream: the typed reads and writes of the data streams over the
// stream's own, the position, truncation, close and the read-ahead limit.
class FileStreamBase : public korvex::DataInput, public korvex::DataOutput {
 public:
  virtual uint32_t flags() const = 0;
  // Closed for the script: reads, writes and the position are its 2029.
  virtual bool closed() const = 0;
  virtual int64_t position() const = 0;
  // IllegalOperationError 2037 in append mode.
  virtual void setPosition(int64_t position) = 0;
  virtual void truncate() = 0;
  virtual void close() = 0;
  virtual void setReadAhead(int64_t limit) {}
  // The script object's listeners changed (FileStreamObject's flags).
  virtual void listenersChanged() {}
  // The script object lets go (another open, or its end): a synchronous stream closes and goes; an
  // asynchronous one stops its events and goes once its thread has written what it was given.
  virtual void release() = 0;
};

class BufferedFileStream final : public FileStreamBase {
 public:
  static constexpr uint32_t kBlock = 4096;

  BufferedFileStream(korvex::StreamToplevel* toplevel, host::CTFileManager& files, uint32_t flags);
  ~BufferedFileStream() override;

  // Creates the parent directory for writing, opens the file and, in append mode, moves to its end. False
  // with the file manager's last error.
  bool open(const std::string& path);

  korvex::StreamToplevel* toplevel() const override { return toplevel_; }
  uint32_t available() const override;
  void read(void* buffer, uint32_t count) override;
  void write(const void* buffer, uint32_t count) override;

  uint32_t flags() const override { return flags_; }
  bool closed() const override { return closed_; }
  int64_t position() const override { return position_; }
  void setPosition(int64_t position) override;
  void truncate() override;
  // Flushes and closes the file; later reads and writes are the script's 2029.
  void close() override;
  void release() override { delete this; }

 private:
  void flush();
  bool seekTo(int64_t position);
  void refreshSize() const;
  [[noreturn]] void failIO(int32_t id) const;
  [[noreturn]] void failEOF() const;

  korvex::StreamToplevel* toplevel_;
  host::CTFileManager& files_;
  std::unique_ptr<host::VexilFile> file_;
  uint32_t flags_;
  bool closed_ = false;
  int64_t position_ = 0;
  mutable int64_t size_ = 0;
  // The block: file bytes [blockStart_, blockStart_ + fill_) when reading; cursor_ bytes pending at
  // blockStart_ when dirty.
  uint8_t buffer_[kBlock];
  int64_t blockStart_ = 0;
  uint32_t cursor_ = 0;
  uint32_t fill_ = 0;
  bool dirty_ = false;
};

}  // namespace coreplayer
