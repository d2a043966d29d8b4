// Legacy code-page conversion for the player: the stand-in for the platform's string-encoding services.
// UTF-8 goes to Latin-1 with the Windows-style 0x80..0x9F characters; code-page text comes back through
// the platform layer's Mac Roman table, as the platform converter of the original system does.
#include "player/core/util/code_page.h"

#include <atomic>
#include <cstring>
#include <string>

#include "platform/host/config/text_encoding.h"
#include "player/core/util/c_string.h"

namespace coreplayer {

const char16_t kWindowsHighRange[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

namespace {

uint8_t codePageByte(uint32_t cp) {
  if (cp >= 0x80 && cp <= 0xFF) return static_cast<uint8_t>(cp);
  for (int i = 0; i < 32; i++) {
    if (kWindowsHighRange[i] != 0 && kWindowsHighRange[i] == cp) return static_cast<uint8_t>(0x80 + i);
  }
  return '?';
}

}  // namespace

char* utf8ToSystemCodePage(const char* text) {
  if (!text) return duplicateString("");
  size_t n = std::strlen(text);
  char* out = allocCString(n + 1);
  size_t len = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  while (*p) {
    uint8_t c = *p;
    if (c < 0x80) {
      out[len++] = static_cast<char>(c);
      p++;
      continue;
    }
    // Take a whole well-formed sequence (or one stray byte) and give one code-page byte for it.
    int need = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t cp = c & (0x3F >> need);
    int got = 0;
    while (got < need && (p[1 + got] & 0xC0) == 0x80) cp = (cp << 6) | (p[1 + got++] & 0x3F);
    out[len++] = static_cast<char>(need > 0 && got == need ? codePageByte(cp) : '?');
    p += 1 + got;
  }
  out[len] = 0;
  return out;
}

char* textEncodingToUtf8(const char* bytes, int kind) {
  if (!bytes || !*bytes) return duplicateString("");
  std::string text = host::macRomanToUtf8(reinterpret_cast<const uint8_t*>(bytes), std::strlen(bytes));
  return duplicateBytes(text.data(), text.size());
}

namespace {
std::atomic<const CodePageConverters*> gCodePageConverters{nullptr};
}  // namespace

void setCodePageConverters(const CodePageConverters* converters) {
  gCodePageConverters.store(converters);
}

const CodePageConverters* codePageConverters() {
  return gCodePageConverters.load();
}

int32_t systemStringEncoding() {
  // There is no system code-page setting on this platform: it is Mac Roman, as the original's default.
  static const int32_t encoding = kEncodingMacRoman;
  return encoding;
}

bool systemCodePageIsDoubleByte() {
  int32_t e = systemStringEncoding();
  return e == kEncodingMacJapanese || e == kEncodingMacChineseTrad || e == kEncodingMacKorean ||
         e == kEncodingMacChineseSimp;
}

bool isDoubleByteLeadByte(uint8_t byte) {
  return isDoubleByteLeadByteFor(systemStringEncoding(), byte);
}

bool isDoubleByteLeadByteFor(int32_t encoding, uint8_t b) {
  switch (encoding) {
    case kEncodingMacJapanese:
      return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case kEncodingMacChineseTrad:
      return b >= 0xA1 && b <= 0xF9;
    case kEncodingMacKorean:
    case kEncodingMacChineseSimp:
      return b >= 0xA1 && b <= 0xFE;
    default:
      return false;
  }
}

}  // namespace coreplayer
