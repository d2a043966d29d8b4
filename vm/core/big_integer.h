// BigInteger: the fixed-capacity unsigned integer that exact number conversion works in. It lives on the
// native stack or inside the converter's record and never allocates. It offers only what the digit generator
// and the decimal parser need: set from a double or from words, the nearest double, comparison, multiply by
// a small factor with an addend, full multiplication, shifts, add and subtract, and a division whose quotient
// is a single decimal digit.
//
// Every operation that can grow a value checks the capacity: a result that would not fit is refused (the
// operation answers false and leaves its destination as it was), so no text, however long, can write past
// the words. The number formatter never comes near the bound; the parser reports the refusal as failure.
#pragma once

#include <cstdint>

namespace korvex {

class BigInteger {
 public:
  static constexpr int32_t kCapacity = 130;  // 32-bit words: 4160 bits

  BigInteger() { words[0] = 0; }
  explicit BigInteger(uint64_t v) { setFromUint64(v); }

  // Least significant word first; at least one word, and no leading zero words beyond the first. Words at
  // and above length are undefined.
  uint32_t words[kCapacity];
  int32_t length = 1;

  void setZero() {
    words[0] = 0;
    length = 1;
  }
  void setFromUint64(uint64_t v);
  // The integer part of a finite non-negative double.
  void setFromDouble(double x);
  // Copies count words of source starting at first (count in 1..kCapacity).
  bool setFromWords(const uint32_t* source, int32_t first, int32_t count);
  void copyFrom(const BigInteger& other);

  bool isZero() const { return length == 1 && words[0] == 0; }
  // The number of significant bits (0 for the value 0).
  int32_t bitLength() const;

  // The double nearest to the value, ties to even; +Infinity beyond the double range.
  double doubleValue() const;

  // -1, 0 or 1.
  static int32_t compare(const BigInteger& a, const BigInteger& b);

  // In place: value * factor + addend.
  bool multiplyAndAdd(uint32_t factor, uint32_t addend = 0);
  // In place: value * 10^n (n >= 0).
  bool multiplyByPowerOfTen(int32_t n);
  // result = a * b (result may not be a or b).
  static bool multiply(const BigInteger& a, const BigInteger& b, BigInteger& result);
  // result = source * 2^bits, and source / 2^bits (truncated); result may be source.
  static bool shiftLeft(const BigInteger& source, int32_t bits, BigInteger& result);
  static void shiftRight(const BigInteger& source, int32_t bits, BigInteger& result);
  // add: a + b. Subtract: |a - b|. result may be a or b.
  static bool addOrSubtract(const BigInteger& a, const BigInteger& b, bool add, BigInteger& result);
  // In place: value / divisor (divisor > 0); answers the remainder. For digits in another radix.
  uint32_t divideBySmall(uint32_t divisor);
  // quotient = dividend / divisor and remainder = dividend mod divisor, for a quotient below 10 (a decimal
  // digit, as the digit generator's scaling guarantees); a larger quotient is not computed correctly.
  static void quickDivMod(const BigInteger& dividend, const BigInteger& divisor, BigInteger& remainder,
                          BigInteger& quotient);
  // quickDivMod with value as dividend: value becomes the remainder; answers the quotient digit.
  static uint32_t divModInPlace(BigInteger& value, const BigInteger& divisor);

 private:
  void trim() {
    while (length > 1 && words[length - 1] == 0) length--;
  }
};

}  // namespace korvex
