// `ByteBuffer`, the library's byte string (packets being built, keys, nonces, peer identities, option lists);
// `BitSet`, the fragment map; and the RFC 7016 variable-length unsigned integer (VLU) and option codec. Every
// failed operation leaves the buffer's length as it was.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/p2p/rtmfp/ref_object.h"

namespace rtmfp {

// The value of a hexadecimal digit in either case, or −1.
int hexValue(char c);

class ByteBuffer : public RefObject {
 public:
  // Initialisation options.
  static constexpr uint32_t kWrap = 1;  // use the caller's memory without copying
  static constexpr uint32_t kTakeOwnership = 2;
  static constexpr uint32_t kGrowable = 4;
  static constexpr uint32_t kBounded = 8;  // the length never exceeds the limit

  ByteBuffer() = default;
  // Initialises at once; aborts when memory cannot be had.
  ByteBuffer(const void* source, uint32_t size, uint32_t options = 0);
  ~ByteBuffer() override;

  virtual bool init(const void* source, uint32_t size, uint32_t options = 0);

  uint8_t* data() const { return data_; }
  uint32_t length() const { return length_; }
  uint32_t limit() const { return limit_; }

  bool setLength(uint32_t n);
  bool extend(uint32_t n);
  bool appendBytes(const void* source, uint32_t n);
  bool appendBuffer(const ByteBuffer* other);
  bool appendHexText(const char* text);
  bool appendHexOf(const void* bytes, uint32_t n);
  bool appendHexOf(const ByteBuffer* other);

  uint32_t hash() const { return hashBytes(data_, length_); }
  static uint32_t hashBytes(const uint8_t* bytes, size_t n);
  int compare(const void* bytes, uint32_t n) const;
  int compare(const ByteBuffer* other) const;
  bool equals(const ByteBuffer* other) const { return other && compare(other) == 0; }

 private:
  uint8_t* data_ = nullptr;
  uint32_t length_ = 0;
  uint32_t limit_ = 0;
  // Bytes of memory behind `data_` (for a growable buffer, what was last allocated).
  uint32_t allocated_ = 0;
  bool ownsData_ = false;
  bool growable_ = false;
  bool bounded_ = false;
};

class BitSet : public RefObject {
 public:
  // Abort when memory cannot be had.
  explicit BitSet(uint64_t bits);
  BitSet(const void* bytes, size_t n);
  ~BitSet() override;

  bool assign(const void* bytes, size_t n);
  bool resize(uint64_t bits);
  uint64_t bitCount() const { return bits_; }
  size_t byteCount() const { return static_cast<size_t>((bits_ + 7) / 8); }
  const uint8_t* data() const { return data_; }
  bool setBit(uint64_t index, bool on);
  bool testBit(uint64_t index) const;

 private:
  uint64_t bits_ = 0;
  uint8_t* data_ = nullptr;
};

// VLU: 7 bits a byte, most significant group first, bit 7 set on all but the last byte. A null destination
// only measures (1 to 10 bytes).
int encodeVlu(uint64_t value, uint8_t* destination);
// Session IDs travel as 4 bytes, least significant first.
inline uint32_t readSessionId(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
// Fixed-width fields of the formats the library speaks besides RFC 7016 (STUN, the framed RTMP messages on
// flows), most significant byte first.
inline uint16_t readBigEndian16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}
inline uint32_t readBigEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}
inline void writeBigEndian16(uint16_t value, uint8_t* bytes) {
  bytes[0] = static_cast<uint8_t>(value >> 8);
  bytes[1] = static_cast<uint8_t>(value);
}
inline void writeBigEndian32(uint32_t value, uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}
// Bytes consumed, 0 when `data` is null, at or past `end`, or the VLU runs into `end`. Values wider than 64
// bits saturate to all ones. A null end means no bound (only for bytes the caller has already checked).
int decodeVlu(const uint8_t* data, uint64_t* value, const uint8_t* end);
// A VLU length followed by at least that many bytes before `end`: the VLU's size, else 0.
int decodeVluLength(const uint8_t* data, uint32_t* length, const uint8_t* end);
bool appendVlu(uint64_t value, ByteBuffer* buffer);
// RFC 7016 option: VLU (size of the type's VLU + n), VLU type, then the n value bytes.
bool appendOption(uint64_t type, const void* value, uint32_t n, ByteBuffer* buffer);

// One option of an option list read at `data`: its size, or 0 when the length or type VLU is malformed or the
// option runs past `end`. A zero-length option (the single byte 0, the list's marker) has no type: `value`
// is null and `hasType` false.
struct OptionView {
  bool hasType = false;
  uint64_t type = 0;
  const uint8_t* value = nullptr;
  uint32_t length = 0;
};
int decodeOption(const uint8_t* data, const uint8_t* end, OptionView* option);

}  // namespace rtmfp
