// SwfBitParser: the reader of all SWF data. A small value object over a counted SwfDataRef with a read
// position, the end of the data being parsed (a tag's end) and a 32-bit buffer for MSB-first bit fields. It
// never fails loudly: a read that would pass the bytes present sets the sticky `error` flag and yields 0
// (null for strings); record readers test the flag once a record is complete. The bytes present (the
// reference's `length`) are separate from `end`, because a movie's bytes may still be arriving while it
// plays.
#pragma once

#include <cstdint>

#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "player/movie/swf/sound_info.h"
#include "player/movie/swf/swf_data_ref.h"

namespace coreplayer {

class SwfBitParser {
 public:
  // `end` for data attached without an explicit end.
  static constexpr int32_t kUnboundedEnd = 0x20000000;

  SwfBitParser() = default;
  SwfBitParser(const SwfBitParser& other);
  SwfBitParser& operator=(const SwfBitParser& other);
  ~SwfBitParser();

  // Reads `length` bytes at `data` (not copied; they must outlive the parser's references) from `start`.
  // A negative length attaches nothing: data whose size is not known cannot be read.
  void attach(const uint8_t* data, int32_t start, int32_t length);
  // Shares an existing block from `start` to `end` (kUnboundedEnd when negative), the end lowered to the
  // bytes present. Without a block nothing is present and `end` is 0.
  void attachShared(SwfDataRef* block, int32_t start, int32_t end);
  SwfDataRef* dataRef() const { return dataRef_; }
  // Bytes present: the reference's length, 0 without one.
  int32_t presentLength() const;

  // Little-endian values at `position`; 0 and `error` when the bytes are not present or `error` is set.
  uint8_t readByte();
  uint16_t readU16();
  uint32_t readU32();
  int16_t readS16();
  int32_t readS32();
  // Copies min(n, end - position) bytes and returns the count; 0 without error when that is 0 or less.
  int32_t readBytes(void* destination, int32_t n);
  void skip(int32_t n);
  // The NUL-terminated string at `position` (a pointer into the data), `position` past its NUL; null and
  // `error` when no NUL lies within the bytes present.
  const char* readString();
  // A copy from the system allocator (QZgc::systemFree releases it), or null.
  char* readStringCopy();
  void skipString();
  // Up to five bytes of 7-bit groups, least significant first; the fifth byte gives all its bits.
  uint32_t readEncodedU32();
  // Validates, without moving, a font's table of `count` glyph offsets at `position` (32-bit offsets when bit
  // 3 of fontFlags is set, else signed 16-bit): the table and every offset must lie inside the data.
  bool checkOffsetTable(int32_t count, uint8_t fontFlags);
  // The tag code with `position` at the body and `end` at the body's end; -1 when the tag is not complete
  // within `limit` bytes (position back at the header, the caller waits for more data); -2 when invalid.
  int32_t readTagHeader(int32_t limit, int32_t* lengthOut);

  // Bit fields, most significant bit first. Every bit-level record starts with resetBits.
  void resetBits() {
    bitBuffer = 0;
    bitCount = 0;
  }
  uint32_t getUBits(int n);  // n from 1 to 32
  uint32_t getBits(int n);   // 0 when n <= 0
  int32_t getSBits(int n);   // sign-extended from bit n - 1; 0 when n <= 0
  uint32_t getBit() { return getUBits(1); }
  // Returns the whole unread bytes of the bit buffer to the byte stream, so that a byte read that follows
  // begins right after the last byte a bit was taken from.
  void alignToByte();

  // Records (swf_records.cpp).
  void readRect(SRECT* out);
  void readMatrix(MATRIX* out);
  void readMatrixBounded(MATRIX* out);
  void readColorTransform(ColorTransform* out, bool withAlpha);
  void readColorTransformBounded(ColorTransform* out, bool withAlpha);
  SRGB readRGBA(bool withAlpha);
  void readColor16(Color16* out, bool withAlpha);
  // With a null record the record is skipped.
  void readSoundInfo(SoundInfo* out);

  int32_t position = 0;
  int32_t tagStart = 0;
  int32_t end = 0;
  uint16_t tagCode = 0;
  bool error = false;  // sticky
  uint32_t bitBuffer = 0;
  int32_t bitCount = 0;

 private:
  bool present(int64_t offset, int64_t count) const;
  // Takes n bytes at `position` when present and no error is set; else sets `error`.
  const uint8_t* take(int32_t n);
  void refillBits();
  void setDataRef(SwfDataRef* block);

  SwfDataRef* dataRef_ = nullptr;
};

}  // namespace coreplayer
