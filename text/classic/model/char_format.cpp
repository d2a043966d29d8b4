// Character formats: the setters that drop cached metrics, and the two equalities used by interning.
#include "text/classic/model/char_format.h"

#include <strings.h>
#include <cstring>

namespace textclassic {

void EFont::setName(const char* text, int32_t style) {
  name.clear();
  legacyName.clear();
  std::string& slot = style < 6 ? legacyName : name;
  if (text) slot.assign(text, strnlen(text, kMaxNameBytes));
  forgetFont();
}

void EFont::copyNames(const EFont& other) {
  name = other.name;
  legacyName = other.legacyName;
  forgetFont();
}

void ECharFormat::invalidateMetrics() {
  ascent = -1;
  tabUnit = -1;
  flags &= ~kMetricsValid;
}

void ECharFormat::setFace(const std::string& name, const std::string& legacyName) {
  font.name = name;
  font.legacyName = legacyName;
  font.forgetFont();
  invalidateMetrics();
}

void ECharFormat::setUrl(const std::string& u) {
  url = u;
  invalidateMetrics();
}

void ECharFormat::setTarget(const char* text) {
  std::memset(target, 0, sizeof target);
  if (text) std::strncpy(target, text, 32);
  target[31] = 0;
  invalidateMetrics();
}

void ECharFormat::setSize(int32_t twips) {
  size = twips;
  invalidateMetrics();
}

void ECharFormat::setFlags(uint32_t f) {
  flags = f;
  invalidateMetrics();
}

bool ECharFormat::equalsIgnoringLink(const ECharFormat& o) const {
  return font == o.font && size == o.size && (flags & ~kMetricsValid) == (o.flags & ~kMetricsValid) &&
         color == o.color && letterSpacing == o.letterSpacing;
}

uint64_t ECharFormat::hash() const {
  uint64_t h = std::hash<std::string>{}(url) ^ (std::hash<std::string>{}(imageMarkup) << 1);
  for (uint64_t v : {uint64_t(uint32_t(size)), uint64_t(flags & ~kMetricsValid), uint64_t(color),
                     uint64_t(uint32_t(letterSpacing)), uint64_t(std::strlen(target))})
    h = (h ^ v) * 0x100000001B3ull;
  return h;
}

bool ECharFormat::equals(const ECharFormat& o) const {
  return equalsIgnoringLink(o) && strcasecmp(target, o.target) == 0 && url == o.url &&
         imageMarkup == o.imageMarkup;
}

}  // namespace textclassic
