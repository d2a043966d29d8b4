// The script shapers: for each script code, the pair of operations that prepares a run's characters and then
// shapes it (OpenType features through `FontFace::applyLayout`, the kern-table fallback, advances). The
// generic pair serves most scripts; the joining pair chooses Arabic-style contextual forms. The feature lists
// carry per-feature conditions the driver's filter checks on every match. Mapping characters to glyphs
// happens before shaping and is not done here.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/layout/glyph_buffer.h"

namespace fontengine {

// A tag written as its four letters.
constexpr uint32_t otTag(const char (&t)[5]) {
  return fontTag(t[0], t[1], t[2], t[3]);
}

// value / by rounded half away from zero (by > 0).
constexpr int64_t roundedDivide(int64_t value, int64_t by) {
  return value >= 0 ? (value + by / 2) / by : -((-value + by / 2) / by);
}

struct ScriptShaper {
  int32_t (*analyse)(GlyphBuffer* buffer, int32_t first, int32_t end);
  int32_t (*shape)(GlyphBuffer* buffer, int32_t first, int32_t end, int32_t deviceScale);
};

enum ShaperKind : uint8_t {
  kShaperGeneric = 0,
  kShaperJoining = 1,
  kShaperMarked = 2,
  kShaperIndic = 3,
  kShaperKhmer = 4,
  kShaperThaiLao = 5,
  kShaperTibetan = 6,
};

constexpr uint32_t kShaperCount = 7;
extern const ScriptShaper scriptShapers[kShaperCount];
uint32_t shaperKindOfScript(uint32_t scriptCode);
uint32_t scriptTagOfScript(uint32_t scriptCode);

// --- feature lists

using FeaturePredicate = bool (*)(const GlyphBuffer* buffer, const int32_t* positions, uint32_t count,
                                  uint32_t argument);

struct FeatureRecord {
  FeaturePredicate predicate;  // none: the feature applies wherever it matches
  uint8_t argument;
  uint8_t settingSelector;  // 0: always requested
  uint8_t settingValue;
};

// The driver's filter over a feature list: `base.decide` is featureFilterDecide.
struct FeatureFilter {
  LayoutFilter base;
  bool forSubstitution;
  const FeatureRecord* records;
};

constexpr uint32_t kCommonGsubCount = 36;
constexpr uint32_t kCommonGposCount = 6;
constexpr uint32_t kMaxExtraGsub = 7;
constexpr uint32_t kMaxExtraGpos = 3;
extern const uint32_t commonGsubTags[kCommonGsubCount];
extern const FeatureRecord commonGsubRecords[kCommonGsubCount];
extern const uint32_t commonGposTags[kCommonGposCount];
extern const FeatureRecord commonGposRecords[kCommonGposCount];

int featureFilterDecide(LayoutFilter* filter, GlyphBuffer* buffer, const int32_t* positions, uint32_t count,
                        const uint32_t* featureIndices, uint32_t featureCount);
// Copies n tags and records into the destinations (nothing when either is too small) and disables (tag 0)
// each copied feature whose setting is not present in the range.
void appendFeatureList(const TypographicSettingSet* settings, uint32_t* dstTags, size_t dstTagBytes,
                       FeatureRecord* dstRecords, size_t dstRecordBytes, const uint32_t* srcTags,
                       const FeatureRecord* srcRecords, uint32_t n);
// A shaper's own features, appended after the common ones.
using ExtraFeatures = void (*)(const TypographicSettingSet* settings, uint32_t* dstTags, size_t dstTagBytes,
                               FeatureRecord* dstRecords, size_t dstRecordBytes);

// --- the generic steps

// Tab, line feed, carriage return, next line, line and paragraph separator.
bool isSeparatorChar(int32_t c);
// Controls hidden or merged, separators turned to spaces, joiners' ligature masks set, characters at odd
// levels mirrored; the new end.
int32_t prepareText(GlyphBuffer* buffer, int32_t first, int32_t end, uint32_t joinerMask,
                    uint32_t nonJoinerMask);
// 0, or −1 when the control was merged into the slot before it (not before `first`).
int32_t hideControlChar(GlyphBuffer* buffer, int32_t first, int32_t index);
void flagNonspacingMarks(GlyphBuffer* buffer, int32_t first, int32_t end);
int32_t analyseGeneric(GlyphBuffer* buffer, int32_t first, int32_t end);
int32_t analyseMarked(GlyphBuffer* buffer, int32_t first, int32_t end);
int32_t shapeGeneric(GlyphBuffer* buffer, int32_t first, int32_t end, int32_t deviceScale);
int32_t shapeWithFeatures(GlyphBuffer* buffer, int32_t first, int32_t end, int32_t deviceScale,
                          uint32_t scriptTag, ExtraFeatures extraGsub, uint32_t extraGsubCount,
                          ExtraFeatures extraGpos, uint32_t extraGposCount);
void setGlyphAdvances(GlyphBuffer* buffer, int32_t first, int32_t end, FontFace* font, int32_t deviceScale);

// --- the joining shaper

int32_t analyseJoining(GlyphBuffer* buffer, int32_t first, int32_t end);
int32_t shapeJoining(GlyphBuffer* buffer, int32_t first, int32_t end, int32_t deviceScale);
bool allSameForm(const GlyphBuffer* buffer, const int32_t* positions, uint32_t count, uint32_t form);

// --- the Indic and Khmer shaper

// The character's Indic category: class in bits 0-2, two-part sign in bit 3, position in bits 4-5, special
// form (consonants), placement flag (matras) or register shifter (nuktas) in bits 6-7.
uint32_t indicCategoryOf(int32_t c);
// Replaces slot `index` by the parts of the two-part vowel sign `c`; the number of slots added (0 when `c` is
// none, or when the split was refused with the status set).
int32_t splitIndicVowel(GlyphBuffer* buffer, int32_t index, int32_t c);
int32_t analyseIndic(GlyphBuffer* buffer, int32_t first, int32_t end);
int32_t analyseKhmer(GlyphBuffer* buffer, int32_t first, int32_t end);
// Indic and Khmer alike.
int32_t shapeIndic(GlyphBuffer* buffer, int32_t first, int32_t end, int32_t deviceScale);

// --- the Thai-Lao and the Tibetan shaper

int32_t analyseThaiLao(GlyphBuffer* buffer, int32_t first, int32_t end);
// Thai and Lao alike.
int32_t shapeThai(GlyphBuffer* buffer, int32_t first, int32_t end, int32_t deviceScale);
int32_t analyseTibetan(GlyphBuffer* buffer, int32_t first, int32_t end);
int32_t shapeTibetan(GlyphBuffer* buffer, int32_t first, int32_t end, int32_t deviceScale);

}  // namespace fontengine
