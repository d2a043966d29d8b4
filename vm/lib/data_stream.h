// The typed reads and writes shared by every script data stream (byte arrays, sockets, URL and file streams):
// DataInput and DataOutput are mixins over two primitives each (move bytes; say what is available) and a
// common virtual base, DataIOBase, holding the byte order and the object encoding. Errors, the object
// encoding of values and character sets are the stream's toplevel's; a stream reaches them through the narrow
// StreamToplevel interface, which the script toplevel implements (the base here raises errors through the
// core and knows no character set and no object format).
#pragma once

#include <cstdint>

#include "vm/core/atom.h"

namespace korvex {

class AvmCore;
class ByteArray;
class DataInput;
class DataOutput;
class String;
class Toplevel;

// The script error classes a stream raises.
enum class StreamErrorClass : int32_t {
  kError,
  kTypeError,
  kRangeError,
  kArgumentError,
  kMemoryError,
  kEOFError,
  kIOError,
};

// Ids the streams and byte arrays raise.
enum StreamErrorId : int32_t {
  kStreamOutOfMemory = 1000,
  kStreamInvalidRange = 1506,
  kStreamInvalidArgument = 1508,
  kStreamInvalidParameters = 2004,
  kStreamIndexOutOfBounds = 2006,
  kStreamNullArgument = 2007,
  kStreamInvalidEnum = 2008,
  kStreamEndOfFile = 2030,
  kStreamDecompression = 2058,
  kStreamSharedRefused = 3735,
};

// What a data stream needs of its toplevel. One per toplevel; the script toplevel overrides the virtual
// operations with the real error classes, the object serialiser and the player's code pages.
class StreamToplevel {
 public:
  // script: the script toplevel whose object encoding the streams use (none: objects cannot be encoded).
  explicit StreamToplevel(AvmCore* core, Toplevel* script = nullptr) : core_(core), script_(script) {}
  virtual ~StreamToplevel() = default;
  StreamToplevel(const StreamToplevel&) = delete;
  StreamToplevel& operator=(const StreamToplevel&) = delete;

  AvmCore* core() const { return core_; }
  Toplevel* scriptToplevel() const { return script_; }

  // Throws the error of the class with the id, "%1" filled from arg (may be null).
  [[noreturn]] void throwStreamError(StreamErrorClass cls, int32_t id, String* arg = nullptr);
  [[noreturn]] void throwStreamError(StreamErrorClass cls, int32_t id, const char* arg);

  // The object encoding of one value. Encodings below 3 are AMF0 once the host enabled it (the player's
  // toplevel does), else ArgumentError 1508 naming "objectEncoding"; the others are AMF3. Both go through
  // the script toplevel (without one, "not implemented", 1001).
  virtual Atom readObject(uint32_t encoding, DataInput* in);
  virtual void writeObject(uint32_t encoding, DataOutput* out, Atom value);
  void setAmf0Enabled(bool enabled) { amf0Enabled_ = enabled; }
  bool amf0Enabled() const { return amf0Enabled_; }

  // Character sets: the code page of a name (0 unknown), decoding count bytes read from in, encoding a
  // string onto out. The base answers 0, reads nothing and answers the empty string, writes nothing.
  virtual int32_t charsetCodePage(String* name) { return 0; }
  virtual String* readMultiByte(int32_t codePage, uint32_t count, DataInput* in);
  virtual void writeMultiByte(int32_t codePage, String* s, DataOutput* out) {}
  // Byte-array text without a byte-order mark: the system code page's decoding of the zero-terminated bytes,
  // or null to have them read as UTF-8 (the base's answer).
  virtual String* decodeSystemCodePage(const uint8_t* zeroTerminated, uint32_t length) { return nullptr; }

 protected:
  // Throws the script error (an override that returns ends the process). The base raises it through the
  // core; classes the core does not know (EOFError, IOError, MemoryError) go as plain Errors.
  virtual void raiseStreamError(StreamErrorClass cls, int32_t id, String* arg);

 private:
  AvmCore* core_;
  Toplevel* script_;
  bool amf0Enabled_ = false;
};

class DataIOBase {
 public:
  enum : uint32_t { kBigEndian = 0, kLittleEndian = 1 };

  virtual ~DataIOBase() = default;
  virtual StreamToplevel* toplevel() const = 0;

  uint32_t objectEncoding() const { return objectEncoding_; }
  void setObjectEncoding(uint32_t e) { objectEncoding_ = e; }
  uint32_t endian() const { return endian_; }
  void setEndian(uint32_t e) { endian_ = e; }
  bool littleEndian() const { return endian_ == kLittleEndian; }

  // The settings as script code sees them: "bigEndian" or "littleEndian" (an interned constant; any other
  // name is ArgumentError 2008 naming "type", null TypeError 2007 naming "endian"), and object encodings 0
  // and 3 only (ArgumentError 2008 naming "objectEncoding").
  String* endianName() const;
  void setEndianName(String* name);
  void setObjectEncodingChecked(uint32_t encoding);

  [[noreturn]] void throwEOFError() const;
  [[noreturn]] void throwRangeError() const;
  [[noreturn]] void throwMemoryError() const;

 protected:
  DataIOBase() = default;
  // Converts between the stream's order and the machine's (little-endian) order.
  uint16_t order16(uint16_t v) const { return littleEndian() ? v : __builtin_bswap16(v); }
  uint32_t order32(uint32_t v) const { return littleEndian() ? v : __builtin_bswap32(v); }
  uint64_t order64(uint64_t v) const { return littleEndian() ? v : __builtin_bswap64(v); }

 private:
  uint32_t objectEncoding_ = 3;
  uint32_t endian_ = kBigEndian;
};

class DataInput : public virtual DataIOBase {
 public:
  // Bytes that can still be read.
  virtual uint32_t available() const = 0;
  // Copies count bytes out; running past the end is the concrete stream's error (EOFError 2030).
  virtual void read(void* buffer, uint32_t count) = 0;

  bool readBoolean();
  uint8_t readUnsignedByte();
  uint16_t readUnsignedShort();
  uint32_t readUnsignedInt();
  float readFloat();
  double readDouble();
  // EOFError 2030 unless count bytes are available.
  void checkAvailable(uint32_t count);
  // count bytes as UTF-8 text (non-strict): a leading byte-order mark is skipped, the text ends at the first
  // zero byte; every one of the count bytes is consumed.
  String* readUTFBytes(uint32_t count);
  // A 16-bit length in the stream's order, then that many bytes as readUTFBytes.
  String* readUTF();
  String* readMultiByte(uint32_t count, String* charset);
  // length bytes (every available one when 0) into target at offset; the target grows to offset + length.
  void readBytes(ByteArray& target, uint32_t offset, uint32_t length);
  Atom readObject();
};

// A borrowed byte range read as a stream. A read past its end is EOFError 2030, never zeros: a cut-off
// serialised object would otherwise read the same back-referenced name for ever.
class BytesInput : public DataInput {
 public:
  BytesInput(StreamToplevel* toplevel, const uint8_t* data, uint32_t length)
      : toplevel_(toplevel), data_(data), length_(length) {}
  StreamToplevel* toplevel() const override { return toplevel_; }
  uint32_t available() const override { return length_ - position_; }
  void read(void* buffer, uint32_t count) override;

 private:
  StreamToplevel* toplevel_;
  const uint8_t* data_;
  uint32_t length_;
  uint32_t position_ = 0;
};

class DataOutput : public virtual DataIOBase {
 public:
  virtual void write(const void* buffer, uint32_t count) = 0;

  void writeBoolean(bool value);
  void writeByte(int32_t value);
  void writeShort(int32_t value);
  void writeInt(int32_t value);
  void writeFloat(float value);
  void writeDouble(double value);
  // A 16-bit byte count in the stream's order, then the UTF-8 bytes; a UTF-8 form above 65535 bytes is
  // RangeError 2006 with nothing written.
  void writeUTF(String* s);
  void writeUTFBytes(String* s);
  void writeMultiByte(String* s, String* charset);
  // length bytes of source from offset (the rest of it when 0); the offset is clamped to source's length,
  // a length beyond the end is RangeError 2006.
  void writeBytes(ByteArray& source, uint32_t offset, uint32_t length);
  void writeObject(Atom value);
};

}  // namespace korvex
