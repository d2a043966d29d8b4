// The locale library under the globalization classes: locale identifiers (parsed and normalised, with the
// likely script and region of built-in tables), the available locales and the best of them for a service,
// the enumeration of a service's locales, the order of preferred locales and the direction of a locale's
// script. A plain function interface in the manner of a C library: every call takes the caller's status
// last, failures leave a positive code there and warnings a negative one; text comes out into the caller's
// buffer, a capacity of 0 asking for the size (the terminator counted) and a short one failing with 13.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace globalization {

using LocaleStatus = int32_t;

enum : LocaleStatus {
  kNoError = 0,
  kErrorCodeUnknown = 1,
  kUnexpectedToken = 2,
  kPatternSyntaxError = 3,
  kParseError = 4,
  kInvalidAttrValue = 5,
  kIllegalArgumentError = 6,
  kNumberOverflowError = 7,
  kInvalidCharFound = 8,
  kTruncatedCharFound = 9,
  kIndexOutOfBoundsError = 10,
  kPlatformApiFailed = 11,
  kUnsupportedError = 12,
  kBufferOverflowError = 13,
  kMemoryAllocationError = 14,
  kUsingFallbackWarning = -127,
  kUsingDefaultWarning = -126,
};

// The script string of LastOperationStatus for a code ("errorCodeUnknown" for any other).
const char* statusString(LocaleStatus code);
// Raises the status to `code`: a failure replaces a warning, a warning never replaces a failure.
void raiseStatus(LocaleStatus* status, LocaleStatus code);

// The scores the library matches with.
constexpr int32_t kUsableScore = 0xC000;
constexpr int32_t kGoodScore = 0xE400;
constexpr int32_t kExactScore = 0xFE00;

constexpr size_t kMaxNameLength = 199;

struct LocaleSpan {
  int32_t start = -1;
  uint32_t length = 0;
  bool present() const { return start >= 0; }
};

struct LocaleId {
  std::string name;  // normalised in place, at most 199 characters
  std::string likelyScript;
  std::string likelyRegion;
  LocaleSpan language, script, region, variant, keywords;
  // The platform's locale: the identifier its services are asked with; none for a default collation locale.
  std::optional<std::string> platformLocale;

  std::string part(const LocaleSpan& span) const;
  // The keyword names in order (lower-cased), and a keyword's value (nullopt: absent; empty: no "=").
  std::vector<std::string> keywordNames() const;
  std::optional<std::string> keywordValue(const std::string& keyword) const;
  std::string effectiveScript() const;
  std::string effectiveRegion() const;
};

struct LocaleServicePair {
  LocaleId* actual = nullptr;
  LocaleId* requested = nullptr;
};

struct LocaleEnumerator {
  int64_t index = -1;
  const LocaleId* current = nullptr;
  const char* serviceName = nullptr;
};

enum LocaleComponent : int32_t {
  kComponentName = 0,
  kComponentLanguage = 1,
  kComponentScript = 2,
  kComponentLikelyScript = 3,
  kComponentRegion = 4,
  kComponentLikelyRegion = 5,
  kComponentVariant = 6,
};

LocaleId* createLocaleId(const char* name, LocaleStatus* status);
LocaleId* copyLocaleId(const LocaleId* id, LocaleStatus* status);
void releaseLocaleId(LocaleId* id);
int32_t getLocaleComponent(const LocaleId* id, int32_t component, char* buffer, int32_t capacity,
                           LocaleStatus* status);
// The explicit component, else the likely one with warning -127.
int32_t getScript(const LocaleId* id, char* buffer, int32_t capacity, LocaleStatus* status);
int32_t getRegion(const LocaleId* id, char* buffer, int32_t capacity, LocaleStatus* status);
int32_t countKeywords(const LocaleId* id, LocaleStatus* status);
int32_t getKeywordName(const LocaleId* id, int32_t n, char* buffer, int32_t capacity, LocaleStatus* status);
int32_t getKeywordValue(const LocaleId* id, const char* keyword, char* buffer, int32_t capacity,
                        LocaleStatus* status);
// 1 left to right, 2 right to left, 4 top to bottom (Mongolian); -1 without a status or an identifier.
int32_t getCharacterDirection(const LocaleId* id, LocaleStatus* status);

bool openServicePair(LocaleServicePair* pair, const LocaleId* requested, const char* serviceName,
                     LocaleStatus* status);
void closeServicePair(LocaleServicePair* pair);
// 0 or 1 the actual locale, 2 the requested one (a copy).
LocaleId* copyServiceLocale(const LocaleServicePair* pair, int32_t which, LocaleStatus* status);

LocaleEnumerator* openLocaleEnumerator(const char* serviceName, LocaleStatus* status);
bool nextAvailableLocale(LocaleEnumerator* enumerator, LocaleStatus* status);
LocaleId* currentAvailableLocale(const LocaleEnumerator* enumerator, LocaleStatus* status);
void closeLocaleEnumerator(LocaleEnumerator* enumerator);

// Reorders the null-terminated `have` in place; how many of its leading entries are the answer.
int32_t orderPreferredLocales(const char* const* want, const char** have, const char* keyword,
                              LocaleStatus* status);
int32_t localeMatchScore(const char* nameA, const char* nameB, const char* keyword);

// The process's available list (filled on first need) goes; the next need reads the platform's again.
void releaseAvailableLocales();

}  // namespace globalization
