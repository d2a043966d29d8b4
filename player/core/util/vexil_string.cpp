// The owned 8-bit string: assignment, growth, appends of numbers and the comparisons. Growth adds a flat
// 257 bytes below a capacity of 1024 and half the capacity plus one above, so byte-by-byte building
// reallocates rarely; assignment allocates exactly and reuses a buffer the new text fits in.
#include "player/core/util/vexil_string.h"

#include <string.h>

#include <cstring>

#include "player/core/util/c_string.h"
#include "player/core/util/number_text.h"
#include "player/core/util/number_utils.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/page_heap.h"

namespace coreplayer {

namespace {

// Never written and never freed; its capacity of 1 makes the first append reallocate away from it.
char sharedEmptyString[1] = {0};

[[noreturn]] void abortLengthOverflow() {
  if (QZgc::GCHeap* heap = QZgc::GCHeap::instance()) heap->abortOutOfMemory(false);
  QZgc::abortTooLargeAllocation();
}

int64_t growthIncrement(int32_t capacity) {
  return capacity < 1024 ? 257 : capacity / 2 + 1;
}

}  // namespace

const char* VexilString::sharedEmpty() {
  return sharedEmptyString;
}

VexilString::VexilString(VexilString&& other) noexcept
    : data_(other.data_), length_(other.length_), capacity_(other.capacity_) {
  other.data_ = nullptr;
  other.length_ = other.capacity_ = 0;
}

VexilString& VexilString::operator=(VexilString&& other) noexcept {
  if (this != &other) {
    clear();
    data_ = other.data_;
    length_ = other.length_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.length_ = other.capacity_ = 0;
  }
  return *this;
}

VexilString VexilString::constructWithCapacity(int32_t n) {
  if (n < 0) QZgc::abortTooLargeAllocation();
  VexilString s;
  s.capacity_ = n;
  if (n > 0) s.data_ = static_cast<char*>(QZgc::systemAlloc(static_cast<size_t>(n), 1));
  return s;
}

void VexilString::clear() {
  if (data_ && data_ != sharedEmptyString) QZgc::systemFree(data_);
  data_ = nullptr;
  length_ = 0;
  capacity_ = 0;
}

void VexilString::clearWiped() {
  if (data_ && data_ != sharedEmptyString) explicit_bzero(data_, static_cast<size_t>(capacity_));
  clear();
}

VexilString& VexilString::assign(const char* bytes, int32_t n) {
  size_t count = 0;
  if (bytes && n != 0) {
    if (n < 0) {
      count = std::strlen(bytes);
    } else {
      const void* nul = std::memchr(bytes, 0, static_cast<size_t>(n));
      count = nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : static_cast<size_t>(n);
    }
  }
  if (count == 0) {
    clear();
    data_ = sharedEmptyString;
    capacity_ = 1;
    return *this;
  }
  if (count >= 0x7FFFFFFFu) QZgc::abortTooLargeAllocation();
  if (static_cast<int64_t>(count) >= capacity_ || data_ == sharedEmptyString) {
    clear();
    data_ = static_cast<char*>(QZgc::systemAlloc(count + 1, 1));
    capacity_ = static_cast<int32_t>(count + 1);
  }
  // memmove: the bytes may be a part of this very string.
  std::memmove(data_, bytes, count);
  data_[count] = 0;
  length_ = static_cast<int32_t>(count);
  return *this;
}

VexilString& VexilString::assignString(const VexilString& other) {
  if (&other == this) return *this;
  if (!other.data_) {
    clear();
    return *this;
  }
  return assign(other.data_, -1);
}

void VexilString::grow(int64_t newCapacity) {
  // The length fits 32 bits (checked by the callers); the slack above it is cut at the limit.
  if (newCapacity > 0x7FFFFFFF) newCapacity = 0x7FFFFFFF;
  char* fresh = static_cast<char*>(QZgc::systemAlloc(static_cast<size_t>(newCapacity), 1));
  if (data_) {
    std::memcpy(fresh, data_, static_cast<size_t>(length_) + 1);
    if (data_ != sharedEmptyString) QZgc::systemFree(data_);
  }
  data_ = fresh;
  capacity_ = static_cast<int32_t>(newCapacity);
}

void VexilString::appendChar(int c) {
  int64_t newLength = int64_t{length_} + 1;
  if (newLength >= 0x7FFFFFFF) abortLengthOverflow();
  if (newLength >= capacity_) grow(length_ + growthIncrement(capacity_));
  data_[length_] = static_cast<char>(c);
  data_[newLength] = 0;
  length_ = static_cast<int32_t>(newLength);
}

void VexilString::appendRaw(const char* s, int32_t n) {
  if (n <= 0) return;
  int64_t newLength = int64_t{length_} + n;
  if (newLength >= 0x7FFFFFFF) abortLengthOverflow();
  if (newLength + 1 >= capacity_) {
    // s may point into this string's own buffer, which grow frees.
    if (data_ && s >= data_ && s < data_ + capacity_) {
      VexilString copy;
      copy.assign(s, n);
      appendRaw(copy.data_, n);
      return;
    }
    grow(newLength + growthIncrement(capacity_));
  }
  std::memmove(data_ + length_, s, static_cast<size_t>(n));
  data_[newLength] = 0;
  length_ = static_cast<int32_t>(newLength);
}

void VexilString::appendBytes(const char* s, int32_t n) {
  if (!s || n <= 0) return;
  const void* nul = std::memchr(s, 0, static_cast<size_t>(n));
  if (nul) n = static_cast<int32_t>(static_cast<const char*>(nul) - s);
  appendRaw(s, n);
}

void VexilString::appendCString(const char* s) {
  if (!s) return;
  size_t n = std::strlen(s);
  if (n >= 0x7FFFFFFF) abortLengthOverflow();
  appendRaw(s, static_cast<int32_t>(n));
}

void VexilString::appendInteger(int64_t value, int radix) {
  if (radix < 2 || radix > 36) return;
  if (value == 0) {
    appendChar('0');
    return;
  }
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0 && radix == 10) {
    appendChar('-');
    magnitude = 0 - magnitude;
  }
  char digits[64];
  int n = 0;
  for (; magnitude; magnitude /= static_cast<uint64_t>(radix)) {
    digits[n++] = "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % static_cast<uint64_t>(radix)];
  }
  char reversed[64];
  for (int i = 0; i < n; i++) reversed[i] = digits[n - 1 - i];
  appendRaw(reversed, n);
}

void VexilString::appendZeroPadded(int32_t value, int width) {
  VexilString text;
  text.appendInteger(value, 10);
  for (int i = text.length(); i < width; i++) appendChar('0');
  appendRaw(text.data_, text.length_);
}

void VexilString::appendNumber(double d) {
  char text[32];
  int len = numberToTextInto(text, d);
  appendRaw(text, len);
}

void VexilString::appendHexByte(uint8_t b) {
  char hex[2] = {hexDigitUpper(b >> 4), hexDigitUpper(b)};
  appendRaw(hex, 2);
}

void VexilString::truncate(int32_t n) {
  if (static_cast<uint32_t>(n) < static_cast<uint32_t>(length_)) {
    data_[n] = 0;
    length_ = n;
  }
}

VexilString VexilString::substring(int32_t first, int32_t last) const {
  VexilString result;
  if (last == -1) last = length_ - 1;
  if (first < 0 || first >= length_ || last < first || last >= length_) return result;
  result.assign(data_ + first, last - first + 1);
  return result;
}

double VexilString::charCodeAt(int32_t i) const {
  if (i < 0 || i >= length_) return doubleNaN();
  return static_cast<int8_t>(data_[i]);
}

void VexilString::toUpperCase() {
  if (!data_ || data_ == sharedEmptyString) return;
  for (char* p = data_; *p; p++) *p = static_cast<char>(foldUpper(static_cast<uint8_t>(*p)));
}

void VexilString::toLowerCase() {
  if (!data_ || data_ == sharedEmptyString) return;
  for (char* p = data_; *p; p++) *p = static_cast<char>(foldLower(static_cast<uint8_t>(*p)));
}

bool VexilString::equals(const VexilString& a, const VexilString& b) {
  if (&a == &b) return true;
  if (a.data_ && b.data_) return std::strcmp(a.data_, b.data_) == 0;
  return !a.data_ && !b.data_;
}

bool VexilString::equalsCString(const VexilString& a, const char* s) {
  if (s == a.data_) return true;
  return s && a.data_ && std::strcmp(a.data_, s) == 0;
}

bool VexilString::lessThan(const VexilString& a, const VexilString& b) {
  if (&a == &b) return false;
  if (a.data_) return b.data_ && std::strcmp(a.data_, b.data_) < 0;
  return b.data_ && b.data_[0] != 0;
}

}  // namespace coreplayer
