#include "player/core/legacy/level_names.h"

#include "player/core/util/c_string.h"

namespace coreplayer {

namespace {

const char* afterLevelPrefix(const char* text, bool caseSensitive) {
  for (const char* prefix : {"_level", "_vexil"}) {
    const char* rest = caseSensitive ? matchPrefix(text, prefix) : matchPrefixNoCase(text, prefix);
    if (rest) return rest;
  }
  return nullptr;
}

bool passesFormatTest(const char* rest) {
  const char* p = rest;
  if (*p == '-') p++;
  bool dot = false;
  for (; *p; p++) {
    if (*p >= '0' && *p <= '9') continue;
    if (*p == '.' && !dot) {
      dot = true;
      continue;
    }
    return *p == '/' && p[1] == 0;
  }
  return true;
}

}  // namespace

int32_t parseLevelName(const char* text, bool skipFormatTest, bool caseSensitive) {
  const char* rest = text ? afterLevelPrefix(text, caseSensitive) : nullptr;
  if (!rest) return -1;
  if (!skipFormatTest && !passesFormatTest(rest)) return -1;
  return parseDecimalInt(rest);
}

void formatLevelName(VexilString& out, int32_t level) {
  if (level == kGlobalPseudoLevel) {
    out.appendCString("_global");
    return;
  }
  out.appendCString("_level");
  out.appendInteger(level, 10);
}

}  // namespace coreplayer
