// The platform's locale services that the globalization library stands on, over ICU: the device's current
// locale, the locales the platform offers (in ICU's order), and whether a calendar exists for an identifier.
// Tests install a fixed current locale and available list (ties in matching go to the earlier entry).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host::locale {

// The first of the user's languages (host::appleLanguages), read once; else ICU's default locale.
std::string currentLocaleIdentifier();
// Tests: the current locale from now on (nullopt: the user's languages again, read afresh).
void setCurrentLocaleIdentifier(std::optional<std::string> identifier);

// Every locale identifier ICU offers, in its order.
std::vector<std::string> availableLocaleIdentifiers();
// Tests: the list answered from now on (nullopt: ICU's again).
void setAvailableLocaleIdentifiers(std::optional<std::vector<std::string>> identifiers);

// Whether a calendar can be made for the identifier with its "calendar" keyword.
bool calendarExists(const std::string& identifier);

}  // namespace host::locale

namespace host::locale {

// A collator of a locale (none: the root collation) with the comparison options the platform offers.
class Collator {
 public:
  explicit Collator(const std::optional<std::string>& locale);
  ~Collator();
  Collator(const Collator&) = delete;
  Collator& operator=(const Collator&) = delete;
  bool valid() const { return collator_ != nullptr; }
  void setOptions(bool ignoreCase, bool ignoreDiacritics, bool numeric);
  // -1, 0 or 1.
  int32_t compare(const char16_t* a, int32_t aLength, const char16_t* b, int32_t bLength) const;

 private:
  void* collator_ = nullptr;
};

enum class DateStyle { kNone, kShort, kMedium, kLong };

// Names a date formatter lists.
enum class DateNames {
  kMonths,
  kStandaloneMonths,
  kShortMonths,
  kWeekdays,
  kShortWeekdays,
  kVeryShortWeekdays
};

// A date formatter of a locale, made for one call: its styles, or a pattern, at the device's zone (TZ) or
// UTC.
class DateFormatter {
 public:
  DateFormatter(const std::optional<std::string>& locale, DateStyle date, DateStyle time,
                const std::u16string* pattern, bool utc);
  ~DateFormatter();
  DateFormatter(const DateFormatter&) = delete;
  DateFormatter& operator=(const DateFormatter&) = delete;
  bool valid() const { return formatter_ != nullptr; }
  // The Gregorian date and time (month 1-12) in the formatter's zone; false when the platform fails.
  bool format(int32_t year, int32_t month, int32_t day, int32_t hours, int32_t minutes, int32_t seconds,
              std::u16string* out) const;
  bool pattern(std::u16string* out) const;
  bool names(DateNames kind, std::vector<std::u16string>* out) const;
  // 0 Sunday.
  int32_t firstWeekday() const;

 private:
  void* formatter_ = nullptr;
  void* calendar_ = nullptr;  // the Gregorian calendar in the formatter's zone, reused for each date
  bool utc_ = false;
  std::string locale_;
};

// The text upper- or lower-cased by the locale's rules (none: the root's); false when the platform fails.
bool changeCase(bool toUpper, const std::optional<std::string>& locale, const char16_t* text, int32_t length,
                std::u16string* out);

}  // namespace host::locale

namespace host::locale {

enum class NumberAttribute {
  kMaxFractionDigits,
  kMinFractionDigits,
  kMinIntegerDigits,
  kUseGrouping,
  kGroupingSize,
  kSecondaryGroupingSize,
};
enum class NumberText { kNegativePrefix, kNegativeSuffix, kPositivePrefix, kPositiveSuffix, kCurrencyCode };
enum class NumberSymbol {
  kDecimal,
  kGrouping,
  kMinus,
  kCurrency,
  kCurrencyDecimal,
  kCurrencyGrouping,
  kZero,
};

// A decimal or currency number formatter of a locale (none: the root's), reconfigured in place.
class NumberFormatter {
 public:
  NumberFormatter(const std::optional<std::string>& locale, bool currency);
  ~NumberFormatter();
  NumberFormatter(const NumberFormatter&) = delete;
  NumberFormatter& operator=(const NumberFormatter&) = delete;
  bool valid() const { return formatter_ != nullptr; }
  int32_t attribute(NumberAttribute a) const;
  void setAttribute(NumberAttribute a, int32_t value);
  void setRoundingIncrement(double increment);
  // Empty when the platform has none.
  std::u16string text(NumberText t) const;
  bool setText(NumberText t, const std::u16string& value);
  std::u16string symbol(NumberSymbol s) const;
  bool setSymbol(NumberSymbol s, const std::u16string& value);
  bool format(double value, std::u16string* out) const;
  bool format(int64_t value, std::u16string* out) const;

 private:
  void* formatter_ = nullptr;
};

}  // namespace host::locale
