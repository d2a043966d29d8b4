// BigEndianStream: the byte buffer under the legacy AMF0 serialiser and the shared-object file images. One
// object is either a writer, which owns a growable buffer, or a reader over bytes somebody else owns. Every
// multi-byte number is big-endian. Besides numbers and strings it writes and reads the short/long tag headers
// of the movie format (code in the upper ten bits of a 16-bit word, length in the lower six, 0x3F announcing
// a 32-bit length). A read past the end sets `overrun` and answers zero, and so does every read after it, so
// a parser of untrusted bytes checks `overrun` once at its end instead of after every field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace coreplayer {

enum StringKind : int32_t {
  kStringShort = 2,  // u16 byte count
  kStringLong = 12,  // u32 byte count
};

class BigEndianStream {
 public:
  BigEndianStream() = default;
  ~BigEndianStream();
  BigEndianStream(const BigEndianStream&) = delete;
  BigEndianStream& operator=(const BigEndianStream&) = delete;

  // An empty writer (no buffer yet), or a reader over length bytes that outlive the stream.
  void initWriter();
  void initReader(const uint8_t* bytes, int32_t length);

  // ---- writing; each first makes room and writes nothing when that fails
  // Room for n more bytes at the position: the capacity doubles up to 65536, then grows by 65536, at least
  // 256, and when that is still short, the need plus 1024. A capacity of 2^31 bytes or more ends the
  // process through the collector's too-large abort.
  bool ensureRoom(int32_t n);
  void writeU8(uint8_t v);
  void writeU16(uint16_t v);
  void writeU32(uint32_t v);
  void writeDouble(double v);
  void writeBytes(const void* bytes, size_t n);
  // Kind 2 writes a u16 byte count, kind 12 a u32; any other kind writes nothing. No terminator.
  void writeString(const std::string& s, int32_t kind);
  // A tag header whose length endTagHeader fills in; the short form only for bodies under 63 bytes.
  void beginTagHeader(uint16_t code, bool longForm);
  void endTagHeader();
  // Overwrites 4 bytes at an earlier position (a length placeholder); sets overrun when they lie beyond the
  // end written so far.
  void patchU32(int32_t at, uint32_t v);

  // ---- reading
  uint8_t readU8();
  uint16_t readU16();
  uint32_t readU32();
  double readDouble();
  // The length is a u16 for kind 2, otherwise a u32. A length past the end sets overrun and answers "".
  std::string readString(int32_t kind);
  // The tag code, with its body length in *length; -1 when the header does not fit or overrun was set.
  int32_t readTagHeader(uint32_t* length);
  // Copies n bytes out (zeros past the end, with overrun).
  void readBytes(void* out, size_t n);

  bool overrun = false;
  bool isWriter = false;
  uint8_t* data = nullptr;
  int32_t position = 0;
  int32_t size = 0;
  uint16_t tagCode = 0;
  int32_t tagStart = 0;
  bool tagLong = false;

 private:
  void clear();
  // True when n bytes can be read at the position; otherwise sets overrun and moves past them.
  bool take(int32_t n);
};

}  // namespace coreplayer
