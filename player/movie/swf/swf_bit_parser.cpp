// Byte, string, variable-length and bit-field reads of SwfBitParser, and tag headers. Every read checks the
// bytes present before touching them; a failed read sets the sticky error flag and leaves `position` where it
// was.
#include "player/movie/swf/swf_bit_parser.h"

#include <algorithm>
#include <cstring>

#include "player/core/util/cstring.h"

namespace coreplayer {

SwfBitParser::SwfBitParser(const SwfBitParser& other)
    : position(other.position),
      tagStart(other.tagStart),
      end(other.end),
      tagCode(other.tagCode),
      error(other.error),
      bitBuffer(other.bitBuffer),
      bitCount(other.bitCount) {
  setDataRef(other.dataRef_);
}

SwfBitParser& SwfBitParser::operator=(const SwfBitParser& other) {
  if (this == &other) return *this;
  setDataRef(other.dataRef_);
  position = other.position;
  tagStart = other.tagStart;
  end = other.end;
  tagCode = other.tagCode;
  error = other.error;
  bitBuffer = other.bitBuffer;
  bitCount = other.bitCount;
  return *this;
}

SwfBitParser::~SwfBitParser() {
  SwfDataRef::release(dataRef_);
}

void SwfBitParser::setDataRef(SwfDataRef* block) {
  if (block == dataRef_) return;
  if (block) block->refCount++;
  SwfDataRef::release(dataRef_);
  dataRef_ = block;
}

void SwfBitParser::attach(const uint8_t* data, int32_t start, int32_t length) {
  position = start;
  if (length < 0) {
    // Reading data of unknown size would be bounded by nothing; attach none instead.
    setDataRef(nullptr);
    end = 0;
    return;
  }
  SwfDataRef::create(&dataRef_, data, length);
  end = length;
}

void SwfBitParser::attachShared(SwfDataRef* block, int32_t start, int32_t newEnd) {
  setDataRef(block);
  position = start;
  if (!block) {
    end = 0;
    return;
  }
  end = newEnd < 0 ? kUnboundedEnd : newEnd;
  end = std::min(end, std::max(block->length, 0));
}

int32_t SwfBitParser::presentLength() const {
  return dataRef_ ? std::max(dataRef_->length, 0) : 0;
}

bool SwfBitParser::present(int64_t offset, int64_t count) const {
  return dataRef_ && offset >= 0 && count >= 0 && offset + count <= presentLength();
}

const uint8_t* SwfBitParser::take(int32_t n) {
  if (error || !present(position, n)) {
    error = true;
    return nullptr;
  }
  const uint8_t* p = dataRef_->data + position;
  position += n;
  return p;
}

uint8_t SwfBitParser::readByte() {
  const uint8_t* p = take(1);
  return p ? p[0] : 0;
}

uint16_t SwfBitParser::readU16() {
  const uint8_t* p = take(2);
  return p ? static_cast<uint16_t>(p[0] | p[1] << 8) : 0;
}

uint32_t SwfBitParser::readU32() {
  const uint8_t* p = take(4);
  return p ? uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24 : 0;
}

int16_t SwfBitParser::readS16() {
  return static_cast<int16_t>(readU16());
}

int32_t SwfBitParser::readS32() {
  return static_cast<int32_t>(readU32());
}

int32_t SwfBitParser::readBytes(void* destination, int32_t n) {
  if (error) return 0;
  int64_t count = std::min<int64_t>(n, int64_t{end} - position);
  if (count <= 0) return 0;
  if (!present(position, count)) {
    error = true;
    return 0;
  }
  std::memcpy(destination, dataRef_->data + position, static_cast<size_t>(count));
  position += static_cast<int32_t>(count);
  return static_cast<int32_t>(count);
}

void SwfBitParser::skip(int32_t n) {
  if (!present(position, n)) {
    error = true;
    return;
  }
  position += n;
}

const char* SwfBitParser::readString() {
  if (error || !present(position, 0)) {
    error = true;
    return nullptr;
  }
  const uint8_t* start = dataRef_->data + position;
  // Nothing left (an empty stream has no data at all): no terminator.
  const size_t left = static_cast<size_t>(presentLength() - position);
  const void* nul = left ? std::memchr(start, 0, left) : nullptr;
  if (!nul) {
    error = true;
    return nullptr;
  }
  position += static_cast<int32_t>(static_cast<const uint8_t*>(nul) - start) + 1;
  return reinterpret_cast<const char*>(start);
}

char* SwfBitParser::readStringCopy() {
  return duplicateString(readString());
}

void SwfBitParser::skipString() {
  readString();
}

uint32_t SwfBitParser::readEncodedU32() {
  if (error) return 0;
  uint32_t value = 0;
  for (int i = 0; i < 5; i++) {
    if (!present(int64_t{position} + i, 1)) {
      error = true;
      return 0;
    }
    uint8_t byte = dataRef_->data[position + i];
    value |= i < 4 ? uint32_t{byte & 0x7Fu} << (7 * i) : uint32_t{byte} << 28;
    if (!(byte & 0x80) || i == 4) {
      position += i + 1;
      return value;
    }
  }
  return value;
}

bool SwfBitParser::checkOffsetTable(int32_t count, uint8_t fontFlags) {
  int64_t size = (fontFlags & 0x08) ? 4 : 2;
  int64_t tableEnd = int64_t{position} + int64_t{count} * size;
  bool ok = !error && count >= 0 && position >= 0 && tableEnd <= end && tableEnd < presentLength();
  for (int32_t i = 0; ok && i < count; i++) {
    const uint8_t* p = dataRef_->data + position + i * size;
    int64_t offset = size == 4 ? static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 |
                                                      uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24)
                               : static_cast<int16_t>(p[0] | p[1] << 8);
    int64_t at = int64_t{position} + offset;
    ok = at < end && at < presentLength();
  }
  if (!ok) error = true;
  return ok;
}

int32_t SwfBitParser::readTagHeader(int32_t limit, int32_t* lengthOut) {
  if (error || position < 0 || position > presentLength()) {
    error = true;
    return -2;
  }
  tagStart = position;
  if (int64_t{limit} - position < 2) return -1;
  uint16_t header = readU16();  // not present: error, header 0
  tagCode = header;
  int64_t length = header & 0x3F;
  if (length == 0x3F) {
    if (int64_t{limit} - tagStart < 6) {
      position = tagStart;
      return -1;
    }
    length = readS32();  // not present: error, length 0
    if (length < 0) return -2;
  }
  int64_t bodyEnd = int64_t{position} + length;
  if (bodyEnd > limit) {
    position = tagStart;
    return -1;
  }
  end = static_cast<int32_t>(bodyEnd);
  if (lengthOut) *lengthOut = static_cast<int32_t>(length);
  tagCode = static_cast<uint16_t>(header >> 6);
  return header >> 6;
}

void SwfBitParser::refillBits() {
  uint32_t bits = 0;
  int32_t length = presentLength();
  if (position > length || position < 0) {
    error = true;
  } else {
    for (int i = 0; i < 4; i++) {
      int64_t p = int64_t{position} + i;
      if (p < length) bits |= uint32_t{dataRef_->data[p]} << (24 - 8 * i);
    }
  }
  // The position moves on by 4 whatever was present; the end of the int range ends the reading.
  if (position > INT32_MAX - 4)
    error = true;
  else
    position += 4;
  bitBuffer = bits;
  bitCount = 32;
}

uint32_t SwfBitParser::getUBits(int n) {
  if (n <= 0) return 0;
  n = std::min(n, 32);
  uint64_t result = 0;
  if (n > bitCount) {
    int need = n - bitCount;
    result = bitCount > 0 ? uint64_t{bitBuffer >> (32 - bitCount)} << need : 0;
    refillBits();
    n = need;
  }
  result |= bitBuffer >> (32 - n);
  bitBuffer = n == 32 ? 0 : bitBuffer << n;
  bitCount -= n;
  return static_cast<uint32_t>(result);
}

uint32_t SwfBitParser::getBits(int n) {
  return n <= 0 ? 0 : getUBits(n);
}

int32_t SwfBitParser::getSBits(int n) {
  if (n <= 0) return 0;
  uint32_t v = getUBits(n);
  if (n < 32 && (v & (1u << (n - 1)))) v |= ~0u << n;
  return static_cast<int32_t>(v);
}

void SwfBitParser::alignToByte() {
  if (bitCount < 8) return;
  position -= bitCount / 8;
  bitCount %= 8;
}

}  // namespace coreplayer
