// The language list's sources and ICU's canonical identifiers. ICU stays inside this file.
#include "platform/host/settings/languages.h"

#include <unicode/uloc.h>

#include <cstdlib>
#include <vector>

#include "platform/host/settings/user_defaults.h"

namespace host {

namespace {

std::string& commandLineLanguage() {
  static std::string* language = new std::string();
  return *language;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(separator, at);
    if (end == std::string::npos) end = text.size();
    parts.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

}  // namespace

void setCommandLineLanguage(std::string language) {
  commandLineLanguage() = std::move(language);
}

std::string languageTagOfLocaleName(const std::string& name) {
  std::string tag = name.substr(0, name.find_first_of(".@"));
  if (tag == "C" || tag == "POSIX") return "en";
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  return tag;
}

std::optional<PlistValue> appleLanguages() {
  std::optional<PlistValue> stored = UserDefaults::standard().objectForKey(kAppleLanguagesKey);
  if (stored && stored->isArray()) return stored;
  // LANGUAGE is a list; the others name one locale each.
  std::vector<std::string> sources = {commandLineLanguage()};
  for (const char* variable : {"LANGUAGE", "LC_ALL", "LANG"}) {
    const char* value = std::getenv(variable);
    sources.push_back(value ? value : "");
  }
  for (size_t i = 0; i < sources.size(); ++i) {
    PlistValue list = PlistValue::array();
    for (const std::string& name : i == 1 ? split(sources[i], ':') : std::vector<std::string>{sources[i]}) {
      const std::string tag = languageTagOfLocaleName(name);
      if (!tag.empty()) list.append(PlistValue::string(tag));
    }
    if (!list.asArray()->empty()) return list;
  }
  return std::nullopt;
}

std::string canonicalLocaleIdentifier(const std::string& identifier) {
  UErrorCode status = U_ZERO_ERROR;
  char canonical[ULOC_FULLNAME_CAPACITY];
  const int32_t length = uloc_canonicalize(identifier.c_str(), canonical, sizeof canonical, &status);
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || length <= 0) return identifier;
  char tag[ULOC_FULLNAME_CAPACITY];
  status = U_ZERO_ERROR;
  const int32_t tagLength = uloc_toLanguageTag(canonical, tag, sizeof tag, false, &status);
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || tagLength <= 0) return identifier;
  return std::string(tag, static_cast<size_t>(tagLength));
}

}  // namespace host
