// The locale services over ICU's locale list and calendars.
#include "platform/host/locale/locale_services.h"

#include <unicode/ucal.h>
#include <unicode/uloc.h>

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
