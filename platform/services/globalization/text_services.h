// The locale library's collation, date and time formatting, and casing: a state per script object holding
// its service pair ("collation" for the collator and the case converter, "calendar" for dates), over the
// platform's collator, date formatter and case mapping. Status and buffer rules as in locale_services.h;
// text is UTF-16 with a count (-1: up to the terminator).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/services/globalization/locale_services.h"

namespace host::locale {
class Collator;
class DateFormatter;
}  // namespace host::locale

namespace globalization {

// Collator option bits (also the attribute numbers the natives pass).
enum : int32_t {
  kIgnoreCase = 1,
  kIgnoreSymbols = 2,
  kIgnoreKanaType = 4,
  kIgnoreDiacritics = 8,
  kIgnoreCharacterWidth = 16,
  kNumericComparison = 32,
};

struct CollatorState {
  int32_t options = 0;
  LocaleServicePair pair;
  std::unique_ptr<host::locale::Collator> platform;
  ~CollatorState();
};

CollatorState* openCollator(const LocaleId* requested, LocaleStatus* status);
void closeCollator(CollatorState* c);
void setCollatorOption(CollatorState* c, int32_t bit, bool on, LocaleStatus* status);
bool getCollatorOption(const CollatorState* c, int32_t bit, LocaleStatus* status);
// 0 sorting, 1 matching.
void setCollatorMode(CollatorState* c, int32_t mode, LocaleStatus* status);
int32_t compareStrings(CollatorState* c, const char16_t* a, int32_t aLength, const char16_t* b,
                       int32_t bLength, LocaleStatus* status);
bool stringsEqual(CollatorState* c, const char16_t* a, int32_t aLength, const char16_t* b, int32_t bLength,
                  LocaleStatus* status);
LocaleId* copyCollatorLocale(const CollatorState* c, int32_t which, LocaleStatus* status);

// Date and time style codes.
enum : int32_t { kStyleCustom = 0, kStyleLong = 1, kStyleShort = 2, kStyleNone = 3, kStyleMedium = 4 };
constexpr int32_t kPatternUnits = 256;

struct DateFormatterState {
  LocaleServicePair pair;
  int32_t dateStyle = kStyleLong;
  int32_t timeStyle = kStyleLong;
  std::u16string pattern;          // the script's, at most 255 units
  std::u16string platformPattern;  // what the platform formatter is given
  // The last platform formatter, reused while its styles, pattern and zone are the state's (a new one per
  // call gives the same texts, slowly).
  struct Cached {
    std::unique_ptr<host::locale::DateFormatter> formatter;
    int32_t dateStyle = -1, timeStyle = -1;
    std::u16string pattern;
    bool utc = false;
  };
  mutable Cached cached;
  ~DateFormatterState();
};

struct DateFields {
  int32_t year = 1970, month = 1, day = 1, hours = 0, minutes = 0, seconds = 0;
  bool utc = false;
};

// Name kinds: 1 months, 2 standalone months, 3 short months, 4 weekdays, 5 short weekdays, 6 very short
// standalone weekdays.
DateFormatterState* openDateFormatter(int32_t dateStyle, int32_t timeStyle, const LocaleId* requested,
                                      LocaleStatus* status);
void closeDateFormatter(DateFormatterState* f);
void setDateStyles(DateFormatterState* f, int32_t dateStyle, int32_t timeStyle, LocaleStatus* status);
// what: 1 the date style code, 2 the time style code, 0 the first weekday (0 Sunday).
int32_t getDateTimeValue(const DateFormatterState* f, int32_t what, LocaleStatus* status);
void setDatePattern(DateFormatterState* f, const char16_t* pattern, int32_t length, LocaleStatus* status);
int32_t getDatePattern(const DateFormatterState* f, char16_t* buffer, int32_t capacity, LocaleStatus* status);
int32_t formatDateTime(const DateFormatterState* f, const DateFields& fields, char16_t* buffer,
                       int32_t capacity, LocaleStatus* status);
int32_t countDateNames(const DateFormatterState* f, int32_t kind, LocaleStatus* status);
int32_t getDateName(const DateFormatterState* f, int32_t kind, int32_t index, char16_t* buffer,
                    int32_t capacity, LocaleStatus* status);
LocaleId* copyDateFormatterLocale(const DateFormatterState* f, int32_t which, LocaleStatus* status);

struct CaseConverterState {
  LocaleServicePair pair;
  ~CaseConverterState();
};

CaseConverterState* openCaseConverter(const LocaleId* requested, LocaleStatus* status);
void closeCaseConverter(CaseConverterState* c);
int32_t convertToUpper(const CaseConverterState* c, char16_t* out, int32_t capacity, const char16_t* in,
                       int32_t length, LocaleStatus* status);
int32_t convertToLower(const CaseConverterState* c, char16_t* out, int32_t capacity, const char16_t* in,
                       int32_t length, LocaleStatus* status);

}  // namespace globalization
