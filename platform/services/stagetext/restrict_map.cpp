// Building the restrict map walks the pattern once with four pieces of state: whether units are being
// added or removed, whether a hyphen is waiting for its range end, whether the next unit is escaped, and
// the last single unit set (where a range starts; a completed range resets it to 0, so "a-c-e" admits
// every code from 0 through 'e').
#include "platform/services/stagetext/restrict_map.h"

#include <atomic>
#include <cstring>
#include <new>

#include "player/core/util/vexil_string16.h"

namespace stagetext {

namespace {

std::atomic<int> failingAllocations{0};

bool isAsciiLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

}  // namespace

RestrictMap::FailAllocationsForTesting::FailAllocationsForTesting() {
  failingAllocations.fetch_add(1);
}

RestrictMap::FailAllocationsForTesting::~FailAllocationsForTesting() {
  failingAllocations.fetch_sub(1);
}

RestrictMap::RestrictMap(const coreplayer::VexilString16& pattern, bool enabled)
    : RestrictMap(pattern.chars(), pattern.length(), enabled) {}

RestrictMap::RestrictMap(const char16_t* units, uint32_t length, bool enabled) : enabled_(enabled) {
  if (units == nullptr || length == 0) return;
  if (failingAllocations.load() == 0) map_.reset(new (std::nothrow) uint8_t[kMapSize]());
  if (!map_) return;
  if (units[0] == u'^') setAll(true);
  bool mode = true;
  bool rangePending = false;
  bool escape = false;
  char16_t prev = 0;
  for (uint32_t i = 0; i < length && units[i] != 0; i++) {
    char16_t c = units[i];
    if (!escape) {
      if (c == u'-') {
        rangePending = true;
        continue;
      }
      if (c == u'\\') {
        escape = true;
        continue;
      }
      if (c == u'^') {
        mode = !mode;
        continue;
      }
    }
    if (rangePending) {
      for (uint32_t k = prev; k <= c; k++) setCode(static_cast<char16_t>(k), mode);
      prev = 0;
    } else {
      setCode(c, mode);
      prev = c;
    }
    rangePending = false;
    escape = false;
  }
}

bool RestrictMap::isCharAvailable(char16_t unit, bool ignoreCase) const {
  if (!enabled_) return true;
  if (!map_) return false;
  if ((map_[unit >> 3] & (1u << (unit & 7))) != 0) return true;
  if (ignoreCase && isAsciiLetter(unit)) return isCharAvailable(static_cast<char16_t>(unit ^ 0x20), false);
  return false;
}

void RestrictMap::setCode(char16_t unit, bool on) {
  if (!map_) return;
  uint8_t bit = static_cast<uint8_t>(1u << (unit & 7));
  if (on)
    map_[unit >> 3] |= bit;
  else
    map_[unit >> 3] &= static_cast<uint8_t>(~bit);
}

void RestrictMap::setAll(bool on) {
  if (map_) std::memset(map_.get(), on ? 0xFF : 0x00, kMapSize);
}

}  // namespace stagetext
