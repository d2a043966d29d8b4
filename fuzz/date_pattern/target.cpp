// Fuzzes date patterns: the input is UTF-16 text set as a custom pattern, read back and used to format one
// date in the device's zone and in UTC. Nothing may crash, and a stored pattern never reaches 256 units.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/locale/locale_services.h"
#include "platform/services/globalization/text_services.h"

using namespace globalization;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool pinned = [] {
    host::locale::setAvailableLocaleIdentifiers(std::vector<std::string>{"en_US", "ja_JP"});
    host::locale::setCurrentLocaleIdentifier("en_US");
    return true;
  }();
  (void)pinned;
  if (size < 2) return 0;
  std::u16string pattern;
  for (size_t i = 1; i + 1 < size; i += 2) pattern.push_back(char16_t(data[i] | data[i + 1] << 8));
  LocaleStatus status = 0;
  LocaleId* locale = createLocaleId(data[0] & 1 ? "ja-JP" : "en-US", &status);
  DateFormatterState* f = openDateFormatter(kStyleLong, kStyleShort, locale, &status);
  releaseLocaleId(locale);
  if (!f) return 0;
  setDatePattern(f, pattern.c_str(), int32_t(pattern.size()), &status);
  char16_t buffer[512];
  if (getDatePattern(f, nullptr, 0, &status) > 256) __builtin_trap();
  getDatePattern(f, buffer, 512, &status);
  for (const bool utc : {false, true})
    formatDateTime(f, DateFields{2001, 2, 3, 4, 5, 6, utc}, buffer, 512, &status);
  closeDateFormatter(f);
  return 0;
}
