#include "text/engine/fontengine/face/char_data.h"

#include "text/engine/fontengine/face/unicode_tables.h"

namespace fontengine {

namespace ud = unicode_data;

namespace {

constexpr uint32_t kCodePointMask = 0x1FFFFF;
constexpr int32_t kLastCodePoint = 0x10FFFF;

#define TARRO_RANGE_LOOKUP(table, cp) \
  lookupRangeValue(ud::table, ud::table##AsciiEnd, ud::table##LatinEnd, ud::table##Count, cp)

uint32_t bits(uint32_t entry, int shift, int width) {
  return (entry >> shift) & ((1u << width) - 1);
}

bool isHangulSyllable(int32_t cp) {
  return cp >= 0xAC00 && cp <= 0xD7A3;
}

}  // namespace

uint32_t lookupRangeValue(const uint32_t* table, uint32_t asciiEnd, uint32_t latinEnd, uint32_t count,
                          int32_t codePoint) {
  if (codePoint < 0 || codePoint > kLastCodePoint || count < 2) return 0;
  const auto cp = static_cast<uint32_t>(codePoint);
  // The window: the last entry that can start the code point's range is searched for in [low, high].
  uint32_t low = 0;
  uint32_t high = count - 2;
  if (cp < 0x80) {
    high = asciiEnd < high ? asciiEnd : high;
  } else if (cp < 0x100) {
    low = asciiEnd;
    high = latinEnd < high ? latinEnd : high;
  } else {
    low = latinEnd;
  }
  if (low > high || (table[low] & kCodePointMask) > cp) return 0;
  while (low < high) {
    const uint32_t mid = low + (high - low + 1) / 2;
    if ((table[mid] & kCodePointMask) <= cp) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return table[low];
}

uint32_t lookupSortedKey(const uint32_t* table, uint32_t count, uint32_t mask, uint32_t key,
                         uint32_t defaultValue) {
  uint32_t low = 0;
  uint32_t high = count;
  while (low < high) {
    const uint32_t mid = low + (high - low) / 2;
    const uint32_t value = table[mid] & mask;
    if (value == key) return table[mid];
    if (value < key) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return defaultValue;
}

int generalCategory(int32_t codePoint) {
  const uint32_t value = bits(TARRO_RANGE_LOOKUP(kGeneralCategoryRanges, codePoint), 26, 6);
  if (value == 2) return (codePoint & 1) ? 17 : 21;
  if (value == 1) return (codePoint & 1) ? 21 : 17;
  return static_cast<int>(value);
}

bool isNonspacingMark(int32_t codePoint) {
  return generalCategory(codePoint) == 27;
}

int graphemeBreakClass(int32_t codePoint) {
  const auto value = static_cast<int>(bits(TARRO_RANGE_LOOKUP(kGraphemeBreakRanges, codePoint), 21, 4));
  if (value == 8 && isHangulSyllable(codePoint)) return (codePoint - 0xAC00) % 28 == 0 ? 8 : 9;
  return value;
}

int scriptCode(int32_t codePoint) {
  return static_cast<int>(bits(TARRO_RANGE_LOOKUP(kScriptRanges, codePoint), 21, 8));
}

int lineBreakClass(int32_t codePoint) {
  const auto value = static_cast<int>(bits(TARRO_RANGE_LOOKUP(kLineWordBreakRanges, codePoint), 26, 6));
  if (value == 21 && isHangulSyllable(codePoint)) return (codePoint - 0xAC00) % 28 == 0 ? 21 : 22;
  return value;
}

int wordBreakClass(int32_t codePoint) {
  if (codePoint < 0 || codePoint > kLastCodePoint) return 7;
  return static_cast<int>(bits(TARRO_RANGE_LOOKUP(kLineWordBreakRanges, codePoint), 21, 5));
}

int bidiClass(int32_t codePoint) {
  return static_cast<int>(bits(TARRO_RANGE_LOOKUP(kBidiClassRanges, codePoint), 21, 7));
}

int eastAsianWidth(int32_t codePoint) {
  return static_cast<int>(bits(TARRO_RANGE_LOOKUP(kEastAsianWidthRanges, codePoint), 21, 8));
}

int joiningType(int32_t codePoint) {
  return static_cast<int>(bits(TARRO_RANGE_LOOKUP(kJoiningTypeRanges, codePoint), 21, 7));
}

bool isWhiteSpace(int32_t codePoint) {
  return bits(TARRO_RANGE_LOOKUP(kWhiteSpaceRanges, codePoint), 21, 1) != 0;
}

bool isDefaultIgnorable(int32_t codePoint) {
  return bits(TARRO_RANGE_LOOKUP(kIgnorableRanges, codePoint), 21, 2) == 1;
}

bool isVariationSelector(int32_t codePoint) {
  return bits(TARRO_RANGE_LOOKUP(kIgnorableRanges, codePoint), 22, 1) != 0;
}

int fallbackClass(int32_t codePoint) {
  return static_cast<int>(bits(TARRO_RANGE_LOOKUP(kFallbackClassRanges, codePoint), 21, 7));
}

int32_t mirrorCharacter(int32_t codePoint) {
  if (codePoint < 0 || codePoint > 0xFFFF) return codePoint;
  const auto cp = static_cast<uint16_t>(codePoint);
  // Pairs (c, c + 1): the last listed c at or below the code point.
  uint32_t low = 0;
  uint32_t high = ud::kMirrorPairsCount;
  while (low < high) {
    const uint32_t mid = low + (high - low) / 2;
    if (ud::kMirrorPairs[mid] <= cp) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low > 0) {
    const uint16_t first = ud::kMirrorPairs[low - 1];
    if (first == cp) return cp + 1;
    if (first + 1 == cp) return first;
  }
  const uint32_t entry = lookupSortedKey(ud::kMirrorSingles, ud::kMirrorSinglesCount, 0xFFFF, cp, 0);
  return entry ? static_cast<int32_t>(entry >> 16) : codePoint;
}

int bracketPairValue(int32_t codePoint) {
  if (codePoint < 0 || codePoint > kLastCodePoint) return 0;
  const uint32_t entry = lookupSortedKey(ud::kBracketPairs, ud::kBracketPairsCount, kCodePointMask,
                                         static_cast<uint32_t>(codePoint), 0);
  return static_cast<int>(bits(entry, 21, 8));
}

int32_t composeHangul(const int32_t* cps, int count) {
  if (count == 2) {
    if (cps[0] >= 0x1100 && cps[0] <= 0x1112 && cps[1] >= 0x1161 && cps[1] <= 0x1175) {
      return 0xAC00 + ((cps[0] - 0x1100) * 21 + (cps[1] - 0x1161)) * 28;
    }
    if (isHangulSyllable(cps[0]) && (cps[0] - 0xAC00) % 28 == 0 && cps[1] >= 0x11A8 && cps[1] <= 0x11C2) {
      return cps[0] + (cps[1] - 0x11A7);
    }
    return -1;
  }
  if (count == 3 && cps[0] >= 0x1100 && cps[0] <= 0x1112 && cps[1] >= 0x1161 && cps[1] <= 0x1175 &&
      cps[2] >= 0x11A7 && cps[2] <= 0x11C2) {
    return 0xAC00 + ((cps[0] - 0x1100) * 21 + (cps[1] - 0x1161)) * 28 + (cps[2] - 0x11A7);
  }
  return -1;
}

int32_t compose(const int32_t* cps, int count) {
  if (!cps || count <= 0) return -1;
  // The level being searched: its entries and their number.
  uint32_t first = 1;
  uint32_t entries = ud::kCompositionTrie[0];
  for (int i = 0; i < count; ++i) {
    const int32_t cp = cps[i];
    if (cp < 0 || cp > 0xFFFF) return composeHangul(cps, count);
    uint32_t found = 0;
    bool matched = false;
    uint32_t low = 0;
    uint32_t high = entries;
    while (low < high) {
      const uint32_t mid = low + (high - low) / 2;
      const uint32_t entry = ud::kCompositionTrie[first + mid];
      const uint32_t key = entry >> 16;
      if (key == static_cast<uint32_t>(cp)) {
        found = entry;
        matched = true;
        break;
      }
      if (key < static_cast<uint32_t>(cp)) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    if (!matched) return composeHangul(cps, count);
    if ((found & 0x8000) == 0) {
      return i == count - 1 ? static_cast<int32_t>(found & 0xFFFF) : composeHangul(cps, count);
    }
    const uint32_t header = found & 0x7FFF;
    if (header >= ud::kCompositionTrieCount) return -1;
    const uint32_t word = ud::kCompositionTrie[header];
    if (i == count - 1) {
      const uint32_t result = word & 0xFFFF;
      return result == 0xFFFF ? composeHangul(cps, count) : static_cast<int32_t>(result);
    }
    entries = word >> 16;
    first = header + 1;
    if (first + entries > ud::kCompositionTrieCount) return -1;
  }
  return -1;
}

namespace {

constexpr uint32_t kSpecialBase = 68;

// Which of the three sequences of a special word: 0 upper, 1 title, 2 lower.
int specialSequence(uint32_t parameter, uint32_t localeFlags, int which, int32_t codePoint, int32_t* out) {
  const uint32_t index = kSpecialBase + parameter;
  if (index >= ud::kCaseParametersCount) {
    out[0] = codePoint;
    return 1;
  }
  uint32_t word = ud::kCaseParameters[index];
  if (((word >> 28) & localeFlags) != 0 && index + 1 < ud::kCaseParametersCount) {
    word = ud::kCaseParameters[index + 1];
  }
  const uint32_t lengths[3] = {bits(word, 26, 2), bits(word, 24, 2), bits(word, 22, 2)};
  uint32_t start = word & 0xFFFF;
  for (int i = 0; i < which; ++i) start += lengths[i];
  const uint32_t length = lengths[which];
  if (length == 0 || start + length > ud::kCaseCodeUnitsCount) {
    out[0] = codePoint;
    return 1;
  }
  for (uint32_t i = 0; i < length; ++i) out[i] = ud::kCaseCodeUnits[start + i];
  return static_cast<int>(length);
}

int32_t caseDelta(uint32_t parameter) {
  return parameter < kSpecialBase && parameter < ud::kCaseParametersCount
             ? static_cast<int32_t>(ud::kCaseParameters[parameter])
             : 0;
}

int mapCase(int32_t cp, uint32_t localeFlags, bool upper, int32_t* out) {
  const uint32_t entry = TARRO_RANGE_LOOKUP(kCaseRanges, cp);
  const uint32_t kind = entry >> 29;
  const uint32_t parameter = bits(entry, 21, 8);
  int32_t result = cp;
  switch (kind) {
    case 1:
      result = upper ? (cp & ~1) : (cp | 1);
      break;
    case 2:
      if (upper && (cp & 1) == 0) result = cp - 1;
      if (!upper && (cp & 1) == 1) result = cp + 1;
      break;
    case 3:
      result = upper ? cp - static_cast<int32_t>(parameter) : cp + 2 - static_cast<int32_t>(parameter);
      break;
    case 4:
      if (upper) result = cp - caseDelta(parameter);
      break;
    case 5:
      if (!upper) result = cp + caseDelta(parameter);
      break;
    case 6:
      return specialSequence(parameter, localeFlags, upper ? 0 : 2, cp, out);
    case 7:
      return 0;
    default:
      break;
  }
  out[0] = result;
  return 1;
}

}  // namespace

int toUpperCase(int32_t codePoint, uint32_t localeFlags, int32_t* out) {
  return mapCase(codePoint, localeFlags, true, out);
}

int toLowerCase(int32_t codePoint, uint32_t localeFlags, int32_t* out) {
  return mapCase(codePoint, localeFlags, false, out);
}

int32_t nextCodePoint(const uint16_t* units, uint32_t* index, uint32_t end) {
  uint32_t i = *index;
  if (i >= end) return -1;
  const uint16_t unit = units[i];
  if (unit < 0xD800 || unit > 0xDFFF) {
    *index = i + 1;
    return unit;
  }
  if (unit <= 0xDBFF && i + 1 < end && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
    *index = i + 2;
    return 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00);
  }
  ++i;
  while (i < end && units[i] >= 0xDC00 && units[i] <= 0xDFFF) ++i;
  *index = i;
  return -2;
}

void runBreakStateMachine(uint32_t first, uint32_t end, BreakClassSource* source, const uint8_t* table,
                          BreakClassMap map) {
  const uint32_t width = table[0];
  uint32_t state = 0;
  int64_t remembered = -1;
  for (uint32_t i = first; i <= end; ++i) {
    const uint32_t column = i == end ? 0 : static_cast<uint32_t>(map(source->classAt(source, i)) + 1);
    const uint8_t* cell = table + 1 + 2 * (column + state * width);
    const uint8_t action = cell[0];
    if (remembered >= 0) {
      if (action & 0x80) {
        source->mark(source, static_cast<uint32_t>(remembered), 1);
      } else if (action & 0x40) {
        source->mark(source, static_cast<uint32_t>(remembered), 2);
      }
    }
    if (action & 0x20) {
      source->mark(source, i, 1);
    } else if (action & 0x10) {
      source->mark(source, i, 2);
    }
    if (action & 0x08) remembered = i;
    state = cell[1];
    if (i == UINT32_MAX) break;
  }
}

namespace {

// Word boundaries: 18 columns (end of text, then the word-break classes 0 to 16) × 13 states.
// clang-format off
#define C(a, s) 0x##a, s
const uint8_t kWordBreakTable[1 + 2 * 18 * 13] = {
    18,
    C(20,0), C(20,1), C(20,5), C(20,2), C(20,3), C(20,5), C(20,5), C(20,6), C(20,5), C(20,8), C(20,0), C(20,5), C(20,5), C(20,0), C(20,5), C(20,5), C(20,9), C(20,11),
    C(20,0), C(00,1), C(00,1), C(00,2), C(00,3), C(20,5), C(20,5), C(00,6), C(20,5), C(20,8), C(20,0), C(00,1), C(20,5), C(20,0), C(20,5), C(20,5), C(00,9), C(20,11),
    C(20,0), C(00,1), C(00,2), C(00,2), C(20,3), C(20,5), C(20,5), C(20,6), C(20,5), C(20,8), C(20,0), C(00,2), C(20,5), C(20,0), C(20,5), C(20,5), C(20,9), C(20,11),
    C(20,0), C(00,1), C(00,3), C(20,2), C(00,3), C(08,4), C(20,5), C(00,6), C(20,5), C(20,8), C(20,0), C(00,3), C(08,4), C(20,0), C(08,4), C(20,5), C(00,9), C(20,11),
    C(A0,0), C(A0,1), C(00,4), C(A0,2), C(00,3), C(A0,5), C(A0,5), C(A0,6), C(A0,5), C(A0,8), C(A0,0), C(00,4), C(A0,5), C(A0,0), C(A0,5), C(A0,5), C(00,9), C(A0,11),
    C(20,0), C(20,1), C(00,5), C(20,2), C(20,3), C(20,5), C(20,5), C(20,6), C(20,5), C(20,8), C(20,0), C(00,5), C(20,5), C(20,0), C(20,5), C(20,5), C(20,9), C(20,11),
    C(20,0), C(00,1), C(00,6), C(20,2), C(00,3), C(20,5), C(08,7), C(00,6), C(20,5), C(20,8), C(20,0), C(00,6), C(08,7), C(20,0), C(08,7), C(20,5), C(00,9), C(20,11),
    C(A0,0), C(A0,1), C(00,7), C(A0,2), C(A0,3), C(A0,5), C(A0,5), C(00,6), C(A0,5), C(A0,8), C(A0,0), C(00,7), C(A0,5), C(A0,0), C(A0,5), C(A0,5), C(A0,9), C(A0,11),
    C(20,0), C(20,1), C(20,5), C(20,2), C(20,3), C(20,5), C(20,5), C(20,6), C(20,5), C(20,8), C(00,0), C(20,5), C(20,5), C(20,0), C(20,5), C(20,5), C(20,9), C(20,11),
    C(20,0), C(00,1), C(00,9), C(20,2), C(00,3), C(08,4), C(20,5), C(00,6), C(20,5), C(20,8), C(20,0), C(00,9), C(08,4), C(20,0), C(00,10), C(08,12), C(00,9), C(20,11),
    C(20,0), C(20,1), C(00,10), C(20,2), C(00,3), C(20,5), C(20,5), C(20,6), C(20,5), C(20,8), C(20,0), C(00,10), C(20,5), C(20,0), C(20,5), C(20,5), C(00,9), C(20,11),
    C(20,0), C(20,1), C(00,11), C(20,2), C(20,3), C(20,5), C(20,5), C(20,6), C(20,5), C(20,8), C(20,0), C(00,11), C(20,5), C(20,0), C(20,5), C(20,5), C(20,9), C(00,11),
    C(A0,0), C(A0,1), C(00,12), C(A0,2), C(A0,3), C(A0,5), C(A0,5), C(A0,6), C(A0,5), C(A0,8), C(A0,0), C(00,12), C(A0,5), C(A0,0), C(A0,5), C(A0,5), C(00,9), C(A0,11),
};
#undef C
// clang-format on

}  // namespace

const uint8_t* wordBreakStateTable() {
  return kWordBreakTable;
}

int wordBreakColumnClass(int wordClass) {
  return wordClass >= 0 && wordClass <= 16 ? wordClass : 7;
}

namespace {

// The line-break classes the pair rules name (lineBreakClass values after lineBreakColumnClass).
// clang-format off
enum LineClass : int {
  kLbOP = 0, kLbCL, kLbQU, kLbGL, kLbNS, kLbEX, kLbSY, kLbIS, kLbPR, kLbPO, kLbNU, kLbAL, kLbID, kLbIN,
  kLbHY, kLbBA, kLbBB, kLbB2, kLbZW, kLbCM, kLbWJ, kLbH2, kLbH3, kLbJL, kLbJV, kLbJT, kLbCB, kLbBK, kLbCR,
  kLbLF, kLbNL, kLbSP, kLbCP, kLbHL, kLbRI,
};
// clang-format on
constexpr int kLineClasses = 35;
constexpr int kLineColumns = kLineClasses + 1;
// States: 0 the start of the text; 1 + c after a unit of class c; 1 + 35 + c after class c and spaces (the
// start followed by spaces counts as SP and spaces).
constexpr int kLineStates = 1 + 2 * kLineClasses;
constexpr uint8_t kLineMarkBreak = 0x20, kLineMarkMandatory = 0x10;

int lineDirectState(int c) {
  return 1 + c;
}
int lineSpacedState(int c) {
  return 1 + kLineClasses + c;
}

bool lineAlphabetic(int c) {
  return c == kLbAL || c == kLbHL;
}
bool lineHangul(int c) {
  return c == kLbJL || c == kLbJV || c == kLbJT || c == kLbH2 || c == kLbH3;
}

// Whether the pair (before, after) may break, before being a unit of class `p` followed by spaces when
// `spaces`; neither is a space, a line end, a zero-width space or a combining mark.
bool linePairBreaks(int p, bool spaces, int c) {
  if (p == kLbZW) return true;
  if (c == kLbWJ || (p == kLbWJ && !spaces)) return false;
  if (p == kLbGL && !spaces) return false;
  if (c == kLbGL && !spaces && p != kLbBA && p != kLbHY) return false;
  if (c == kLbCL || c == kLbCP || c == kLbEX || c == kLbIS || c == kLbSY) return false;
  if (p == kLbOP) return false;
  if (p == kLbQU && c == kLbOP) return false;
  if ((p == kLbCL || p == kLbCP) && c == kLbNS) return false;
  if (p == kLbB2 && c == kLbB2) return false;
  if (spaces) return true;
  if (c == kLbQU || p == kLbQU) return false;
  if (c == kLbCB || p == kLbCB) return true;
  if (c == kLbBA || c == kLbHY || c == kLbNS || p == kLbBB) return false;
  if (p == kLbSY && c == kLbHL) return false;
  if (c == kLbIN && (lineAlphabetic(p) || p == kLbEX || p == kLbID || p == kLbIN || p == kLbNU)) return false;
  if ((p == kLbID && c == kLbPO) || (lineAlphabetic(p) && c == kLbNU) || (p == kLbNU && lineAlphabetic(c)))
    return false;
  if (p == kLbPR && (c == kLbID || lineAlphabetic(c))) return false;
  if (p == kLbPO && lineAlphabetic(c)) return false;
  if ((p == kLbCL || p == kLbCP || p == kLbNU) && (c == kLbPO || c == kLbPR)) return false;
  if ((p == kLbPO || p == kLbPR) && (c == kLbOP || c == kLbNU)) return false;
  if ((p == kLbHY || p == kLbIS || p == kLbNU || p == kLbSY) && c == kLbNU) return false;
  if (p == kLbJL && (c == kLbJL || c == kLbJV || c == kLbH2 || c == kLbH3)) return false;
  if ((p == kLbJV || p == kLbH2) && (c == kLbJV || c == kLbJT)) return false;
  if ((p == kLbJT || p == kLbH3) && c == kLbJT) return false;
  if (lineHangul(p) && (c == kLbIN || c == kLbPO)) return false;
  if (p == kLbPR && lineHangul(c)) return false;
  if (lineAlphabetic(p) && lineAlphabetic(c)) return false;
  if (p == kLbIS && lineAlphabetic(c)) return false;
  if ((lineAlphabetic(p) || p == kLbNU) && c == kLbOP) return false;
  if (p == kLbCP && (lineAlphabetic(c) || c == kLbNU)) return false;
  if (p == kLbRI && c == kLbRI) return false;
  return true;
}

// The cell of a state (0: the start; else the class before and whether spaces followed it) and a class.
void lineCell(int state, int c, uint8_t* cell) {
  const bool start = state == 0;
  const bool spaces = state > kLineClasses;
  const int p = start ? -1 : spaces ? state - 1 - kLineClasses : state - 1;
  uint8_t action = 0;
  // A line end before: a mandatory break (no break between CR and LF).
  const bool afterLineEnd = p == kLbBK || p == kLbLF || p == kLbNL || (p == kLbCR && c != kLbLF);
  if (afterLineEnd) action = kLineMarkMandatory;
  const bool fresh = start || afterLineEnd || p == kLbCR;
  int next;
  if (c == kLbBK || c == kLbCR || c == kLbLF || c == kLbNL || c == kLbZW) {
    next = lineDirectState(c);
  } else if (c == kLbSP) {
    next = fresh ? lineSpacedState(kLbSP) : lineSpacedState(p);
  } else {
    // A combining mark keeps the class before it, except at a start, after spaces or after a zero-width
    // space, where it counts as AL.
    int own = c;
    if (c == kLbCM) {
      if (!fresh && !spaces && p != kLbZW) {
        cell[0] = action;
        cell[1] = static_cast<uint8_t>(state);
        return;
      }
      own = kLbAL;
    }
    if (!fresh && linePairBreaks(p, spaces, own)) action = kLineMarkBreak;
    next = lineDirectState(own);
  }
  cell[0] = action;
  cell[1] = static_cast<uint8_t>(next);
}

struct LineBreakTable {
  uint8_t bytes[1 + 2 * kLineColumns * kLineStates];
  LineBreakTable() {
    bytes[0] = kLineColumns;
    for (int state = 0; state < kLineStates; ++state) {
      uint8_t* row = bytes + 1 + 2 * state * kLineColumns;
      row[0] = state == 0 ? 0 : kLineMarkMandatory;
      row[1] = 0;
      for (int c = 0; c < kLineClasses; ++c) lineCell(state, c, row + 2 * (c + 1));
    }
  }
};

}  // namespace

const uint8_t* lineBreakStateTable() {
  static const LineBreakTable table;
  return table.bytes;
}

int lineBreakColumnClass(int lineClass) {
  if (lineClass == 39) return kLbNS;
  if (lineClass < 0 || lineClass >= kLineClasses) return kLbAL;
  return lineClass;
}

#undef TARRO_RANGE_LOOKUP

}  // namespace fontengine
