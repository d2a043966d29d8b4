// `ByteBuffer`, `BitSet` and the VLU and option codec.
#include "net/p2p/rtmfp/byte_buffer.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace rtmfp {

ByteBuffer::ByteBuffer(const void* source, uint32_t size, uint32_t options) {
  if (!init(source, size, options)) std::abort();
}

ByteBuffer::~ByteBuffer() {
  if (ownsData_) std::free(data_);
}

bool ByteBuffer::init(const void* source, uint32_t size, uint32_t options) {
  if (data_) return false;
  if (options & kWrap) {
    if (!source) return false;
    data_ = static_cast<uint8_t*>(const_cast<void*>(source));
    ownsData_ = (options & kTakeOwnership) != 0;
    growable_ = (options & kGrowable) != 0 && ownsData_;
    allocated_ = size;
  } else {
    // At least one byte, so that an empty buffer still counts as initialised.
    void* memory = std::calloc(size ? size : 1, 1);
    if (!memory) return false;
    data_ = static_cast<uint8_t*>(memory);
    if (source && size) std::memcpy(data_, source, size);
    ownsData_ = true;
    growable_ = true;
    allocated_ = size;
  }
  bounded_ = (options & kBounded) != 0;
  length_ = size;
  limit_ = size;
  return true;
}

bool ByteBuffer::setLength(uint32_t n) {
  if (!data_) return init(nullptr, n, 0);
  if (n > limit_ && (bounded_ || !growable_)) return false;
  if (n > allocated_) {
    void* memory = std::realloc(data_, n);
    if (!memory) return false;
    data_ = static_cast<uint8_t*>(memory);
    std::memset(data_ + allocated_, 0, n - allocated_);
    allocated_ = n;
  }
  length_ = n;
  return true;
}

bool ByteBuffer::extend(uint32_t n) {
  if (n > UINT32_MAX - length_) return false;
  return setLength(length_ + n);
}

bool ByteBuffer::appendBytes(const void* source, uint32_t n) {
  uint32_t at = length_;
  if (!extend(n)) return false;
  if (source && n) std::memcpy(data_ + at, source, n);
  return true;
}

bool ByteBuffer::appendBuffer(const ByteBuffer* other) {
  if (!other) return false;
  if (other == this) {
    // The source moves when the buffer grows: append a copy of the old bytes.
    uint32_t n = length_;
    if (!extend(n)) return false;
    if (n) std::memcpy(data_ + n, data_, n);
    return true;
  }
  return appendBytes(other->data_, other->length_);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ByteBuffer::appendHexText(const char* text) {
  if (!text) return true;
  size_t digits = std::strlen(text);
  if (digits % 2 != 0 || digits / 2 > UINT32_MAX) return false;
  uint32_t at = length_;
  if (!extend(static_cast<uint32_t>(digits / 2))) return false;
  for (size_t i = 0; i < digits; i += 2) {
    int high = hexValue(text[i]);
    int low = hexValue(text[i + 1]);
    if (high < 0 || low < 0) {
      length_ = at;
      return false;
    }
    data_[at + i / 2] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

bool ByteBuffer::appendHexOf(const void* bytes, uint32_t n) {
  if (n > UINT32_MAX / 2) return false;
  uint32_t at = length_;
  if (!extend(n * 2)) return false;
  static const char kDigits[] = "0123456789abcdef";
  const auto* in = static_cast<const uint8_t*>(bytes);
  for (uint32_t i = 0; i < n; ++i) {
    data_[at + 2 * i] = in ? static_cast<uint8_t>(kDigits[in[i] >> 4]) : '0';
    data_[at + 2 * i + 1] = in ? static_cast<uint8_t>(kDigits[in[i] & 15]) : '0';
  }
  return true;
}

bool ByteBuffer::appendHexOf(const ByteBuffer* other) {
  if (!other) return false;
  if (other == this) {
    ByteBuffer copy(data_, length_);
    return appendHexOf(copy.data(), copy.length());
  }
  return appendHexOf(other->data_, other->length_);
}

uint32_t ByteBuffer::hashBytes(const uint8_t* bytes, size_t n) {
  uint32_t h = 0;
  for (size_t i = 0; i < n; ++i) h = h * 65587u + static_cast<uint32_t>(static_cast<int8_t>(bytes[i]));
  return h;
}

int ByteBuffer::compare(const void* bytes, uint32_t n) const {
  if (!bytes && n > 0) return 1;
  uint32_t common = length_ < n ? length_ : n;
  int c = common ? std::memcmp(data_, bytes, common) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  if (length_ == n) return 0;
  return length_ < n ? -1 : 1;
}

int ByteBuffer::compare(const ByteBuffer* other) const {
  if (!other) return -1;
  return compare(other->data_, other->length_);
}

BitSet::BitSet(uint64_t bits) {
  if (!resize(bits)) std::abort();
}

BitSet::BitSet(const void* bytes, size_t n) {
  if (!assign(bytes, n)) std::abort();
}

BitSet::~BitSet() {
  std::free(data_);
}

bool BitSet::assign(const void* bytes, size_t n) {
  if (!bytes && n > 0) return false;
  if (n > SIZE_MAX / 8) return false;
  if (!resize(static_cast<uint64_t>(n) * 8)) return false;
  if (n) std::memcpy(data_, bytes, n);
  return true;
}

bool BitSet::resize(uint64_t bits) {
  if (bits / 8 >= SIZE_MAX) return false;
  size_t oldBytes = byteCount();
  size_t newBytes = static_cast<size_t>((bits + 7) / 8);
  if (newBytes != oldBytes || !data_) {
    void* memory = std::realloc(data_, newBytes ? newBytes : 1);
    if (!memory) return false;
    data_ = static_cast<uint8_t*>(memory);
    if (newBytes > oldBytes) std::memset(data_ + oldBytes, 0, newBytes - oldBytes);
  }
  if (bits < bits_ && newBytes > 0 && bits % 8 != 0)
    data_[newBytes - 1] &= static_cast<uint8_t>((1u << (bits % 8)) - 1);
  bits_ = bits;
  return true;
}

bool BitSet::setBit(uint64_t index, bool on) {
  if (index >= bits_) return false;
  uint8_t mask = static_cast<uint8_t>(1u << (index % 8));
  if (on)
    data_[index / 8] |= mask;
  else
    data_[index / 8] &= static_cast<uint8_t>(~mask);
  return true;
}

bool BitSet::testBit(uint64_t index) const {
  return index < bits_ && (data_[index / 8] >> (index % 8)) & 1;
}

int encodeVlu(uint64_t value, uint8_t* destination) {
  int n = 1;
  for (uint64_t rest = value >> 7; rest; rest >>= 7) ++n;
  if (destination) {
    for (int i = n - 1; i >= 0; --i) {
      uint8_t group = static_cast<uint8_t>(value >> (7 * i) & 0x7F);
      *destination++ = i ? static_cast<uint8_t>(group | 0x80) : group;
    }
  }
  return n;
}

int decodeVlu(const uint8_t* data, uint64_t* value, const uint8_t* end) {
  if (!data || (end && data >= end)) return 0;
  uint64_t v = 0;
  bool saturated = false;
  int n = 0;
  while (true) {
    if (end && data + n >= end) return 0;
    // A VLU's length is bounded only by its input; past 64 bits the value saturates.
    if (n == INT32_MAX) return 0;
    uint8_t b = data[n++];
    if (v >> 57) saturated = true;
    v = v << 7 | (b & 0x7F);
    if (!(b & 0x80)) break;
  }
  if (value) *value = saturated ? UINT64_MAX : v;
  return n;
}

int decodeVluLength(const uint8_t* data, uint32_t* length, const uint8_t* end) {
  uint64_t v = 0;
  int n = decodeVlu(data, &v, end);
  if (n == 0 || v > UINT32_MAX) return 0;
  if (end && v > static_cast<uint64_t>(end - (data + n))) return 0;
  if (length) *length = static_cast<uint32_t>(v);
  return n;
}

bool appendVlu(uint64_t value, ByteBuffer* buffer) {
  if (!buffer) return false;
  uint8_t bytes[10];
  int n = encodeVlu(value, bytes);
  return buffer->appendBytes(bytes, static_cast<uint32_t>(n));
}

bool appendOption(uint64_t type, const void* value, uint32_t n, ByteBuffer* buffer) {
  if (!buffer) return false;
  uint32_t before = buffer->length();
  uint64_t size = static_cast<uint64_t>(encodeVlu(type, nullptr)) + n;
  if (appendVlu(size, buffer) && appendVlu(type, buffer) && buffer->appendBytes(value, n)) return true;
  buffer->setLength(before);
  return false;
}

int decodeOption(const uint8_t* data, const uint8_t* end, OptionView* option) {
  uint32_t length = 0;
  int n = decodeVluLength(data, &length, end);
  if (n == 0 || !option || length > static_cast<uint32_t>(INT32_MAX - n)) return 0;
  *option = OptionView{};
  if (length == 0) return n;
  const uint8_t* body = data + n;
  int t = decodeVlu(body, &option->type, body + length);
  if (t == 0) return 0;
  option->hasType = true;
  option->value = body + t;
  option->length = length - static_cast<uint32_t>(t);
  return n + static_cast<int>(length);
}

}  // namespace rtmfp
