// Fuzzes the UTF converters with arbitrary bytes, read both as UTF-8 and as UTF-16 units. Checks that nothing
// reads or writes out of bounds, that counting agrees with converting, that one unit or byte less room is
// refused, and that the conversions round-trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vm/core/utf.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool isSurrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDFFF;
}

// UTF-16 with every lone surrogate replaced by U+FFFD, as the UTF-8 encoder treats it.
std::vector<char16_t> withoutLoneSurrogates(const std::vector<char16_t>& in) {
  std::vector<char16_t> out;
  for (size_t i = 0; i < in.size(); i++) {
    char16_t u = in[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      out.push_back(u);
      out.push_back(in[++i]);
    } else {
      out.push_back(isSurrogate(u) ? char16_t(0xFFFD) : u);
    }
  }
  return out;
}

std::vector<uint8_t> encode(const std::vector<char16_t>& units) {
  const int32_t n = korvex::utf16ToUtf8(units.data(), int32_t(units.size()), nullptr, 0);
  check(n >= 0);
  // Heap buffers of the exact size, so that the sanitizer sees any write past them.
  std::vector<uint8_t> out(static_cast<size_t>(n));
  check(korvex::utf16ToUtf8(units.data(), int32_t(units.size()), out.data(), n) == n);
  if (n > 0) {
    // Never empty: a null output would ask for counting.
    std::vector<uint8_t> shorter(static_cast<size_t>(n));
    check(korvex::utf16ToUtf8(units.data(), int32_t(units.size()), shorter.data(), n - 1) == -1);
  }
  return out;
}

// Decodes; answers false when strict decoding refuses the bytes.
bool decode(const uint8_t* bytes, size_t size, bool strict, std::vector<char16_t>* out) {
  const int32_t n = korvex::utf8ToUtf16(bytes, int32_t(size), nullptr, 0, strict);
  if (n < 0) {
    check(strict);
    return false;
  }
  check(size_t(n) <= size);
  out->assign(size_t(n), 0);
  check(korvex::utf8ToUtf16(bytes, int32_t(size), out->data(), n, strict) == n);
  if (n > 0) {
    std::vector<char16_t> shorter(static_cast<size_t>(n));
    check(korvex::utf8ToUtf16(bytes, int32_t(size), shorter.data(), n - 1, strict) == -1);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;

  // The bytes as UTF-8: lenient decoding always succeeds; strict decoding, when it succeeds, gives the same
  // units, and encoding them and decoding again is stable.
  std::vector<uint8_t> bytes(data, data + size);
  std::vector<char16_t> lenient;
  check(decode(bytes.data(), bytes.size(), false, &lenient));
  std::vector<char16_t> strict;
  if (decode(bytes.data(), bytes.size(), true, &strict)) {
    check(strict == lenient);
    const std::vector<uint8_t> reencoded = encode(strict);
    std::vector<char16_t> again;
    check(decode(reencoded.data(), reencoded.size(), true, &again));
    check(again == withoutLoneSurrogates(strict));
  }

  // The bytes as UTF-16 units: encoding and strict decoding give them back, lone surrogates replaced.
  std::vector<char16_t> units(size / 2);
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
  const std::vector<uint8_t> utf8 = encode(units);
  std::vector<char16_t> back;
  check(decode(utf8.data(), utf8.size(), true, &back));
  check(back == withoutLoneSurrogates(units));

  // One sequence at a time, long forms allowed; every valid one re-encodes to the same bytes.
  for (size_t i = 0; i < size;) {
    uint32_t cp = 0;
    const int32_t len = korvex::utf8DecodeSequence(bytes.data() + i, int32_t(size - i), &cp, true);
    check(len >= 0 && size_t(len) <= size - i);
    if (len == 0) {
      i++;
      continue;
    }
    uint8_t out[6];
    check(korvex::utf8EncodeCodePoint(cp, out) == len);
    // Leads 0xFE and 0xFF decode as 0xFC and 0xFD do (one value bit); the encoder writes the canonical lead.
    const uint8_t lead = bytes[i] >= 0xFE ? uint8_t(bytes[i] - 2) : bytes[i];
    check(out[0] == lead && std::memcmp(out + 1, bytes.data() + i + 1, size_t(len) - 1) == 0);
    i += size_t(len);
  }
  return 0;
}
