// Arbitrary bytes through the VM's number parsers (as Latin-1 and as UTF-16 text, strict and not, every
// radix), and every parsed value back through the four text forms: nothing may read or write out of
// bounds, the shortest text below 1e21 must read back as the same double, and the shortest, fixed,
// precision and exponential texts must equal the big-integer generator's.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vm/core/number_conversion.h"

using namespace korvex;

namespace {

void formatAll(double d) {
  char buf[kDoubleTextCapacity];
  int32_t n = formatDoubleShortest(d, buf);
  if (n <= 0 || n > 32) std::abort();
  double back = stringToNumber(reinterpret_cast<const uint8_t*>(buf), n);
  // From 1e21 on the text keeps 15 significant digits only.
  if (std::fabs(d) < 1e21 && back != d) std::abort();
  char shortestExact[kDoubleTextCapacity];
  if (formatDoubleShortestExact(d, shortestExact) != n || std::memcmp(buf, shortestExact, size_t(n)) != 0)
    std::abort();
  for (int32_t p = 0; p <= 21; p++) {
    for (int32_t mode = DTOSTR_FIXED; mode <= DTOSTR_EXPONENTIAL; mode++) {
      // Every place count of the fixed form (its direct writer decides per count); the others every 7th.
      if (mode != DTOSTR_FIXED && p % 7) continue;
      n = formatDouble(d, mode, p, buf, p % 2);
      if (n <= 0 || n > kDoubleTextCapacity) std::abort();
      // The fast digit path gives the big-integer generator's text.
      char exact[kDoubleTextCapacity];
      if (formatDoubleExact(d, mode, p, exact, p % 2) != n || std::memcmp(buf, exact, size_t(n)) != 0)
        std::abort();
    }
  }
  char radix[kRadixTextCapacity];
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  doubleToStringRadix(d, static_cast<int32_t>(bits % 40), radix);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  int32_t length = static_cast<int32_t>(size);
  double out;
  bool strict = size && (data[0] & 1);
  if (parseDecimalNumber(data, length, &out, strict)) formatAll(out);
  formatAll(stringToNumber(data, length));
  formatAll(parseIntegerRadix(data, length, size ? data[size - 1] % 38 : 0, strict));

  std::vector<char16_t> units(size / 2);
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
  int32_t n16 = static_cast<int32_t>(units.size());
  if (parseDecimalNumber(units.data(), n16, &out, !strict)) formatAll(out);
  formatAll(parseIntegerRadix(units.data(), n16, 16, strict));

  // The raw bytes as a double, too.
  if (size >= 8) {
    double d;
    std::memcpy(&d, data, sizeof d);
    formatAll(d);
  }
  return 0;
}
