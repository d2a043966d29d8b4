// Locale identifiers, their likely subtags, matching, the available list, enumeration and preferred order.
#include "platform/services/globalization/locale_services.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "platform/host/locale/locale_services.h"

namespace globalization {

namespace {

constexpr const char* kDefaultName = "i-default";

// ---- the identifier grammar

enum Separator { kNoSeparator, kDash, kSemicolon, kAt, kEquals };
enum Action { kLanguage, kScript, kRegion, kVariant, kKeywordName, kKeywordValue };
enum CharClass { kNoChars = 0, kLetters = 1, kDigits = 2, kBoth = 3 };

struct Row {
  int maxState;
  Separator separator;
  uint32_t shortest, longest;
  int first, rest;
  Action action;
  int next;
};

constexpr Row kRows[] = {
    {0, kNoSeparator, 2, 8, kLetters, kLetters, kLanguage, 1},
    {1, kDash, 4, 4, kLetters, kLetters, kScript, 2},
    {2, kDash, 2, 2, kLetters, kLetters, kRegion, 3},
    {2, kDash, 3, 3, kDigits, kDigits, kRegion, 3},
    {3, kDash, 5, 8, kLetters, kLetters, kVariant, 3},
    {3, kDash, 4, 4, kDigits, kLetters, kVariant, 3},
    {3, kDash, 1, 20, kLetters, kLetters, kVariant, 3},
    {3, kAt, 1, 20, kLetters, kLetters, kKeywordName, 5},
    {4, kSemicolon, 1, 20, kLetters, kLetters, kKeywordName, 5},
    {5, kEquals, 1, 20, kLetters, kLetters, kKeywordValue, 4},
    {5, kEquals, 1, 20, kDigits, kDigits, kKeywordValue, 4},
    {5, kEquals, 1, 20, kLetters, kBoth, kKeywordValue, 4},
};

bool isAlnum(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

int classOf(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) ? kLetters : kDigits;
}

void lower(std::string& s, size_t from, size_t n) {
  for (size_t i = from; i < from + n; ++i) s[i] = char(std::tolower(static_cast<unsigned char>(s[i])));
}

void upper(std::string& s, size_t from, size_t n) {
  for (size_t i = from; i < from + n; ++i) s[i] = char(std::toupper(static_cast<unsigned char>(s[i])));
}

void extend(LocaleSpan& span, size_t start, size_t length) {
  if (!span.present()) {
    span.start = int32_t(start);
    span.length = uint32_t(length);
  } else {
    span.length = uint32_t(start + length - size_t(span.start));
  }
}

void parseName(LocaleId& id) {
  std::string& s = id.name;
  const size_t n = s.size();
  size_t pos = 0;
  int state = 0;
  bool firstToken = true;
  const auto wholeIsLanguage = [&] {
    lower(s, 0, n);
    id.language = {0, uint32_t(n)};
  };
  for (;;) {
    size_t p = pos;
    Separator separator = kNoSeparator;
    if (!firstToken) {
      if (p >= n) break;
      switch (s[p]) {
        case '_':
        case '-':
          separator = kDash;
          break;
        case ',':
        case ';':
          separator = kSemicolon;
          break;
        case '@':
          separator = kAt;
          break;
        case '=':
          separator = kEquals;
          break;
        default:
          return;
      }
      ++p;
    }
    const size_t start = p;
    while (p < n && isAlnum(s[p])) ++p;
    if (p == start) {
      if (firstToken) wholeIsLanguage();
      return;
    }
    const size_t length = p - start;
    const int first = classOf(s[start]);
    int rest = kNoChars;
    for (size_t i = start + 1; i < p; ++i) rest |= classOf(s[i]);
    const Row* row = nullptr;
    for (const Row& r : kRows) {
      if (state <= r.maxState && separator == r.separator && length >= r.shortest && length <= r.longest &&
          first == r.first && (rest == r.rest || rest == kNoChars)) {
        row = &r;
        break;
      }
    }
    if (!row) {
      if (state <= 3) wholeIsLanguage();
      return;
    }
    // The separators are written in their one form.
    if (!firstToken) {
      if (s[start - 1] == '_') s[start - 1] = '-';
      if (s[start - 1] == ',') s[start - 1] = ';';
    }
    switch (row->action) {
      case kLanguage:
        lower(s, start, length);
        id.language = {int32_t(start), uint32_t(length)};
        break;
      case kScript:
        lower(s, start, length);
        upper(s, start, 1);
        id.script = {int32_t(start), uint32_t(length)};
        break;
      case kRegion:
        upper(s, start, length);
        id.region = {int32_t(start), uint32_t(length)};
        break;
      case kVariant:
        upper(s, start, length);
        extend(id.variant, start, length);
        break;
      case kKeywordName:
        lower(s, start, length);
        extend(id.keywords, start, length);
        break;
      case kKeywordValue:
        extend(id.keywords, start, length);
        break;
    }
    state = row->next;
    pos = p;
    firstToken = false;
  }
}

// ---- likely subtags

struct Pair {
  const char* key;
  const char* value;
};

constexpr Pair kRegionScripts[] = {{"az_IR", "Arab"}, {"ha_SD", "Arab"}, {"ku_TR", "Latn"},
                                   {"mn_CN", "Mong"}, {"pa_PK", "Arab"}, {"uz_AF", "Arab"},
                                   {"zh_HK", "Hant"}, {"zh_MO", "Hant"}, {"zh_TW", "Hant"}};

constexpr Pair kScriptRegions[] = {{"az_Arab", "IR"}, {"ku_Latn", "TR"}, {"mn_Mong", "CN"},
                                   {"pa_Arab", "PK"}, {"uz_Arab", "AF"}, {"zh_Hani", "CN"},
                                   {"zh_Hans", "CN"}, {"zh_Hant", "TW"}};

struct Language {
  const char* language;
  const char* script;
  const char* region;
};

constexpr Language kLanguages[] = {
    {"aa", "Latn", "ET"},  {"ab", "Cyrl", "GE"},  {"ady", "Cyrl", "RU"}, {"af", "Latn", "ZA"},
    {"ak", "Latn", "GH"},  {"am", "Ethi", "ET"},  {"ar", "Arab", "SA"},  {"arn", "Latn", "CL"},
    {"as", "Beng", "IN"},  {"ast", "Latn", "ES"}, {"av", "Cyrl", "RU"},  {"ay", "Latn", "BO"},
    {"az", "Latn", "AZ"},  {"ba", "Cyrl", "RU"},  {"be", "Cyrl", "BY"},  {"bg", "Cyrl", "BG"},
    {"bi", "Latn", "VU"},  {"bn", "Beng", "BD"},  {"bo", "Tibt", "CN"},  {"br", "Latn", "FR"},
    {"bs", "Latn", "BA"},  {"ca", "Latn", "ES"},  {"ce", "Cyrl", "RU"},  {"ceb", "Latn", "PH"},
    {"ch", "Latn", "GU"},  {"chk", "Latn", "FM"}, {"co", "Latn", "FR"},  {"cpe", "Latn", ""},
    {"crk", "Cans", "CA"}, {"cs", "Latn", "CZ"},  {"cwd", "Cans", "CA"}, {"cy", "Latn", "GB"},
    {"da", "Latn", "DK"},  {"de", "Latn", "DE"},  {"dsb", "Latn", "DE"}, {"dv", "Thaa", "MV"},
    {"dz", "Tibt", "BT"},  {"ee", "Latn", "GH"},  {"efi", "Latn", "NG"}, {"el", "Grek", "GR"},
    {"en", "Latn", "US"},  {"eo", "Latn", ""},    {"es", "Latn", "ES"},  {"et", "Latn", "EE"},
    {"eu", "Latn", "ES"},  {"fa", "Arab", "IR"},  {"fi", "Latn", "FI"},  {"fil", "Latn", "PH"},
    {"fj", "Latn", "FJ"},  {"fo", "Latn", "FO"},  {"fr", "Latn", "FR"},  {"frr", "Latn", "DE"},
    {"frs", "Latn", "DE"}, {"fur", "Latn", "IT"}, {"fy", "Latn", "NL"},  {"ga", "Latn", "IE"},
    {"gaa", "Latn", "GH"}, {"gd", "Latn", "GB"},  {"gil", "Latn", "KI"}, {"gl", "Latn", "ES"},
    {"gn", "Latn", "PY"},  {"gsw", "Latn", "FR"}, {"gu", "Gujr", "IN"},  {"gv", "Latn", "IM"},
    {"ha", "Latn", "NG"},  {"haw", "Latn", "US"}, {"he", "Hebr", "IL"},  {"hi", "Deva", "IN"},
    {"hil", "Latn", "PH"}, {"ho", "Latn", "PG"},  {"hr", "Latn", "HR"},  {"hsb", "Latn", "DE"},
    {"ht", "Latn", "HT"},  {"hu", "Latn", "HU"},  {"hy", "Armn", "AM"},  {"id", "Latn", "ID"},
    {"ig", "Latn", "NG"},  {"ii", "Yiii", "CN"},  {"ilo", "Latn", "PH"}, {"in", "Latn", "ID"},
    {"inh", "Cyrl", "RU"}, {"is", "Latn", "IS"},  {"it", "Latn", "IT"},  {"iu", "Cans", "CA"},
    {"iw", "Hebr", "IL"},  {"ja", "Jpan", "JP"},  {"jv", "Latn", "ID"},  {"ka", "Geor", "GE"},
    {"kaj", "Latn", "NG"}, {"kam", "Latn", "KE"}, {"kbd", "Cyrl", "RU"}, {"kha", "Latn", "IN"},
    {"kk", "Cyrl", "KZ"},  {"kl", "Latn", "GL"},  {"km", "Khmr", "KH"},  {"kn", "Knda", "IN"},
    {"ko", "Kore", "KR"},  {"koi", "Cyrl", "RU"}, {"kok", "Deva", "IN"}, {"kos", "Latn", "FM"},
    {"kpe", "Latn", "LR"}, {"kpv", "Cyrl", "RU"}, {"krc", "Cyrl", "RU"}, {"ks", "Arab", "IN"},
    {"ku", "Arab", "IQ"},  {"kum", "Cyrl", "RU"}, {"kw", "Latn", "GB"},  {"ky", "Cyrl", "KG"},
    {"la", "Latn", "VA"},  {"lah", "Arab", "PK"}, {"lb", "Latn", "LU"},  {"lbe", "Cyrl", "RU"},
    {"lez", "Cyrl", "RU"}, {"ln", "Latn", "CD"},  {"lo", "Laoo", "LA"},  {"lt", "Latn", "LT"},
    {"lv", "Latn", "LV"},  {"mai", "Deva", "IN"}, {"mdf", "Cyrl", "RU"}, {"mdh", "Latn", "PH"},
    {"men", "Latn", "SL"}, {"mg", "Latn", "MG"},  {"mh", "Latn", "MH"},  {"mi", "Latn", "NZ"},
    {"mk", "Cyrl", "MK"},  {"ml", "Mlym", "IN"},  {"mn", "Cyrl", "MN"},  {"mo", "Latn", "MD"},
    {"moh", "Latn", "CA"}, {"mr", "Deva", "IN"},  {"ms", "Latn", "MY"},  {"mt", "Latn", "MT"},
    {"my", "Mymr", "MM"},  {"myv", "Cyrl", "RU"}, {"na", "Latn", "NR"},  {"nb", "Latn", "NO"},
    {"nd", "Latn", "ZW"},  {"nds", "Latn", "DE"}, {"ne", "Deva", "NP"},  {"niu", "Latn", "NU"},
    {"nl", "Latn", "NL"},  {"nn", "Latn", "NO"},  {"no", "Latn", "NO"},  {"nqo", "Nkoo", ""},
    {"nr", "Latn", "ZA"},  {"nso", "Latn", "ZA"}, {"ny", "Latn", "MW"},  {"oc", "Latn", "FR"},
    {"om", "Latn", "ET"},  {"or", "Orya", "IN"},  {"os", "Cyrl", "GE"},  {"pa", "Guru", "IN"},
    {"pag", "Latn", "PH"}, {"pap", "Latn", "AN"}, {"pau", "Latn", "PW"}, {"pl", "Latn", "PL"},
    {"pon", "Latn", "FM"}, {"prs", "Arab", "AF"}, {"ps", "Arab", "AF"},  {"pt", "Latn", "BR"},
    {"qu", "Latn", "PE"},  {"qut", "Latn", "GT"}, {"quz", "Latn", "BO"}, {"rm", "Latn", "CH"},
    {"rn", "Latn", "BI"},  {"ro", "Latn", "RO"},  {"ru", "Cyrl", "RU"},  {"rw", "Latn", "RW"},
    {"sa", "Deva", "IN"},  {"sah", "Cyrl", "RU"}, {"sat", "Beng", "IN"}, {"sd", "Arab", "IN"},
    {"se", "Latn", "NO"},  {"sg", "Latn", "CF"},  {"si", "Sinh", "LK"},  {"sid", "Latn", "ET"},
    {"sk", "Latn", "SK"},  {"sl", "Latn", "SI"},  {"sm", "Latn", "WS"},  {"sma", "Latn", "NO"},
    {"smj", "Latn", "NO"}, {"smn", "Latn", "FI"}, {"sms", "Latn", "FI"}, {"sn", "Latn", "ZW"},
    {"so", "Latn", "SO"},  {"son", "Latn", ""},   {"sq", "Latn", "AL"},  {"sr", "Cyrl", "RS"},
    {"ss", "Latn", "ZA"},  {"st", "Latn", "ZA"},  {"su", "Latn", "ID"},  {"sv", "Latn", "SE"},
    {"sw", "Latn", "TZ"},  {"swb", "Arab", "KM"}, {"syr", "Syrc", "SY"}, {"ta", "Taml", "IN"},
    {"te", "Telu", "IN"},  {"tem", "Latn", "SL"}, {"tet", "Latn", "TL"}, {"tg", "Cyrl", "TJ"},
    {"th", "Thai", "TH"},  {"ti", "Ethi", "ET"},  {"tig", "Ethi", "ER"}, {"tk", "Latn", "TM"},
    {"tkl", "Latn", "TK"}, {"tl", "Latn", "PH"},  {"tmh", "Latn", "NG"}, {"tn", "Latn", "ZA"},
    {"to", "Latn", "TO"},  {"tpi", "Latn", "PG"}, {"tr", "Latn", "TR"},  {"trv", "Latn", "TW"},
    {"ts", "Latn", "ZA"},  {"tsg", "Latn", "PH"}, {"tt", "Cyrl", "RU"},  {"tts", "Thai", "TH"},
    {"tvl", "Latn", "TV"}, {"tw", "Latn", "GH"},  {"ty", "Latn", "PF"},  {"tyv", "Cyrl", "RU"},
    {"tzm", "Latn", "DZ"}, {"udm", "Cyrl", "RU"}, {"ug", "Arab", "CN"},  {"uk", "Cyrl", "UA"},
    {"uli", "Latn", "FM"}, {"ur", "Arab", "PK"},  {"uz", "Cyrl", "UZ"},  {"ve", "Latn", "ZA"},
    {"vi", "Latn", "VN"},  {"wal", "Ethi", "ET"}, {"war", "Latn", "PH"}, {"wo", "Latn", "SN"},
    {"xh", "Latn", "ZA"},  {"yap", "Latn", "FM"}, {"yi", "Hebr", ""},    {"yo", "Latn", "NG"},
    {"za", "Hans", "CN"},  {"zbl", "Blis", ""},   {"zh", "Hans", "CN"},  {"zu", "Latn", "ZA"},
};

constexpr Pair kScriptDirections[] = {{"Arab", "2"}, {"Hebr", "2"}, {"Syrc", "2"}, {"Syre", "2"},
                                      {"Syrj", "2"}, {"Syrn", "2"}, {"Thaa", "2"}, {"Mong", "4"}};

template <size_t N>
const char* lookup(const Pair (&table)[N], const std::string& key) {
  for (const Pair& p : table)
    if (key == p.key) return p.value;
  return nullptr;
}

const Language* languageRow(const std::string& language) {
  for (const Language& l : kLanguages)
    if (language == l.language) return &l;
  return nullptr;
}

void fillLikely(LocaleId& id) {
  const std::string language = id.part(id.language);
  const Language* row = languageRow(language);
  const char* script = nullptr;
  if (id.region.present()) script = lookup(kRegionScripts, language + "_" + id.part(id.region));
  if (!script && row) script = row->script;
  id.likelyScript = script ? script : "";
  if (script) {
    const char* region = lookup(kScriptRegions, language + "_" + id.part(id.script));
    if (!region && row) region = row->region;
    id.likelyRegion = region ? region : "";
  }
}

LocaleId* makeLocaleId(const char* name) {
  auto id = std::make_unique<LocaleId>();
  const char* text = name ? name : kDefaultName;
  // A name this long is not kept: it parses as an empty language.
  if (std::strlen(text) <= kMaxNameLength) id->name = text;
  parseName(*id);
  fillLikely(*id);
  return id.release();
}

int32_t copyOut(const std::string& text, char* buffer, int32_t capacity, LocaleStatus* status) {
  const auto needed = int32_t(text.size() + 1);
  if (capacity == 0) return needed;
  if (!buffer || capacity < needed) {
    raiseStatus(status, kBufferOverflowError);
    return 0;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return needed;
}

// ---- matching

int32_t matchScore(const LocaleId& a, const LocaleId& b, const char* keyword) {
  if (a.part(a.language) != b.part(b.language)) return 0;
  int32_t score = 0x8100;
  if (a.effectiveScript() == b.effectiveScript()) score += 0x4000;
  if (a.effectiveRegion() == b.effectiveRegion()) score += 0x2000;
  if (a.part(a.variant) == b.part(b.variant)) score += 0x400;
  const bool userInterface = keyword && std::strcmp(keyword, "userinterface") == 0;
  if (!userInterface && b.region.present()) score += 0x1000;
  if (userInterface) {
    if (a.region.present() == b.region.present()) score += 0x800;
  } else {
    if (b.likelyRegion == b.effectiveRegion()) score += 0x800;
    if (keyword && *keyword) {
      const std::optional<std::string> va = a.keywordValue(keyword), vb = b.keywordValue(keyword);
      if (va && vb && *va == *vb) score += 0x200;
    }
  }
  const auto compareKeywords = [&](const LocaleId& from) {
    for (const std::string& name : from.keywordNames())
      score += a.keywordValue(name).value_or("") == b.keywordValue(name).value_or("") ? 1 : -1;
  };
  compareKeywords(a);
  compareKeywords(b);
  return score;
}

std::vector<LocaleId*>& availableList() {
  static std::vector<LocaleId*>* list = new std::vector<LocaleId*>;
  return *list;
}

void fillAvailable() {
  std::vector<LocaleId*>& list = availableList();
  if (!list.empty()) return;
  for (const std::string& identifier : host::locale::availableLocaleIdentifiers()) {
    if (identifier.size() > 1023) continue;
    LocaleId* id = makeLocaleId(identifier.c_str());
    id->platformLocale = identifier;
    list.push_back(id);
  }
}

LocaleId* defaultLocale(const char* serviceName) {
  std::string current = host::locale::currentLocaleIdentifier();
  if (current.size() > kMaxNameLength) current.resize(kMaxNameLength);
  LocaleId* id = makeLocaleId(current.c_str());
  if (!serviceName || std::strcmp(serviceName, "collation") != 0) id->platformLocale = current;
  return id;
}

// The name with its calendar keyword made current: the older values renamed, one without a calendar removed.
std::string withCurrentCalendar(std::string name) {
  const size_t at = name.find('@');
  if (at == std::string::npos) return name;
  const size_t key = name.find("calendar=", at);
  if (key == std::string::npos || (name[key - 1] != '@' && name[key - 1] != ';')) return name;
  const size_t valueStart = key + 9;
  size_t valueEnd = valueStart;
  while (valueEnd < name.size() && (isAlnum(name[valueEnd]) || name[valueEnd] == '-')) ++valueEnd;
  const std::string value = name.substr(valueStart, valueEnd - valueStart);
  static constexpr Pair kRenamed[] = {
      {"arabic", "islamic"}, {"civil-arabic", "islamic-civil"}, {"thai-buddhist", "buddhist"}};
  if (const char* renamed = lookup(kRenamed, value)) return name.replace(valueStart, value.size(), renamed);
  if (host::locale::calendarExists("@calendar=" + value)) return name;
  // Removed with its name, its "=" and the separator that follows it (or the one before it, at the end).
  size_t from = key, to = valueEnd;
  if (to < name.size() && name[to] == ';')
    ++to;
  else if (name[from - 1] == ';')
    --from;
  name.erase(from, to - from);
  if (name.back() == '@') name.pop_back();
  return name;
}

LocaleId* bestMatch(const LocaleId& requested, const char* serviceName, LocaleStatus* status) {
  fillAvailable();
  if (requested.name.empty()) return defaultLocale(serviceName);
  const LocaleId* best = nullptr;
  int32_t bestScore = -1;
  for (const LocaleId* candidate : availableList()) {
    const int32_t score = matchScore(requested, *candidate, serviceName);
    if (score > bestScore) {
      best = candidate;
      bestScore = score;
    }
  }
  if (!best || bestScore < kUsableScore) {
    raiseStatus(status, kUsingDefaultWarning);
    return defaultLocale(serviceName);
  }
  if (!requested.keywords.present()) {
    LocaleStatus ignored = 0;
    LocaleId* copy = copyLocaleId(best, &ignored);
    if (copy && bestScore < kGoodScore) raiseStatus(status, kUsingFallbackWarning);
    return copy;
  }
  const size_t at = requested.name.find('@');
  const std::string name = withCurrentCalendar(best->name + requested.name.substr(at));
  LocaleId* made = makeLocaleId(name.c_str());
  made->platformLocale = made->name;
  return made;
}

}  // namespace

// ---- status

const char* statusString(LocaleStatus code) {
  switch (code) {
    case kNoError:
      return "noError";
    case kUnexpectedToken:
      return "unexpectedToken";
    case kPatternSyntaxError:
      return "patternSyntaxError";
    case kParseError:
      return "parseError";
    case kInvalidAttrValue:
      return "invalidAttrValue";
    case kIllegalArgumentError:
      return "illegalArgumentError";
    case kNumberOverflowError:
      return "numberOverflowError";
    case kInvalidCharFound:
      return "invalidCharFound";
    case kTruncatedCharFound:
      return "truncatedCharFound";
    case kIndexOutOfBoundsError:
      return "indexOutOfBoundsError";
    case kPlatformApiFailed:
      return "platformAPIFailed";
    case kUnsupportedError:
      return "unsupportedError";
    case kBufferOverflowError:
      return "bufferOverflowError";
    case kMemoryAllocationError:
      return "memoryAllocationError";
    case kUsingFallbackWarning:
      return "usingFallbackWarning";
    case kUsingDefaultWarning:
      return "usingDefaultWarning";
    default:
      return "errorCodeUnknown";
  }
}

void raiseStatus(LocaleStatus* status, LocaleStatus code) {
  if (!status || code == 0) return;
  if (*status <= 0 || *status < code) *status = code;
}

// ---- LocaleId

std::string LocaleId::part(const LocaleSpan& span) const {
  if (!span.present() || size_t(span.start) > name.size()) return {};
  return name.substr(size_t(span.start), span.length);
}

std::vector<std::string> LocaleId::keywordNames() const {
  std::vector<std::string> names;
  const std::string text = part(keywords);
  for (size_t from = 0; from < text.size();) {
    size_t end = text.find(';', from);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(from, end - from);
    names.push_back(item.substr(0, item.find('=')));
    from = end + 1;
  }
  return names;
}

std::optional<std::string> LocaleId::keywordValue(const std::string& keyword) const {
  if (!keywords.present()) return std::nullopt;
  for (size_t at = size_t(keywords.start); at < name.size();) {
    size_t end = at;
    while (end < name.size() && isAlnum(name[end])) ++end;
    if (name.compare(at, end - at, keyword) == 0 && end - at == keyword.size()) {
      if (end >= name.size() || name[end] != '=') return std::string();
      size_t valueEnd = end + 1;
      while (valueEnd < name.size() && (isAlnum(name[valueEnd]) || name[valueEnd] == '-')) ++valueEnd;
      return name.substr(end + 1, valueEnd - end - 1);
    }
    const size_t next = name.find(';', end);
    if (next == std::string::npos) break;
    at = next + 1;
  }
  return std::nullopt;
}

std::string LocaleId::effectiveScript() const {
  return script.present() ? part(script) : likelyScript;
}

std::string LocaleId::effectiveRegion() const {
  return region.present() ? part(region) : likelyRegion;
}

LocaleId* createLocaleId(const char* name, LocaleStatus* status) {
  if (!status) return nullptr;
  *status = 0;
  return makeLocaleId(name);
}

LocaleId* copyLocaleId(const LocaleId* id, LocaleStatus* status) {
  if (!status) return nullptr;
  *status = 0;
  if (!id) return makeLocaleId(nullptr);
  return new LocaleId(*id);
}

void releaseLocaleId(LocaleId* id) {
  delete id;
}

int32_t getLocaleComponent(const LocaleId* id, int32_t component, char* buffer, int32_t capacity,
                           LocaleStatus* status) {
  if (!status) return 0;
  *status = 0;
  if (!id || capacity < 0) {
    raiseStatus(status, kIllegalArgumentError);
    return 0;
  }
  std::string text;
  switch (component) {
    case kComponentName:
      text = id->name;
      break;
    case kComponentLanguage:
      text = id->part(id->language);
      break;
    case kComponentScript:
      text = id->part(id->script);
      break;
    case kComponentLikelyScript:
      text = id->likelyScript;
      break;
    case kComponentRegion:
      text = id->part(id->region);
      break;
    case kComponentLikelyRegion:
      text = id->likelyRegion;
      break;
    case kComponentVariant:
      text = id->part(id->variant);
      break;
    default:
      raiseStatus(status, kIllegalArgumentError);
      return 0;
  }
  return copyOut(text, buffer, capacity, status);
}

namespace {

int32_t explicitOrLikely(const LocaleId* id, int32_t explicitComponent, int32_t likelyComponent, char* buffer,
                         int32_t capacity, LocaleStatus* status) {
  if (!status) return 0;
  *status = 0;
  if (!id) {
    raiseStatus(status, kIllegalArgumentError);
    return 0;
  }
  const bool present = explicitComponent == kComponentScript ? id->script.present() : id->region.present();
  if (present) return getLocaleComponent(id, explicitComponent, buffer, capacity, status);
  const int32_t length = getLocaleComponent(id, likelyComponent, buffer, capacity, status);
  if (*status <= 0) raiseStatus(status, kUsingFallbackWarning);
  return length;
}

}  // namespace

int32_t getScript(const LocaleId* id, char* buffer, int32_t capacity, LocaleStatus* status) {
  return explicitOrLikely(id, kComponentScript, kComponentLikelyScript, buffer, capacity, status);
}

int32_t getRegion(const LocaleId* id, char* buffer, int32_t capacity, LocaleStatus* status) {
  return explicitOrLikely(id, kComponentRegion, kComponentLikelyRegion, buffer, capacity, status);
}

int32_t countKeywords(const LocaleId* id, LocaleStatus* status) {
  if (!status) return 0;
  *status = 0;
  if (!id) {
    raiseStatus(status, kIllegalArgumentError);
    return 0;
  }
  return int32_t(id->keywordNames().size());
}

int32_t getKeywordName(const LocaleId* id, int32_t n, char* buffer, int32_t capacity, LocaleStatus* status) {
  if (!status) return 0;
  *status = 0;
  if (!id || capacity < 0) {
    raiseStatus(status, kIllegalArgumentError);
    return 0;
  }
  const std::vector<std::string> names = id->keywordNames();
  if (n < 0 || size_t(n) >= names.size()) {
    raiseStatus(status, kIndexOutOfBoundsError);
    return 0;
  }
  return copyOut(names[size_t(n)], buffer, capacity, status);
}

int32_t getKeywordValue(const LocaleId* id, const char* keyword, char* buffer, int32_t capacity,
                        LocaleStatus* status) {
  if (!status) return 0;
  *status = 0;
  if (!id || !keyword || capacity < 0) {
    raiseStatus(status, kIllegalArgumentError);
    return 0;
  }
  std::string name = keyword;
  lower(name, 0, name.size());
  const std::vector<std::string> names = id->keywordNames();
  if (std::find(names.begin(), names.end(), name) == names.end()) {
    raiseStatus(status, kIndexOutOfBoundsError);
    return 0;
  }
  const std::optional<std::string> value = id->keywordValue(name);
  if (!value || value->empty()) {
    raiseStatus(status, kUnexpectedToken);
    return 0;
  }
  return copyOut(*value, buffer, capacity, status);
}

int32_t getCharacterDirection(const LocaleId* id, LocaleStatus* status) {
  if (!status || !id) return -1;
  *status = 0;
  const char* direction = lookup(kScriptDirections, id->effectiveScript());
  return direction ? direction[0] - '0' : 1;
}

// ---- services

bool openServicePair(LocaleServicePair* pair, const LocaleId* requested, const char* serviceName,
                     LocaleStatus* status) {
  if (!status) return false;
  *status = 0;
  if (!pair) {
    raiseStatus(status, kIllegalArgumentError);
    return false;
  }
  LocaleStatus ignored = 0;
  pair->requested = requested ? copyLocaleId(requested, &ignored) : makeLocaleId(kDefaultName);
  if (requested && requested->name != kDefaultName)
    pair->actual = bestMatch(*requested, serviceName, status);
  else
    pair->actual = defaultLocale(serviceName);
  if (!pair->actual || !pair->requested) {
    closeServicePair(pair);
    raiseStatus(status, kMemoryAllocationError);
    return false;
  }
  return true;
}

void closeServicePair(LocaleServicePair* pair) {
  if (!pair) return;
  releaseLocaleId(pair->actual);
  releaseLocaleId(pair->requested);
  pair->actual = pair->requested = nullptr;
}

LocaleId* copyServiceLocale(const LocaleServicePair* pair, int32_t which, LocaleStatus* status) {
  if (!status) return nullptr;
  *status = 0;
  if (!pair || which < 0 || which > 2) {
    raiseStatus(status, kIllegalArgumentError);
    return nullptr;
  }
  return copyLocaleId(which == 2 ? pair->requested : pair->actual, status);
}

LocaleEnumerator* openLocaleEnumerator(const char* serviceName, LocaleStatus* status) {
  if (!status) return nullptr;
  *status = 0;
  fillAvailable();
  auto* e = new LocaleEnumerator;
  e->serviceName = serviceName;
  return e;
}

bool nextAvailableLocale(LocaleEnumerator* enumerator, LocaleStatus* status) {
  if (!status) return false;
  *status = 0;
  if (!enumerator) {
    raiseStatus(status, kIllegalArgumentError);
    return false;
  }
  const std::vector<LocaleId*>& list = availableList();
  for (int64_t i = enumerator->index + 1; i < int64_t(list.size()); ++i) {
    enumerator->index = i;
    LocaleServicePair pair;
    LocaleStatus opened = 0;
    if (!openServicePair(&pair, list[size_t(i)], enumerator->serviceName, &opened)) {
      raiseStatus(status, opened);
      return false;
    }
    const bool same = pair.actual->name == list[size_t(i)]->name;
    closeServicePair(&pair);
    if (same) {
      enumerator->current = list[size_t(i)];
      return true;
    }
  }
  enumerator->current = nullptr;
  raiseStatus(status, kIndexOutOfBoundsError);
  return false;
}

LocaleId* currentAvailableLocale(const LocaleEnumerator* enumerator, LocaleStatus* status) {
  if (!status) return nullptr;
  *status = 0;
  if (!enumerator || !enumerator->current) {
    raiseStatus(status, kIllegalArgumentError);
    return nullptr;
  }
  return copyLocaleId(enumerator->current, status);
}

void closeLocaleEnumerator(LocaleEnumerator* enumerator) {
  delete enumerator;
}

int32_t localeMatchScore(const char* nameA, const char* nameB, const char* keyword) {
  if (!nameA && !nameB) return kExactScore;
  const std::unique_ptr<LocaleId> a(makeLocaleId(nameA)), b(makeLocaleId(nameB));
  return matchScore(*a, *b, keyword);
}

int32_t orderPreferredLocales(const char* const* want, const char** have, const char* keyword,
                              LocaleStatus* status) {
  if (!status) return 0;
  *status = 0;
  if (!want || !have) {
    raiseStatus(status, kIllegalArgumentError);
    return 0;
  }
  size_t wants = 0, haves = 0;
  while (want[wants]) ++wants;
  while (have[haves]) ++haves;
  if (wants == 0 || haves == 0) return 0;
  size_t placed = 0;
  for (size_t w = 0; w < wants && placed < haves;) {
    size_t groupEnd = w + 1;
    while (groupEnd < wants && localeMatchScore(want[w], want[groupEnd], keyword) >= kUsableScore) ++groupEnd;
    for (const int32_t threshold : {kExactScore, kGoodScore, kUsableScore}) {
      for (size_t g = w; g < groupEnd; ++g) {
        for (;;) {
          if (placed == haves) break;
          size_t best = haves;
          int32_t bestScore = -1;
          for (size_t h = placed; h < haves; ++h) {
            const int32_t score = localeMatchScore(want[g], have[h], keyword);
            if (score >= threshold && score > bestScore) {
              best = h;
              bestScore = score;
            }
          }
          if (best == haves) break;
          const char* taken = have[best];
          std::move_backward(have + placed, have + best, have + best + 1);
          have[placed++] = taken;
        }
      }
    }
    w = groupEnd;
  }
  return int32_t(placed);
}

void releaseAvailableLocales() {
  std::vector<LocaleId*>& list = availableList();
  for (LocaleId* id : list) delete id;
  list.clear();
}

}  // namespace globalization
