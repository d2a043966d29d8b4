// The break-opportunity tests of classic text: pure functions of two adjacent code units with their
// character tables (the four tables of the Unicode rules and the four legacy tables of the double-byte code
// page). Which test applies depends on the governing SWF version; `RichEdit` picks it.
#pragma once

#include <cstdint>

namespace textclassic {

// U+0000..U+04FF, U+0530..U+05FF and U+1E00..U+22FF; every other unit is complex.
bool isWesternUnit(uint16_t unit);
// A space or "-".
bool isSpaceOrHyphen(uint16_t unit);
// A compact legacy set: 1 X selects high byte X, 2 lo hi adds a range, other bytes one unit, 0 ends.
bool charSetContains(const uint8_t* set, uint16_t unit);

// Below SWF 6: the legacy tables when cjk is set, the system code page is double-byte and either unit is 128
// or above; else a break exactly after a space or "-".
bool canBreakBetweenLegacy(uint16_t ch, uint16_t next, bool cjk, bool doubleByteSystem);
bool canBreakBetweenLegacy(uint16_t ch, uint16_t next, bool cjk);
bool canBreakBetweenCjk(uint16_t ch, uint16_t next);
// SWF 6 and 7, and the per-position test.
bool canBreakBetween(uint16_t ch, uint16_t next, int32_t languageCode, bool cjk, bool doubleByteSystem);
// The wrapping of SWF 8 and later; a surrogate pair never breaks, and a following "-" allows no break.
bool canBreakBetweenWrapped(uint16_t ch, uint16_t next, int32_t languageCode);

}  // namespace textclassic
