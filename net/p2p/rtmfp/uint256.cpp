// Word arithmetic of `UInt256`, most significant word first.
#include "net/p2p/rtmfp/uint256.h"

#include <cmath>

namespace rtmfp {

void UInt256::assign(const UInt256& other) {
  for (int i = 0; i < 8; ++i) words_[i] = other.words_[i];
}

void UInt256::fromBytes(const uint8_t bytes[32]) {
  for (int i = 0; i < 8; ++i) {
    const uint8_t* b = bytes + 4 * i;
    words_[i] = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
                static_cast<uint32_t>(b[2]) << 8 | b[3];
  }
}

void UInt256::toBytes(uint8_t bytes[32]) const {
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j) bytes[4 * i + j] = static_cast<uint8_t>(words_[i] >> (24 - 8 * j));
  }
}

void UInt256::add(const UInt256& a, const UInt256& b, UInt256* out) {
  uint64_t carry = 0;
  for (int i = 7; i >= 0; --i) {
    uint64_t sum = static_cast<uint64_t>(a.words_[i]) + b.words_[i] + carry;
    out->words_[i] = static_cast<uint32_t>(sum);
    carry = sum >> 32;
  }
}

void UInt256::negate(const UInt256& a, UInt256* out) {
  uint64_t carry = 1;
  for (int i = 7; i >= 0; --i) {
    uint64_t sum = static_cast<uint64_t>(~a.words_[i]) + carry;
    out->words_[i] = static_cast<uint32_t>(sum);
    carry = sum >> 32;
  }
}

void UInt256::subtract(const UInt256& a, const UInt256& b, UInt256* out) {
  UInt256 negative;
  negate(b, &negative);
  add(a, negative, out);
}

void UInt256::halve(const UInt256& a, UInt256* out) {
  uint32_t carry = 0;
  for (int i = 0; i < 8; ++i) {
    uint32_t w = a.words_[i];
    out->words_[i] = w >> 1 | carry << 31;
    carry = w & 1;
  }
}

bool UInt256::lessThan(const UInt256& a, const UInt256& b) {
  for (int i = 0; i < 8; ++i) {
    if (a.words_[i] != b.words_[i]) return a.words_[i] < b.words_[i];
  }
  return false;
}

bool UInt256::equals(const UInt256& a, const UInt256& b) {
  for (int i = 0; i < 8; ++i) {
    if (a.words_[i] != b.words_[i]) return false;
  }
  return true;
}

bool UInt256::isZero(const UInt256& a) {
  for (uint32_t w : a.words_) {
    if (w) return false;
  }
  return true;
}

void UInt256::distance(const UInt256& a, const UInt256& b, UInt256* out) {
  subtract(a, b, out);
  if (out->words_[0] & 0x80000000u) negate(*out, out);
}

bool UInt256::isNotCloserClockwise(const UInt256& origin, const UInt256& a, const UInt256& b) {
  UInt256 toA, toB;
  subtract(a, origin, &toA);
  subtract(b, origin, &toB);
  return !lessThan(toA, toB);
}

double UInt256::toFraction() const {
  double sum = 0;
  for (int i = 7; i >= 0; --i) sum = (sum + words_[i]) * 0x1p-32;
  return sum;
}

void UInt256::fromFraction(double x) {
  if (!(x > 0)) return setZero();  // NaN counts as 0
  if (x >= 1) return setMaximum();
  for (int i = 0; i < 8; ++i) {
    double scaled = x * 0x1p32;
    double whole = std::floor(scaled);
    words_[i] = static_cast<uint32_t>(whole);
    x = scaled - whole;
  }
}

void UInt256::setZero() {
  for (uint32_t& w : words_) w = 0;
}

void UInt256::setOne() {
  setZero();
  words_[7] = 1;
}

void UInt256::setHalf() {
  setZero();
  words_[0] = 0x80000000u;
}

void UInt256::setMaximum() {
  for (uint32_t& w : words_) w = 0xFFFFFFFFu;
}

}  // namespace rtmfp
