// What the globalization natives share: the status strings, the locale parsed from a script string, the
// names of a state's locales, the available-locale list of a service and the null-argument rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/services/globalization/locale_services.h"
#include "vm/core/script_object.h"

namespace korvex {
class ObjectVectorObject;
class String;
}  // namespace korvex

namespace coreplayer::globalization_natives {

using globalization::LocaleId;
using globalization::LocaleStatus;

// The interned constant string of LastOperationStatus for the code.
korvex::String* statusText(korvex::ScriptObject* self, LocaleStatus code);
// TypeError 2007 naming `name` when `value` is null.
void requireNonNull(korvex::ScriptObject* self, const void* value, const char* name);
[[noreturn]] void constructorFailed(korvex::ScriptObject* self);
// IllegalOperationError `id`, with its one argument when there is one.
[[noreturn]] void throwIllegalOperation(korvex::ScriptObject* self, int32_t id, const char* argument);
// The UTF-8 bytes of a script string.
std::string utf8Of(korvex::String* s);
// A new script string from UTF-8 bytes (up to a terminator).
korvex::String* stringOf(korvex::ScriptObject* self, const char* utf8);
// The requested name parsed into a new identifier (release it); the parse's code goes to `status`.
LocaleId* parseName(korvex::String* name, LocaleStatus* status);
// The whole name of a locale copy (released here) as a new string; null without a copy.
korvex::String* takeLocaleName(korvex::ScriptObject* self, LocaleId* copy);
// The shared getAvailableLocaleIDNames: the service's locales in the enumerator's order.
korvex::ObjectVectorObject* availableLocaleNames(korvex::ScriptObject* self, const char* service,
                                                 const char* methodName);
// A new empty Vector.<String>.
korvex::ObjectVectorObject* newStringVector(korvex::ScriptObject* self);
void pushString(korvex::ObjectVectorObject* vector, korvex::String* s);
korvex::String* stringOf16(korvex::ScriptObject* self, const std::u16string& text);

// A text the library writes into a caller's buffer: first into `capacity` units; on code 13 a size query
// and a second call with a buffer of that size. `fill(buffer, capacity, status)` is the library call; the
// code of the last call is left in `status`; a failed call gives the empty text.
template <class Fill>
std::u16string fillText(int32_t capacity, LocaleStatus* status, Fill&& fill) {
  std::vector<char16_t> buffer(size_t(capacity), 0);
  int32_t written = fill(buffer.data(), capacity, status);
  if (*status == globalization::kBufferOverflowError) {
    const int32_t size = fill(nullptr, 0, status);
    if (*status > 0 || size <= 0) return {};
    buffer.assign(size_t(size), 0);
    written = fill(buffer.data(), size, status);
  }
  if (*status > 0 || written <= 0) return {};
  return std::u16string(buffer.data(), size_t(written - 1));
}

}  // namespace coreplayer::globalization_natives
