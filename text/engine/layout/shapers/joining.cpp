// The joining shaper: each letter's contextual form (isolated, initial, medial, final) from its Unicode
// joining type and its neighbours in logical order, marks passed over, then the generic shaping step with
// form features whose lookups apply only to glyphs of their form, and cursive positioning.
#include "text/engine/fontengine/face/char_data.h"
#include "text/engine/layout/shapers/script_shapers.h"

namespace fontengine {

namespace {

enum Form : uint32_t { kIsolated = 0, kInitial = 1, kMedial = 2, kFinal = 3, kTransparent = 4 };
enum JoiningType : int {
  kNonJoining = 0,
  kJoinCausing = 1,
  kTransparentType = 2,
  kDual = 3,
  kLeft = 4,
  kRight = 5
};

bool joinsBackward(int type) {
  return type == kJoinCausing || type == kDual || type == kRight;
}
bool joinsForward(int type) {
  return type == kJoinCausing || type == kDual || type == kLeft;
}

bool sameForm(const GlyphBuffer* b, const int32_t* p, uint32_t n, uint32_t form) {
  return allSameForm(b, p, n, form);
}

const uint32_t kJoiningGsubTags[7] = {otTag("init"), otTag("medi"), otTag("fina"), otTag("isol"),
                                      otTag("calt"), otTag("cswh"), otTag("mset")};
const FeatureRecord kJoiningGsubRecords[7] = {
    {sameForm, kInitial, 0, 0},  {sameForm, kMedial, 0, 0}, {sameForm, kFinal, 0, 0},
    {sameForm, kIsolated, 0, 0}, {nullptr, 0, 0, 0},        {nullptr, 0, 0, 0},
    {nullptr, 0, 0, 0},
};
const uint32_t kJoiningGposTags[1] = {otTag("curs")};
const FeatureRecord kJoiningGposRecords[1] = {{nullptr, 0, 0, 0}};

void joiningGsubFeatures(const TypographicSettingSet* settings, uint32_t* tags, size_t tagBytes,
                         FeatureRecord* records, size_t recordBytes) {
  appendFeatureList(settings, tags, tagBytes, records, recordBytes, kJoiningGsubTags, kJoiningGsubRecords, 7);
}

void joiningGposFeatures(const TypographicSettingSet* settings, uint32_t* tags, size_t tagBytes,
                         FeatureRecord* records, size_t recordBytes) {
  appendFeatureList(settings, tags, tagBytes, records, recordBytes, kJoiningGposTags, kJoiningGposRecords, 1);
}

}  // namespace

bool allSameForm(const GlyphBuffer* b, const int32_t* positions, uint32_t count, uint32_t form) {
  for (uint32_t k = 0; k < count; ++k) {
    if (GlyphBuffer::shapingForm(b, positions[k]) != form) return false;
  }
  return true;
}

int32_t analyseJoining(GlyphBuffer* b, int32_t first, int32_t end) {
  int32_t previous = -1;
  int previousType = kNonJoining;
  bool joinedFromPrevious = false;
  for (int32_t i = first; i <= end; ++i) {
    int type = kNonJoining;
    if (i < end && GlyphBuffer::slotKind(b, i) == kSlotCharacter) {
      type = joiningType(GlyphBuffer::glyph(b, i));
      if (type < kJoinCausing || type > kRight) type = kNonJoining;
    }
    if (type == kTransparentType) {
      GlyphBuffer::setShapingForm(b, i, kTransparent);
      continue;
    }
    uint32_t form;
    if (joinsBackward(type) && joinsForward(previousType)) {
      form = joinedFromPrevious ? kMedial : kInitial;
      joinedFromPrevious = true;
    } else {
      form = joinedFromPrevious ? kFinal : kIsolated;
      joinedFromPrevious = false;
    }
    if (previous >= 0) GlyphBuffer::setShapingForm(b, previous, form);
    previous = i;
    previousType = type;
  }
  flagNonspacingMarks(b, first, end);
  return prepareText(b, first, end, 0, 0);
}

int32_t shapeJoining(GlyphBuffer* b, int32_t first, int32_t end, int32_t deviceScale) {
  if (first >= end) return end;
  return shapeWithFeatures(b, first, end, deviceScale, scriptTagOfScript(GlyphBuffer::scriptIndex(b, first)),
                           joiningGsubFeatures, 7, joiningGposFeatures, 1);
}

}  // namespace fontengine
