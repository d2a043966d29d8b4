// Host names to the ASCII form of internationalised domain names, before a URL goes to the platform's web
// view: each label goes through a reduced string preparation and, when it is not plain ASCII, through
// Punycode with the "xn--" prefix, under the STD3 ASCII rules. The preparation's tables are this module's own
// and small: only U+0041 is case-mapped, U+00A0 becomes a space, Hangul syllables are decomposed and
// composed again, U+0300 is the one combining mark and U+05BE the one right-to-left character. No state.
#pragma once

#include <cstdint>

namespace coreplayer {

// Results and the specific failure codes of the error output.
enum HostToAsciiCode : int32_t {
  kHostAsciiOk = 0,
  kHostAsciiMissingArgument = 1,  // missing argument, empty input or an output below 256 bytes
  kHostAsciiTooLong = 3,          // a length limit of the host, a label or the output
  kHostAsciiFailed = 4,           // the result of a failed conversion; the error output says why
  kHostAsciiProhibited = 201,     // U+0080..U+00A0 after preparation
  kHostAsciiZeroCodePoint = 202,
  kHostAsciiRightToLeftEnds = 203,  // a right-to-left label that does not start and end with one
  kHostAsciiMixedDirection = 204,   // a right-to-left label with a left-to-right character
  kHostAsciiNormalisedTooLong = 207,
  kHostAsciiEmptyLabel = 208,
  kHostAsciiBeyondUnicode = 209,
  kHostAsciiBadCharacter = 300,  // outside letters, digits and hyphen
  kHostAsciiHyphenAtEnd = 301,
  kHostAsciiAlreadyEncoded = 302,  // a non-ASCII label that starts with "xn--"
  kHostAsciiLabelLength = 303,     // a label of 0 or more than 63 output bytes
  kHostAsciiBadSurrogate = 400,
};

inline constexpr int32_t kHostAsciiMaxUnits = 1024;
inline constexpr int32_t kHostAsciiMinOutput = 256;

// Converts `count` UTF-16 units of a host name (labels separated by U+002E, U+3002, U+FF0E or U+FF61) into
// `out`, which holds *outLength bytes. 1 for missing arguments, a count of 0 or less or an output below 256
// bytes; otherwise the output and *error are cleared, and a failed conversion stores its code in *error and
// answers 4 (the output stays cleared); on success 0, with *outLength the bytes written (no terminator).
int32_t hostToAscii(const char16_t* host, int32_t count, char* out, int32_t* outLength, int32_t* error);

}  // namespace coreplayer
