// Fuzzes the locale library's identifiers: the input is two names and a keyword (split at NUL bytes), each
// parsed, every component and keyword read out (with size queries and short buffers), and the two scored
// against each other. Nothing may crash or read outside the names.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/services/globalization/locale_services.h"

using namespace globalization;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string parts[3];
  size_t part = 0;
  for (size_t i = 0; i < size && part < 3; ++i) {
    if (data[i] == 0)
      ++part;
    else
      parts[part] += char(data[i]);
  }
  LocaleStatus status = 0;
  for (int n = 0; n < 2; ++n) {
    LocaleId* id = createLocaleId(parts[n].c_str(), &status);
    char buffer[256];
    char small[2];
    for (int32_t c = 0; c <= 7; ++c) {
      const int32_t needed = getLocaleComponent(id, c, nullptr, 0, &status);
      if (needed > 256) __builtin_trap();
      getLocaleComponent(id, c, buffer, sizeof buffer, &status);
      getLocaleComponent(id, c, small, sizeof small, &status);
    }
    getScript(id, buffer, sizeof buffer, &status);
    getRegion(id, buffer, sizeof buffer, &status);
    const int32_t keywords = countKeywords(id, &status);
    for (int32_t k = 0; k <= keywords; ++k) {
      if (getKeywordName(id, k, buffer, sizeof buffer, &status) > 0)
        getKeywordValue(id, buffer, small, sizeof small, &status);
    }
    getKeywordValue(id, parts[2].c_str(), buffer, sizeof buffer, &status);
    getCharacterDirection(id, &status);
    LocaleId* copy = copyLocaleId(id, &status);
    releaseLocaleId(copy);
    releaseLocaleId(id);
  }
  localeMatchScore(parts[0].c_str(), parts[1].c_str(), parts[2].empty() ? nullptr : parts[2].c_str());
  return 0;
}
