// The locale library's UTF-16 text conventions: counts clipped at the terminator, and results written into
// the caller's buffer (a capacity of 0 asks for the size, the terminator counted; a short one is code 13).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/services/globalization/locale_services.h"

namespace globalization {

// The units of `text` up to `length` (-1: no limit) or its terminator.
inline int32_t clippedLength(const char16_t* text, int32_t length) {
  if (!text) return 0;
  int32_t n = 0;
  while ((length < 0 || n < length) && text[n] != 0) ++n;
  return n;
}

inline int32_t copyOut16(const std::u16string& text, char16_t* buffer, int32_t capacity,
                         LocaleStatus* status) {
  const auto needed = int32_t(text.size() + 1);
  if (capacity == 0) return needed;
  if (!buffer || capacity < needed) {
    raiseStatus(status, kBufferOverflowError);
    return 0;
  }
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return needed;
}

}  // namespace globalization
