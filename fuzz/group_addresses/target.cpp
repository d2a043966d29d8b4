// Arbitrary texts through the group address reader of group handles (at most 256 bytes, up to the first
// NUL): a text it takes must give 64 lowercase hexadecimal digits that begin with its own first digits
// (lowercased) and are zero after them; a text it refuses must hold a character that is no hexadecimal digit
// among its first 64.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/p2p/rtmfp/group_handle.h"
#include "net/p2p/rtmfp/uint256.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string digits = text.substr(0, std::min<size_t>(text.find('\0'), 64));
  rtmfp::UInt256 address;
  bool allHex = true;
  for (char c : digits) allHex = allHex && std::isxdigit(static_cast<unsigned char>(c));
  const bool parsed = rtmfp::GroupHandle::parseGroupAddress(text.c_str(), &address);
  if (parsed != allHex) std::abort();
  if (!parsed) return 0;
  const std::string out = rtmfp::GroupHandle::groupAddressText(address);
  if (out.size() != 64) std::abort();
  for (size_t i = 0; i < 64; ++i) {
    const char want =
        i < digits.size() ? static_cast<char>(std::tolower(static_cast<unsigned char>(digits[i]))) : '0';
    if (out[i] != want) std::abort();
  }
  return 0;
}
