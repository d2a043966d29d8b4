// The builtin package-level text functions: decodeURI, decodeURIComponent, encodeURI, encodeURIComponent,
// escape and unescape, and the numeric ones beside them (isNaN, isFinite, parseInt, parseFloat) and
// bugzilla. The coding works on UTF-16 code units; the script-facing functions take the toplevel for the
// running content's compatibility flags and its errors (URIError 1052 naming the function).
#pragma once

#include <cstdint>
#include <string>

namespace korvex {

class String;
class Toplevel;

// ---- the coding on code units (false: the text is malformed)

// URI decoding: "%XX" escapes, multi-byte ones as UTF-8. decodeURI (component = false) leaves the escapes
// of the reserved characters (# $ & + , / : ; = ? @) as written. Four-byte sequences are accepted only
// with `supplementary` (bit 15 of the compatibility flags); overlong sequences never.
bool decodeUriUnits(const char16_t* units, int32_t length, bool component, bool supplementary,
                    std::u16string* out);
// URI encoding: the unreserved characters (and for encodeURI the reserved ones) as they are, the rest as
// "%XX" escapes of their UTF-8 bytes. A surrogate pair is one code point only with `supplementary`; without
// it, and for any unpaired surrogate, the text is malformed.
bool encodeUriUnits(const char16_t* units, int32_t length, bool component, bool supplementary,
                    std::string* out);
// escape: A-Z a-z 0-9 @ * _ + - . / as they are, units above 0xFF as "%uXXXX", the rest as "%XX".
void escapeUnits(const char16_t* units, int32_t length, std::string* out);
// unescape: "%uXXXX" and "%XX" as one unit each; a "%" that starts neither stays as it is.
void unescapeUnits(const char16_t* units, int32_t length, std::u16string* out);

// ---- the package-level functions (a null string argument is the text "null")

String* globalDecodeURI(Toplevel* toplevel, String* uri);
String* globalDecodeURIComponent(Toplevel* toplevel, String* uri);
String* globalEncodeURI(Toplevel* toplevel, String* uri);
String* globalEncodeURIComponent(Toplevel* toplevel, String* uri);
String* globalEscape(Toplevel* toplevel, String* s);
String* globalUnescape(Toplevel* toplevel, String* s);
bool globalIsNaN(Toplevel* toplevel, double n);
bool globalIsFinite(Toplevel* toplevel, double n);
// The number parsers, not strict: parseInt with radix 0 reads a "0x" prefix; parseFloat is NaN when no
// number starts the text.
double globalParseInt(Toplevel* toplevel, String* s, int32_t radix);
double globalParseFloat(Toplevel* toplevel, String* s);
// The running content's behaviour for three bug numbers: 504525 (flag bit 3), 574600 (bit 12), 661330
// (bit 17); any other number is false.
bool globalBugzilla(Toplevel* toplevel, int32_t n);

// Bit 15 of the compatibility flags: supplementary characters in the URI functions.
inline constexpr uint32_t kUriSupplementaryBit = 1u << 15;

}  // namespace korvex
