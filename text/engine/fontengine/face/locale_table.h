// The locale table: language tags to OpenType language system tags and casing rules. Rows are static; callers
// hold pointers to them (row 0 is the default: no language, no region, 'dflt').
#pragma once

#include <cstddef>
#include <cstdint>

namespace fontengine {

constexpr uint8_t kLocaleFlagRightToLeft = 1;
constexpr uint8_t kLocaleFlagTurkic = 2;

struct LocaleRecord {
  char language[4];  // up to 3 letters, zero-padded
  char region[3];    // up to 2 letters, zero-padded
  uint8_t flags;     // kLocaleFlagRightToLeft, kLocaleFlagTurkic
  uint32_t otTag;    // the OpenType language system tag

  // 'dflt' for none.
  static uint32_t otLanguageTag(const LocaleRecord* record);
  // The case flags of the record's language (kCaseFlagTurkic or 0; 0 for none).
  static uint32_t usesTurkicCasing(const LocaleRecord* record);
  // The record's language characters (not terminated when 3 long; see languageLength).
  const char* languageCode() const { return language; }
  size_t languageLength() const;
  size_t regionLength() const;
};

constexpr uint32_t kLocaleRowCount = 144;
const LocaleRecord* localeRow(uint32_t index);

const LocaleRecord* localeForTag(const char* tag, size_t length);
// The last row whose language matches and whose region is empty or matches the given one (none: row 0).
const LocaleRecord* findLocaleRecord(const char* language, size_t languageLength, const char* region,
                                     size_t regionLength);
// A regional record's language row, a language row's row 0; none for none and for row 0.
const LocaleRecord* parentLocale(const LocaleRecord* record);

}  // namespace fontengine
