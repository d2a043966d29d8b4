// The player's printf-like formatter. It has directives of its own and no widths, precisions or flags:
// %% '%', %2 a 32-bit int zero-padded to two places, %3 three bytes at a pointer, %b 't' or 'f', %c a byte,
// %d a decimal int, %f the player's number text of a double, %p "0x" and hex of a pointer, %s a C string,
// %x hex of an int sign-extended to 64 bits. Any other byte after '%' drops both and consumes nothing.
#include <cstdint>

#include "player/core/util/vexil_string.h"

namespace coreplayer {

void VexilString::appendFormatV(const char* fmt, va_list args) {
  if (!fmt) return;
  for (const char* p = fmt; *p; p++) {
    if (*p != '%') {
      // Copy the whole run of literal bytes at once.
      const char* run = p;
      while (p[1] && p[1] != '%') p++;
      appendRaw(run, static_cast<int32_t>(p - run + 1));
      continue;
    }
    switch (*++p) {
      case 0:
        return;
      case '%':
        appendChar('%');
        break;
      case '2':
        appendZeroPadded(va_arg(args, int), 2);
        break;
      case '3':
        appendThreeChars(va_arg(args, const char*));
        break;
      case 'b':
        appendChar(va_arg(args, int) ? 't' : 'f');
        break;
      case 'c':
        appendChar(va_arg(args, int));
        break;
      case 'd':
        appendInteger(va_arg(args, int), 10);
        break;
      case 'f':
        appendNumber(va_arg(args, double));
        break;
      case 'p':
        appendRaw("0x", 2);
        appendInteger(static_cast<int64_t>(reinterpret_cast<uintptr_t>(va_arg(args, void*))), 16);
        break;
      case 's':
        appendCString(va_arg(args, const char*));
        break;
      case 'x':
        appendInteger(va_arg(args, int), 16);
        break;
      default:
        break;
    }
  }
}

void VexilString::appendFormat(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  appendFormatV(fmt, args);
  va_end(args);
}

void VexilString::format(const char* fmt, ...) {
  clear();
  va_list args;
  va_start(args, fmt);
  appendFormatV(fmt, args);
  va_end(args);
}

}  // namespace coreplayer
