// Number and currency formatting over the platform formatter, and the number and currency parsers.
#include "platform/services/globalization/number_services.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/host/locale/locale_services.h"
#include "platform/services/globalization/text_out.h"

namespace globalization {

namespace {

using host::locale::NumberAttribute;
using host::locale::NumberSymbol;
using host::locale::NumberText;

constexpr uint32_t kAttributeBits[8] = {0x1, 0x2, 0x4, 0x2000, 0x4000, 0x8, 0x800, 0x1000};
constexpr uint32_t kTextBits[7] = {0x10, 0x20, 0x400, 0x8000, 0x40, 0x100, 0x200};
constexpr uint32_t kGroupingPatternBit = 0x80;
constexpr size_t kTextLongest[7] = {3, 3, 3, 3, 127, 3, 3};
constexpr bool kTextMayBeEmpty[7] = {false, true, false, false, true, false, true};

struct PatternRow {
  const char16_t* pattern;
  int32_t index, kind, mask;
};

constexpr PatternRow kPatterns[] = {
    {u"($#)", 0, 1, 1},   {u"-$#", 1, 1, 32},   {u"$-#", 2, 1, 64},   {u"$#-", 3, 1, 4},
    {u"(#$)", 4, 1, 2},   {u"-#$", 5, 1, 128},  {u"#-$", 6, 1, 16},   {u"#$-", 7, 1, 8},
    {u"-# $", 8, 1, 128}, {u"-$ #", 9, 1, 32},  {u"# $-", 10, 1, 8},  {u"$ #-", 11, 1, 4},
    {u"$ -#", 12, 1, 64}, {u"#- $", 13, 1, 16}, {u"($ #)", 14, 1, 1}, {u"(# $)", 15, 1, 2},
    {u"$#", 0, 2, 256},   {u"#$", 1, 2, 512},   {u"$ #", 2, 2, 256},  {u"# $", 3, 2, 512},
    {u"#", 0, 4, 768},    {u"(#)", 0, 3, 3},    {u"(# )", 0, 3, 3},   {u"( #)", 0, 3, 3},
    {u"-#", 1, 3, 224},   {u"- #", 2, 3, 224},  {u"#-", 3, 3, 28},    {u"# -", 4, 3, 28},
};

const PatternRow* rowOf(int32_t kind, int32_t index) {
  for (const PatternRow& r : kPatterns)
    if (r.kind == kind && r.index == index) return &r;
  return nullptr;
}

const PatternRow* rowWithPattern(const std::u16string& pattern, int32_t kind = 0) {
  for (const PatternRow& r : kPatterns)
    if ((kind == 0 || r.kind == kind) && pattern == r.pattern) return &r;
  return nullptr;
}

// ---- characters

bool isWhiteSpace(char16_t c) {
  return c == 0x20 || c == 0xA0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isDirectionMark(char16_t c) {
  return c >= 0x202A && c <= 0x202D;
}

struct Range {
  char32_t first, last, offset;
};

constexpr Range kRanges[] = {
    {0xFF01, 0xFF5E, 65248}, {0x0660, 0x0669, 1584},  {0x06F0, 0x06F9, 1728},  {0x0966, 0x096F, 2358},
    {0x09E6, 0x09EF, 2486},  {0x0A66, 0x0A6F, 2614},  {0x0AE6, 0x0AEF, 2742},  {0x0B66, 0x0B6F, 2870},
    {0x0C66, 0x0C6F, 3126},  {0x0CE6, 0x0CEF, 3254},  {0x0D66, 0x0D6F, 3382},  {0x0E50, 0x0E59, 3616},
    {0x0ED0, 0x0ED9, 3744},  {0x17E0, 0x17E9, 6064},  {0x07C0, 0x07C9, 1936},  {0x0BE6, 0x0BEF, 2998},
    {0x0F20, 0x0F2F, 3824},  {0x1040, 0x104F, 4112},  {0x1090, 0x109F, 4192},  {0x1810, 0x181F, 6112},
    {0x1946, 0x194F, 6422},  {0x19D0, 0x19D9, 6560},  {0x1B50, 0x1B59, 6944},  {0x1BB0, 0x1BB9, 7040},
    {0x1C40, 0x1C49, 7184},  {0x1C50, 0x1C59, 7200},  {0xA620, 0xA629, 42480}, {0xA8D0, 0xA8D9, 43168},
    {0xA900, 0xA909, 43216}, {0xAA50, 0xAA59, 43552},
};

char16_t normalise(char16_t c) {
  switch (c) {
    case 0x00A0:
    case 0x202F:
    case 0x3000:
      return u' ';
    case 0x2212:
    case 0xFE63:
    case 0xFF0D:
      return u'-';
    case 0xFB29:
    case 0xFE62:
    case 0xFF0B:
      return u'+';
    default:
      break;
  }
  for (const Range& r : kRanges)
    if (c >= r.first && c <= r.last) return char16_t(c - r.offset);
  return c;
}

// The units at `at` are `what`, compared after normalisation.
bool matchesAt(const char16_t* text, int32_t length, int32_t at, const std::u16string& what) {
  if (what.empty() || at < 0 || at + int32_t(what.size()) > length) return false;
  for (size_t i = 0; i < what.size(); ++i)
    if (normalise(text[size_t(at) + i]) != normalise(what[i])) return false;
  return true;
}

std::u16string codePointText(uint32_t cp) {
  if (cp <= 0xFFFF) return std::u16string(1, char16_t(cp));
  cp -= 0x10000;
  return {char16_t(0xD800 + (cp >> 10)), char16_t(0xDC00 + (cp & 0x3FF))};
}

uint32_t firstCodePoint(const std::u16string& s) {
  if (s.empty()) return 0;
  if (s[0] >= 0xD800 && s[0] <= 0xDBFF && s.size() > 1 && s[1] >= 0xDC00 && s[1] <= 0xDFFF)
    return 0x10000 + ((uint32_t(s[0]) - 0xD800) << 10) + (uint32_t(s[1]) - 0xDC00);
  return s[0];
}

// ---- shapes

struct Shape {
  std::u16string text;
  int32_t runStart = -1, runEnd = -1;
};

// The shape of a text part: "(", ")", "-" (the negative symbol), " " and "$" for a run of anything else.
Shape shapeOf(const std::u16string& part, const std::u16string& negative) {
  Shape shape;
  const auto n = int32_t(part.size());
  int32_t k = 0;
  if (n > 0 && isDirectionMark(part[0])) k = 1;
  const int32_t first = k, last = n - 1;
  const char16_t* p = part.data();
  const auto isSign = [](char16_t c) { return c == u'(' || c == u')' || c == u'-'; };
  char16_t previous = 0;
  // The token at k with its length (0: none).
  const auto token = [&](int32_t at, char16_t before, char16_t* out) -> int32_t {
    const char16_t c = normalise(p[at]);
    const bool edge = at == first || at == last;
    if (edge && (c == u'(' || c == u')')) return *out = c, 1;
    if (at == first && matchesAt(p, n, at, negative)) return *out = u'-', int32_t(negative.size());
    if (!negative.empty() && at + int32_t(negative.size()) - 1 == last && matchesAt(p, n, at, negative))
      return *out = u'-', int32_t(negative.size());
    if (c == u' ' && (edge || isSign(before))) return *out = u' ', 1;
    return 0;
  };
  const char16_t lastUnit = n > 0 ? normalise(p[last]) : 0;
  while (k < n && shape.text.size() < 7) {
    char16_t t = 0;
    if (const int32_t length = token(k, previous, &t)) {
      shape.text.push_back(t);
      previous = t;
      k += length;
      continue;
    }
    shape.runStart = k;
    ++k;
    while (k < n) {
      char16_t ignored = 0;
      if (token(k, u'$', &ignored)) break;
      if (k == last - 1 && normalise(p[k]) == u' ' && isSign(lastUnit)) break;
      ++k;
    }
    shape.runEnd = k;
    shape.text.push_back(u'$');
    previous = u'$';
  }
  return shape;
}

// ---- effective settings

const host::locale::NumberFormatter* defaultsFormatter(const NumberFormatterState* s, bool decimal) {
  std::unique_ptr<host::locale::NumberFormatter>& f = s->defaults[decimal ? 1 : 0];
  if (!f) {
    const std::optional<std::string> locale = s->pair.actual ? s->pair.actual->platformLocale : std::nullopt;
    f = std::make_unique<host::locale::NumberFormatter>(locale, !decimal && s->kind == kCurrencyKind);
  }
  return f->valid() ? f.get() : nullptr;
}

// The locale's own zero digit: its zero symbol, else the first code point of 0 formatted.
uint32_t defaultDigitsType(const NumberFormatterState* s) {
  const host::locale::NumberFormatter* f = defaultsFormatter(s, true);
  if (!f) return 0;
  if (const uint32_t zero = firstCodePoint(f->symbol(NumberSymbol::kZero))) return zero;
  std::u16string formatted;
  return f->format(int64_t{0}, &formatted) ? firstCodePoint(formatted) : u'0';
}

std::u16string effectiveText(const NumberFormatterState* s, int32_t index) {
  if (s->setMask & kTextBits[index]) return s->texts[index];
  const host::locale::NumberFormatter* f = defaultsFormatter(s, false);
  if (!f) return {};
  switch (index) {
    case kDecimalSeparator:
      return f->symbol(NumberSymbol::kDecimal);
    case kGroupingSeparator:
      return f->symbol(NumberSymbol::kGrouping);
    case kNegativeSymbol:
      return f->symbol(NumberSymbol::kMinus);
    case kCurrencyIsoCode: {
      std::u16string code = f->text(NumberText::kCurrencyCode);
      return code.empty() ? u"XXX" : code;
    }
    case kCurrencySymbol: {
      std::u16string symbol = f->symbol(NumberSymbol::kCurrency);
      return symbol.empty() ? u"\u00a4" : symbol;
    }
    case kCurrencyDecimalSeparator:
      return f->symbol(NumberSymbol::kCurrencyDecimal);
    case kCurrencyGroupingSeparator:
      return f->symbol(NumberSymbol::kCurrencyGrouping);
    default:
      return {};
  }
}

// A format setting's default: the shape of the platform's prefix, "#" and suffix, found in the table.
int32_t defaultFormat(const NumberFormatterState* s, int32_t kind, bool positive, LocaleStatus* status) {
  const host::locale::NumberFormatter* f = defaultsFormatter(s, kind == 3);
  if (!f) return 1;
  const std::u16string minus = f->symbol(NumberSymbol::kMinus);
  const std::u16string prefix = f->text(positive ? NumberText::kPositivePrefix : NumberText::kNegativePrefix);
  const std::u16string suffix = f->text(positive ? NumberText::kPositiveSuffix : NumberText::kNegativeSuffix);
  const std::u16string shape = shapeOf(prefix, minus).text + u"#" + shapeOf(suffix, minus).text;
  if (const PatternRow* row = rowWithPattern(shape, kind)) return row->index;
  raiseStatus(status, kUnsupportedError);
  return 1;
}

int32_t effectiveAttribute(const NumberFormatterState* s, int32_t index, LocaleStatus* status) {
  if (s->setMask & kAttributeBits[index]) {
    switch (index) {
      case kFractionalDigits:
        return s->fractionalDigits;
      case kUseGrouping:
        return (s->booleans & 1) != 0;
      case kDigitsType:
        return int32_t(s->digitsType);
      case kLeadingZero:
        return (s->booleans & 2) != 0;
      case kTrailingZeros:
        return (s->booleans & 4) != 0;
      case kNegativeNumberFormat:
        return s->negativeNumberFormat;
      case kNegativeCurrencyFormat:
        return s->negativeCurrencyFormat;
      case kPositiveCurrencyFormat:
        return s->positiveCurrencyFormat;
      default:
        return -1;
    }
  }
  switch (index) {
    case kNegativeNumberFormat:
      return defaultFormat(s, 3, false, status);
    case kNegativeCurrencyFormat:
      return defaultFormat(s, 1, false, status);
    case kPositiveCurrencyFormat:
      return defaultFormat(s, 2, true, status);
    case kDigitsType:
      return int32_t(defaultDigitsType(s));
    default:
      break;
  }
  const host::locale::NumberFormatter* f = defaultsFormatter(s, false);
  if (!f) return 0;
  switch (index) {
    case kFractionalDigits:
      return f->attribute(NumberAttribute::kMaxFractionDigits);
    case kUseGrouping:
      return f->attribute(NumberAttribute::kUseGrouping) != 0;
    case kLeadingZero:
      return f->attribute(NumberAttribute::kMinIntegerDigits) != 0;
    case kTrailingZeros:
      return f->attribute(NumberAttribute::kMaxFractionDigits) ==
             f->attribute(NumberAttribute::kMinFractionDigits);
    default:
      return -1;
  }
}

std::u16string effectiveGroupingPattern(const NumberFormatterState* s) {
  if (s->setMask & kGroupingPatternBit) return s->groupingPattern;
  const host::locale::NumberFormatter* f = defaultsFormatter(s, false);
  if (!f) return u"3;*";
  const int32_t primary = std::clamp(f->attribute(NumberAttribute::kGroupingSize), 0, 9);
  const int32_t secondary = f->attribute(NumberAttribute::kSecondaryGroupingSize);
  std::u16string pattern(1, char16_t(u'0' + primary));
  if (secondary > 0 && secondary <= 9) {
    pattern += u';';
    pattern += char16_t(u'0' + secondary);
  }
  return pattern + u";*";
}

bool isSpecialLocale(const NumberFormatterState* s) {
  static constexpr const char* kSpecial[] = {"or-IN", "en-IN", "ml-IN", "kn-IN", "ur-IN"};
  if (!s->pair.actual) return false;
  for (const char* name : kSpecial)
    if (s->pair.actual->name == name) return true;
  return false;
}

// ---- applying the settings

std::u16string expand(const std::u16string& pattern, const std::u16string& currency,
                      const std::u16string& minus) {
  std::u16string out;
  for (char16_t c : pattern) {
    if (c == u'$')
      out += currency;
    else if (c == u'-')
      out += minus;
    else
      out.push_back(c);
    if (out.size() > 190) out.resize(190);
  }
  return out;
}

void setRow(host::locale::NumberFormatter& f, const PatternRow* row, bool positive,
            const std::u16string& currency, const std::u16string& minus) {
  if (!row) return;
  const std::u16string pattern = row->pattern;
  const size_t hash = pattern.find(u'#');
  f.setText(positive ? NumberText::kPositivePrefix : NumberText::kNegativePrefix,
            expand(pattern.substr(0, std::min<size_t>(hash, 6)), currency, minus));
  f.setText(positive ? NumberText::kPositiveSuffix : NumberText::kNegativeSuffix,
            expand(pattern.substr(hash + 1, 6), currency, minus));
}

void applySettings(NumberFormatterState* s, int32_t mode, LocaleStatus* status) {
  host::locale::NumberFormatter& f = *s->platform;
  const std::u16string minus = effectiveText(s, kNegativeSymbol);
  if (s->kind == kDecimalKind) {
    if (s->setMask & kAttributeBits[kNegativeNumberFormat])
      setRow(f, rowOf(3, s->negativeNumberFormat), false, u"", minus);
    if (s->setMask & kTextBits[kDecimalSeparator])
      f.setSymbol(NumberSymbol::kDecimal, s->texts[kDecimalSeparator]);
    if (s->setMask & kTextBits[kGroupingSeparator])
      f.setSymbol(NumberSymbol::kGrouping, s->texts[kGroupingSeparator]);
  } else {
    const std::u16string currency = effectiveText(s, mode == 1 ? kCurrencyIsoCode : kCurrencySymbol);
    if (s->setMask & kAttributeBits[kNegativeCurrencyFormat])
      setRow(f, rowOf(1, s->negativeCurrencyFormat), false, currency, minus);
    if (s->setMask & kAttributeBits[kPositiveCurrencyFormat])
      setRow(f, rowOf(2, s->positiveCurrencyFormat), true, currency, minus);
    s->currencyMode = mode;
    f.setSymbol(NumberSymbol::kCurrency, currency);
    if (s->setMask & kTextBits[kCurrencyDecimalSeparator])
      f.setSymbol(NumberSymbol::kCurrencyDecimal, s->texts[kCurrencyDecimalSeparator]);
    if (s->setMask & kTextBits[kCurrencyGroupingSeparator])
      f.setSymbol(NumberSymbol::kCurrencyGrouping, s->texts[kCurrencyGroupingSeparator]);
  }
  LocaleStatus ignored = 0;
  f.setAttribute(NumberAttribute::kUseGrouping, effectiveAttribute(s, kUseGrouping, &ignored));
  if (s->setMask & kTextBits[kNegativeSymbol]) f.setSymbol(NumberSymbol::kMinus, s->texts[kNegativeSymbol]);
  const int32_t digits = effectiveAttribute(s, kFractionalDigits, &ignored);
  f.setAttribute(NumberAttribute::kMaxFractionDigits, digits);
  f.setAttribute(NumberAttribute::kMinIntegerDigits, effectiveAttribute(s, kLeadingZero, &ignored) ? 1 : 0);
  f.setAttribute(NumberAttribute::kMinFractionDigits,
                 effectiveAttribute(s, kTrailingZeros, &ignored) ? digits : 0);
  f.setSymbol(NumberSymbol::kZero, codePointText(uint32_t(effectiveAttribute(s, kDigitsType, &ignored))));
  const std::u16string pattern = effectiveGroupingPattern(s);
  const auto digitValue = [](char16_t c) { return c >= u'1' && c <= u'9' ? int32_t(c - u'0') : 0; };
  f.setAttribute(NumberAttribute::kGroupingSize, pattern.empty() ? 0 : digitValue(pattern[0]));
  f.setAttribute(NumberAttribute::kSecondaryGroupingSize,
                 pattern.size() < 3 ? 1024 : digitValue(pattern[2] == u'*' ? pattern[0] : pattern[2]));
  if (s->kind == kCurrencyKind) f.setRoundingIncrement(0);
  (void)status;
}

bool validGroupingPattern(const std::u16string& p) {
  if (p.empty() || p.size() > 9 || p.back() == u';') return false;
  for (size_t i = 0; i < p.size(); ++i) {
    const char16_t c = p[i];
    if (i % 2 == 1) {
      if (c != u';') return false;
    } else if (c == u'*') {
      if (i + 1 != p.size()) return false;
    } else if (c < u'1' || c > u'9') {
      return false;
    }
  }
  return true;
}

int32_t formatWith(NumberFormatterState* s, const std::u16string& formatted, char16_t* buffer,
                   int32_t capacity, LocaleStatus* status) {
  if (!(s->setMask & kAttributeBits[kDigitsType])) return copyOut16(formatted, buffer, capacity, status);
  // The locale's own zero digit, and the digits in its place.
  const uint32_t zero = defaultDigitsType(s);
  if (zero == s->digitsType || zero > 0xFFFF) return copyOut16(formatted, buffer, capacity, status);
  if (capacity == 0) return 2 * (int32_t(formatted.size()) + 1) + 1;
  std::u16string out;
  for (char16_t c : formatted) {
    if (c >= zero && c <= zero + 9)
      out += codePointText(s->digitsType + (c - zero));
    else
      out.push_back(c);
  }
  return copyOut16(out, buffer, capacity, status);
}

}  // namespace

NumberFormatterState::~NumberFormatterState() {
  closeServicePair(&pair);
}

NumberFormatterState* openNumberFormatter(int32_t kind, const LocaleId* requested, LocaleStatus* status) {
  if (!status) return nullptr;
  *status = 0;
  if (kind != kDecimalKind && kind != kCurrencyKind) {
    raiseStatus(status, kIllegalArgumentError);
    return nullptr;
  }
  auto s = std::make_unique<NumberFormatterState>();
  s->kind = kind;
  if (!openServicePair(&s->pair, requested, "numberformat", status)) return nullptr;
  s->platform =
      std::make_unique<host::locale::NumberFormatter>(s->pair.actual->platformLocale, kind == kCurrencyKind);
  if (!s->platform->valid()) {
    raiseStatus(status, kPlatformApiFailed);
    return nullptr;
  }
  if (kind == kCurrencyKind) s->platform->setRoundingIncrement(0);
  LocaleStatus applied = 0;
  applySettings(s.get(), 0, &applied);
  return s.release();
}

void closeNumberFormatter(NumberFormatterState* state) {
  delete state;
}

LocaleId* copyNumberFormatterLocale(const NumberFormatterState* state, int32_t which, LocaleStatus* status) {
  if (!status) return nullptr;
  if (!state) {
    *status = 0;
    raiseStatus(status, kIllegalArgumentError);
    return nullptr;
  }
  return copyServiceLocale(&state->pair, which, status);
}

void setNumberAttribute(NumberFormatterState* s, int32_t index, int32_t value, LocaleStatus* status) {
  if (!status) return;
  *status = 0;
  if (!s || index < 0 || index > 7 || value < 0) {
    raiseStatus(status, kIllegalArgumentError);
    return;
  }
  const auto refuse = [&](LocaleStatus code) { raiseStatus(status, code); };
  switch (index) {
    case kDigitsType:
      if (value > 0x10FFF6 || value == 0xFFFE || value == 0xFFFF || (value >= 0xD800 && value <= 0xDFFF))
        return refuse(kInvalidAttrValue);
      break;
    case kNegativeNumberFormat:
      if (value > 4) return refuse(kInvalidAttrValue);
      break;
    case kNegativeCurrencyFormat:
      if (value > 15) return refuse(kInvalidAttrValue);
      break;
    case kPositiveCurrencyFormat:
      if (value > 3) return refuse(kInvalidAttrValue);
      break;
    default:
      break;
  }
  if (index >= kNegativeNumberFormat && isSpecialLocale(s)) return refuse(kUnsupportedError);
  switch (index) {
    case kFractionalDigits:
      s->fractionalDigits = int16_t(value);
      break;
    case kUseGrouping:
      s->booleans = value ? s->booleans | 1 : s->booleans & ~1u;
      break;
    case kDigitsType:
      s->digitsType = uint32_t(value);
      break;
    case kLeadingZero:
      s->booleans = value ? s->booleans | 2 : s->booleans & ~2u;
      break;
    case kTrailingZeros:
      s->booleans = value ? s->booleans | 4 : s->booleans & ~4u;
      break;
    case kNegativeNumberFormat:
      s->negativeNumberFormat = value;
      break;
    case kNegativeCurrencyFormat:
      s->negativeCurrencyFormat = value;
      break;
    case kPositiveCurrencyFormat:
      s->positiveCurrencyFormat = value;
      break;
  }
  s->setMask |= kAttributeBits[index];
  applySettings(s, 1, status);
}

int32_t getNumberAttribute(const NumberFormatterState* s, int32_t index, LocaleStatus* status) {
  if (!status) return -1;
  *status = 0;
  if (!s || index < 0 || index > 7) {
    raiseStatus(status, kIllegalArgumentError);
    return -1;
  }
  return effectiveAttribute(s, index, status);
}

void setNumberText(NumberFormatterState* s, int32_t index, const char16_t* text, int32_t length,
                   LocaleStatus* status) {
  if (!status) return;
  *status = 0;
  if (!s || index < 0 || index > 6 || (!text && length != 0)) {
    raiseStatus(status, kIllegalArgumentError);
    return;
  }
  const std::u16string value(text ? text : u"", size_t(clippedLength(text, length)));
  bool valid = value.size() <= kTextLongest[index] && (kTextMayBeEmpty[index] || !value.empty());
  if (index == kCurrencyIsoCode)
    valid = value.size() == 3 &&
            std::all_of(value.begin(), value.end(), [](char16_t c) { return c >= u'A' && c <= u'Z'; });
  if (!valid) {
    raiseStatus(status, kIllegalArgumentError);
    return;
  }
  s->texts[index] = value;
  s->setMask |= kTextBits[index];
  applySettings(s, 1, status);
}

int32_t getNumberText(const NumberFormatterState* s, int32_t index, char16_t* buffer, int32_t capacity,
                      LocaleStatus* status) {
  if (!status) return 0;
  *status = 0;
  if (!s || index < 0 || index > 6) {
    raiseStatus(status, kIllegalArgumentError);
    return 0;
  }
  return copyOut16(effectiveText(s, index), buffer, capacity, status);
}

void setGroupingPattern(NumberFormatterState* s, const char16_t* text, int32_t length, LocaleStatus* status) {
  if (!status) return;
  *status = 0;
  const std::u16string value(text ? text : u"", size_t(clippedLength(text, length)));
  if (!s || !validGroupingPattern(value)) {
    raiseStatus(status, kIllegalArgumentError);
    return;
  }
  s->groupingPattern = value;
  s->setMask |= kGroupingPatternBit;
  applySettings(s, 1, status);
}

int32_t getGroupingPattern(const NumberFormatterState* s, char16_t* buffer, int32_t capacity,
                           LocaleStatus* status) {
  if (!status) return 0;
  *status = 0;
  if (!s) {
    raiseStatus(status, kIllegalArgumentError);
    return 0;
  }
  return copyOut16(effectiveGroupingPattern(s), buffer, capacity, status);
}

int32_t formatInteger(NumberFormatterState* s, int64_t value, char16_t* buffer, int32_t capacity,
                      LocaleStatus* status) {
  if (!status) return 0;
  *status = 0;
  if (!s) {
    raiseStatus(status, kIllegalArgumentError);
    return 0;
  }
  std::u16string formatted;
  if (!s->platform->format(value, &formatted)) {
    raiseStatus(status, kPlatformApiFailed);
    return 0;
  }
  return formatWith(s, formatted, buffer, capacity, status);
}

int32_t formatDouble(NumberFormatterState* s, double value, int32_t currencyMode, char16_t* buffer,
                     int32_t capacity, LocaleStatus* status) {
  if (!status) return 0;
  *status = 0;
  if (!s) {
    raiseStatus(status, kIllegalArgumentError);
    return 0;
  }
  if (s->kind == kCurrencyKind && s->currencyMode != currencyMode) {
    LocaleStatus applied = 0;
    applySettings(s, currencyMode, &applied);
  }
  std::u16string formatted;
  if (!s->platform->format(value, &formatted)) {
    raiseStatus(status, kPlatformApiFailed);
    return 0;
  }
  return formatWith(s, formatted, buffer, capacity, status);
}

double parseNumberText(const NumberFormatterState* s, const char16_t* text, int32_t* start, int32_t* end,
                       int32_t mode, LocaleStatus* status) {
  if (!status) return 0;
  *status = 0;
  if (!s || !text || !start || !end || *end <= 0 || *start < 0 || *start >= *end) {
    raiseStatus(status, kIllegalArgumentError);
    return 0;
  }
  const int32_t length = *end;
  if (text[*start] == 0) {
    raiseStatus(status, kParseError);
    return 0;
  }
  LocaleStatus ignored = 0;
  const bool currency = s->kind == kCurrencyKind;
  const std::u16string decimal = effectiveText(s, currency ? kCurrencyDecimalSeparator : kDecimalSeparator);
  const std::u16string grouping =
      effectiveText(s, currency ? kCurrencyGroupingSeparator : kGroupingSeparator);
  const std::u16string minus = effectiveText(s, kNegativeSymbol);
  const int32_t format = effectiveAttribute(s, kNegativeNumberFormat, &ignored);
  const uint32_t digitsType = uint32_t(effectiveAttribute(s, kDigitsType, &ignored));
  const auto digitAt = [&](int32_t at) -> int32_t {
    if (at >= length) return -1;
    const char16_t c = normalise(text[at]);
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (digitsType <= 0xFFFF && text[at] >= digitsType && text[at] <= digitsType + 9)
      return text[at] - int32_t(digitsType);
    return -1;
  };
  const bool signs = mode == kParseWhole || mode == kParseFirst;
  LocaleStatus last = kParseError;
  // The whole text is one number: one attempt, which must read it all.
  const int32_t lastStart = mode == kParseWhole ? *start : length - 1;
  for (int32_t s0 = *start; s0 <= lastStart; ++s0) {
    int32_t p = s0;
    if (mode == kParseWhole)
      while (p < length && isWhiteSpace(text[p])) ++p;
    int32_t prefix = 1;
    if (signs) {
      if (p < length && isDirectionMark(text[p])) ++p;
      if (format != 3 && format != 4) {
        if (format == 0 && p < length && normalise(text[p]) == u'(') {
          prefix = -1;
          ++p;
        } else if ((format == 1 || format == 2) && matchesAt(text, length, p, minus)) {
          prefix = -2;
          p += int32_t(minus.size());
        }
        if (prefix != 1 && p < length && normalise(text[p]) == u' ') ++p;
      }
    }
    std::string integer, fraction;
    bool givenBack = false;
    for (;;) {
      const int32_t d = digitAt(p);
      if (d >= 0) {
        integer.push_back(char('0' + d));
        ++p;
        continue;
      }
      if (!integer.empty() && matchesAt(text, length, p, grouping)) {
        if (digitAt(p + int32_t(grouping.size())) >= 0) {
          p += int32_t(grouping.size());
          continue;
        }
        givenBack = true;
      }
      break;
    }
    if (!givenBack && matchesAt(text, length, p, decimal)) {
      int32_t q = p + int32_t(decimal.size());
      while (digitAt(q) >= 0) fraction.push_back(char('0' + digitAt(q++)));
      if (!fraction.empty()) p = q;
    }
    int32_t suffix = 1, suffixEnd = p;
    if (signs) {
      int32_t q = p;
      if (q < length && isDirectionMark(text[q])) ++q;
      if (format != 1 && format != 2) {
        for (int32_t at : {q, q < length && normalise(text[q]) == u' ' ? q + 1 : -1}) {
          if (at < 0 || suffix != 1) continue;
          if (format == 0 && at < length && normalise(text[at]) == u')') {
            suffix = -1;
            suffixEnd = at + 1;
          } else if ((format == 3 || format == 4) && matchesAt(text, length, at, minus)) {
            suffix = -2;
            suffixEnd = at + int32_t(minus.size());
          }
        }
      }
      if (prefix + suffix != 0) {
        if (suffix != 1) p = suffixEnd;
      } else if (prefix == -1) {
        last = kParseError;
        continue;
      }
    }
    if (mode == kParseWhole)
      while (p < length && isWhiteSpace(text[p])) ++p;
    if (integer.empty() && fraction.empty()) {
      last = kParseError;
      continue;
    }
    if (mode == kParseWhole && p != length) {
      last = kParseError;
      continue;
    }
    double whole = 0, part = 0;
    for (char c : integer) whole = whole * 10 + (c - '0');
    for (char c : fraction) part = part * 10 + (c - '0');
    double value = whole + part / std::pow(10.0, double(fraction.size()));
    if (prefix + suffix < 0) value = -value;
    *start = s0;
    *end = p;
    return value;
  }
  raiseStatus(status, last);
  return 0;
}

double parseCurrency(const NumberFormatterState* s, const char16_t* text, int32_t length, char16_t* currency,
                     int32_t capacity, LocaleStatus* status) {
  if (!status) return 0;
  *status = 0;
  const int32_t n = clippedLength(text, length);
  if (!s || !text || !currency || n == 0 || capacity == 0) {
    raiseStatus(status, kIllegalArgumentError);
    return 0;
  }
  int32_t from = 0, to = n;
  while (from < to && isWhiteSpace(text[from])) ++from;
  while (to > from && isWhiteSpace(text[to - 1])) --to;
  if (from == to) {
    raiseStatus(status, kParseError);
    return 0;
  }
  const std::u16string amount(text + from, text + to);
  int32_t start = 0, end = int32_t(amount.size());
  const double value = parseNumberText(s, amount.c_str(), &start, &end, kParseInCurrency, status);
  if (*status > 0) return 0;
  const std::u16string minus = effectiveText(s, kNegativeSymbol);
  const Shape before = shapeOf(amount.substr(0, size_t(start)), minus);
  const Shape after = shapeOf(amount.substr(size_t(end)), minus);
  const PatternRow* row = rowWithPattern(before.text + u"#" + after.text);
  if (!row) {
    raiseStatus(status, kParseError);
    return 0;
  }
  const bool negative = row->kind == 1 || row->kind == 3;
  LocaleStatus ignored = 0;
  const int32_t format =
      effectiveAttribute(s, negative ? kNegativeCurrencyFormat : kPositiveCurrencyFormat, &ignored);
  const PatternRow* wanted = rowOf(negative ? 1 : 2, format);
  if (!wanted || (wanted->mask & row->mask) == 0) {
    raiseStatus(status, kParseError);
    return 0;
  }
  std::u16string text16;
  if (before.runStart >= 0)
    text16 = amount.substr(size_t(before.runStart), size_t(before.runEnd - before.runStart));
  else if (after.runStart >= 0)
    text16 = amount.substr(size_t(end + after.runStart), size_t(after.runEnd - after.runStart));
  if (copyOut16(text16, currency, capacity, status) == 0) return 0;
  return negative ? -value : value;
}

}  // namespace globalization
