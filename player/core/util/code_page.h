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

// The system string encoding, asked once and cached.
int32_t systemStringEncoding();
bool systemCodePageIsDoubleByte();
bool isDoubleByteLeadByte(uint8_t byte);
// The lead-byte rule of one encoding (false for encodings that are not double-byte).
bool isDoubleByteLeadByteFor(int32_t encoding, uint8_t byte);

}  // namespace coreplayer
