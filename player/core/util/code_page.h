// The player's view of the platform's legacy 8-bit "system code page": UTF-8 to that code page, code-page
// text to UTF-8, and whether the system encoding is a double-byte one (and which bytes lead a two-byte
// character). On this platform the system encoding is Mac Roman, which is single-byte.
#pragma once

#include <cstdint>

namespace coreplayer {

// Platform text encoding numbers that count as double-byte.
enum SystemEncoding : int32_t {
  kEncodingMacRoman = 0,
  kEncodingMacJapanese = 1,
  kEncodingMacChineseTrad = 2,
  kEncodingMacKorean = 3,
  kEncodingMacChineseSimp = 25,
};

// The characters of the Windows Latin code page at bytes 0x80..0x9F, 0 at its five unassigned positions
// (0x81, 0x8D, 0x8F, 0x90, 0x9D).
extern const char16_t kWindowsHighRange[32];

// A new C string (QZgc::systemAlloc): ASCII is copied, characters U+0080..U+00FF become their Latin-1
// byte, the characters that the legacy code page keeps at 0x80..0x9F become those bytes, anything else
// '?'. Null or empty text gives a copy of "".
char* utf8ToSystemCodePage(const char* text);
// Encodings 3 to 6 of the player's text converter (4 Shift-JIS bytes, 6 the system code page) to UTF-8;
// on this platform every one of them is read as Mac Roman. A new C string; null or empty gives "".
char* textEncodingToUtf8(const char* bytes, int kind);

// The platform's conversions of Windows code pages, for the multi-byte text that script streams read and
// write in a named character set. Both hand back a new buffer of QZgc::systemAlloc (bytes NUL-terminated,
// units ending with a 0 unit), null when nothing could be converted. The platform installs them at start;
// without them (programs without the platform layer) every 8-bit code page reads and writes as the system
// code page.
struct CodePageConverters {
  char16_t* (*toUtf16)(const char* bytes, int32_t codePage);
  char* (*fromUtf16)(const char16_t* text, int32_t codePage);
};
// Null removes them. The table must outlive its use.
void setCodePageConverters(const CodePageConverters* converters);
const CodePageConverters* codePageConverters();

// The system string encoding, asked once and cached.
int32_t systemStringEncoding();
bool systemCodePageIsDoubleByte();
bool isDoubleByteLeadByte(uint8_t byte);
// The lead-byte rule of one encoding (false for encodings that are not double-byte).
bool isDoubleByteLeadByteFor(int32_t encoding, uint8_t byte);

}  // namespace coreplayer
