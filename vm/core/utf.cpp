// UTF-8 and UTF-16 conversion (see the header). Both converters check the input length before every read and
// the output capacity before every write; they are fed untrusted text.
#include "vm/core/utf.h"

#include <cstddef>

namespace korvex {

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

bool isHighSurrogate(uint32_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(uint32_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}
bool isContinuation(uint8_t b) {
  return (b & 0xC0) == 0x80;
}

// Writes the 1- to 4-byte form of a code point below 0x110000; `n` is its length.
void putUtf8(uint8_t* out, uint32_t cp, int n) {
  switch (n) {
    case 1:
      out[0] = uint8_t(cp);
      break;
    case 2:
      out[0] = uint8_t(0xC0 | cp >> 6);
      out[1] = uint8_t(0x80 | (cp & 0x3F));
      break;
    case 3:
      out[0] = uint8_t(0xE0 | cp >> 12);
      out[1] = uint8_t(0x80 | (cp >> 6 & 0x3F));
      out[2] = uint8_t(0x80 | (cp & 0x3F));
      break;
    default:
      out[0] = uint8_t(0xF0 | cp >> 18);
      out[1] = uint8_t(0x80 | (cp >> 12 & 0x3F));
      out[2] = uint8_t(0x80 | (cp >> 6 & 0x3F));
      out[3] = uint8_t(0x80 | (cp & 0x3F));
      break;
  }
}

}  // namespace

int32_t utf16ToUtf8(const char16_t* in, int32_t count, uint8_t* out, int32_t capacity) {
  if (count <= 0) return 0;
  // Counted in 64 bits: two billion units of three bytes each do not fit the int32 answer.
  int64_t bytes = 0;
  for (int32_t i = 0; i < count; i++) {
    uint32_t u = in[i];
    uint32_t cp = u;
    int n;
    if (u < 0x80) {
      n = 1;
    } else if (u < 0x800) {
      n = 2;
    } else if (isHighSurrogate(u)) {
      if (i + 1 >= count) {
        // A high surrogate as the last unit: its replacement is the last thing written or counted.
        cp = kReplacement;
        n = 3;
      } else if (isLowSurrogate(in[i + 1])) {
        cp = 0x10000 + ((u - 0xD800) << 10) + (uint32_t(in[i + 1]) - 0xDC00);
        n = 4;
        i++;
      } else {
        cp = kReplacement;
        n = 3;
      }
    } else if (isLowSurrogate(u)) {
      cp = kReplacement;
      n = 3;
    } else {
      n = 3;
    }
    if (out) {
      if (capacity - bytes < n) return -1;
      putUtf8(out + bytes, cp, n);
    }
    bytes += n;
    if (bytes > INT32_MAX) return -1;
  }
  return int32_t(bytes);
}

int32_t utf8ToUtf16(const uint8_t* in, int32_t count, char16_t* out, int32_t capacity, bool strict) {
  if (count <= 0) return 0;
  int32_t units = 0;
  int32_t i = 0;
  while (i < count) {
    const uint8_t b = in[i];
    const int32_t left = count - i;
    uint32_t cp = 0;
    int len = 0;  // 0: not a valid sequence
    switch (b >> 4) {
      case 0x0:
      case 0x1:
      case 0x2:
      case 0x3:
      case 0x4:
      case 0x5:
      case 0x6:
      case 0x7:
        cp = b;
        len = 1;
        break;
      case 0xC:
      case 0xD:
        if (left >= 2 && isContinuation(in[i + 1])) {
          cp = uint32_t(b & 0x1F) << 6 | (in[i + 1] & 0x3F);
          if (cp >= 0x80) len = 2;
        }
        break;
      case 0xE:
        // Encoded surrogates are let through: strings may hold unpaired units.
        if (left >= 3 && isContinuation(in[i + 1]) && isContinuation(in[i + 2])) {
          cp = uint32_t(b & 0x0F) << 12 | uint32_t(in[i + 1] & 0x3F) << 6 | (in[i + 2] & 0x3F);
          if (cp >= 0x800) len = 3;
        }
        break;
      case 0xF:
        if (strict && b >= 0xF8) break;
        if (left >= 4 && isContinuation(in[i + 1]) && isContinuation(in[i + 2]) &&
            isContinuation(in[i + 3])) {
          cp = uint32_t(b & 0x07) << 18 | uint32_t(in[i + 1] & 0x3F) << 12 | uint32_t(in[i + 2] & 0x3F) << 6 |
               (in[i + 3] & 0x3F);
          // Above 0x10FFFF there is no surrogate pair for the value: not a valid sequence.
          if (cp >= 0x10000 && cp <= 0x10FFFF) len = 4;
        }
        break;
      default:  // 0x8 to 0xB: a continuation byte without a lead
        break;
    }
    if (len == 0) {
      if (strict) return -1;
      cp = b;
      len = 1;
    }
    const int need = cp >= 0x10000 ? 2 : 1;
    if (out) {
      if (capacity - units < need) return -1;
      if (need == 2) {
        out[units] = char16_t(0xD800 | ((cp - 0x10000) >> 10 & 0x3FF));
        out[units + 1] = char16_t(0xDC00 | ((cp - 0x10000) & 0x3FF));
      } else {
        out[units] = char16_t(cp);
      }
    }
    units += need;
    i += len;
  }
  return units;
}

int32_t utf8DecodeSequence(const uint8_t* in, int32_t available, uint32_t* codePoint, bool allowLong) {
  static constexpr uint32_t kMinimum[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
  if (available <= 0) return 0;
  const uint8_t b = in[0];
  int32_t len;
  uint32_t cp;
  if (b < 0x80) {
    *codePoint = b;
    return 1;
  } else if (b < 0xC0) {
    return 0;
  } else if (b < 0xE0) {
    len = 2, cp = b & 0x1F;
  } else if (b < 0xF0) {
    len = 3, cp = b & 0x0F;
  } else if (b < 0xF8) {
    len = 4, cp = b & 0x07;
  } else if (b < 0xFC) {
    len = 5, cp = b & 0x03;
  } else {
    len = 6, cp = b & 0x01;
  }
  if (len >= 4 && !allowLong) return 0;
  if (len > available) return 0;
  for (int32_t k = 1; k < len; k++) {
    if (!isContinuation(in[k])) return 0;
    cp = cp << 6 | (in[k] & 0x3F);
  }
  if (cp < kMinimum[len]) return 0;
  *codePoint = cp;
  return len;
}

int32_t utf8EncodeCodePoint(uint32_t codePoint, uint8_t* out) {
  if (codePoint < 0x80) {
    out[0] = uint8_t(codePoint);
    return 1;
  }
  int32_t len;
  uint8_t lead;
  if (codePoint < 0x800) {
    len = 2, lead = 0xC0;
  } else if (codePoint < 0x10000) {
    len = 3, lead = 0xE0;
  } else if (codePoint < 0x200000) {
    len = 4, lead = 0xF0;
  } else if (codePoint < 0x4000000) {
    len = 5, lead = 0xF8;
  } else if (codePoint < 0x80000000u) {
    len = 6, lead = 0xFC;
  } else {
    return 0;
  }
  for (int32_t k = len - 1; k > 0; k--) {
    out[k] = uint8_t(0x80 | (codePoint & 0x3F));
    codePoint >>= 6;
  }
  out[0] = uint8_t(lead | codePoint);
  return len;
}

}  // namespace korvex
