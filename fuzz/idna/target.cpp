// Arbitrary UTF-16 host names (the input's bytes in pairs, little-endian) through the host-name conversion,
// with an output of the smallest size it accepts and of the size it needs: a failure is one of the
// conversion's codes with the output cleared; a success is letters, digits, hyphens and dots.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "player/core/util/host_to_ascii.h"

using namespace coreplayer;

namespace {

bool isFailureCode(int32_t code) {
  switch (code) {
    case kHostAsciiMissingArgument:
    case kHostAsciiTooLong:
    case kHostAsciiProhibited:
    case kHostAsciiZeroCodePoint:
    case kHostAsciiRightToLeftEnds:
    case kHostAsciiMixedDirection:
    case kHostAsciiNormalisedTooLong:
    case kHostAsciiEmptyLabel:
    case kHostAsciiBeyondUnicode:
    case kHostAsciiBadCharacter:
    case kHostAsciiHyphenAtEnd:
    case kHostAsciiAlreadyEncoded:
    case kHostAsciiLabelLength:
    case kHostAsciiBadSurrogate:
      return true;
    default:
      return false;
  }
}

bool isAsciiHostByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

void check(const std::vector<char16_t>& host, int32_t capacity) {
  std::vector<char> out(static_cast<size_t>(capacity), 'x');
  int32_t length = capacity, error = -1;
  const int32_t result =
      hostToAscii(host.data(), static_cast<int32_t>(host.size()), out.data(), &length, &error);
  if (result == kHostAsciiMissingArgument) {
    if (!host.empty()) std::abort();
    return;
  }
  if (result == kHostAsciiFailed) {
    if (!isFailureCode(error)) std::abort();
    for (char c : out)
      if (c != 0) std::abort();
    return;
  }
  if (result != kHostAsciiOk || error != kHostAsciiOk || length < 0 || length > capacity ||
      length > kHostAsciiMaxUnits)
    std::abort();
  for (int32_t i = 0; i < length; i++)
    if (!isAsciiHostByte(out[static_cast<size_t>(i)])) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char16_t> host(size / 2);
  for (size_t i = 0; i < host.size(); i++)
    host[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  check(host, kHostAsciiMinOutput);
  check(host, kHostAsciiMaxUnits);
  return 0;
}
