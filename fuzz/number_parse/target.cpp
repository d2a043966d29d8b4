// Fuzzes the number and currency parsers: the first bytes choose the formatter's kind, negative formats,
// digits type and separators, the rest is UTF-16 text parsed in every mode and as a currency amount.
// Nothing may crash, read outside the text or answer indices outside it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/locale/locale_services.h"
#include "platform/services/globalization/number_services.h"

using namespace globalization;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool pinned = [] {
    host::locale::setAvailableLocaleIdentifiers(std::vector<std::string>{"en_US", "de_DE", "ar_EG"});
    host::locale::setCurrentLocaleIdentifier("en_US");
    return true;
  }();
  (void)pinned;
  if (size < 8) return 0;
  static const char* kLocales[] = {"en-US", "de-DE", "ar-EG"};
  LocaleStatus status = 0;
  LocaleId* locale = createLocaleId(kLocales[data[0] % 3], &status);
  NumberFormatterState* s = openNumberFormatter(1 + (data[1] & 1), locale, &status);
  releaseLocaleId(locale);
  if (!s) return 0;
  setNumberAttribute(s, kNegativeNumberFormat, data[2] % 6, &status);
  setNumberAttribute(s, kNegativeCurrencyFormat, data[3] % 17, &status);
  if (data[4] & 1) setNumberAttribute(s, kDigitsType, data[4] & 2 ? 0x0660 : 0x1D7CE, &status);
  const char16_t separators[2] = {char16_t(data[5]), 0};
  setNumberText(s, data[6] & 1 ? kDecimalSeparator : kGroupingSeparator, separators, 1, &status);
  std::u16string text;
  for (size_t i = 8; i + 1 < size; i += 2) text.push_back(char16_t(data[i] | data[i + 1] << 8));
  const auto length = int32_t(text.size());
  for (int32_t mode = 0; mode < 3 && length > 0; ++mode) {
    int32_t start = data[7] % length, end = length;
    parseNumberText(s, text.c_str(), &start, &end, mode, &status);
    if (status <= 0 && (start < 0 || end > length || start > end)) __builtin_trap();
  }
  char16_t currency[8];
  parseCurrency(s, text.c_str(), length, currency, sizeof currency / 2, &status);
  closeNumberFormatter(s);
  return 0;
}
