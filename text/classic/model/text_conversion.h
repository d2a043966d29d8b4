// The 8-bit text conversions of classic text: UTF-8 for content of SWF 6 and later, the legacy double-byte
// code page (lead byte high, a unit of 256 and above written as high then low byte) below it.
#pragma once

#include <cstdint>
#include <string>

namespace textclassic {

// Units from 8-bit text; a lead byte joins its follower into one unit, a lead byte at the very end is
// dropped. `leadByte` tells the system's lead bytes.
std::u16string decodeLegacyMultiByte(const char* text, int32_t n, bool (*leadByte)(uint8_t));
void encodeLegacyMultiByte(const char16_t* units, int32_t n, std::string* out);
// UTF-8 of `n` units; a surrogate pair is one 4-byte sequence.
void encodeUtf8Units(const char16_t* units, int32_t n, std::string* out);
std::u16string decodeUtf8(const char* text, int32_t n);

}  // namespace textclassic
