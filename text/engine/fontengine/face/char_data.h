// The engine's own Unicode 7.0 character database: property lookups over sorted range tables, mirroring and
// bracket pairs, canonical composition, full case mapping, UTF-16 iteration and the break state machines.
// Every function accepts any int32_t; values outside 0..U+10FFFF are "not covered" (0, or the code point
// itself where a mapping is asked).
#pragma once

#include <cstdint>

namespace fontengine {

// The raw entry of the range holding the code point (0 when none). The window ends are the indices of the
// entries covering U+007F and U+00FF; `count` includes the sentinel.
uint32_t lookupRangeValue(const uint32_t* table, uint32_t asciiEnd, uint32_t latinEnd, uint32_t count,
                          int32_t codePoint);
// The entry whose bits under the mask equal the key (binary search over entries sorted by those bits).
uint32_t lookupSortedKey(const uint32_t* table, uint32_t count, uint32_t mask, uint32_t key,
                         uint32_t defaultValue);

// General category: major × 8 + minor (Cc 9 … Zs 59; unassigned Cn 11).
int generalCategory(int32_t codePoint);
bool isNonspacingMark(int32_t codePoint);
// Grapheme cluster break 0–15 (13 spacing virama, 14 virama, 15 conjunct consonant); Hangul LV 8, LVT 9.
int graphemeBreakClass(int32_t codePoint);
// 0 none, 254 Common and Inherited, else the engine's ISO 15924 numbering (24 Hani, 27 Hira, …).
int scriptCode(int32_t codePoint);
int lineBreakClass(int32_t codePoint);  // 0 OP … 39 CJ; Hangul H2 21, H3 22
int wordBreakClass(int32_t codePoint);  // 0 ExtendNumLet … 16 Regional_Indicator
int bidiClass(int32_t codePoint);       // 0 AL … 22 RLI
int eastAsianWidth(int32_t codePoint);  // 0 A, 1 F, 2 H, 3 Na, 4 N, 5 W
int joiningType(int32_t codePoint);     // 0 U, 1 C, 2 T, 3 D, 4 L, 5 R
bool isWhiteSpace(int32_t codePoint);
bool isDefaultIgnorable(int32_t codePoint);
bool isVariationSelector(int32_t codePoint);
// The class of the fallback font table (0–96; text/engine/README.md lists the blocks of each class).
int fallbackClass(int32_t codePoint);

int32_t mirrorCharacter(int32_t codePoint);
// Opening brackets even, their closing bracket + 1; 0 for anything else.
int bracketPairValue(int32_t codePoint);

// The precomposed code point of a canonical sequence, −1 when there is none.
int32_t compose(const int32_t* codePoints, int count);
int32_t composeHangul(const int32_t* codePoints, int count);

// Full case mapping into `out` (room for 3); the number written (0 to 3). The Turkic mappings apply when the
// case flags hold kCaseFlagTurkic (what LocaleRecord::usesTurkicCasing answers).
constexpr uint32_t kCaseFlagTurkic = 1;
int toUpperCase(int32_t codePoint, uint32_t caseFlags, int32_t* out);
int toLowerCase(int32_t codePoint, uint32_t caseFlags, int32_t* out);

// The code point at *index (moved past it), −1 at the end, −2 for an unpaired surrogate (moved past it and
// every low surrogate after it).
int32_t nextCodePoint(const uint16_t* units, uint32_t* index, uint32_t end);

// What the break state machine walks: the class of each position and where the marks go.
struct BreakClassSource {
  int (*classAt)(BreakClassSource* self, uint32_t position);
  void (*mark)(BreakClassSource* self, uint32_t position, int mark);
};
using BreakClassMap = int (*)(int sourceClass);
void runBreakStateMachine(uint32_t first, uint32_t end, BreakClassSource* source, const uint8_t* table,
                          BreakClassMap map);
// Word boundaries: mark 1 is a boundary before the position. Classes are `wordBreakClass` values.
const uint8_t* wordBreakStateTable();
int wordBreakColumnClass(int wordClass);
// Line breaks: mark 1 is a break opportunity before the position, mark 2 a mandatory break (every state but
// the start marks the end of text with 2). Classes are `lineBreakClass` values, mapped by
// lineBreakColumnClass (CJ to NS; AI, SA, SG and XX to AL). The table holds the pair rules of line breaking
// over the mapped classes (end of text, then classes 0 to 34).
const uint8_t* lineBreakStateTable();
int lineBreakColumnClass(int lineClass);

}  // namespace fontengine
