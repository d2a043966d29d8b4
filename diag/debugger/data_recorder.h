// `DataRecorder`, the growable little-endian byte buffer in which every debugger message is assembled and
// the transport's receive buffer collects bytes. It grows by the debugger's own rule (twice the written
// length plus the request plus 8 KiB) and never shrinks; a size past the signed 32-bit range ends the process
// through the collector's too-large-allocation abort, so callers bound outside lengths before appending.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace diag {

class DataRecorder {
 public:
  static constexpr int32_t kInitialCapacity = 1024;

  DataRecorder();
  virtual ~DataRecorder();
  DataRecorder(const DataRecorder&) = delete;
  DataRecorder& operator=(const DataRecorder&) = delete;

  const uint8_t* data() const { return data_; }
  int32_t length() const { return length_; }
  int32_t capacity() const { return capacity_; }

  void appendU8(uint8_t value);
  void appendU16(uint16_t value);
  void appendU32(uint32_t value);
  void appendU64(uint64_t value);
  void appendBytes(const void* bytes, size_t count);
  // The characters and their terminating 0; a null string is the 0 alone.
  void appendCString(const char* text);
  void appendString(std::string_view text);
  // Overwrites 4 bytes already written (a message's length word once its payload is known).
  void patchU32(int32_t offset, uint32_t value);

  // Removes the first n bytes (at most length) and moves the rest to the front.
  void consume(int32_t n);
  // Zero-fills the whole block: a cleared message buffer keeps nothing the tool was sent.
  void clear();

 private:
  void reserve(size_t n);

  uint8_t* data_;
  int32_t capacity_;
  int32_t length_ = 0;
};

}  // namespace diag
