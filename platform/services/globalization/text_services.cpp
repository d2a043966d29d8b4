// Collation, dates and casing over the platform layer.
#include "platform/services/globalization/text_services.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/host/locale/locale_services.h"
#include "platform/services/globalization/text_out.h"

namespace globalization {

namespace {

constexpr int32_t kOptionBits = kIgnoreCase | kIgnoreSymbols | kIgnoreKanaType | kIgnoreDiacritics |
                                kIgnoreCharacterWidth | kNumericComparison;

bool isOptionBit(int32_t bit) {
  return bit != 0 && (bit & (bit - 1)) == 0 && (bit & kOptionBits) == bit;
}

void applyOptions(CollatorState* c) {
  // Case and diacritics map onto the collator's strength, numbers onto numeric collation; character width
  // is a tertiary difference, ignored with the case; symbols and kana type have no platform option.
  if (c->platform)
    c->platform->setOptions(c->options & (kIgnoreCase | kIgnoreCharacterWidth),
                            c->options & kIgnoreDiacritics, c->options & kNumericComparison);
}

bool validStyle(int32_t code) {
  return code >= kStyleLong && code <= kStyleMedium;
}

host::locale::DateStyle platformStyle(int32_t code) {
  switch (code) {
    case kStyleLong:
      return host::locale::DateStyle::kLong;
    case kStyleShort:
      return host::locale::DateStyle::kShort;
    case kStyleMedium:
      return host::locale::DateStyle::kMedium;
    default:
      return host::locale::DateStyle::kNone;
  }
}

// The platform formatter for the state (its styles, or its pattern when custom), made anew when they changed.
const host::locale::DateFormatter* formatterFor(const DateFormatterState* f, bool utc, LocaleStatus* status) {
  if (f->dateStyle < 0 || f->dateStyle > 4 || f->timeStyle < 0 || f->timeStyle > 4) {
    raiseStatus(status, kIllegalArgumentError);
    return nullptr;
  }
  DateFormatterState::Cached& c = f->cached;
  const bool custom = f->dateStyle == kStyleCustom;
  if (c.formatter && c.dateStyle == f->dateStyle && c.timeStyle == f->timeStyle && c.utc == utc &&
      (!custom || c.pattern == f->platformPattern))
    return c.formatter.get();
  const std::optional<std::string> locale = f->pair.actual ? f->pair.actual->platformLocale : std::nullopt;
  auto formatter = std::make_unique<host::locale::DateFormatter>(locale, platformStyle(f->dateStyle),
                                                                 platformStyle(f->timeStyle),
                                                                 custom ? &f->platformPattern : nullptr, utc);
  if (!formatter->valid()) {
    c.formatter.reset();
    raiseStatus(status, kPlatformApiFailed);
    return nullptr;
  }
  c = {std::move(formatter), f->dateStyle, f->timeStyle, custom ? f->platformPattern : std::u16string(), utc};
  return c.formatter.get();
}

struct PatternLetter {
  char16_t letter;
  int32_t longest, cutTo;
};

constexpr PatternLetter kPatternLetters[] = {
    {u'E', 5, 4}, {u'y', 5, 5}, {u'M', 5, 4}, {u'd', 2, 2}, {u'H', 2, 2}, {u'h', 2, 2}, {u'K', 2, 2},
    {u'k', 2, 2}, {u'm', 2, 2}, {u's', 2, 2}, {u'w', 2, 2}, {u'G', 1, 1}, {u'a', 1, 1}, {u'F', 1, 1},
    {u'W', 1, 1}, {u'z', 4, 4}, {u'Z', 4, 4}, {u'v', 4, 4}, {u'Q', 4, 4}, {u'D', 3, 3}, {u'S', 5, 5},
};

const PatternLetter* patternLetter(char16_t c) {
  for (const PatternLetter& p : kPatternLetters)
    if (p.letter == c) return &p;
  return nullptr;
}

bool isAsciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

int32_t changeCase(bool toUpper, const CaseConverterState* c, char16_t* out, int32_t capacity,
                   const char16_t* in, int32_t length, LocaleStatus* status) {
  if (!status) return 0;
  *status = 0;
  if (!c || (!in && length != 0)) {
    raiseStatus(status, kIllegalArgumentError);
    return 0;
  }
  if (capacity == -1) {
    raiseStatus(status, kNumberOverflowError);
    return 0;
  }
  const int32_t n = clippedLength(in, length);
  std::u16string result;
  if (n > 0) {
    const std::optional<std::string> locale = c->pair.actual ? c->pair.actual->platformLocale : std::nullopt;
    if (!host::locale::changeCase(toUpper, locale, in, n, &result)) {
      raiseStatus(status, kPlatformApiFailed);
      return 0;
    }
  }
  return copyOut16(result, out, capacity, status);
}

}  // namespace

// ---- collation

CollatorState::~CollatorState() {
  closeServicePair(&pair);
}

CollatorState* openCollator(const LocaleId* requested, LocaleStatus* status) {
  if (!status) return nullptr;
  *status = 0;
  auto c = std::make_unique<CollatorState>();
  if (!openServicePair(&c->pair, requested, "collation", status)) return nullptr;
  c->platform = std::make_unique<host::locale::Collator>(c->pair.actual->platformLocale);
  if (!c->platform->valid()) {
    raiseStatus(status, kPlatformApiFailed);
    return nullptr;
  }
  applyOptions(c.get());
  return c.release();
}

void closeCollator(CollatorState* c) {
  delete c;
}

void setCollatorOption(CollatorState* c, int32_t bit, bool on, LocaleStatus* status) {
  if (!status) return;
  *status = 0;
  if (!c || !isOptionBit(bit)) {
    raiseStatus(status, kIllegalArgumentError);
    return;
  }
  c->options = on ? c->options | bit : c->options & ~bit;
  if (bit == kIgnoreSymbols || bit == kIgnoreKanaType) raiseStatus(status, kUnsupportedError);
  applyOptions(c);
}

bool getCollatorOption(const CollatorState* c, int32_t bit, LocaleStatus* status) {
  if (!status) return false;
  *status = 0;
  if (!c || !isOptionBit(bit)) {
    raiseStatus(status, kIllegalArgumentError);
    return false;
  }
  return (c->options & bit) != 0;
}

void setCollatorMode(CollatorState* c, int32_t mode, LocaleStatus* status) {
  if (!status) return;
  *status = 0;
  if (!c || (mode != 0 && mode != 1)) {
    raiseStatus(status, kIllegalArgumentError);
    return;
  }
  constexpr int32_t kMatching =
      kIgnoreCase | kIgnoreSymbols | kIgnoreKanaType | kIgnoreDiacritics | kIgnoreCharacterWidth;
  c->options = mode == 1 ? (c->options | kMatching) : (c->options & ~kMatching);
  c->options &= ~kNumericComparison;
  applyOptions(c);
}

int32_t compareStrings(CollatorState* c, const char16_t* a, int32_t aLength, const char16_t* b,
                       int32_t bLength, LocaleStatus* status) {
  if (!status) return 0;
  *status = 0;
  if (!c) {
    raiseStatus(status, kIllegalArgumentError);
    return 0;
  }
  const int32_t na = clippedLength(a, aLength), nb = clippedLength(b, bLength);
  // An empty string orders first, without the platform.
  if (na == 0 || nb == 0) return na == nb ? 0 : na == 0 ? -1 : 1;
  return c->platform->compare(a, na, b, nb);
}

bool stringsEqual(CollatorState* c, const char16_t* a, int32_t aLength, const char16_t* b, int32_t bLength,
                  LocaleStatus* status) {
  return compareStrings(c, a, aLength, b, bLength, status) == 0 && status && *status <= 0;
}

LocaleId* copyCollatorLocale(const CollatorState* c, int32_t which, LocaleStatus* status) {
  if (!status) return nullptr;
  if (!c) {
    *status = 0;
    raiseStatus(status, kIllegalArgumentError);
    return nullptr;
  }
  return copyServiceLocale(&c->pair, which, status);
}

// ---- dates

DateFormatterState::~DateFormatterState() {
  closeServicePair(&pair);
}

DateFormatterState* openDateFormatter(int32_t dateStyle, int32_t timeStyle, const LocaleId* requested,
                                      LocaleStatus* status) {
  if (!status) return nullptr;
  *status = 0;
  if (!validStyle(dateStyle) || !validStyle(timeStyle)) {
    raiseStatus(status, kIllegalArgumentError);
    return nullptr;
  }
  auto f = std::make_unique<DateFormatterState>();
  f->dateStyle = dateStyle;
  f->timeStyle = timeStyle;
  if (!openServicePair(&f->pair, requested, "calendar", status)) return nullptr;
  return f.release();
}

void closeDateFormatter(DateFormatterState* f) {
  delete f;
}

void setDateStyles(DateFormatterState* f, int32_t dateStyle, int32_t timeStyle, LocaleStatus* status) {
  if (!status) return;
  *status = 0;
  if (!f || !validStyle(dateStyle) || !validStyle(timeStyle)) {
    raiseStatus(status, kIllegalArgumentError);
    return;
  }
  f->dateStyle = dateStyle;
  f->timeStyle = timeStyle;
  f->pattern.clear();
  f->platformPattern.clear();
}

int32_t getDateTimeValue(const DateFormatterState* f, int32_t what, LocaleStatus* status) {
  if (!status) return 0;
  *status = 0;
  if (!f || what < 0 || what > 2) {
    raiseStatus(status, kIllegalArgumentError);
    return 0;
  }
  if (what == 1) return f->dateStyle;
  if (what == 2) return f->timeStyle;
  const host::locale::DateFormatter* formatter = formatterFor(f, false, status);
  return formatter ? formatter->firstWeekday() : 0;
}

void setDatePattern(DateFormatterState* f, const char16_t* pattern, int32_t length, LocaleStatus* status) {
  if (!status) return;
  *status = 0;
  if (!f || !pattern) {
    raiseStatus(status, kIllegalArgumentError);
    return;
  }
  const int32_t n = clippedLength(pattern, length);
  if (n >= kPatternUnits) {
    raiseStatus(status, kPatternSyntaxError);
    return;
  }
  // Every unquoted ASCII letter must be a pattern letter.
  bool quoted = false;
  for (int32_t i = 0; i < n; ++i) {
    const char16_t c = pattern[i];
    if (c == u'\'') {
      quoted = !quoted;
    } else if (!quoted && isAsciiLetter(c) && !patternLetter(c)) {
      raiseStatus(status, kPatternSyntaxError);
      return;
    }
  }
  std::u16string stored(pattern, pattern + n);
  // Runs longer than a letter's longest are cut to its replacement length.
  quoted = false;
  for (size_t i = 0; i < stored.size();) {
    const char16_t c = stored[i];
    if (c == u'\'') {
      quoted = !quoted;
      ++i;
      continue;
    }
    const PatternLetter* letter = quoted ? nullptr : patternLetter(c);
    if (!letter) {
      ++i;
      continue;
    }
    size_t run = 1;
    while (i + run < stored.size() && stored[i + run] == c) ++run;
    if (int32_t(run) > letter->longest) {
      stored.erase(i + size_t(letter->cutTo), run - size_t(letter->cutTo));
      raiseStatus(status, kUsingFallbackWarning);
      run = size_t(letter->cutTo);
    }
    i += run;
  }
  if (quoted) {
    if (stored.size() >= size_t(kPatternUnits - 1)) {
      stored.clear();
      raiseStatus(status, kBufferOverflowError);
    } else {
      stored.push_back(u'\'');
      raiseStatus(status, kUsingFallbackWarning);
    }
  }
  f->pattern = stored;
  f->platformPattern = stored;
  f->dateStyle = f->timeStyle = kStyleCustom;
}

int32_t getDatePattern(const DateFormatterState* f, char16_t* buffer, int32_t capacity,
                       LocaleStatus* status) {
  if (!status) return 0;
  *status = 0;
  if (!f) {
    raiseStatus(status, kIllegalArgumentError);
    return 0;
  }
  if (f->dateStyle == kStyleCustom) return copyOut16(f->pattern, buffer, capacity, status);
  const host::locale::DateFormatter* formatter = formatterFor(f, false, status);
  std::u16string pattern;
  if (!formatter) return 0;
  if (!formatter->pattern(&pattern)) {
    raiseStatus(status, kPlatformApiFailed);
    return 0;
  }
  return copyOut16(pattern, buffer, capacity, status);
}

int32_t formatDateTime(const DateFormatterState* f, const DateFields& fields, char16_t* buffer,
                       int32_t capacity, LocaleStatus* status) {
  if (!status) return 0;
  *status = 0;
  if (!f || fields.year < 1601 || fields.year > 30827) {
    raiseStatus(status, kIllegalArgumentError);
    return 0;
  }
  const host::locale::DateFormatter* formatter = formatterFor(f, fields.utc, status);
  if (!formatter) return 0;
  std::u16string text;
  if (!formatter->format(fields.year, fields.month, fields.day, fields.hours, fields.minutes, fields.seconds,
                         &text)) {
    raiseStatus(status, kPlatformApiFailed);
    return 0;
  }
  return copyOut16(text, buffer, capacity, status);
}

namespace {

bool dateNames(const DateFormatterState* f, int32_t kind, std::vector<std::u16string>* names,
               LocaleStatus* status) {
  static constexpr host::locale::DateNames kKinds[] = {
      host::locale::DateNames::kMonths,        host::locale::DateNames::kStandaloneMonths,
      host::locale::DateNames::kShortMonths,   host::locale::DateNames::kWeekdays,
      host::locale::DateNames::kShortWeekdays, host::locale::DateNames::kVeryShortWeekdays};
  if (!f || kind < 1 || kind > 6) {
    raiseStatus(status, kIllegalArgumentError);
    return false;
  }
  const host::locale::DateFormatter* formatter = formatterFor(f, false, status);
  if (!formatter) return false;
  if (!formatter->names(kKinds[kind - 1], names)) {
    raiseStatus(status, kPlatformApiFailed);
    return false;
  }
  return true;
}

}  // namespace

int32_t countDateNames(const DateFormatterState* f, int32_t kind, LocaleStatus* status) {
  if (!status) return 0;
  *status = 0;
  std::vector<std::u16string> names;
  return dateNames(f, kind, &names, status) ? int32_t(names.size()) : 0;
}

int32_t getDateName(const DateFormatterState* f, int32_t kind, int32_t index, char16_t* buffer,
                    int32_t capacity, LocaleStatus* status) {
  if (!status) return 0;
  *status = 0;
  std::vector<std::u16string> names;
  if (!dateNames(f, kind, &names, status)) return 0;
  if (index < 0 || size_t(index) >= names.size()) {
    raiseStatus(status, kIndexOutOfBoundsError);
    return 0;
  }
  return copyOut16(names[size_t(index)], buffer, capacity, status);
}

LocaleId* copyDateFormatterLocale(const DateFormatterState* f, int32_t which, LocaleStatus* status) {
  if (!status) return nullptr;
  if (!f) {
    *status = 0;
    raiseStatus(status, kIllegalArgumentError);
    return nullptr;
  }
  return copyServiceLocale(&f->pair, which, status);
}

// ---- casing

CaseConverterState::~CaseConverterState() {
  closeServicePair(&pair);
}

CaseConverterState* openCaseConverter(const LocaleId* requested, LocaleStatus* status) {
  if (!status) return nullptr;
  *status = 0;
  auto c = std::make_unique<CaseConverterState>();
  if (!openServicePair(&c->pair, requested, "collation", status)) return nullptr;
  return c.release();
}

void closeCaseConverter(CaseConverterState* c) {
  delete c;
}

int32_t convertToUpper(const CaseConverterState* c, char16_t* out, int32_t capacity, const char16_t* in,
                       int32_t length, LocaleStatus* status) {
  return changeCase(true, c, out, capacity, in, length, status);
}

int32_t convertToLower(const CaseConverterState* c, char16_t* out, int32_t capacity, const char16_t* in,
                       int32_t length, LocaleStatus* status) {
  return changeCase(false, c, out, capacity, in, length, status);
}

}  // namespace globalization
