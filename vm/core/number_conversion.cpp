// Number rules behind atoms (the exact ToInt32 path, integer text) and the exact conversions between doubles
// and decimal text. Digits come from a free-format generator over big integers (the shortest digits that
// read back as the same double, or the exact digits for the fixed, precision and exponential forms), run
// on 128-bit integers wherever its values fit and then several digits per division (the fixed form of the
// usual values needs no generator: it is the value rounded half up at its last place); the parser rounds
// correctly, refining its estimate against the exact value with big integers when the
// digits or the exponent leave the double arithmetic's exact range.
#include "vm/core/number_conversion.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "vm/core/big_integer.h"

namespace korvex {

int32_t doubleToInt32Slow(double d) {
  if (!std::isfinite(d) || d == 0) return 0;
  double b = std::floor(std::fabs(d));
  b = std::fmod(b, 4294967296.0);
  uint32_t u = static_cast<uint32_t>(b);
  if (d < 0) u = 0u - u;
  return static_cast<int32_t>(u);
}

int32_t formatUnsigned(uint32_t value, char* out) {
  char tmp[10];
  int32_t n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  for (int32_t i = 0; i < n; i++) out[i] = tmp[n - 1 - i];
  return n;
}

namespace {

// "00" to "99".
template <class Unit>
constexpr auto kDigitPairs = [] {
  std::array<Unit, 200> pairs{};
  for (int i = 0; i < 100; i++) {
    pairs[2 * i] = static_cast<Unit>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<Unit>('0' + i % 10);
  }
  return pairs;
}();

// 10^i for i = 0..19.
constexpr auto kPowersOfTen = [] {
  std::array<uint64_t, 20> powers{};
  powers[0] = 1;
  for (size_t i = 1; i < powers.size(); i++) powers[i] = powers[i - 1] * 10;
  return powers;
}();

// The number of decimal digits of v (1 for 0): the bit length times log10(2) (1233 / 4096, exact enough for
// 64 bits) is the count or one less. (v | 1 compares as v with every power of ten above 1.)
int32_t decimalDigitCount(uint64_t v) {
  v |= 1;
  int32_t estimate = ((64 - std::countl_zero(v)) * 1233) >> 12;
  return estimate + (v >= kPowersOfTen[static_cast<size_t>(estimate)] ? 1 : 0);
}

}  // namespace

template <class Unit>
int32_t formatInteger(int64_t value, Unit* out) {
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  int32_t len = value < 0 ? 1 : 0;
  out[0] = '-';
  len += decimalDigitCount(magnitude);
  // Two digits at a time, from the end.
  Unit* at = out + len;
  for (; magnitude >= 100; magnitude /= 100) {
    at -= 2;
    std::memcpy(at, &kDigitPairs<Unit>[2 * (magnitude % 100)], 2 * sizeof(Unit));
  }
  if (magnitude >= 10) {
    std::memcpy(at - 2, &kDigitPairs<Unit>[2 * magnitude], 2 * sizeof(Unit));
  } else {
    at[-1] = static_cast<Unit>('0' + magnitude);
  }
  return len;
}

template int32_t formatInteger(int64_t value, char* out);
template int32_t formatInteger(int64_t value, char16_t* out);

double doubleToInteger(double d) {
  if (isNaN(d)) return 0;
  int32_t i = saturatingTruncate(d);
  if (i != INT32_MIN && i != INT32_MAX && static_cast<double>(i) == d && !isNegativeZero(d)) return i;
  return std::trunc(d);  // zeros and the infinities come back as they are
}

namespace {

constexpr const char kDigitChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// ---- digit generation

// The 128-bit integer the digit generator runs on when every value it will hold fits: the same operations
// as BigInteger's (each answers false where the result would not fit), done in one machine word pair.
struct WideInteger {
  using Word = unsigned __int128;
  static constexpr Word kMax = ~Word{0};
  Word value = 0;

  WideInteger() = default;
  explicit WideInteger(uint64_t v) : value(v) {}
  void setFromUint64(uint64_t v) { value = v; }
  static bool shiftLeft(const WideInteger& source, int32_t bits, WideInteger& result) {
    if (bits == 0) {
      result.value = source.value;
      return true;
    }
    if (bits >= 128 || source.value >> (128 - bits)) return false;
    result.value = source.value << bits;
    return true;
  }
  bool multiplyAndAdd(uint32_t factor, uint32_t addend = 0) {
    if (value > (kMax - addend) / factor) return false;
    value = value * factor + addend;
    return true;
  }
  // Refused whenever the two factors' bit lengths add up beyond 128 (a few products that would fit are
  // refused too: the big integers take them).
  [[gnu::always_inline]] bool multiplyByPowerOfTen(int32_t n) {
    if (n == 0) return true;
    if (n > 38 || value == 0) return n <= 38 || value == 0;
    Word power = kPowersOfTenWide[n];
    if (bitLength(value) + kPowerOfTenBits[n] > 128) return false;
    value *= power;
    return true;
  }
  // dividend / divisor for a quotient below 2^64, and the remainder.
  static uint64_t divideToWord(Word dividend, Word divisor, Word* remainder) {
#if defined(__x86_64__)
    if (divisor >> 64 == 0) {
      // One hardware division: the quotient fits, so the dividend's high word is below the divisor.
      uint64_t quotient, rest;
      asm("divq %4"
          : "=a"(quotient), "=d"(rest)
          : "a"(static_cast<uint64_t>(dividend)), "d"(static_cast<uint64_t>(dividend >> 64)),
            "rm"(static_cast<uint64_t>(divisor)));
      *remainder = rest;
      return quotient;
    }
#endif
    uint64_t quotient = static_cast<uint64_t>(dividend / divisor);
    *remainder = dividend - static_cast<Word>(quotient) * divisor;
    return quotient;
  }
  static int32_t bitLength(Word v) {
    uint64_t high = static_cast<uint64_t>(v >> 64);
    return high ? 128 - std::countl_zero(high) : 64 - std::countl_zero(static_cast<uint64_t>(v));
  }
  static constexpr auto kPowersOfTenWide = [] {
    std::array<Word, 39> powers{};
    powers[0] = 1;
    for (int32_t i = 1; i < 39; i++) powers[i] = powers[i - 1] * 10;
    return powers;
  }();
  static constexpr auto kPowerOfTenBits = [] {
    std::array<int32_t, 39> bits{};
    for (int32_t i = 0; i < 39; i++)
      for (Word p = kPowersOfTenWide[i]; p; p >>= 1) bits[i]++;
    return bits;
  }();
  static int32_t compare(const WideInteger& a, const WideInteger& b) {
    return a.value < b.value ? -1 : a.value > b.value ? 1 : 0;
  }
  static bool addOrSubtract(const WideInteger& a, const WideInteger& b, bool add, WideInteger& result) {
    if (add) {
      if (a.value > kMax - b.value) return false;
      result.value = a.value + b.value;
    } else {
      result.value = a.value > b.value ? a.value - b.value : b.value - a.value;
    }
    return true;
  }
  // The quotient is a decimal digit: four conditional subtractions (of 8, 4, 2 and 1 divisors) beat a
  // 128-bit division; the callers keep the divisor below 2^122, so 8 of them fit.
  static uint32_t divModInPlace(WideInteger& value, const WideInteger& divisor) {
    uint32_t digit = 0;
    for (int32_t shift = 3; shift >= 0; shift--) {
      Word part = divisor.value << shift;
      bool take = value.value >= part;
      value.value -= take ? part : 0;
      digit |= static_cast<uint32_t>(take) << shift;
    }
    // A remainder of 16 divisors or more cannot come from the generator's scaling; it is carried on
    // exactly all the same.
    while (value.value >= divisor.value) {
      value.value -= divisor.value;
      digit++;
    }
    return digit;
  }
};

// Whether a generator set up without a refused operation (`ok`) can run its digit loop: BigInteger always
// can. With WideInteger no value of the loop can overflow below this scale: the remainder and both margins
// stay below S before each step, so below 10 S after it, and the sums compared stay below 20 S.
bool generatorFits(bool, const BigInteger&) {
  return true;
}
bool generatorFits(bool ok, const WideInteger& scale) {
  return ok && scale.value < WideInteger::Word{1} << 122;
}

// The decimal digits of one positive finite double: 0.d1 d2 d3 ... x 10^k. R/S is the part of the value
// not yet written (scaled so that the next digit is its integer part), M- and M+ how far below and above
// it the neighbouring doubles' halfway points lie. In the shortest form digits stop as soon as the written
// ones identify the value; the exact forms scale R and S by 10^precision first, which makes the margins
// that much tighter, so the digits run on until the value is fixed far beyond the places asked for.
// Integer is BigInteger, which holds every value the generator needs, or WideInteger, whose results are the
// same exact integers whenever `fits()` answers true (the caller then falls back to BigInteger).
template <class Integer>
class DigitGenerator {
 public:
  DigitGenerator(double value, bool shortest, int32_t precision) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    int32_t biased = static_cast<int32_t>(bits >> 52 & 0x7FF);
    uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    // Subnormals keep their own few bits and the smallest exponent, so their margins are the real spacing.
    uint64_t m = biased ? fraction | uint64_t{1} << 52 : fraction;
    int32_t e = biased ? biased - 1075 : -1074;
    int32_t bitCount = 64 - std::countl_zero(m);
    lowInclusive_ = highInclusive_ = shortest ? (m & 1) == 0 : true;
    // The smallest mantissa has its lower neighbour at half the distance of the upper one.
    bool closerBelow = m == uint64_t{1} << 52 && biased > 1;
    Integer mantissa(m);
    bool ok = true;
    if (e >= 0) {
      ok &= Integer::shiftLeft(mantissa, e + (closerBelow ? 2 : 1), r_);
      s_.setFromUint64(closerBelow ? 4 : 2);
      Integer one(1);
      ok &= Integer::shiftLeft(one, e, minus_);
      ok &= Integer::shiftLeft(one, closerBelow ? e + 1 : e, plus_);
    } else {
      ok &= Integer::shiftLeft(mantissa, closerBelow ? 2 : 1, r_);
      Integer one(1);
      ok &= Integer::shiftLeft(one, closerBelow ? 2 - e : 1 - e, s_);
      minus_.setFromUint64(1);
      plus_.setFromUint64(closerBelow ? 2 : 1);
    }
    if (!shortest && precision > 0) {
      ok &= r_.multiplyByPowerOfTen(precision);
      ok &= s_.multiplyByPowerOfTen(precision);
    }
    // The ceiling, taken as a truncation and a step up (no library call; the same value).
    double estimate = (e + bitCount - 1) * 0.3010299956639812 - 1e-10;
    k_ = static_cast<int32_t>(estimate);
    if (estimate > k_) k_++;
    if (k_ < 0) {
      ok &= r_.multiplyByPowerOfTen(-k_);
      ok &= minus_.multiplyByPowerOfTen(-k_);
      ok &= plus_.multiplyByPowerOfTen(-k_);
    } else {
      ok &= s_.multiplyByPowerOfTen(k_);
    }
    fits_ = generatorFits(ok, s_);
    if (!fits_) return;
    // The estimate may be one too low: then the first digit is already the integer part of R/S.
    if (reachesScale()) {
      k_++;
    } else {
      scaleUp();
    }
  }

  // Whether every value fitted the integer type (always so for BigInteger); nothing else may be asked
  // otherwise.
  bool fits() const { return fits_; }

  // The decimal point position: the value is 0.d1d2... x 10^k.
  int32_t k() const { return k_; }

  // Up to `count` next digits (the characters "0"-"9") into out; fewer once the digits are complete.
  int32_t nextDigits(char* out, int32_t count) {
    int32_t n = 0;
    while (n < count) {
      if constexpr (std::is_same_v<Integer, WideInteger>) {
        int32_t block = nextBlock(out + n, count - n);
        if (block) {
          n += block;
          continue;
        }
      }
      int32_t d = next();
      if (d < 0) break;
      out[n++] = static_cast<char>('0' + d);
    }
    return n;
  }

  // The next digit, or -1 once the digits are complete.
  int32_t next() {
    if (finished_) return -1;
    takePendingScale();
    int32_t digit = static_cast<int32_t>(Integer::divModInPlace(r_, s_));
    int32_t c = Integer::compare(r_, minus_);
    bool low = lowInclusive_ ? c <= 0 : c < 0;
    bool high = reachesScale();
    if (!low && !high) {
      scaleUp();
      return digit;
    }
    finished_ = true;
    if (low && high) {
      // Both digits identify the value: the nearer one, and of two equally near the even one.
      Integer twice;
      Integer::shiftLeft(r_, 1, twice);
      int32_t c = Integer::compare(twice, s_);
      return c > 0 || (c == 0 && (digit & 1)) ? digit + 1 : digit;
    }
    return high ? digit + 1 : digit;
  }

 private:
  // Several digits of one 128-bit division, when none of them ends the digits (else 0, and the state is as
  // it was). A step that ends them by its low test is followed, were the loop to go on while the margins
  // are below S, by a 0 that passes the low test again (10 R <= 10 M- < S), and one that ends them by its
  // high test by a 9 that passes the high test again; so when the last digit of the block passes neither
  // test and its margins are still below S, no earlier digit of the block passed one, and the block's
  // digits are the plain quotient digits, as the loop would have given them.
  int32_t nextBlock(char* out, int32_t count) {
    if (finished_ || count < 2) return 0;
    takePendingScale();
    using Word = WideInteger::Word;
    int32_t block = count < 19 ? count : 19;
    int32_t room = 128 - WideInteger::bitLength(r_.value);
    while (block > 1 && WideInteger::kPowerOfTenBits[block - 1] > room) block--;
    if (block < 2) return 0;
    Word power = WideInteger::kPowersOfTenWide[block - 1];
    int32_t marginBits = WideInteger::bitLength(minus_.value > plus_.value ? minus_.value : plus_.value);
    if (marginBits + WideInteger::kPowerOfTenBits[block - 1] > 127) return 0;
    Word minus = minus_.value * power;
    Word plus = plus_.value * power;
    if (minus >= s_.value || plus >= s_.value) return 0;
    Word scaled = r_.value * power;
    Word rest;
    uint64_t quotient = WideInteger::divideToWord(scaled, s_.value, &rest);
    bool low = lowInclusive_ ? rest <= minus : rest < minus;
    bool high = highInclusive_ ? rest + plus >= s_.value : rest + plus > s_.value;
    if (low || high) return 0;
    int32_t i = block;
    for (; i >= 2; i -= 2) {
      uint32_t pair = static_cast<uint32_t>(quotient % 100);
      quotient /= 100;
      out[i - 1] = static_cast<char>('0' + pair % 10);
      out[i - 2] = static_cast<char>('0' + pair / 10);
    }
    if (i) out[0] = static_cast<char>('0' + quotient);
    r_.value = rest;
    minus_.value = minus;
    plus_.value = plus;
    // The step to the next digit is taken when one is asked for.
    scalePending_ = true;
    return block;
  }

  bool reachesScale() const {
    Integer sum;
    Integer::addOrSubtract(r_, plus_, true, sum);
    int32_t c = Integer::compare(sum, s_);
    return highInclusive_ ? c >= 0 : c > 0;
  }
  void takePendingScale() {
    if (!scalePending_) return;
    scalePending_ = false;
    scaleUp();
  }
  void scaleUp() {
    r_.multiplyAndAdd(10);
    minus_.multiplyAndAdd(10);
    plus_.multiplyAndAdd(10);
  }

  Integer r_, s_, minus_, plus_;
  int32_t k_ = 0;
  bool fits_ = true;
  bool scalePending_ = false;
  bool finished_ = false;
  bool lowInclusive_ = false;
  bool highInclusive_ = false;
};

// ---- text assembly

// The text under construction. Writes past the capacity are dropped: no double reaches it.
// "e", the exponent's sign and its decimal digits at `at`; answers their end.
constexpr int32_t kExponentTextCapacity = 12;
char* exponentText(int32_t exponent, char* at) {
  *at++ = 'e';
  *at++ = exponent < 0 ? '-' : '+';
  return at + formatUnsigned(static_cast<uint32_t>(exponent < 0 ? -exponent : exponent), at);
}

struct TextBuffer {
  char chars[kDoubleTextCapacity];
  int32_t length = 0;
  void put(char c) {
    if (length < kDoubleTextCapacity) chars[length++] = c;
  }
  void putChars(const char* from, int32_t count) {
    if (count > kDoubleTextCapacity - length) count = kDoubleTextCapacity - length;
    std::memcpy(chars + length, from, static_cast<size_t>(count));
    length += count;
  }
  void putRepeated(char c, int32_t count) {
    for (int32_t i = 0; i < count; i++) put(c);
  }
  void putExponent(int32_t exponent) {
    char t[kExponentTextCapacity];
    putChars(t, static_cast<int32_t>(exponentText(exponent, t) - t));
  }
  // Adds 1 to the last digit, carrying leftward over 9s and past the point; answers whether the carry ran
  // out of the first character.
  bool carryIntoLastDigit() {
    for (int32_t i = length - 1; i >= 0; i--) {
      if (chars[i] == '.') continue;
      if (chars[i] == '9') {
        chars[i] = '0';
        continue;
      }
      chars[i]++;
      return false;
    }
    return true;
  }
};

// Digits drawn from a generator; past its end every position is "0".
template <class Generator>
struct DigitSource {
  Generator& generator;
  // Digits drawn ahead (as characters): `drawn` of them, `used` handed out; `complete` once the generator has
  // given its last digit.
  char ahead[48];
  int32_t drawn = 0;
  int32_t used = 0;
  bool complete = false;

  // Draws the next `count` digits (at most 48) at once, as far as the generator has them.
  void drawAhead(int32_t count) {
    if (used < drawn || complete) return;
    if (count > 48) count = 48;
    drawn = generator.nextDigits(ahead, count);
    used = 0;
    complete = drawn < count;
  }
  // The next digit, or -1 past the last.
  int32_t take() {
    if (used < drawn) return ahead[used++] - '0';
    if (complete) return -1;
    int32_t d = generator.next();
    complete = d < 0;
    return d;
  }
  char next() {
    int32_t d = take();
    return d < 0 ? '0' : static_cast<char>('0' + d);
  }
  void put(TextBuffer& text, int32_t count) {
    int32_t ready = drawn - used < count ? drawn - used : count;
    text.putChars(ahead + used, ready);
    used += ready;
    for (int32_t i = ready; i < count; i++) text.put(next());
  }
  // The half-up rounding on the next digit. A complete generator has no further digit to round on.
  bool roundsUp() { return take() >= 5; }
};

int32_t finish(const TextBuffer& text, int32_t from, bool negative, char* out) {
  int32_t n = 0;
  if (negative) out[n++] = '-';
  std::memcpy(out + n, text.chars + from, static_cast<size_t>(text.length - from));
  return n + text.length - from;
}

// The shortest digits of a positive finite double and its decimal point position (0.d1d2... x 10^k), from
// the big-integer generator.
int32_t shortestDigitsExact(double magnitude, char* digits, int32_t* k) {
  DigitGenerator<BigInteger> generator(magnitude, true, 0);
  int32_t count = 0;
  for (int32_t d; count < 17 && (d = generator.next()) >= 0;) digits[count++] = static_cast<char>('0' + d);
  *k = generator.k();
  return count;
}

// The same digits from the standard library's shortest scientific text ("d.ddde+x"): like the generator it
// picks, of the shortest digit strings that read back as the value, the one nearest to it, and of two
// equally near the one ending in an even digit. Answers 0 when the text is not of that shape.
int32_t shortestDigitsFast(double magnitude, char* digits, int32_t* k) {
  char text[32];
  auto [end, error] = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
  if (error != std::errc()) return 0;
  const char* p = text;
  int32_t count = 0;
  while (p < end && *p != 'e') {
    if (*p != '.') {
      if (count == 17) return 0;
      digits[count++] = *p;
    }
    p++;
  }
  if (count == 0 || end - p < 3) return 0;
  bool negativeExponent = p[1] == '-';
  int32_t exponent = 0;
  for (p += 2; p < end; p++) exponent = exponent * 10 + (*p - '0');
  *k = (negativeExponent ? -exponent : exponent) + 1;
  return count;
}

// The same digits for the values with at most kShortPlaces digits after the point below 2^53, found with
// integers alone. With the value f / 2^q (f its 53-bit significand, q > 0), a decimal M / 10^p reads back as
// the value when it lies strictly inside half a unit of the last place of it: 2 |f 10^p - M 2^q| < 10^p.
// Around a value whose significand is not a power of two that interval is symmetric, so when any decimal of
// p places lies in it the nearest one does (M = f 10^p / 2^q rounded), and no decimal of fewer places
// means none nearer either; the fewest places give the fewest digits (a shorter decimal with more places
// would need a power of ten inside the interval, an integer, which a fraction below 2^53 has none of
// within half its unit). An integer below 2^53 is its own shortest digits: every other integer lies a
// whole unit or more away. The answer is the decimal M / 10^p itself (M below 10^17, not ending in 0 when
// p > 0); false, for the general path, for other values, for a power of two (whose interval is not
// symmetric) and where the nearest decimal is a tie or lies on the interval's edge.
constexpr int32_t kShortPlaces = 10;
constexpr uint64_t kPlacePowers[kShortPlaces + 1] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000, 10000000000};

// n (below 10^17, so at most 17 digits) into digits.
int32_t digitsOf(uint64_t n, char* digits, int32_t* k, int32_t places) {
  int32_t count = formatInteger(static_cast<int64_t>(n), digits);
  *k = count - places;
  while (digits[count - 1] == '0') count--;  // an integer's trailing zeros
  return count;
}

bool shortestDecimalShort(double magnitude, uint64_t* decimal, int32_t* decimalPlaces) {
  using Wide = unsigned __int128;
  uint64_t bits = std::bit_cast<uint64_t>(magnitude);
  uint32_t biased = static_cast<uint32_t>(bits >> 52);
  uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (biased == 0 || fraction == 0) return false;  // a subnormal, or a power of two
  int32_t q = 1075 - static_cast<int32_t>(biased);
  if (q <= 0 || q > 120) return false;
  uint64_t f = fraction | (uint64_t{1} << 52);
  auto answer = [&](uint64_t m, int32_t places) {
    *decimal = m;
    *decimalPlaces = places;
    return true;
  };
  if (q < 53 && (f & ((uint64_t{1} << q) - 1)) == 0) return answer(f >> q, 0);
  const Wide unit = Wide{1} << q;
  const Wide half = unit >> 1;
  // The nearest decimal of `places` places: its digits M when it reads back, 0 when it does not, kUndecided
  // for a tie between two, one on the interval's edge, or more digits than a shortest text has.
  constexpr uint64_t kUndecided = ~uint64_t{0};
  auto nearest = [&](int32_t places) -> uint64_t {
    uint64_t power = kPlacePowers[places];
    Wide scaled = Wide{f} * power;
    Wide rest = scaled & (unit - 1);
    if (rest == half) return kUndecided;
    Wide m = (scaled >> q) + (rest > half ? 1 : 0);
    Wide distance = rest > half ? unit - rest : rest;
    if (2 * distance > power || m == 0) return 0;
    if (2 * distance == power || m >= Wide{100000000000000000}) return kUndecided;
    return static_cast<uint64_t>(m);
  };
  // The count of places is first guessed: the fewest p for which the value times 10^p comes out whole in
  // double arithmetic. The guess only saves work, the answer is checked: where 10^p <= 2^q an open interval
  // one unit wide holds at most one decimal of p places, so when the nearest reads back and does not end in
  // 0 no decimal of fewer places reads back (it would be a second one of p places), none lies on the
  // interval's edge or ties (the same two lie too near each other), and it is the answer.
  for (int32_t places = 1; places <= kShortPlaces; places++) {
    if (q < 34 && kPlacePowers[places] > uint64_t{1} << q) break;
    double scaled = magnitude * kExactPowersOfTen[places];
    if (!(scaled < 9007199254740992.0)) break;  // 2^53
    if (static_cast<double>(static_cast<int64_t>(scaled)) != scaled) continue;
    uint64_t m = nearest(places);
    if (m != 0 && m != kUndecided && m % 10 != 0) return answer(m, places);
    break;
  }
  uint64_t widest = nearest(kShortPlaces);
  if (widest == 0 || widest == kUndecided) return false;
  for (int32_t places = 1; places <= kShortPlaces; places++) {
    uint64_t m = nearest(places);
    if (m == kUndecided || (m && m % 10 == 0)) return false;
    if (m) return answer(m, places);
  }
  return false;
}

// The text of the decimal m / 10^places that shortestDecimalShort answers, in the layout of the values
// from 1e-6 up to below 1e21 (its digits, the point before the last `places` of them, "0." and zeros
// before them when there are no more), into at (with 28 bytes of room); 0, writing nothing of use, for a
// value below 1e-6, whose layout is the exponent form.
int32_t plainDecimalText(uint64_t m, int32_t places, char* at) {
  int32_t count = decimalDigitCount(m);
  int32_t k = count - places;  // the digits before the point: at most 16, as m / 10^places is below 2^53
  if (k >= 1) {
    formatInteger(static_cast<int64_t>(m), at);
    if (places == 0) return count;
    // The last `places` digits one place on (kShortPlaces bytes moved, those past the digits unread later).
    char fraction[kShortPlaces];
    std::memcpy(fraction, at + k, kShortPlaces);
    std::memcpy(at + k + 1, fraction, kShortPlaces);
    at[k] = '.';
    return count + 1;
  }
  if (k < -5) return 0;
  // "0.", -k zeros (at most five), the digits; the literal's zeros past -k are overwritten by them.
  std::memcpy(at, "0.000000", 8);
  formatInteger(static_cast<int64_t>(m), at + 2 - k);
  return 2 - k + count;
}

int32_t formatShortest(double value, int32_t precision, char* out, bool exactOnly) {
  int32_t asInt;
  if (doubleIsInt32Atom(value, &asInt) || value == 0) return formatInteger(value == 0 ? 0 : asInt, out);
  bool negative = value < 0;
  // Straight into out: the longest of these texts is far below its capacity.
  char* at = out;
  if (negative) *at++ = '-';
  char digits[17];
  int32_t k = 0;
  int32_t count = 0;
  uint64_t decimal;
  int32_t places;
  if (!exactOnly && shortestDecimalShort(std::fabs(value), &decimal, &places)) {
    if (int32_t n = plainDecimalText(decimal, places, at)) return static_cast<int32_t>(at - out) + n;
    count = digitsOf(decimal, digits, &k, places);
  }
  if (count == 0 && !exactOnly) count = shortestDigitsFast(std::fabs(value), digits, &k);
  if (count == 0) count = shortestDigitsExact(std::fabs(value), digits, &k);
  auto putDigits = [&](int32_t from, int32_t to) {
    for (int32_t i = from; i < to; i++) *at++ = i < count ? digits[i] : '0';
  };
  if (k >= -5 && k <= 0) {
    *at++ = '0';
    *at++ = '.';
    for (int32_t i = 0; i < -k; i++) *at++ = '0';
    putDigits(0, count);
  } else if (k >= 1 && k <= 21) {
    putDigits(0, k);
    if (count > k) {
      *at++ = '.';
      putDigits(k, count);
    }
  } else if (k <= -6) {
    putDigits(0, 1);
    if (count > 1) {
      *at++ = '.';
      putDigits(1, count);
    }
    at = exponentText(k - 1, at);
  } else {
    // From 1e21 on: at most `precision` significant digits, the rest dropped unrounded.
    int32_t shown = count < precision ? count : precision;
    putDigits(0, 1);
    if (shown > 1) {
      *at++ = '.';
      putDigits(1, shown);
    }
    at = exponentText(k - 1, at);
  }
  return static_cast<int32_t>(at - out);
}

int32_t formatZero(int32_t mode, int32_t precision, bool fixedRoundsOnlyWrittenPlaces, char* out) {
  TextBuffer text;
  text.put('0');
  if (mode == DTOSTR_FIXED) {
    if (precision > 0 || !fixedRoundsOnlyWrittenPlaces) text.put('.');
    text.putRepeated('0', precision);
  } else if (mode == DTOSTR_PRECISION) {
    if (precision > 1) text.put('.');
    text.putRepeated('0', precision - 1);
  } else {
    if (precision > 0) text.put('.');
    text.putRepeated('0', precision);
    text.putExponent(0);
  }
  return finish(text, 0, false, out);
}

// The exponential layout shared by the precision and exponential forms: one digit, the point and
// `fractionDigits` more, rounded half up; a carry out of the first digit makes the mantissa 1 and raises
// the exponent.
template <class Source>
void putExponentialForm(TextBuffer& text, Source& digits, int32_t k, int32_t fractionDigits,
                        bool alwaysWriteExponent) {
  text.put(digits.next());
  if (fractionDigits > 0) {
    text.put('.');
    digits.put(text, fractionDigits);
  }
  int32_t exponent = k - 1;
  if (digits.roundsUp() && text.carryIntoLastDigit()) {
    text.chars[0] = '1';
    exponent++;
  }
  if (alwaysWriteExponent || exponent != 0) text.putExponent(exponent);
}

// The fixed, precision and exponential forms of a positive finite double's digits.
template <class Generator>
int32_t layOut(Generator& generator, bool negative, int32_t mode, int32_t p,
               bool fixedRoundsOnlyWrittenPlaces, char* out) {
  DigitSource<Generator> digits{generator, {}};
  int32_t k = generator.k();
  TextBuffer text;
  // Every digit the layout writes, and the one it rounds on.
  int32_t needed = mode == DTOSTR_EXPONENTIAL ? p + 2 : mode == DTOSTR_PRECISION ? p + 1 : k + p + 1;
  if (needed > 0) digits.drawAhead(needed);
  if (mode == DTOSTR_EXPONENTIAL || (mode == DTOSTR_PRECISION && k > p)) {
    putExponentialForm(text, digits, k, mode == DTOSTR_EXPONENTIAL ? p : p - 1, false);
    return finish(text, 0, negative, out);
  }
  // Fixed layouts start with a placeholder "0" that takes a carry out of the first digit.
  text.put('0');
  bool drawRounding = true;
  if (mode == DTOSTR_FIXED) {
    if (k >= 1) {
      digits.put(text, k);
      if (p > 0) {
        text.put('.');
        digits.put(text, p);
      }
    } else {
      int32_t zeros = p < -k ? p : -k;
      text.put('0');
      text.put('.');
      text.putRepeated('0', zeros);
      digits.put(text, p - zeros);
      // The first digit lies beyond the requested places: rounding on it would round on the wrong place.
      drawRounding = !(fixedRoundsOnlyWrittenPlaces && p <= -k);
    }
  } else if (k < 1) {
    text.put('0');
    text.put('.');
    text.putRepeated('0', -k);
    digits.put(text, p);
  } else {
    digits.put(text, k);
    if (k < p) {
      text.put('.');
      digits.put(text, p - k);
    }
  }
  if (drawRounding && digits.roundsUp()) text.carryIntoLastDigit();
  if (mode == DTOSTR_FIXED && p == 0 && fixedRoundsOnlyWrittenPlaces) {
    for (int32_t i = text.length - 1; i >= 0; i--)
      if (text.chars[i] == '.') {
        text.length = i;
        break;
      }
  }
  return finish(text, text.chars[0] == '0' ? 1 : 0, negative, out);
}

// The fixed form of a nonzero finite double below 2^52 from one 128-bit product, when it reaches one unit
// of its last place or when `fixedRoundsOnlyWrittenPlaces` is set; 0 for any other value (the generator
// then writes it).
//
// Why the text is the generator's. Let the value be m 2^e with e <= -1, u = 2^e <= 1/2, and Y = |value| 10^p
// the value in units of the last place: a multiple of u. The generator, whose margins the scaling by 10^p
// makes 10^p times tighter, gives in these units the digits of a number G with Y - u/2 <= G <= Y + u/2
// (margins of u/2 above and u/2 or u/4 below): a truncation of Y at some place, or such a truncation
// rounded up by one unit of that place; every place after its last digit reads 0. The layout writes G's
// integer part and adds 1 when the digit after it is 5 or more, i.e. when G's fraction is at least 1/2: the
// text is G rounded half up. Let Y lie in [N - 1/2, N + 1/2) for an integer N; as N + 1/2 is a multiple of u,
// Y <= N + 1/2 - u, so G <= Y + u/2 < N + 1/2. When G < Y it is a truncation of Y at a place P: for P <= 1/10
// it is at least N - 1/2, itself a multiple of P and at most Y; for P >= 1 it is an integer, and one below
// N - 1/2 would lie 1/2 or more below Y, beyond the lower margin. So G is in [N - 1/2, N + 1/2) and the text
// is Y rounded half up, (m 10^p + 2^(-e-1)) >> -e. Its layout follows: Y >= 1 puts the first digit at a
// written place (the generator's point k > -p), so the text is the integer part ("0" below 1) and, for
// p > 0, the point and p places, a carry out of the first digit included; the flag's readings of p = 0 and
// of places before the first digit never come into it. A value with Y < 1 has Y <= 1 - u, so even with the
// upper margin it stays below 10^-p and the generator's first digit lies beyond the places (k <= -p); then
// the flag draws no rounding digit, and the text is "0" and, for p > 0, the point and p zeros (after the
// sign). Subnormals and values with m 10^p < 2^123 <= 2^(-e) have Y < 1 too.
int32_t formatFixedDirect(double value, int32_t places, bool fixedRoundsOnlyWrittenPlaces, char* out) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  int32_t biased = static_cast<int32_t>(bits >> 52 & 0x7FF);
  int32_t shift = 1075 - biased;
  if (shift < 1) return 0;  // from 2^52 on
  using Word = WideInteger::Word;
  Word scaled = static_cast<Word>((bits & ((uint64_t{1} << 52) - 1)) | uint64_t{1} << 52) *
                WideInteger::kPowersOfTenWide[places];
  if (biased == 0 || shift > 122 || (scaled >> shift) == 0) {
    if (!fixedRoundsOnlyWrittenPlaces) return 0;
    int32_t length = 0;
    if (value < 0) out[length++] = '-';
    out[length++] = '0';
    if (places) {
      out[length++] = '.';
      std::memset(out + length, '0', static_cast<size_t>(places));
      length += places;
    }
    return length;
  }
  Word rounded = (scaled + (Word{1} << (shift - 1))) >> shift;
  if (rounded >> 64) return 0;
  uint64_t v = static_cast<uint64_t>(rounded);
  // Written backward from the end: the p places, the point, then the integer part (at least one digit).
  char text[48];
  char* q = text + sizeof text;
  auto putPair = [&q](uint32_t pair) {
    q -= 2;
    q[0] = static_cast<char>('0' + pair / 10);
    q[1] = static_cast<char>('0' + pair % 10);
  };
  int32_t left = places;
  for (; left >= 2; left -= 2) {
    putPair(static_cast<uint32_t>(v % 100));
    v /= 100;
  }
  if (left) {
    *--q = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  if (places) *--q = '.';
  for (; v >= 100; v /= 100) putPair(static_cast<uint32_t>(v % 100));
  if (v >= 10) {
    putPair(static_cast<uint32_t>(v));
  } else {
    *--q = static_cast<char>('0' + v);
  }
  if (value < 0) *--q = '-';
  int32_t length = static_cast<int32_t>(text + sizeof text - q);
  std::memcpy(out, q, static_cast<size_t>(length));
  return length;
}

// formatDouble; `exactOnly` keeps the digits of the fixed, precision and exponential forms from the
// big-integer generator alone.
int32_t formatDoubleIn(double value, int32_t mode, int32_t precision, char* out,
                       bool fixedRoundsOnlyWrittenPlaces, bool exactOnly) {
  if (isNaN(value)) {
    std::memcpy(out, "NaN", 3);
    return 3;
  }
  if (int sign = infinitySign(value)) {
    std::memcpy(out, sign > 0 ? "Infinity" : "-Infinity", sign > 0 ? 8 : 9);
    return sign > 0 ? 8 : 9;
  }
  if (mode < DTOSTR_SHORTEST || mode > DTOSTR_EXPONENTIAL) mode = DTOSTR_SHORTEST;
  // The natives check the ranges; these bounds only keep the text inside its buffer.
  int32_t lowest = mode == DTOSTR_PRECISION || mode == DTOSTR_SHORTEST ? 1 : 0;
  precision = precision < lowest ? lowest : precision > 21 ? 21 : precision;
  if (mode == DTOSTR_SHORTEST) return formatShortest(value, precision, out, exactOnly);
  if (value == 0) return formatZero(mode, precision, fixedRoundsOnlyWrittenPlaces, out);

  bool negative = value < 0;
  // The generator on 128-bit integers gives the same digits whenever its values fit (the usual magnitudes
  // and precisions); the big-integer one takes the rest.
  if (!exactOnly) {
    if (mode == DTOSTR_FIXED)
      if (int32_t length = formatFixedDirect(value, precision, fixedRoundsOnlyWrittenPlaces, out))
        return length;
    DigitGenerator<WideInteger> fast(std::fabs(value), false, precision);
    if (fast.fits()) return layOut(fast, negative, mode, precision, fixedRoundsOnlyWrittenPlaces, out);
  }
  DigitGenerator<BigInteger> generator(std::fabs(value), false, precision);
  return layOut(generator, negative, mode, precision, fixedRoundsOnlyWrittenPlaces, out);
}

}  // namespace

int32_t formatDouble(double value, int32_t mode, int32_t precision, char* out,
                     bool fixedRoundsOnlyWrittenPlaces) {
  return formatDoubleIn(value, mode, precision, out, fixedRoundsOnlyWrittenPlaces, false);
}

int32_t formatDoubleExact(double value, int32_t mode, int32_t precision, char* out,
                          bool fixedRoundsOnlyWrittenPlaces) {
  return formatDoubleIn(value, mode, precision, out, fixedRoundsOnlyWrittenPlaces, true);
}

int32_t formatDoubleShortest(double value, char* out) {
  if (isNaN(value) || infinitySign(value)) return formatDouble(value, DTOSTR_SHORTEST, 15, out);
  return formatShortest(value, 15, out, false);
}

int32_t formatDoubleShortestExact(double value, char* out) {
  if (isNaN(value) || infinitySign(value)) return formatDouble(value, DTOSTR_SHORTEST, 15, out);
  return formatShortest(value, 15, out, true);
}

char* integerToDigits(int64_t value, char* buffer, int32_t capacity, int32_t* length, int32_t radix,
                      bool isUnsigned) {
  if (radix < 2 || radix > 36 || capacity < 2) return nullptr;
  bool negative = !isUnsigned && value < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char* p = buffer + capacity - 1;
  *p = 0;
  do {
    if (p == buffer) return nullptr;
    *--p = kDigitChars[magnitude % static_cast<uint32_t>(radix)];
    magnitude /= static_cast<uint32_t>(radix);
  } while (magnitude);
  if (negative) {
    if (p == buffer) return nullptr;
    *--p = '-';
  }
  *length = static_cast<int32_t>(buffer + capacity - 1 - p);
  return p;
}

int32_t doubleToStringRadix(double value, int32_t radix, char* out) {
  if (radix < 2 || radix > 36) return -1;
  if (isNaN(value) || infinitySign(value)) return formatDoubleShortest(value, out);
  double magnitude = std::floor(std::fabs(value));
  if (magnitude < 1) {
    out[0] = '0';
    return 1;
  }
  char reversed[kRadixTextCapacity];
  int32_t n = 0;
  if (magnitude < 9007199254740992.0) {
    for (uint64_t b = static_cast<uint64_t>(magnitude); b; b /= static_cast<uint32_t>(radix))
      reversed[n++] = kDigitChars[b % static_cast<uint32_t>(radix)];
  } else {
    // Beyond 2^53 a quotient in double arithmetic is no longer exact; the big integer's digits are.
    BigInteger b;
    b.setFromDouble(magnitude);
    while (!b.isZero()) reversed[n++] = kDigitChars[b.divideBySmall(static_cast<uint32_t>(radix))];
  }
  int32_t len = 0;
  if (value < 0) out[len++] = '-';
  while (n) out[len++] = reversed[--n];
  return len;
}

// ---- parsing

namespace {

bool isScriptWhitespace(uint32_t c) {
  return (c >= 9 && c <= 13) || c == 32 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 ||
         c == 0x205F || c == 0x3000;
}

// Reads units up to the length or a NUL unit, whichever comes first.
template <class Unit>
struct Cursor {
  const Unit* units;
  int32_t length;
  int32_t i = 0;
  uint32_t peek() const { return i < length ? static_cast<uint32_t>(units[i]) : 0; }
  bool atEnd() const { return peek() == 0; }
  void skipWhitespace() {
    while (i < length && isScriptWhitespace(units[i])) i++;
  }
};

int32_t digitValue(uint32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int32_t>(c - '0');
  c |= 0x20;
  if (c >= 'a' && c <= 'z') return static_cast<int32_t>(c - 'a' + 10);
  return 99;
}

// Significant decimal digits: a double's halfway points need at most 768 of them to be told apart, so
// longer texts keep 780 and remember whether anything non-zero was cut, which stands in as a final 1.
constexpr int32_t kMaxSignificantDigits = 780;
constexpr int64_t kExponentLimit = 1000000000;

struct DecimalDigits {
  uint8_t digits[kMaxSignificantDigits + 1];
  int32_t count = 0;
  int32_t written = 0;         // every digit of the text, leading zeros too (counted up to the cap)
  int64_t fractionDigits = 0;  // the digits after the point
  int64_t scale = 0;           // the written exponent minus fractionDigits, set when the text is read
  int64_t exponent = 0;        // value = digits x 10^exponent
  bool started = false;
  bool cutNonZero = false;

  void addIntegerDigit(int32_t d) {
    if (written < kMaxSignificantDigits) written++;
    if (!started && d == 0) return;
    started = true;
    if (count < kMaxSignificantDigits) {
      digits[count++] = static_cast<uint8_t>(d);
    } else {
      if (exponent < kExponentLimit) exponent++;
      cutNonZero |= d != 0;
    }
  }
  void addFractionDigit(int32_t d) {
    if (written < kMaxSignificantDigits) written++;
    if (fractionDigits < kExponentLimit) fractionDigits++;
    if (!started && d == 0) {
      if (exponent > -kExponentLimit) exponent--;
      return;
    }
    started = true;
    if (count < kMaxSignificantDigits) {
      digits[count++] = static_cast<uint8_t>(d);
      exponent--;
    } else {
      cutNonZero |= d != 0;
    }
  }

  bool toBigInteger(BigInteger& out) const {
    out.setZero();
    int32_t i = 0;
    while (i < count) {
      uint32_t chunk = 0, scale = 1;
      for (int32_t j = 0; j < 9 && i < count; j++, i++) {
        chunk = chunk * 10 + digits[i];
        scale *= 10;
      }
      if (!out.multiplyAndAdd(scale, chunk)) return false;
    }
    return true;
  }

  double value();

  // Texts of this many digits or more whose digits as written have a positive exponent (scale) are read as
  // the exact product digits x 10^exponent, which must fit the big integer's words: a longer product is no
  // number (NaN).
  static constexpr int32_t kBigProductDigits = 16;
  double bigProduct(int64_t magnitude) const {
    constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();
    constexpr int32_t kCapacityBits = 32 * BigInteger::kCapacity;
    // 10^1253 is above 2^4160: from that magnitude on no product fits.
    if (magnitude > 1253) return kNoNumber;
    // digits x 5^exponent, then exponent more bits: the capacity test is exact.
    BigInteger n;
    if (!toBigInteger(n)) return kNoNumber;
    for (int64_t e = exponent; e > 0; e -= 13) {
      uint32_t factor = 1;
      for (int64_t i = 0; i < (e < 13 ? e : 13); i++) factor *= 5;
      if (!n.multiplyAndAdd(factor)) return kNoNumber;
    }
    if (n.bitLength() + exponent > kCapacityBits) return kNoNumber;
    return std::ldexp(n.doubleValue(), static_cast<int32_t>(exponent));
  }
};

// A positive double's midpoint with its upper (or lower) neighbour as mantissa x 2^exponent.
void midpoint(double g, bool upper, BigInteger& mantissa, int32_t* exponent, bool* odd) {
  uint64_t bits;
  std::memcpy(&bits, &g, sizeof bits);
  int32_t biased = static_cast<int32_t>(bits >> 52 & 0x7FF);
  uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  uint64_t m = biased ? fraction | uint64_t{1} << 52 : fraction;
  int32_t e = biased ? biased - 1075 : -1074;
  *odd = m & 1;
  if (upper) {
    mantissa.setFromUint64(2 * m + 1);
    *exponent = e - 1;
  } else if (m == uint64_t{1} << 52 && biased > 1) {
    mantissa.setFromUint64(4 * m - 1);
    *exponent = e - 2;
  } else {
    mantissa.setFromUint64(2 * m - 1);
    *exponent = e - 1;
  }
}

// The sign of digits / 10^n - midpoint.
int32_t compareWithMidpoint(const BigInteger& digits, const BigInteger& powerOfTen, double g, bool upper,
                            bool* odd) {
  BigInteger mantissa, left, right;
  int32_t exponent;
  midpoint(g, upper, mantissa, &exponent, odd);
  BigInteger::multiply(powerOfTen, mantissa, right);
  left.copyFrom(digits);
  // The sizes stay within the capacity: digits and 10^n are bounded by the significant-digit cap and by
  // the exponent range that reaches this comparison.
  if (exponent >= 0)
    BigInteger::shiftLeft(right, exponent, right);
  else
    BigInteger::shiftLeft(left, -exponent, left);
  return BigInteger::compare(left, right);
}

double DecimalDigits::value() {
  if (count == 0) return 0;
  if (cutNonZero) {
    digits[count++] = 1;
    exponent--;
  }
  if (count <= 19) {
    uint64_t d = 0;
    for (int32_t i = 0; i < count; i++) d = d * 10 + digits[i];
    double x;
    if (exactDecimalValue(d, exponent, &x)) return x;
  }
  int64_t magnitude = count + exponent;  // the value lies in [10^(magnitude-1), 10^magnitude)
  // Inside the normal range the standard library's reading is the same correct rounding of the same exact
  // value (and every exact product there fits the big integer); at the range's edges, or when it reports
  // an error, the big integers decide.
  if (magnitude > -300 && magnitude < 300) {
    char text[kMaxSignificantDigits + 16];
    for (int32_t i = 0; i < count; i++) text[i] = static_cast<char>('0' + digits[i]);
    int32_t length = count;
    text[length++] = 'e';
    auto [end, error] = std::to_chars(text + length, text + sizeof text, exponent);
    double read;
    auto parsed = std::from_chars(text, end, read);
    if (error == std::errc() && parsed.ec == std::errc() && parsed.ptr == end) return read;
  }
  if (written >= kBigProductDigits && scale >= 1) return bigProduct(magnitude);
  if (magnitude > 310) return std::numeric_limits<double>::infinity();
  if (magnitude < -324) return 0;
  BigInteger n;
  if (!toBigInteger(n)) return std::numeric_limits<double>::quiet_NaN();
  if (exponent >= 0) {
    if (!n.multiplyByPowerOfTen(static_cast<int32_t>(exponent)))
      return std::numeric_limits<double>::quiet_NaN();
    return n.doubleValue();
  }
  // A close estimate in extended precision, then steps of one double until the exact value lies between
  // the midpoints with both neighbours (a tie goes to the even mantissa).
  uint64_t head = 0;
  int32_t used = count < 19 ? count : 19;
  for (int32_t i = 0; i < used; i++) head = head * 10 + digits[i];
  long double estimate =
      static_cast<long double>(head) * powl(10.0L, static_cast<long double>(exponent + count - used));
  double g = static_cast<double>(estimate);
  constexpr double kMax = std::numeric_limits<double>::max();
  if (g > kMax) g = kMax;
  BigInteger powerOfTen(1);
  if (!powerOfTen.multiplyByPowerOfTen(static_cast<int32_t>(-exponent)))
    return std::numeric_limits<double>::quiet_NaN();
  for (int32_t step = 0; step < 64; step++) {
    bool odd;
    int32_t c = compareWithMidpoint(n, powerOfTen, g, true, &odd);
    if (c > 0 || (c == 0 && odd)) {
      if (g == kMax) return std::numeric_limits<double>::infinity();
      g = std::nextafter(g, std::numeric_limits<double>::infinity());
      continue;
    }
    if (g > 0) {
      c = compareWithMidpoint(n, powerOfTen, g, false, &odd);
      if (c < 0 || (c == 0 && odd)) {
        g = std::nextafter(g, 0.0);
        continue;
      }
    }
    break;
  }
  return g;
}

template <class Unit>
bool parseDecimal(const Unit* units, int32_t length, double* out, bool strict) {
  Cursor<Unit> c{units, length};
  c.skipWhitespace();
  if (c.atEnd()) {
    *out = 0;
    return strict;
  }
  *out = std::numeric_limits<double>::quiet_NaN();
  bool negative = false;
  if (c.peek() == '-' || c.peek() == '+') {
    negative = c.peek() == '-';
    c.i++;
  }
  int32_t afterSign = c.i;
  DecimalDigits number;
  bool anyDigit = false;
  for (int32_t d; (d = digitValue(c.peek())) < 10; c.i++) {
    number.addIntegerDigit(d);
    anyDigit = true;
  }
  if (c.peek() == '.') {
    c.i++;
    for (int32_t d; (d = digitValue(c.peek())) < 10; c.i++) {
      number.addFractionDigit(d);
      anyDigit = true;
    }
  }
  if (!anyDigit) {
    c.i = afterSign;
    c.skipWhitespace();
    static constexpr char kWord[] = "Infinity";
    for (int32_t j = 0; j < 8; j++, c.i++)
      if (c.peek() != static_cast<uint32_t>(kWord[j])) return false;
    if (!c.atEnd() && !isScriptWhitespace(c.peek())) return false;
    *out = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  int64_t written = 0;
  if (c.peek() == 'e' || c.peek() == 'E') {
    c.i++;
    bool exponentNegative = false;
    if (c.peek() == '+' || c.peek() == '-') {
      exponentNegative = c.peek() == '-';
      c.i++;
    }
    bool exponentDigits = false;
    for (int32_t d; (d = digitValue(c.peek())) < 10; c.i++) {
      if (written < kExponentLimit) written = written * 10 + d;
      exponentDigits = true;
    }
    if (!exponentDigits && exponentNegative) return false;
    if (exponentNegative) written = -written;
  }
  if (strict) {
    c.skipWhitespace();
    if (!c.atEnd()) return false;
  }
  number.exponent += written;
  number.scale = written - number.fractionDigits;
  double v = number.value();
  *out = negative ? -v : v;
  return true;
}

// Exact rounding of a long power-of-two-radix integer: the first 54 significant bits, and whether any bit
// after them is set.
template <class Unit>
double exactPowerOfTwoRadix(const Unit* units, int32_t from, int32_t to, int32_t radix) {
  int32_t bitsPerDigit = std::countr_zero(static_cast<uint32_t>(radix));
  uint64_t mantissa = 0;
  int32_t taken = 0;
  int64_t total = 0;  // significant bits
  bool sticky = false;
  for (int32_t i = from; i < to; i++) {
    int32_t d = digitValue(units[i]);
    for (int32_t b = bitsPerDigit - 1; b >= 0; b--) {
      uint32_t bit = static_cast<uint32_t>(d) >> b & 1;
      if (total == 0 && !bit) continue;
      total++;
      if (taken < 54) {
        mantissa = mantissa << 1 | bit;
        taken++;
      } else {
        sticky |= bit != 0;
      }
    }
  }
  if (total <= 53) return static_cast<double>(mantissa);
  bool half = mantissa & 1;
  mantissa >>= 1;
  if (half && (sticky || (mantissa & 1))) mantissa++;
  return std::ldexp(static_cast<double>(mantissa), static_cast<int32_t>(total > 5000 ? 5000 : total) - 53);
}

template <class Unit>
double parseInteger(const Unit* units, int32_t length, int32_t radix, bool strict) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  Cursor<Unit> c{units, length};
  c.skipWhitespace();
  bool negative = false;
  if (c.peek() == '-' || c.peek() == '+') {
    negative = c.peek() == '-';
    c.i++;
  }
  if ((radix == 0 || radix == 16) && c.peek() == '0' &&
      (c.i + 1 < length && (units[c.i + 1] | 0x20) == 'x') && c.i + 2 < length && units[c.i + 2] != 0) {
    radix = 16;
    c.i += 2;
  } else if (radix == 0) {
    radix = 10;
  }
  if (radix < 2 || radix > 36) return kNaN;
  int32_t first = c.i;
  double value = 0;
  for (int32_t d; (d = digitValue(c.peek())) < radix; c.i++) value = value * radix + d;
  int32_t end = c.i;
  if (end == first) return kNaN;
  if (strict) {
    c.skipWhitespace();
    if (!c.atEnd()) return kNaN;
  }
  if (value >= 9007199254740992.0 && (radix & (radix - 1)) == 0)
    value = exactPowerOfTwoRadix(units, first, end, radix);
  return negative ? -value : value;
}

template <class Unit>
double toNumber(const Unit* units, int32_t length) {
  if (length == 0) return 0;
  double v;
  if (parseDecimal(units, length, &v, true)) return v;
  return parseInteger(units, length, 0, true);
}

template <class Unit>
int32_t skipWhitespace(const Unit* units, int32_t length, int32_t index) {
  while (index < length && isScriptWhitespace(units[index])) index++;
  return index;
}

}  // namespace

int32_t skipScriptWhitespace(const uint8_t* units, int32_t length, int32_t index) {
  return skipWhitespace(units, length, index);
}
int32_t skipScriptWhitespace(const char16_t* units, int32_t length, int32_t index) {
  return skipWhitespace(units, length, index);
}
bool parseDecimalNumber(const uint8_t* units, int32_t length, double* out, bool strict) {
  return parseDecimal(units, length, out, strict);
}
bool parseDecimalNumber(const char16_t* units, int32_t length, double* out, bool strict) {
  return parseDecimal(units, length, out, strict);
}
double parseIntegerRadix(const uint8_t* units, int32_t length, int32_t radix, bool strict) {
  return parseInteger(units, length, radix, strict);
}
double parseIntegerRadix(const char16_t* units, int32_t length, int32_t radix, bool strict) {
  return parseInteger(units, length, radix, strict);
}
double stringToNumber(const uint8_t* units, int32_t length) {
  return toNumber(units, length);
}
double stringToNumber(const char16_t* units, int32_t length) {
  return toNumber(units, length);
}

}  // namespace korvex
