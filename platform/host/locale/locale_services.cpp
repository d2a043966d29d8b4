// The locale services over ICU's locale list and calendars.
#include "platform/host/locale/locale_services.h"

#include <unicode/ucal.h>
#include <unicode/ucol.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>

#include <algorithm>

#include <mutex>

#include "platform/host/settings/languages.h"

namespace host::locale {

namespace {

struct State {
  std::mutex mutex;
  std::optional<std::string> current;
  std::optional<std::vector<std::string>> available;
};

State& state() {
  static State* s = new State;
  return *s;
}

std::string firstUserLanguage() {
  if (std::optional<PlistValue> languages = appleLanguages()) {
    if (const PlistValue::Array* list = languages->asArray()) {
      for (const PlistValue& v : *list)
        if (const std::string* s = v.asString(); s && !s->empty()) return *s;
    }
  }
  return uloc_getDefault();
}

}  // namespace

std::string currentLocaleIdentifier() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.mutex);
  if (!s.current) s.current = firstUserLanguage();
  return *s.current;
}

void setCurrentLocaleIdentifier(std::optional<std::string> identifier) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.mutex);
  s.current = std::move(identifier);
}

std::vector<std::string> availableLocaleIdentifiers() {
  State& s = state();
  {
    std::lock_guard<std::mutex> guard(s.mutex);
    if (s.available) return *s.available;
  }
  std::vector<std::string> out;
  const int32_t count = uloc_countAvailable();
  for (int32_t i = 0; i < count; ++i)
    if (const char* id = uloc_getAvailable(i)) out.emplace_back(id);
  return out;
}

void setAvailableLocaleIdentifiers(std::optional<std::vector<std::string>> identifiers) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.mutex);
  s.available = std::move(identifiers);
}

bool calendarExists(const std::string& identifier) {
  UErrorCode status = U_ZERO_ERROR;
  UCalendar* calendar = ucal_open(nullptr, 0, identifier.c_str(), UCAL_DEFAULT, &status);
  if (!calendar || U_FAILURE(status)) {
    if (calendar) ucal_close(calendar);
    return false;
  }
  // ICU falls back to the Gregorian calendar for a name it does not know: the calendar must be the one asked.
  char wanted[64] = {};
  UErrorCode keywordStatus = U_ZERO_ERROR;
  const int32_t length =
      uloc_getKeywordValue(identifier.c_str(), "calendar", wanted, sizeof wanted, &keywordStatus);
  bool exists = true;
  if (U_SUCCESS(keywordStatus) && length > 0) {
    UErrorCode typeStatus = U_ZERO_ERROR;
    const char* type = ucal_getType(calendar, &typeStatus);
    exists = U_SUCCESS(typeStatus) && type && std::string(type) == wanted;
  }
  ucal_close(calendar);
  return exists;
}

}  // namespace host::locale

// ---- collation, dates and casing

namespace host::locale {

namespace {

const char* icuLocale(const std::optional<std::string>& locale) {
  return locale ? locale->c_str() : "";
}

}  // namespace

Collator::Collator(const std::optional<std::string>& locale) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* c = ucol_open(icuLocale(locale), &status);
  if (U_FAILURE(status)) {
    if (c) ucol_close(c);
    return;
  }
  collator_ = c;
  setOptions(false, false, false);
}

Collator::~Collator() {
  if (collator_) ucol_close(static_cast<UCollator*>(collator_));
}

void Collator::setOptions(bool ignoreCase, bool ignoreDiacritics, bool numeric) {
  auto* c = static_cast<UCollator*>(collator_);
  if (!c) return;
  UErrorCode status = U_ZERO_ERROR;
  // Diacritics are secondary differences and case tertiary ones; the case level keeps case when only
  // diacritics are ignored.
  ucol_setStrength(c, ignoreDiacritics ? UCOL_PRIMARY : ignoreCase ? UCOL_SECONDARY : UCOL_TERTIARY);
  ucol_setAttribute(c, UCOL_CASE_LEVEL, ignoreDiacritics && !ignoreCase ? UCOL_ON : UCOL_OFF, &status);
  ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, numeric ? UCOL_ON : UCOL_OFF, &status);
}

int32_t Collator::compare(const char16_t* a, int32_t aLength, const char16_t* b, int32_t bLength) const {
  auto* c = static_cast<const UCollator*>(collator_);
  if (!c) return 0;
  switch (ucol_strcoll(c, a, aLength, b, bLength)) {
    case UCOL_LESS:
      return -1;
    case UCOL_GREATER:
      return 1;
    default:
      return 0;
  }
}

namespace {

UDateFormatStyle icuStyle(DateStyle s) {
  switch (s) {
    case DateStyle::kShort:
      return UDAT_SHORT;
    case DateStyle::kMedium:
      return UDAT_MEDIUM;
    case DateStyle::kLong:
      return UDAT_LONG;
    case DateStyle::kNone:
      break;
  }
  return UDAT_NONE;
}

const UChar kUtc[] = u"UTC";

}  // namespace

DateFormatter::DateFormatter(const std::optional<std::string>& locale, DateStyle date, DateStyle time,
                             const std::u16string* pattern, bool utc)
    : utc_(utc), locale_(icuLocale(locale)) {
  UErrorCode status = U_ZERO_ERROR;
  UDateFormat* f = pattern ? udat_open(UDAT_PATTERN, UDAT_PATTERN, locale_.c_str(), utc ? kUtc : nullptr,
                                       utc ? 3 : -1, pattern->data(), int32_t(pattern->size()), &status)
                           : udat_open(icuStyle(time), icuStyle(date), locale_.c_str(), utc ? kUtc : nullptr,
                                       utc ? 3 : -1, nullptr, 0, &status);
  if (U_FAILURE(status)) {
    if (f) udat_close(f);
    return;
  }
  UCalendar* cal =
      ucal_open(utc ? kUtc : nullptr, utc ? 3 : -1, "en@calendar=gregorian", UCAL_GREGORIAN, &status);
  if (U_FAILURE(status)) {
    if (cal) ucal_close(cal);
    udat_close(f);
    return;
  }
  formatter_ = f;
  calendar_ = cal;
}

DateFormatter::~DateFormatter() {
  if (formatter_) udat_close(static_cast<UDateFormat*>(formatter_));
  if (calendar_) ucal_close(static_cast<UCalendar*>(calendar_));
}

bool DateFormatter::format(int32_t year, int32_t month, int32_t day, int32_t hours, int32_t minutes,
                           int32_t seconds, std::u16string* out) const {
  auto* f = static_cast<const UDateFormat*>(formatter_);
  if (!f) return false;
  auto* cal = static_cast<UCalendar*>(calendar_);
  UErrorCode status = U_ZERO_ERROR;
  ucal_clear(cal);
  ucal_setDateTime(cal, year, month - 1, day, hours, minutes, seconds, &status);
  const UDate when = ucal_getMillis(cal, &status);
  if (U_FAILURE(status)) return false;
  UChar buffer[256];
  const int32_t length = udat_format(f, when, buffer, 256, nullptr, &status);
  if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) return false;
  if (length > 256) {
    std::u16string big(size_t(length), u'\0');
    status = U_ZERO_ERROR;
    udat_format(f, when, big.data(), length, nullptr, &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return false;
    *out = std::move(big);
    return true;
  }
  out->assign(buffer, buffer + length);
  return true;
}

bool DateFormatter::pattern(std::u16string* out) const {
  auto* f = static_cast<const UDateFormat*>(formatter_);
  if (!f) return false;
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = udat_toPattern(f, false, nullptr, 0, &status);
  out->assign(size_t(length), u'\0');
  status = U_ZERO_ERROR;
  udat_toPattern(f, false, out->data(), length, &status);
  return U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING;
}

bool DateFormatter::names(DateNames kind, std::vector<std::u16string>* out) const {
  auto* f = static_cast<const UDateFormat*>(formatter_);
  if (!f) return false;
  UDateFormatSymbolType type = UDAT_MONTHS;
  bool weekdays = false;
  switch (kind) {
    case DateNames::kMonths:
      type = UDAT_MONTHS;
      break;
    case DateNames::kStandaloneMonths:
      type = UDAT_STANDALONE_MONTHS;
      break;
    case DateNames::kShortMonths:
      type = UDAT_SHORT_MONTHS;
      break;
    case DateNames::kWeekdays:
      type = UDAT_WEEKDAYS, weekdays = true;
      break;
    case DateNames::kShortWeekdays:
      type = UDAT_SHORT_WEEKDAYS, weekdays = true;
      break;
    case DateNames::kVeryShortWeekdays:
      type = UDAT_STANDALONE_NARROW_WEEKDAYS, weekdays = true;
      break;
  }
  out->clear();
  const int32_t count = udat_countSymbols(f, type);
  // Weekday symbols start at index 1 (Sunday); months at 0, a thirteenth (lunar) month left out.
  for (int32_t i = weekdays ? 1 : 0; i < count && out->size() < (weekdays ? 7u : 12u); ++i) {
    UChar buffer[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = udat_getSymbols(f, type, i, buffer, 128, &status);
    if (U_FAILURE(status)) return false;
    out->emplace_back(buffer, buffer + std::min(length, 128));
  }
  return !out->empty();
}

int32_t DateFormatter::firstWeekday() const {
  auto* f = static_cast<const UDateFormat*>(formatter_);
  if (!f) return 0;
  const UCalendar* cal = udat_getCalendar(f);
  return cal ? ucal_getAttribute(cal, UCAL_FIRST_DAY_OF_WEEK) - 1 : 0;
}

bool changeCase(bool toUpper, const std::optional<std::string>& locale, const char16_t* text, int32_t length,
                std::u16string* out) {
  UErrorCode status = U_ZERO_ERROR;
  const auto run = [&](UChar* dest, int32_t capacity) {
    return toUpper ? u_strToUpper(dest, capacity, text, length, icuLocale(locale), &status)
                   : u_strToLower(dest, capacity, text, length, icuLocale(locale), &status);
  };
  const int32_t needed = run(nullptr, 0);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
  out->assign(size_t(needed), u'\0');
  status = U_ZERO_ERROR;
  run(out->data(), needed);
  return U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING;
}

}  // namespace host::locale

// ---- numbers

namespace host::locale {

namespace {

UNumberFormatAttribute icuAttribute(NumberAttribute a) {
  switch (a) {
    case NumberAttribute::kMaxFractionDigits:
      return UNUM_MAX_FRACTION_DIGITS;
    case NumberAttribute::kMinFractionDigits:
      return UNUM_MIN_FRACTION_DIGITS;
    case NumberAttribute::kMinIntegerDigits:
      return UNUM_MIN_INTEGER_DIGITS;
    case NumberAttribute::kUseGrouping:
      return UNUM_GROUPING_USED;
    case NumberAttribute::kGroupingSize:
      return UNUM_GROUPING_SIZE;
    case NumberAttribute::kSecondaryGroupingSize:
      return UNUM_SECONDARY_GROUPING_SIZE;
  }
  return UNUM_MAX_FRACTION_DIGITS;
}

UNumberFormatTextAttribute icuText(NumberText t) {
  switch (t) {
    case NumberText::kNegativePrefix:
      return UNUM_NEGATIVE_PREFIX;
    case NumberText::kNegativeSuffix:
      return UNUM_NEGATIVE_SUFFIX;
    case NumberText::kPositivePrefix:
      return UNUM_POSITIVE_PREFIX;
    case NumberText::kPositiveSuffix:
      return UNUM_POSITIVE_SUFFIX;
    case NumberText::kCurrencyCode:
      return UNUM_CURRENCY_CODE;
  }
  return UNUM_NEGATIVE_PREFIX;
}

UNumberFormatSymbol icuSymbol(NumberSymbol s) {
  switch (s) {
    case NumberSymbol::kDecimal:
      return UNUM_DECIMAL_SEPARATOR_SYMBOL;
    case NumberSymbol::kGrouping:
      return UNUM_GROUPING_SEPARATOR_SYMBOL;
    case NumberSymbol::kMinus:
      return UNUM_MINUS_SIGN_SYMBOL;
    case NumberSymbol::kCurrency:
      return UNUM_CURRENCY_SYMBOL;
    case NumberSymbol::kCurrencyDecimal:
      return UNUM_MONETARY_SEPARATOR_SYMBOL;
    case NumberSymbol::kCurrencyGrouping:
      return UNUM_MONETARY_GROUPING_SEPARATOR_SYMBOL;
    case NumberSymbol::kZero:
      return UNUM_ZERO_DIGIT_SYMBOL;
  }
  return UNUM_DECIMAL_SEPARATOR_SYMBOL;
}

// A text the call writes, sized by a first call.
template <typename Call>
std::u16string readText(Call call) {
  UErrorCode status = U_ZERO_ERROR;
  UChar buffer[256];
  const int32_t n = call(buffer, 256, &status);
  if (U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING)
    return std::u16string(buffer, buffer + n);
  if (status != U_BUFFER_OVERFLOW_ERROR || n <= 0) return {};
  std::u16string big(size_t(n), u'\0');
  status = U_ZERO_ERROR;
  call(big.data(), n, &status);
  return U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING ? std::u16string() : big;
}

}  // namespace

NumberFormatter::NumberFormatter(const std::optional<std::string>& locale, bool currency) {
  UErrorCode status = U_ZERO_ERROR;
  UNumberFormat* f =
      unum_open(currency ? UNUM_CURRENCY : UNUM_DECIMAL, nullptr, 0, icuLocale(locale), nullptr, &status);
  if (U_FAILURE(status)) {
    if (f) unum_close(f);
    return;
  }
  formatter_ = f;
}

NumberFormatter::~NumberFormatter() {
  if (formatter_) unum_close(static_cast<UNumberFormat*>(formatter_));
}

int32_t NumberFormatter::attribute(NumberAttribute a) const {
  return formatter_ ? unum_getAttribute(static_cast<const UNumberFormat*>(formatter_), icuAttribute(a)) : 0;
}

void NumberFormatter::setAttribute(NumberAttribute a, int32_t value) {
  if (formatter_) unum_setAttribute(static_cast<UNumberFormat*>(formatter_), icuAttribute(a), value);
}

void NumberFormatter::setRoundingIncrement(double increment) {
  if (formatter_)
    unum_setDoubleAttribute(static_cast<UNumberFormat*>(formatter_), UNUM_ROUNDING_INCREMENT, increment);
}

std::u16string NumberFormatter::text(NumberText t) const {
  auto* f = static_cast<const UNumberFormat*>(formatter_);
  if (!f) return {};
  return readText(
      [&](UChar* b, int32_t c, UErrorCode* s) { return unum_getTextAttribute(f, icuText(t), b, c, s); });
}

bool NumberFormatter::setText(NumberText t, const std::u16string& value) {
  auto* f = static_cast<UNumberFormat*>(formatter_);
  if (!f) return false;
  UErrorCode status = U_ZERO_ERROR;
  unum_setTextAttribute(f, icuText(t), value.data(), int32_t(value.size()), &status);
  return U_SUCCESS(status);
}

std::u16string NumberFormatter::symbol(NumberSymbol s) const {
  auto* f = static_cast<const UNumberFormat*>(formatter_);
  if (!f) return {};
  return readText(
      [&](UChar* b, int32_t c, UErrorCode* st) { return unum_getSymbol(f, icuSymbol(s), b, c, st); });
}

bool NumberFormatter::setSymbol(NumberSymbol s, const std::u16string& value) {
  auto* f = static_cast<UNumberFormat*>(formatter_);
  if (!f) return false;
  UErrorCode status = U_ZERO_ERROR;
  unum_setSymbol(f, icuSymbol(s), value.data(), int32_t(value.size()), &status);
  return U_SUCCESS(status);
}

bool NumberFormatter::format(double value, std::u16string* out) const {
  auto* f = static_cast<const UNumberFormat*>(formatter_);
  if (!f) return false;
  *out = readText(
      [&](UChar* b, int32_t c, UErrorCode* s) { return unum_formatDouble(f, value, b, c, nullptr, s); });
  return !out->empty();
}

bool NumberFormatter::format(int64_t value, std::u16string* out) const {
  auto* f = static_cast<const UNumberFormat*>(formatter_);
  if (!f) return false;
  *out = readText(
      [&](UChar* b, int32_t c, UErrorCode* s) { return unum_formatInt64(f, value, b, c, nullptr, s); });
  return !out->empty();
}

}  // namespace host::locale
