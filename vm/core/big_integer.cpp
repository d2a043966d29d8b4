// BigInteger arithmetic (see the header). Words are least significant first; every result is trimmed so
// that the length is the number of words up to the highest non-zero one, and never below 1.
#include "vm/core/big_integer.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace korvex {

namespace {

constexpr uint32_t kPowersOfTenWords[] = {1,      10,      100,      1000,      10000,
                                          100000, 1000000, 10000000, 100000000, 1000000000};

}  // namespace

void BigInteger::setFromUint64(uint64_t v) {
  words[0] = static_cast<uint32_t>(v);
  words[1] = static_cast<uint32_t>(v >> 32);
  length = words[1] ? 2 : 1;
}

void BigInteger::setFromDouble(double x) {
  int e = 0;
  double f = std::frexp(x, &e);  // x = f * 2^e, f in [0.5, 1)
  if (!(x >= 1) || !std::isfinite(x)) {
    setZero();  // the integer part of [0, 1), and nothing sensible for what no caller passes
    return;
  }
  setFromUint64(static_cast<uint64_t>(std::ldexp(f, 53)));
  if (e <= 52)
    shiftRight(*this, 53 - e, *this);
  else
    shiftLeft(*this, e - 53, *this);  // at most 971 bits more: always fits
}

bool BigInteger::setFromWords(const uint32_t* source, int32_t first, int32_t count) {
  if (count < 1 || count > kCapacity || first < 0) return false;
  std::memcpy(words, source + first, sizeof(uint32_t) * static_cast<size_t>(count));
  length = count;
  trim();
  return true;
}

void BigInteger::copyFrom(const BigInteger& other) {
  if (&other == this) return;
  std::memcpy(words, other.words, sizeof(uint32_t) * static_cast<size_t>(other.length));
  length = other.length;
}

int32_t BigInteger::bitLength() const {
  uint32_t top = words[length - 1];
  return 32 * (length - 1) + (32 - std::countl_zero(top));
}

double BigInteger::doubleValue() const {
  if (length <= 2)
    return static_cast<double>(uint64_t{words[0]} | uint64_t{length == 2 ? words[1] : 0} << 32);
  // The top 64 bits, and whether anything below them is set: every lower word counts, so the rounding is
  // to the nearest double even when the half-way bit is followed by a single set bit far below.
  int32_t bits = bitLength();
  int32_t low = bits - 64;  // index of the lowest bit taken
  int32_t w = low / 32, b = low % 32;
  uint64_t top = uint64_t{words[w]} >> b | uint64_t{words[w + 1]} << (32 - b);
  if (b) top |= static_cast<uint64_t>(words[w + 2]) << (64 - b);
  bool sticky = (words[w] & ((uint32_t{1} << b) - 1)) != 0;
  for (int32_t i = 0; i < w && !sticky; i++) sticky = words[i] != 0;
  uint64_t mantissa = top >> 11;
  bool half = (top >> 10) & 1;
  bool below = (top & 0x3FF) != 0 || sticky;
  if (half && (below || (mantissa & 1))) mantissa++;
  // A carry to 2^53 is still exact in a double; ldexp takes it and answers +Infinity past the range.
  return std::ldexp(static_cast<double>(mantissa), bits - 53);
}

int32_t BigInteger::compare(const BigInteger& a, const BigInteger& b) {
  if (a.length != b.length) return a.length > b.length ? 1 : -1;
  for (int32_t i = a.length - 1; i >= 0; i--)
    if (a.words[i] != b.words[i]) return a.words[i] > b.words[i] ? 1 : -1;
  return 0;
}

bool BigInteger::multiplyAndAdd(uint32_t factor, uint32_t addend) {
  // value * factor + addend has at most bitLength + bits(factor) bits once the value has more than 32;
  // checking that first lets the pass run in place.
  if (length >= kCapacity - 1 && bitLength() + (32 - std::countl_zero(factor)) > 32 * kCapacity) return false;
  uint64_t carry = addend;
  for (int32_t i = 0; i < length; i++) {
    uint64_t p = uint64_t{words[i]} * factor + carry;
    words[i] = static_cast<uint32_t>(p);
    carry = p >> 32;
  }
  if (carry) words[length++] = static_cast<uint32_t>(carry);
  trim();
  return true;
}

bool BigInteger::multiplyByPowerOfTen(int32_t n) {
  for (; n >= 9; n -= 9)
    if (!multiplyAndAdd(kPowersOfTenWords[9])) return false;
  return n == 0 || multiplyAndAdd(kPowersOfTenWords[n]);
}

bool BigInteger::multiply(const BigInteger& a, const BigInteger& b, BigInteger& result) {
  if (a.bitLength() + b.bitLength() > 32 * kCapacity) return false;
  const BigInteger& longer = a.length >= b.length ? a : b;
  const BigInteger& shorter = a.length >= b.length ? b : a;
  int32_t n = longer.length + shorter.length;  // at most kCapacity + 1, the top word then 0
  uint32_t out[kCapacity + 1] = {};
  for (int32_t i = 0; i < shorter.length; i++) {
    uint64_t f = shorter.words[i];
    if (f == 0) continue;
    uint64_t carry = 0;
    for (int32_t j = 0; j < longer.length; j++) {
      uint64_t p = f * longer.words[j] + out[i + j] + carry;
      out[i + j] = static_cast<uint32_t>(p);
      carry = p >> 32;
    }
    out[i + longer.length] = static_cast<uint32_t>(carry);
  }
  while (n > 1 && out[n - 1] == 0) n--;
  std::memcpy(result.words, out, sizeof(uint32_t) * static_cast<size_t>(n));
  result.length = n;
  return true;
}

bool BigInteger::shiftLeft(const BigInteger& source, int32_t bits, BigInteger& result) {
  if (source.isZero()) {
    result.setZero();
    return true;
  }
  if (bits < 0 || source.bitLength() + int64_t{bits} > 32 * kCapacity) return false;
  int32_t whole = bits / 32, part = bits % 32;
  int32_t n = source.length;
  uint32_t carry = part ? source.words[n - 1] >> (32 - part) : 0;
  // From the top down, so that result may be source.
  for (int32_t i = n - 1; i >= 0; i--) {
    uint32_t w = source.words[i] << part;
    if (part && i > 0) w |= source.words[i - 1] >> (32 - part);
    result.words[i + whole] = w;
  }
  for (int32_t i = 0; i < whole; i++) result.words[i] = 0;
  result.length = n + whole;
  if (carry) result.words[result.length++] = carry;
  return true;
}

void BigInteger::shiftRight(const BigInteger& source, int32_t bits, BigInteger& result) {
  int32_t whole = bits / 32, part = bits % 32;
  if (bits < 0 || whole >= source.length) {
    result.setZero();
    return;
  }
  int32_t n = source.length - whole;
  // From the bottom up, so that result may be source.
  for (int32_t i = 0; i < n; i++) {
    uint32_t w = source.words[i + whole] >> part;
    if (part && i + whole + 1 < source.length) w |= source.words[i + whole + 1] << (32 - part);
    result.words[i] = w;
  }
  result.length = n;
  result.trim();
}

bool BigInteger::addOrSubtract(const BigInteger& a, const BigInteger& b, bool add, BigInteger& result) {
  if (add) {
    const BigInteger& longer = a.length >= b.length ? a : b;
    const BigInteger& shorter = a.length >= b.length ? b : a;
    uint64_t carry = 0;
    int32_t n = longer.length;
    uint32_t out[kCapacity];
    for (int32_t i = 0; i < n; i++) {
      uint64_t s = uint64_t{longer.words[i]} + (i < shorter.length ? shorter.words[i] : 0) + carry;
      out[i] = static_cast<uint32_t>(s);
      carry = s >> 32;
    }
    if (carry && n == kCapacity) return false;
    std::memcpy(result.words, out, sizeof(uint32_t) * static_cast<size_t>(n));
    result.length = n;
    if (carry) result.words[result.length++] = 1;
    return true;
  }
  int32_t order = compare(a, b);
  if (order == 0) {
    result.setZero();
    return true;
  }
  const BigInteger& larger = order > 0 ? a : b;
  const BigInteger& smaller = order > 0 ? b : a;
  int64_t borrow = 0;
  for (int32_t i = 0; i < larger.length; i++) {
    int64_t d = int64_t{larger.words[i]} - (i < smaller.length ? smaller.words[i] : 0) - borrow;
    borrow = d < 0;
    result.words[i] = static_cast<uint32_t>(d + (borrow << 32));
  }
  result.length = larger.length;
  result.trim();
  return true;
}

uint32_t BigInteger::divideBySmall(uint32_t divisor) {
  uint64_t rest = 0;
  for (int32_t i = length - 1; i >= 0; i--) {
    uint64_t cur = rest << 32 | words[i];
    words[i] = static_cast<uint32_t>(cur / divisor);
    rest = cur % divisor;
  }
  trim();
  return static_cast<uint32_t>(rest);
}

void BigInteger::quickDivMod(const BigInteger& dividend, const BigInteger& divisor, BigInteger& remainder,
                             BigInteger& quotient) {
  remainder.copyFrom(dividend);
  int32_t order = compare(dividend, divisor);
  if (order <= 0 || divisor.isZero()) {
    // Also a zero divisor, which no caller passes: the quotient is left 0 rather than dividing by it.
    quotient.setFromUint64(order == 0 ? 1 : 0);
    if (order == 0) remainder.setZero();
    return;
  }
  // Estimate from the top 64 bits of both at the dividend's alignment. With a quotient below 2^32 the
  // divisor's part has at least 32 bits, so dividing by it plus one undershoots by at most one or two; the
  // correction below adds those back.
  int32_t shift = dividend.bitLength() - 64;
  auto topBits = [shift](const BigInteger& v) -> uint64_t {
    auto word = [&v](int32_t i) -> uint64_t { return i < v.length ? v.words[i] : 0; };
    if (shift <= 0) return word(0) | word(1) << 32;
    int32_t w = shift / 32, b = shift % 32;
    uint64_t bits = word(w) >> b | word(w + 1) << (32 - b);
    if (b) bits |= word(w + 2) << (64 - b);
    return bits;
  };
  uint64_t r = topBits(remainder), d = topBits(divisor);
  uint64_t q = shift <= 0 ? r / d : (d == UINT64_MAX ? 1 : r / (d + 1));
  if (q > UINT32_MAX) q = UINT32_MAX;  // outside what this division is for; bounded all the same
  if (q > 0) {
    // remainder -= divisor * q in one pass; q never overshoots, so no borrow is left at the top.
    uint64_t carry = 0;
    int64_t borrow = 0;
    for (int32_t i = 0; i < remainder.length; i++) {
      uint64_t p = (i < divisor.length ? uint64_t{divisor.words[i]} * q : 0) + carry;
      carry = p >> 32;
      int64_t t = int64_t{remainder.words[i]} - static_cast<uint32_t>(p) - borrow;
      borrow = t < 0;
      remainder.words[i] = static_cast<uint32_t>(t + (borrow << 32));
    }
    remainder.trim();
  }
  for (int32_t i = 0; i < 4 && compare(remainder, divisor) >= 0; i++) {
    addOrSubtract(remainder, divisor, false, remainder);
    q++;
  }
  quotient.setFromUint64(q);
}

uint32_t BigInteger::divModInPlace(BigInteger& value, const BigInteger& divisor) {
  BigInteger quotient;
  quickDivMod(value, divisor, value, quotient);
  return quotient.words[0];
}

}  // namespace korvex
