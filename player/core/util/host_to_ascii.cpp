#include "player/core/util/host_to_ascii.h"

#include <cstring>
#include <limits>
#include <vector>

namespace coreplayer {

namespace {

constexpr int32_t kMaxLabelUnits = 128;
constexpr size_t kMaxLabelPoints = 256;
constexpr size_t kMaxLabelBytes = 63;
constexpr size_t kLabelBuffer = 256;
constexpr size_t kMaxEncodedBytes = 252;

bool isLabelSeparator(char16_t u) {
  return u == 0x002E || u == 0x3002 || u == 0xFF0E || u == 0xFF61;
}

// Outside letters, digits and hyphen, by the STD3 ASCII rules.
bool refusedByStd3(uint32_t c) {
  return c < 0x2D || c == 0x2E || c == 0x2F || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7F);
}

// Hangul syllables and their jamo.
constexpr uint32_t kSyllableBase = 0xAC00, kLeadBase = 0x1100, kVowelBase = 0x1161, kTrailBase = 0x11A7;
constexpr uint32_t kLeadCount = 19, kVowelCount = 21, kTrailCount = 28;
constexpr uint32_t kSyllableCount = kLeadCount * kVowelCount * kTrailCount;

// UTF-16 to code points, at most kMaxLabelPoints.
int32_t decodeUtf16(const char16_t* units, int32_t n, std::vector<uint32_t>* out) {
  for (int32_t i = 0; i < n; i++) {
    uint32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= n || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return kHostAsciiBadSurrogate;
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return kHostAsciiBadSurrogate;
    }
    if (out->size() == kMaxLabelPoints) return kHostAsciiTooLong;
    out->push_back(c);
  }
  return kHostAsciiOk;
}

// Decomposition (Hangul syllables into jamo, U+00A0 into a space) and composition of the jamo again. The one
// combining mark of the table, U+0300, has class 230 and every other code point class 0, so no reordering
// ever changes the order.
int32_t normalise(std::vector<uint32_t>* points) {
  std::vector<uint32_t> decomposed;
  decomposed.reserve(points->size() * 3);
  for (uint32_t c : *points) {
    if (c == 0) return kHostAsciiZeroCodePoint;
    if (c >= kSyllableBase && c < kSyllableBase + kSyllableCount) {
      const uint32_t s = c - kSyllableBase;
      decomposed.push_back(kLeadBase + s / (kVowelCount * kTrailCount));
      decomposed.push_back(kVowelBase + (s % (kVowelCount * kTrailCount)) / kTrailCount);
      if (s % kTrailCount != 0) decomposed.push_back(kTrailBase + s % kTrailCount);
    } else {
      decomposed.push_back(c == 0x00A0 ? 0x0020 : c);
    }
  }
  std::vector<uint32_t> composed;
  composed.reserve(decomposed.size());
  for (uint32_t c : decomposed) {
    if (!composed.empty()) {
      const uint32_t last = composed.back();
      if (last >= kLeadBase && last < kLeadBase + kLeadCount && c >= kVowelBase &&
          c < kVowelBase + kVowelCount) {
        composed.back() = kSyllableBase + ((last - kLeadBase) * kVowelCount + (c - kVowelBase)) * kTrailCount;
        continue;
      }
      // A trailing consonant joins a syllable that has none (U+11A8 to U+11C2, the ones that exist).
      if (last >= kSyllableBase && last < kSyllableBase + kSyllableCount &&
          (last - kSyllableBase) % kTrailCount == 0 && c > kTrailBase && c < kTrailBase + kTrailCount) {
        composed.back() = last + (c - kTrailBase);
        continue;
      }
    }
    composed.push_back(c);
  }
  if (composed.size() > kMaxLabelPoints) return kHostAsciiNormalisedTooLong;
  *points = std::move(composed);
  return kHostAsciiOk;
}

// The preparation of a label that holds a unit of 128 or more.
int32_t prepare(const char16_t* units, int32_t n, std::vector<uint32_t>* points) {
  if (int32_t e = decodeUtf16(units, n, points)) return e;
  for (uint32_t& c : *points)
    if (c == 0x0041) c = 0x0061;
  if (points->empty()) return kHostAsciiEmptyLabel;
  if (int32_t e = normalise(points)) return e;
  bool rightToLeft = false, leftToRight = false;
  for (uint32_t c : *points) {
    if (c > 0x10FFFF) return kHostAsciiBeyondUnicode;
    if (c >= 0x0080 && c <= 0x00A0) return kHostAsciiProhibited;
    rightToLeft |= c == 0x05BE;
    leftToRight |= c >= 0x0041 && c <= 0x005A;
  }
  if (rightToLeft) {
    if (points->front() != 0x05BE || points->back() != 0x05BE) return kHostAsciiRightToLeftEnds;
    if (leftToRight) return kHostAsciiMixedDirection;
  }
  return kHostAsciiOk;
}

char punycodeDigit(uint32_t d) {
  return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

uint32_t adaptBias(uint32_t delta, uint32_t points, bool first) {
  constexpr uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / points;
  uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

// RFC 3492's encoder into `out` (at most kLabelBuffer bytes).
int32_t punycodeEncode(const std::vector<uint32_t>& input, std::string* out) {
  constexpr uint32_t kBase = 36, kTMin = 1, kTMax = 26;
  constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
  auto put = [out](char c) {
    if (out->size() >= kLabelBuffer) return false;
    out->push_back(c);
    return true;
  };
  uint32_t n = 128, delta = 0, bias = 72;
  for (uint32_t c : input)
    if (c < 0x80 && !put(static_cast<char>(c))) return kHostAsciiMissingArgument;
  const uint32_t basic = static_cast<uint32_t>(out->size());
  uint32_t handled = basic;
  if (basic > 0 && !put('-')) return kHostAsciiMissingArgument;
  while (handled < input.size()) {
    uint32_t m = kMax;
    for (uint32_t c : input)
      if (c >= n && c < m) m = c;
    if (m - n > (kMax - delta) / (handled + 1)) return kHostAsciiTooLong;
    delta += (m - n) * (handled + 1);
    n = m;
    for (uint32_t c : input) {
      if (c < n && ++delta == 0) return kHostAsciiTooLong;
      if (c != n) continue;
      uint32_t q = delta;
      for (uint32_t k = kBase;; k += kBase) {
        const uint32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
        if (q < t) break;
        if (!put(punycodeDigit(t + (q - t) % (kBase - t)))) return kHostAsciiMissingArgument;
        q = (q - t) / (kBase - t);
      }
      if (!put(punycodeDigit(q))) return kHostAsciiMissingArgument;
      bias = adaptBias(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return out->size() > kMaxEncodedBytes ? kHostAsciiTooLong : kHostAsciiOk;
}

bool startsWithAcePrefix(const std::vector<uint32_t>& points) {
  static constexpr char kPrefix[] = "xn--";
  if (points.size() < 4) return false;
  for (size_t i = 0; i < 4; i++) {
    uint32_t c = points[i];
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c != static_cast<unsigned char>(kPrefix[i])) return false;
  }
  return true;
}

// One label into `out` (its ASCII form, 1 to 63 bytes).
int32_t convertLabel(const char16_t* units, int32_t n, std::string* out) {
  if (n < 1) return kHostAsciiMissingArgument;
  if (n > kMaxLabelUnits) return kHostAsciiTooLong;
  std::vector<uint32_t> points;
  bool ascii = true;
  for (int32_t i = 0; i < n; i++) ascii &= units[i] < 0x80;
  if (ascii) {
    points.assign(units, units + n);
  } else if (int32_t e = prepare(units, n, &points)) {
    return e;
  }
  bool nonAscii = false;
  for (uint32_t c : points) {
    if (refusedByStd3(c)) return kHostAsciiBadCharacter;
    nonAscii |= c >= 0x80;
  }
  if (points.front() == '-' || points.back() == '-') return kHostAsciiHyphenAtEnd;
  out->clear();
  if (nonAscii) {
    if (startsWithAcePrefix(points)) return kHostAsciiAlreadyEncoded;
    std::string encoded;
    if (int32_t e = punycodeEncode(points, &encoded)) return e;
    *out = "xn--" + encoded;
  } else {
    for (uint32_t c : points) out->push_back(static_cast<char>(c));
  }
  return out->empty() || out->size() > kMaxLabelBytes ? kHostAsciiLabelLength : kHostAsciiOk;
}

}  // namespace

int32_t hostToAscii(const char16_t* host, int32_t count, char* out, int32_t* outLength, int32_t* error) {
  if (!host || !out || !outLength || !error || count <= 0 || *outLength < kHostAsciiMinOutput)
    return kHostAsciiMissingArgument;
  std::memset(out, 0, static_cast<size_t>(*outLength));
  *error = kHostAsciiOk;
  const size_t capacity = static_cast<size_t>(*outLength);
  auto fail = [&](int32_t code) {
    std::memset(out, 0, capacity);
    *error = code;
    return kHostAsciiFailed;
  };
  if (count > kHostAsciiMaxUnits || capacity < static_cast<size_t>(kHostAsciiMaxUnits))
    return fail(kHostAsciiTooLong);
  size_t written = 0;
  auto append = [&](const char* bytes, size_t n) {
    if (written + n > static_cast<size_t>(kHostAsciiMaxUnits)) return false;
    std::memcpy(out + written, bytes, n);
    written += n;
    return true;
  };
  std::string label;
  int32_t start = 0;
  for (int32_t i = 0; i <= count; i++) {
    if (i < count && !isLabelSeparator(host[i])) continue;
    if (i > start) {
      if (int32_t e = convertLabel(host + start, i - start, &label)) return fail(e);
      if (!append(label.data(), label.size())) return fail(kHostAsciiTooLong);
    }
    if (i < count && !append(".", 1)) return fail(kHostAsciiTooLong);
    start = i + 1;
  }
  *outLength = static_cast<int32_t>(written);
  return kHostAsciiOk;
}

}  // namespace coreplayer
