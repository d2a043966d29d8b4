// Locale identifiers and the cached language list.
#include "platform/ios/view/languages.h"

#include <cstring>
#include <string>

#include "platform/host/settings/languages.h"
#include "platform/ios/runtime/application_runtime.h"

namespace ios {

using coreplayer::VexilString;

namespace {

bool isAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is(const VexilString& field, const char* text) {
  return VexilString::equalsCString(field, text);
}

// The cached list lives in a deletable of the runtime: its teardown deletes it, which clears the flag.
bool gLanguagesCached = false;

class LanguageCache : public runtime::Deleteable {
 public:
  LanguageCache(const VexilString& text, bool* cached) : text(text), cached_(cached) {}
  ~LanguageCache() override { *cached_ = false; }
  VexilString text;

 private:
  bool* cached_;
};

LanguageCache* gLanguageCache = nullptr;

}  // namespace

LocaleId::LocaleId(const char* text) {
  clear();
  if (text) parse(text);
}

void LocaleId::clear() {
  language_.assignCString("");
  script_.assignCString("");
  region_.assignCString("");
}

bool LocaleId::needsScript(const char* language) {
  for (const char* l : {"az", "bs", "ha", "iu", "sr", "tg", "uz"}) {
    if (std::strcmp(language, l) == 0) return true;
  }
  return false;
}

bool LocaleId::parse(const char* text) {
  clear();
  if (!text) return false;
  int state = 0;
  const char* p = text;
  while (*p) {
    const char* start = p;
    while (isAsciiAlnum(*p)) ++p;
    const int32_t n = static_cast<int32_t>(p - start);
    if (n == 0) break;
    if (state == 0 && (n == 2 || n == 3)) {
      language_.assign(start, n);
      state = 1;
    } else if (state == 1 && n == 4) {
      script_.assign(start, n);
      state = 2;
    } else if ((state == 1 || state == 2) && (n == 2 || n == 3)) {
      region_.assign(start, n);
      state = 3;
    } else {
      clear();
      return false;
    }
    if (*p) ++p;  // the one separator after the component
  }
  if (language_.length() == 0) {
    clear();
    return false;
  }
  language_.toLowerCase();
  if (script_.length() > 0) {
    script_.toLowerCase();
    const char first = script_.c_str()[0];
    VexilString titled;
    titled.appendChar(first >= 'a' && first <= 'z' ? first - 'a' + 'A' : first);
    titled.appendCString(script_.c_str() + 1);
    script_ = titled;
  }
  region_.toUpperCase();
  completeScript();
  return true;
}

void LocaleId::completeScript() {
  const bool noScript = script_.length() == 0;
  if (noScript) {
    if (is(language_, "az") || is(language_, "bs")) script_.assignCString("Cyrl");
    if (is(language_, "iu")) script_.assignCString("Cans");
    if (is(language_, "sr") || is(language_, "tg") || is(language_, "uz")) script_.assignCString("Cyrl");
  }
  if (is(language_, "ha")) {
    if (is(region_, "GH") || is(region_, "NE") || noScript) script_.assignCString("Latn");
  } else if (is(language_, "zh")) {
    if (is(region_, "CN") || is(region_, "SG")) {
      script_.assignCString("Hans");
    } else if (is(region_, "TW") || is(region_, "HK") || is(region_, "MO")) {
      script_.assignCString("Hant");
    } else if (noScript) {
      script_.assignCString("Hans");
    } else {
      region_.assignCString("");
    }
  } else if (is(language_, "mn")) {
    if (is(region_, "CN")) script_.assignCString("Mong");
    if (is(region_, "SG")) script_.assignCString("Cyrl");
  } else if (is(language_, "pa")) {
    if (is(region_, "PK")) script_.assignCString("Arab");
    if (is(region_, "IN")) script_.assignCString("Guru");
  }
}

VexilString LocaleId::fullName(char separator) const {
  VexilString name(language_.c_str());
  const bool withScript = needsScript(language_.c_str()) || (is(language_, "zh") && region_.length() == 0);
  if (withScript) {
    name.appendChar(separator);
    name.appendCString(script_.c_str());
  }
  if (region_.length() > 0) {
    name.appendChar(separator);
    name.appendCString(region_.c_str());
  }
  return name;
}

VexilString LocaleId::languageTag(char separator) const {
  VexilString tag(language_.c_str());
  if (needsScript(language_.c_str()) || is(language_, "zh")) {
    tag.appendChar(separator);
    tag.appendCString(script_.c_str());
  }
  return tag;
}

VexilString preferredLanguages() {
  if (gLanguagesCached && gLanguageCache) return gLanguageCache->text;
  VexilString text("");
  if (std::optional<host::PlistValue> list = host::appleLanguages()) {
    LocaleId locale;
    for (const host::PlistValue& entry : *list->asArray()) {
      const std::string* name = entry.asString();
      if (!name) continue;
      const std::string canonical = host::canonicalLocaleIdentifier(*name);
      if (!locale.parse(canonical.c_str())) continue;
      if (text.length() > 0) text.appendChar(';');
      const VexilString full = locale.fullName('-');
      text.appendCString(full.c_str());
    }
  }
  if (text.length() == 0) text.assignCString("en");
  gLanguageCache = new LanguageCache(text, &gLanguagesCached);
  gLanguagesCached = true;
  return text;
}

}  // namespace ios
