// Reading one received debugger message: a bounded reader over its id and payload, where every read past the
// end yields 0 or an empty string and sets a flag that stays set, so a short command runs with zeros for the
// fields the tool left out; and the framer that cuts the received stream into messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "diag/debugger/data_recorder.h"

namespace diag {

class MessageReader {
 public:
  explicit MessageReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint8_t readU8() { return static_cast<uint8_t>(readLittleEndian(1)); }
  uint16_t readU16() { return static_cast<uint16_t>(readLittleEndian(2)); }
  uint32_t readU32() { return static_cast<uint32_t>(readLittleEndian(4)); }
  uint64_t readU64() { return readLittleEndian(8); }
  // The text up to its 0 byte (which is consumed); empty and failed when no 0 byte is left.
  std::string_view readString();
  // The remaining bytes.
  std::span<const uint8_t> rest() const { return bytes_.subspan(offset_); }

  bool failed() const { return failed_; }
  bool atEnd() const { return offset_ >= bytes_.size(); }

 private:
  uint64_t readLittleEndian(size_t width);

  std::span<const uint8_t> bytes_;
  size_t offset_ = 0;
  bool failed_ = false;
};

// A code location: a script of a movie and a line in it. The player keeps breakpoints in the narrow form
// (script id in the low 16 bits, line in the high 16); the wire carries that word or, with the tool's
// wide-line option, the two values as u32 each.
struct CodeLocation {
  uint32_t script = 0;
  uint32_t line = 0;

  static CodeLocation fromNarrow(uint32_t word) { return {word & 0xFFFF, word >> 16}; }
  uint32_t narrow() const { return (script & 0xFFFF) | (line << 16); }
  bool operator==(const CodeLocation&) const = default;
};

CodeLocation readLocation(MessageReader& reader, bool wide);
void appendLocation(DataRecorder& out, CodeLocation location, bool wide);

// Cuts the received byte stream into messages (id and payload, without the length word). A length word past
// the accepted payload size breaks the stream for good: the caller closes the connection, and nothing of the
// announced size is ever allocated.
class MessageFramer {
 public:
  enum class Status { kNeedMore, kMessage, kBroken };

  // Appends received bytes; refused (false) once the stream is broken.
  bool append(const void* bytes, size_t count);
  // The first complete message, when there is one; it stays first until drop.
  Status front(std::span<const uint8_t>* message);
  void drop();
  bool broken() const { return broken_; }
  int32_t buffered() const { return buffer_.length(); }

 private:
  DataRecorder buffer_;
  bool broken_ = false;
};

}  // namespace diag
