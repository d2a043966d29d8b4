// The writer grows its buffer by the fixed rule of ensureRoom, so image sizes (and the allocation pattern
// that benchmarks see) are the same on every run; the reader never allocates for a length it has not checked.
#include "net/rtmp/big_endian_stream.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "vm/gc/enter_frame.h"

namespace coreplayer {

BigEndianStream::~BigEndianStream() {
  if (isWriter) std::free(data);
}

void BigEndianStream::clear() {
  if (isWriter) std::free(data);
  overrun = false;
  isWriter = false;
  data = nullptr;
  position = 0;
  size = 0;
  tagCode = 0;
  tagStart = 0;
  tagLong = false;
}

void BigEndianStream::initWriter() {
  clear();
  isWriter = true;
}

void BigEndianStream::initReader(const uint8_t* bytes, int32_t length) {
  clear();
  data = const_cast<uint8_t*>(bytes);
  size = length < 0 ? 0 : length;
}

bool BigEndianStream::ensureRoom(int32_t n) {
  if (!isWriter) return false;
  int64_t needed = int64_t(position) + n;
  if (size >= needed) return true;
  int64_t grown = size <= 65536 ? int64_t(size) * 2 : int64_t(size) + 65536;
  if (grown < 256) grown = 256;
  if (grown < needed) grown = needed + 1024;
  if (grown > std::numeric_limits<int32_t>::max()) QZgc::abortTooLargeAllocation();
  auto* fresh = static_cast<uint8_t*>(std::malloc(size_t(grown)));
  if (!fresh) return false;
  if (data && position > 0) std::memcpy(fresh, data, size_t(position));
  std::free(data);
  data = fresh;
  size = int32_t(grown);
  return true;
}

void BigEndianStream::writeBytes(const void* bytes, size_t n) {
  if (n > size_t(std::numeric_limits<int32_t>::max())) QZgc::abortTooLargeAllocation();
  if (!ensureRoom(int32_t(n))) return;
  if (n) std::memcpy(data + position, bytes, n);
  position += int32_t(n);
}

void BigEndianStream::writeU8(uint8_t v) {
  writeBytes(&v, 1);
}

void BigEndianStream::writeU16(uint16_t v) {
  uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
  writeBytes(b, 2);
}

void BigEndianStream::writeU32(uint32_t v) {
  uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  writeBytes(b, 4);
}

void BigEndianStream::writeDouble(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = uint8_t(bits >> (56 - 8 * i));
  writeBytes(b, 8);
}

void BigEndianStream::writeString(const std::string& s, int32_t kind) {
  if (kind == kStringShort) {
    writeU16(uint16_t(s.size()));
  } else if (kind == kStringLong) {
    writeU32(uint32_t(s.size()));
  } else {
    return;
  }
  writeBytes(s.data(), s.size());
}

void BigEndianStream::beginTagHeader(uint16_t code, bool longForm) {
  tagCode = code;
  tagLong = longForm;
  tagStart = position;
  writeU16(0);
  if (longForm) writeU32(0);
}

void BigEndianStream::endTagHeader() {
  int32_t end = position;
  if (tagStart + (tagLong ? 6 : 2) > end) return;  // the header itself was never written
  int32_t length = end - tagStart - (tagLong ? 6 : 2);
  position = tagStart;
  if (tagLong) {
    writeU16(uint16_t(tagCode * 64 + 63));
    writeU32(uint32_t(length));
  } else {
    writeU16(uint16_t(tagCode * 64 + length));
  }
  position = end;
  tagCode = 0;
}

void BigEndianStream::patchU32(int32_t at, uint32_t v) {
  if (at < 0 || int64_t(at) + 4 > position) {
    overrun = true;
    return;
  }
  uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  std::memcpy(data + at, b, 4);
}

bool BigEndianStream::take(int32_t n) {
  if (!overrun && int64_t(position) + n <= size && position >= 0) return true;
  overrun = true;
  if (int64_t(position) + n <= std::numeric_limits<int32_t>::max()) position += n;
  return false;
}

uint8_t BigEndianStream::readU8() {
  if (!take(1)) return 0;
  return data[position++];
}

uint16_t BigEndianStream::readU16() {
  if (!take(2)) return 0;
  uint16_t v = uint16_t(data[position] << 8 | data[position + 1]);
  position += 2;
  return v;
}

uint32_t BigEndianStream::readU32() {
  if (!take(4)) return 0;
  const uint8_t* p = data + position;
  position += 4;
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

double BigEndianStream::readDouble() {
  uint64_t high = readU32();
  uint64_t bits = high << 32 | readU32();
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

void BigEndianStream::readBytes(void* out, size_t n) {
  if (n > size_t(std::numeric_limits<int32_t>::max()) || !take(int32_t(n))) {
    std::memset(out, 0, n);
    return;
  }
  std::memcpy(out, data + position, n);
  position += int32_t(n);
}

std::string BigEndianStream::readString(int32_t kind) {
  int64_t length = kind == kStringShort ? int64_t(readU16()) : int64_t(int32_t(readU32()));
  if (overrun) return {};
  if (length < 0) {
    overrun = true;
    return {};
  }
  int64_t end = int64_t(position) + length;
  if (end > std::numeric_limits<int32_t>::max()) {
    overrun = true;
    return {};
  }
  if (end > size) {
    overrun = true;
    if (length >= 1) position = int32_t(end);
    return {};
  }
  std::string s(reinterpret_cast<const char*>(data + position), size_t(length));
  position = int32_t(end);
  return s;
}

int32_t BigEndianStream::readTagHeader(uint32_t* length) {
  if (overrun || int64_t(position) + 2 > size) return -1;
  uint16_t word = readU16();
  uint32_t n = word & 0x3F;
  if (n == 0x3F) {
    if (int64_t(position) + 4 > size) return -1;
    n = readU32();
  }
  *length = n;
  return word >> 6;
}

}  // namespace coreplayer
