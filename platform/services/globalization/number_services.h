// The locale library's number and currency formatter: the script's settings over the platform formatter of
// the matched locale (a setting the script never set reads the platform's default), integer and double
// formatting with national digits, and the library's own parsers of numbers and currency amounts. Status
// and buffer rules as in locale_services.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/services/globalization/locale_services.h"

namespace host::locale {
class NumberFormatter;
}

namespace globalization {

enum : int32_t { kDecimalKind = 1, kCurrencyKind = 2 };

// Integer settings, by the index the natives pass.
enum : int32_t {
  kFractionalDigits = 0,
  kUseGrouping = 1,
  kDigitsType = 2,
  kLeadingZero = 3,
  kTrailingZeros = 4,
  kNegativeNumberFormat = 5,
  kNegativeCurrencyFormat = 6,
  kPositiveCurrencyFormat = 7,
};

// Text settings, by index.
enum : int32_t {
  kDecimalSeparator = 0,
  kGroupingSeparator = 1,
  kNegativeSymbol = 2,
  kCurrencyIsoCode = 3,
  kCurrencySymbol = 4,
  kCurrencyDecimalSeparator = 5,
  kCurrencyGroupingSeparator = 6,
};

// Parse modes: the whole text one number (white space around it allowed), the first number in the text, the
// number inside a currency amount.
enum : int32_t { kParseWhole = 0, kParseFirst = 1, kParseInCurrency = 2 };

struct NumberFormatterState {
  uint32_t booleans = 0;  // bit 0 use grouping, bit 1 leading zero, bit 2 trailing zeros
  uint32_t setMask = 0;
  int16_t fractionalDigits = -1;
  uint32_t digitsType = 0;
  int32_t negativeNumberFormat = -1, negativeCurrencyFormat = -1, positiveCurrencyFormat = -1;
  LocaleServicePair pair;
  int32_t kind = kDecimalKind;
  std::unique_ptr<host::locale::NumberFormatter> platform;
  int32_t currencyMode = 0;  // 0 the formatter shows the currency symbol, 1 the ISO code
  std::u16string texts[7];   // by text index
  std::u16string groupingPattern;
  // The platform's defaults for the matched locale, read through by unset settings: a formatter of the
  // state's style and a decimal one, each made on first need.
  mutable std::unique_ptr<host::locale::NumberFormatter> defaults[2];
  ~NumberFormatterState();
};

NumberFormatterState* openNumberFormatter(int32_t kind, const LocaleId* requested, LocaleStatus* status);
void closeNumberFormatter(NumberFormatterState* state);
LocaleId* copyNumberFormatterLocale(const NumberFormatterState* state, int32_t which, LocaleStatus* status);
void setNumberAttribute(NumberFormatterState* state, int32_t index, int32_t value, LocaleStatus* status);
int32_t getNumberAttribute(const NumberFormatterState* state, int32_t index, LocaleStatus* status);
void setNumberText(NumberFormatterState* state, int32_t index, const char16_t* text, int32_t length,
                   LocaleStatus* status);
int32_t getNumberText(const NumberFormatterState* state, int32_t index, char16_t* buffer, int32_t capacity,
                      LocaleStatus* status);
void setGroupingPattern(NumberFormatterState* state, const char16_t* text, int32_t length,
                        LocaleStatus* status);
int32_t getGroupingPattern(const NumberFormatterState* state, char16_t* buffer, int32_t capacity,
                           LocaleStatus* status);
int32_t formatInteger(NumberFormatterState* state, int64_t value, char16_t* buffer, int32_t capacity,
                      LocaleStatus* status);
// `currencyMode` 1 shows the ISO code, 0 the symbol (currency formatters).
int32_t formatDouble(NumberFormatterState* state, double value, int32_t currencyMode, char16_t* buffer,
                     int32_t capacity, LocaleStatus* status);
// `*start` in: where to begin, out: where the number began; `*end` in: the text's length, out: the index
// after what was read. 0 with the last attempt's code when no number is found.
double parseNumberText(const NumberFormatterState* state, const char16_t* text, int32_t* start, int32_t* end,
                       int32_t mode, LocaleStatus* status);
// The amount's value and its currency text (into `currency`).
double parseCurrency(const NumberFormatterState* state, const char16_t* text, int32_t length,
                     char16_t* currency, int32_t capacity, LocaleStatus* status);

}  // namespace globalization
