// The generated Unicode 7.0 tables of the character data (face/unicode_tables.cpp, written by
// tools/unigen/unicode_tables.py). Only char_data.cpp reads them; everyone else calls its functions.
#pragma once

#include <cstdint>

namespace fontengine::unicode_data {

extern const uint32_t kGeneralCategoryRanges[];
extern const uint32_t kGeneralCategoryRangesCount;
extern const uint32_t kGeneralCategoryRangesAsciiEnd;
extern const uint32_t kGeneralCategoryRangesLatinEnd;
extern const uint32_t kGraphemeBreakRanges[];
extern const uint32_t kGraphemeBreakRangesCount;
extern const uint32_t kGraphemeBreakRangesAsciiEnd;
extern const uint32_t kGraphemeBreakRangesLatinEnd;
extern const uint32_t kScriptRanges[];
extern const uint32_t kScriptRangesCount;
extern const uint32_t kScriptRangesAsciiEnd;
extern const uint32_t kScriptRangesLatinEnd;
extern const uint32_t kLineWordBreakRanges[];
extern const uint32_t kLineWordBreakRangesCount;
extern const uint32_t kLineWordBreakRangesAsciiEnd;
extern const uint32_t kLineWordBreakRangesLatinEnd;
extern const uint32_t kBidiClassRanges[];
extern const uint32_t kBidiClassRangesCount;
extern const uint32_t kBidiClassRangesAsciiEnd;
extern const uint32_t kBidiClassRangesLatinEnd;
extern const uint32_t kEastAsianWidthRanges[];
extern const uint32_t kEastAsianWidthRangesCount;
extern const uint32_t kEastAsianWidthRangesAsciiEnd;
extern const uint32_t kEastAsianWidthRangesLatinEnd;
extern const uint32_t kJoiningTypeRanges[];
extern const uint32_t kJoiningTypeRangesCount;
extern const uint32_t kJoiningTypeRangesAsciiEnd;
extern const uint32_t kJoiningTypeRangesLatinEnd;
extern const uint32_t kWhiteSpaceRanges[];
extern const uint32_t kWhiteSpaceRangesCount;
extern const uint32_t kWhiteSpaceRangesAsciiEnd;
extern const uint32_t kWhiteSpaceRangesLatinEnd;
extern const uint32_t kIgnorableRanges[];
extern const uint32_t kIgnorableRangesCount;
extern const uint32_t kIgnorableRangesAsciiEnd;
extern const uint32_t kIgnorableRangesLatinEnd;
extern const uint32_t kFallbackClassRanges[];
extern const uint32_t kFallbackClassRangesCount;
extern const uint32_t kFallbackClassRangesAsciiEnd;
extern const uint32_t kFallbackClassRangesLatinEnd;
extern const uint16_t kMirrorPairs[];
extern const uint32_t kMirrorPairsCount;
extern const uint32_t kMirrorSingles[];
extern const uint32_t kMirrorSinglesCount;
extern const uint32_t kBracketPairs[];
extern const uint32_t kBracketPairsCount;
extern const uint32_t kCompositionTrie[];
extern const uint32_t kCompositionTrieCount;
extern const uint32_t kCaseRanges[];
extern const uint32_t kCaseRangesCount;
extern const uint32_t kCaseRangesAsciiEnd;
extern const uint32_t kCaseRangesLatinEnd;
extern const uint32_t kCaseParameters[];
extern const uint32_t kCaseParametersCount;
extern const uint16_t kCaseCodeUnits[];
extern const uint32_t kCaseCodeUnitsCount;

}  // namespace fontengine::unicode_data
