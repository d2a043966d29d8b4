// Fuzzes the date-text parser with untrusted text, read as 8-bit units and as 16-bit units. A result is
// NaN or finite; a parsed date within the clipped range whose year reads back (100 and later) formats in
// the full and the UTC form, and both texts parse back to the value less its milliseconds. The zone is
// pinned to one with daylight saving, so the offsets in the full form change with the date.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vm/core/date_arithmetic.h"
#include "vm/lib/date_text.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void roundTrip(double t) {
  check(std::isnan(t) || std::isfinite(t));
  double clipped = korvex::timeClip(t);
  if (std::isnan(clipped)) return;
  double year = korvex::yearFromTime(clipped);
  if (year < 100) return;  // two-digit and negative years read differently
  double whole = clipped - korvex::positiveModulo(clipped, 1000);
  for (int32_t form : {int32_t(korvex::kDateFormFull), int32_t(korvex::kDateFormUTC)}) {
    char16_t text[korvex::kDateTextCapacity];
    int32_t n = korvex::formatDateText(clipped, form, text, korvex::kDateTextCapacity);
    check(n > 0 && n < korvex::kDateTextCapacity);
    check(korvex::parseDateUnits(text, n) == whole);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  roundTrip(korvex::parseDateUnits(data, int32_t(size)));
  std::vector<char16_t> wide(size / 2);
  for (size_t i = 0; i < wide.size(); i++) wide[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
  roundTrip(korvex::parseDateUnits(wide.data(), int32_t(wide.size())));
  return 0;
}
