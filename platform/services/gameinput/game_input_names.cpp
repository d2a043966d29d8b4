// The device name rule and the process-wide device counter.
#include "platform/services/gameinput/game_input_names.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace coreplayer {

namespace {

std::atomic<uint32_t> deviceCounter{0};

// The length of the UTF-8 sequence at `s` (of at most `left` bytes) and its code point; 0 when the bytes
// are no valid sequence.
size_t decodeUtf8(const unsigned char* s, size_t left, uint32_t* cp) {
  const unsigned char c = s[0];
  size_t n;
  uint32_t v, minimum;
  if (c < 0x80) {
    *cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    n = 2, v = c & 0x1F, minimum = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, v = c & 0x0F, minimum = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, v = c & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (n > left) return 0;
  for (size_t i = 1; i < n; i++) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    v = (v << 6) | (s[i] & 0x3F);
  }
  if (v < minimum || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return n;
}

}  // namespace

std::string gameInputDeviceName(const char* vendorName) {
  if (!vendorName) return "MFi Device";
  std::string out;
  const auto* s = reinterpret_cast<const unsigned char*>(vendorName);
  size_t left = std::strlen(vendorName);
  while (left > 0) {
    uint32_t cp = 0;
    size_t n = decodeUtf8(s, left, &cp);
    if (n == 0) {
      cp = 0xFFFD;  // a stray byte is one character
      n = 1;
    }
    s += n;
    left -= n;
    out += cp < 32 ? ' ' : cp >= 127 ? '?' : cp == '/' ? '-' : char(cp);
  }
  return out;
}

std::string nextGameInputDeviceId(const std::string& name) {
  return name + "_" + std::to_string(deviceCounter.fetch_add(1, std::memory_order_relaxed));
}

void resetGameInputDeviceCounterForTesting() {
  deviceCounter.store(0, std::memory_order_relaxed);
}

}  // namespace coreplayer
