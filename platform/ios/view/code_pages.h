// The platform's text conversions between UTF-8, UTF-16 and the 8-bit and multi-byte code pages that older
// content and script calls name, and the system code page. Code pages are Windows code page numbers: 1200
// and 1201 are UTF-16 (1201 with the bytes of every unit swapped), every other number goes through ICU's
// converter of that Windows number, and a number ICU does not know converts as Mac Roman. The 8-bit kinds
// (3 Windows-1252 by the built-in table, 4 Mac Roman, 5 Windows Latin-1, 6 native) are the player's
// `convertTextToUtf8` kinds above 2. Every text handed back is a new buffer of QZgc::systemAlloc that the
// caller frees with QZgc::systemFree: 8-bit texts are NUL-terminated, UTF-16 texts end with a 0 unit.
#pragma once

#include <cstdint>

namespace ios {

// The 8-bit kinds, and the flags bit that asks for Windows Latin-1 as the native kind.
enum EightBitKind : int {
  kKindWindows1252 = 3,
  kKindMacRoman = 4,
  kKindWindowsLatin1 = 5,
  kKindNative = 6,
};
constexpr uint32_t kWindowsFlag = 1;

constexpr int32_t kMacRomanCodePage = 10000;

// Zero-terminated UTF-16 to the code page's bytes (1200/1201: the units with their 0 unit, two bytes each);
// characters the code page has no byte for become "?". When nothing can be converted, the UTF-8 form.
// Null gives null.
char* convertUtf16ToCodePage(const char16_t* text, int32_t codePage);
// NUL-terminated code-page bytes (1200/1201: 16-bit units up to a 0 unit) to UTF-16; bytes that do not
// decode in the code page make the whole text read as UTF-8. Null gives null.
char16_t* convertCodePageToUtf16(const char* bytes, int32_t codePage);
// The device's system code page: Mac Roman.
int32_t systemCodePage();

// 8-bit text of a kind to UTF-8; null or empty text, or a kind outside 3 to 6, gives "".
char* convertEightBitToUtf8(const char* text, int kind, uint32_t flags);
// UTF-8 to 8-bit text of a kind. Windows-1252 (the Windows flag, kinds 3 and 5) goes through the built-in
// table, a character outside it (or a sequence cut by the end of the text) giving "?"; Mac Roman (kind 4, or
// 6 without the flag) fails to "" when a character has no byte. Null gives "".
char* convertUtf8ToEightBit(const char* text, int kind, uint32_t flags);
// Makes the two code-page conversions above the player's (coreplayer::setCodePageConverters), so that the
// multi-byte text of script streams converts through them. Once per process is enough.
void installCodePageConverters();

// All 7-bit text is copied; other text is `convertUtf8ToEightBit` of the native kind. Null gives "".
char* convertUtf8ToNative(const char* text, uint32_t flags);

}  // namespace ios
