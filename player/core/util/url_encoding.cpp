// Percent-encoding of the player's texts: the URL form of variables sent with requests and of the script
// escape function (appendUrlEncoded), and the escaping of UTF-8 text byte by byte (escapeUtf8Text).
#include <cstring>

#include "player/core/util/c_string.h"
#include "player/core/util/code_page.h"
#include "player/core/util/utf16.h"
#include "player/core/util/vexil_string.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

bool isAsciiAlnum(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

void VexilString::appendUrlEncoded(const char* s, int version, int spaceToPlus, bool useCodePage) {
  if (!s) return;
  char* converted = nullptr;
  if (version > 5 && useCodePage) s = converted = utf8ToSystemCodePage(s);
  for (const auto* p = reinterpret_cast<const uint8_t*>(s); *p; p++) {
    if (isAsciiAlnum(*p)) {
      appendChar(*p);
    } else if (*p == ' ' && (spaceToPlus & 1)) {
      appendChar('+');
    } else {
      appendChar('%');
      appendHexByte(*p);
    }
  }
  QZgc::systemFree(converted);
}

char* escapeUtf8Text(const VexilString& str, bool escapeAll) {
  if (str.length() == 0) return nullptr;
  VexilString out;
  const auto* p = reinterpret_cast<const uint8_t*>(str.data());
  while (*p) {
    int length = utf8SequenceLength(*p);
    if (length == 1) {
      if (!escapeAll || isAsciiAlnum(*p) || *p == '-' || *p == '.') {
        out.appendChar(*p);
      } else {
        out.appendChar('%');
        out.appendHexByte(*p);
      }
      p++;
      continue;
    }
    for (int i = 0; i < length; i++, p++) {
      // A sequence cut by the end of the text ends the whole walk.
      if (*p == 0) return duplicateString(out.c_str());
      out.appendChar('%');
      out.appendHexByte(*p);
    }
  }
  return duplicateString(out.c_str());
}

}  // namespace coreplayer
