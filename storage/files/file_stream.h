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

class BufferedFileStream final : public korvex::DataInput, public korvex::DataOutput {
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

  uint32_t flags() const { return flags_; }
  bool closed() const { return closed_; }
  int64_t position() const { return position_; }
  // IllegalOperationError 2037 in append mode.
  void setPosition(int64_t position);
  void truncate();
  // Flushes and closes the file; later reads and writes are the script's 2029.
  void close();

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
