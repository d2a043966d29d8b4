// The common feature lists and their conditions, the filter that checks a match against the conditions of the
// features that brought its lookup, and the list builder that leaves out features whose setting the range
// does not use.
#include "text/engine/fontengine/core/bounded_copy.h"
#include "text/engine/layout/shapers/script_shapers.h"

namespace fontengine {

namespace {

// Every slot from the first to the last position, those between listed positions included.
template <typename Test>
bool everySlot(const GlyphBuffer* b, const int32_t* p, uint32_t n, Test test) {
  if (n == 0) return true;
  for (int32_t i = p[0]; i <= p[n - 1]; ++i) {
    if (!test(i)) return false;
  }
  return true;
}

// Every source mark inside the match: from the first position plus one to the last.
template <typename Test>
bool everyJoint(const GlyphBuffer*, const int32_t* p, uint32_t n, Test test) {
  if (n == 0) return true;
  for (int32_t i = p[0] + 1; i <= p[n - 1]; ++i) {
    if (!test(i)) return false;
  }
  return true;
}

bool caseOrCaps(const GlyphBuffer* b, const int32_t* p, uint32_t n, uint32_t) {
  return everySlot(b, p, n, [&](int32_t i) {
    const uint32_t c = GlyphBuffer::typographicCase(b, i);
    return c == 1 || c == 2;
  });
}
bool titling(const GlyphBuffer* b, const int32_t* p, uint32_t n, uint32_t) {
  return everySlot(b, p, n, [&](int32_t i) {
    return GlyphBuffer::typographicCase(b, i) == 1 || GlyphBuffer::titlingForms(b, i);
  });
}
bool rotationIs(const GlyphBuffer* b, const int32_t* p, uint32_t n, uint32_t a) {
  return everySlot(b, p, n, [&](int32_t i) { return GlyphBuffer::textRotation(b, i) == a; });
}
bool vertical(const GlyphBuffer* b, const int32_t* p, uint32_t n, uint32_t) {
  return rotationIs(b, p, n, 1);
}
bool digitCaseIs(const GlyphBuffer* b, const int32_t* p, uint32_t n, uint32_t a) {
  return everySlot(b, p, n, [&](int32_t i) { return GlyphBuffer::digitCase(b, i) == a; });
}
bool digitWidthIs(const GlyphBuffer* b, const int32_t* p, uint32_t n, uint32_t a) {
  return everySlot(b, p, n, [&](int32_t i) { return GlyphBuffer::digitWidth(b, i) == a; });
}
bool slashed(const GlyphBuffer* b, const int32_t* p, uint32_t n, uint32_t) {
  return everySlot(b, p, n, [&](int32_t i) { return GlyphBuffer::slashedZero(b, i) != 0; });
}
bool caseIs(const GlyphBuffer* b, const int32_t* p, uint32_t n, uint32_t a) {
  return everySlot(b, p, n, [&](int32_t i) { return GlyphBuffer::typographicCase(b, i) == a; });
}
bool variantIs(const GlyphBuffer* b, const int32_t* p, uint32_t n, uint32_t a) {
  return everySlot(b, p, n, [&](int32_t i) { return GlyphBuffer::eastAsianVariant(b, i) == a; });
}
bool kana(const GlyphBuffer* b, const int32_t* p, uint32_t n, uint32_t a) {
  return everySlot(b, p, n, [&](int32_t i) {
    return GlyphBuffer::textRotation(b, i) == a && GlyphBuffer::kanaForms(b, i);
  });
}
bool widthIs(const GlyphBuffer* b, const int32_t* p, uint32_t n, uint32_t a) {
  return everySlot(b, p, n, [&](int32_t i) { return GlyphBuffer::widthVariant(b, i) == a; });
}
bool proportionalKana(const GlyphBuffer* b, const int32_t* p, uint32_t n, uint32_t) {
  return everySlot(b, p, n, [&](int32_t i) { return GlyphBuffer::proportionalKana(b, i) != 0; });
}
bool italic(const GlyphBuffer* b, const int32_t* p, uint32_t n, uint32_t) {
  return everySlot(b, p, n, [&](int32_t i) { return GlyphBuffer::italicForms(b, i) != 0; });
}
bool ligatureMaskHas(const GlyphBuffer* b, const int32_t* p, uint32_t n, uint32_t a) {
  return everyJoint(b, p, n, [&](int32_t i) { return (GlyphBuffer::ligatureMask(b, i) & a) != 0; });
}
bool proportionalAlternates(const GlyphBuffer* b, const int32_t* p, uint32_t n, uint32_t a) {
  return everySlot(b, p, n, [&](int32_t i) {
    return GlyphBuffer::textRotation(b, i) == a && GlyphBuffer::proportionalAlternates(b, i);
  });
}
bool kerningOn(const GlyphBuffer* b, const int32_t* p, uint32_t n, uint32_t) {
  return everyJoint(b, p, n, [&](int32_t i) { return GlyphBuffer::kerning(b, i) == 1; });
}

}  // namespace

const uint32_t commonGsubTags[kCommonGsubCount] = {
    otTag("case"), otTag("titl"), otTag("ccmp"), otTag("locl"), otTag("vert"), otTag("lnum"),
    otTag("onum"), otTag("pnum"), otTag("tnum"), otTag("zero"), otTag("c2sc"), otTag("smcp"),
    otTag("jp78"), otTag("jp83"), otTag("jp90"), otTag("jp04"), otTag("expt"), otTag("hojo"),
    otTag("nlck"), otTag("trad"), otTag("tnam"), otTag("simp"), otTag("hkna"), otTag("vkna"),
    otTag("fwid"), otTag("hwid"), otTag("qwid"), otTag("twid"), otTag("pwid"), otTag("pkna"),
    otTag("ital"), otTag("rlig"), otTag("liga"), otTag("clig"), otTag("dlig"), otTag("hlig"),
};

const FeatureRecord commonGsubRecords[kCommonGsubCount] = {
    {caseOrCaps, 0, 0, 0},      {titling, 0, 0, 0},         {nullptr, 0, 0, 0},
    {nullptr, 0, 0, 0},         {vertical, 0, 0, 0},        {digitCaseIs, 1, 3, 1},
    {digitCaseIs, 2, 3, 2},     {digitWidthIs, 1, 4, 1},    {digitWidthIs, 2, 4, 2},
    {slashed, 0, 5, 1},         {caseIs, 3, 1, 3},          {caseIs, 4, 1, 4},
    {variantIs, 1, 11, 1},      {variantIs, 2, 11, 2},      {variantIs, 3, 11, 3},
    {variantIs, 4, 11, 4},      {variantIs, 5, 11, 5},      {variantIs, 6, 11, 6},
    {variantIs, 7, 11, 7},      {variantIs, 8, 11, 8},      {variantIs, 9, 11, 9},
    {variantIs, 10, 11, 10},    {kana, 0, 12, 1},           {kana, 1, 12, 1},
    {widthIs, 1, 13, 1},        {widthIs, 2, 13, 2},        {widthIs, 3, 13, 3},
    {widthIs, 4, 13, 4},        {widthIs, 5, 13, 5},        {proportionalKana, 0, 14, 1},
    {italic, 0, 16, 1},         {ligatureMaskHas, 1, 7, 1}, {ligatureMaskHas, 2, 8, 1},
    {ligatureMaskHas, 2, 8, 1}, {ligatureMaskHas, 4, 9, 1}, {ligatureMaskHas, 8, 10, 1},
};

const uint32_t commonGposTags[kCommonGposCount] = {
    otTag("cpsp"), otTag("palt"), otTag("vpal"), otTag("mark"), otTag("mkmk"), otTag("kern"),
};

const FeatureRecord commonGposRecords[kCommonGposCount] = {
    {caseOrCaps, 0, 0, 0},
    {proportionalAlternates, 0, 15, 1},
    {proportionalAlternates, 1, 15, 1},
    {nullptr, 0, 0, 0},
    {nullptr, 0, 0, 0},
    {kerningOn, 0, 6, 1},
};

int featureFilterDecide(LayoutFilter* filter, GlyphBuffer* b, const int32_t* positions, uint32_t count,
                        const uint32_t* featureIndices, uint32_t featureCount) {
  const auto* f = reinterpret_cast<const FeatureFilter*>(filter);
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t kind = GlyphBuffer::slotKind(b, positions[k]);
    if (kind == kSlotFixedSpace || (f->forSubstitution && kind == kSlotGlyphNoSubstitution)) return 0;
  }
  for (uint32_t k = 0; k < featureCount; ++k) {
    const FeatureRecord& r = f->records[featureIndices[k]];
    if (!r.predicate || r.predicate(b, positions, count, r.argument)) return 1;
  }
  return 0;
}

void appendFeatureList(const TypographicSettingSet* settings, uint32_t* dstTags, size_t dstTagBytes,
                       FeatureRecord* dstRecords, size_t dstRecordBytes, const uint32_t* srcTags,
                       const FeatureRecord* srcRecords, uint32_t n) {
  // Both copies or neither, so that tags and records stay parallel.
  if (!dstTags || !dstRecords || dstTagBytes < sizeof(uint32_t) * n ||
      dstRecordBytes < sizeof(FeatureRecord) * n) {
    return;
  }
  if (copyBounded(dstTags, dstTagBytes, srcTags, sizeof(uint32_t) * n) != 0) return;
  if (copyBounded(dstRecords, dstRecordBytes, srcRecords, sizeof(FeatureRecord) * n) != 0) return;
  for (uint32_t i = 0; i < n; ++i) {
    const FeatureRecord& r = dstRecords[i];
    if (r.settingSelector && !hasSetting(settings, r.settingSelector, r.settingValue)) dstTags[i] = 0;
  }
}

}  // namespace fontengine
