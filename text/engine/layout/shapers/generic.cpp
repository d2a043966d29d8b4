// The generic shaper and the shaping step every shaper ends in: text preparation (controls hidden or merged,
// separators, joiner masks, mirroring), then GSUB with the common and the shaper's features, advances from
// the font, the kern-table fallback when GPOS has no kerning, and GPOS.
#include "text/engine/fontengine/face/char_data.h"
#include "text/engine/fontengine/face/locale_table.h"
#include "text/engine/layout/shapers/script_shapers.h"

namespace fontengine {

namespace {

constexpr uint32_t kTagGsub = fontTag('G', 'S', 'U', 'B');
constexpr uint32_t kTagGpos = fontTag('G', 'P', 'O', 'S');
constexpr uint32_t kTagKern = fontTag('k', 'e', 'r', 'n');

}  // namespace

bool isSeparatorChar(int32_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

int32_t hideControlChar(GlyphBuffer* b, int32_t first, int32_t index) {
  GlyphBuffer::setIgnorable(b, index, 1);
  GlyphBuffer::setZeroAdvance(b, index, 1);
  if (index > first && GlyphBuffer::bidiLevel(b, index - 1) == GlyphBuffer::bidiLevel(b, index) &&
      GlyphBuffer::breakOpportunity(b, index) == 1 && GlyphBuffer::isGlyphSlot(b, index - 1)) {
    const int32_t before = GlyphBuffer::count(b);
    GlyphBuffer::ligateRange(b, index - 1, index + 1, GlyphBuffer::glyph(b, index - 1));
    if (GlyphBuffer::count(b) < before) return -1;
  }
  GlyphBuffer::setGlyph(b, index, 0x20);
  return 0;
}

int32_t prepareText(GlyphBuffer* b, int32_t first, int32_t end, uint32_t joinerMask, uint32_t nonJoinerMask) {
  for (int32_t i = first; i < end;) {
    int32_t next = GlyphBuffer::nextClusterStart(b, i, end);
    for (int32_t k = i; k < next;) {
      if (!GlyphBuffer::isCharacter(b, k)) {
        ++k;
        continue;
      }
      const int32_t c = GlyphBuffer::glyph(b, k);
      if (isSeparatorChar(c)) {
        for (int32_t q = k; q < next; ++q) {
          GlyphBuffer::setGlyph(b, q, 0x20);
          if (q > k) GlyphBuffer::setZeroAdvance(b, q, 1);
        }
        break;
      }
      if (c < 0x20 || isDefaultIgnorable(c)) {
        const int32_t change = hideControlChar(b, first, k);
        end += change;
        next += change;
        // The mark after the control: after a merge it is the one at k.
        const int32_t after = change < 0 ? k : k + 1;
        if (c == 0x200D) GlyphBuffer::setLigatureMask(b, after, joinerMask);
        if (c == 0x200C) GlyphBuffer::setLigatureMask(b, after, nonJoinerMask);
        k = after;
        continue;
      }
      if (GlyphBuffer::bidiLevel(b, k) & 1) GlyphBuffer::setGlyph(b, k, mirrorCharacter(c));
      ++k;
    }
    i = next;
  }
  return end;
}

void flagNonspacingMarks(GlyphBuffer* b, int32_t first, int32_t end) {
  for (int32_t i = first; i < end; ++i) {
    const bool mark = GlyphBuffer::isCharacter(b, i) && isNonspacingMark(GlyphBuffer::glyph(b, i));
    GlyphBuffer::setZeroAdvance(b, i, mark ? 1 : 0);
  }
}

int32_t analyseGeneric(GlyphBuffer* b, int32_t first, int32_t end) {
  return prepareText(b, first, end, 15, 0);
}

int32_t analyseMarked(GlyphBuffer* b, int32_t first, int32_t end) {
  flagNonspacingMarks(b, first, end);
  return analyseGeneric(b, first, end);
}

int32_t shapeGeneric(GlyphBuffer* b, int32_t first, int32_t end, int32_t deviceScale) {
  if (first >= end) return end;
  return shapeWithFeatures(b, first, end, deviceScale, scriptTagOfScript(GlyphBuffer::scriptIndex(b, first)),
                           nullptr, 0, nullptr, 0);
}

void setGlyphAdvances(GlyphBuffer* b, int32_t first, int32_t end, FontFace* font, int32_t deviceScale) {
  if (first >= end || !font) return;
  EngineError status = 0;
  const uint32_t rotation = GlyphBuffer::textRotation(b, first);
  const int32_t unitsPerEm = static_cast<int32_t>(FontFace::unitsPerEm(&status, font));
  for (int32_t i = first; i < end; ++i) {
    GlyphBuffer::setCursiveRoot(b, i, 1);
    GlyphBuffer::setCursiveLink(b, i, 0);
    if (GlyphBuffer::slotKind(b, i) == kSlotFixedSpace) continue;
    const uint32_t glyph = static_cast<uint32_t>(GlyphBuffer::glyph(b, i));
    int32_t advance, leading, trailing;
    if (rotation == 1 || rotation == 3) {
      const int32_t origin = FontFace::verticalOriginY(&status, font, glyph);
      advance = GlyphBuffer::zeroAdvance(b, i)
                    ? 0
                    : static_cast<int32_t>(FontFace::advanceHeight(&status, font, glyph));
      leading = rotation == 1 ? origin : advance - origin;
      trailing = rotation == 1 ? advance - origin : origin;
    } else {
      int64_t width = FontFace::advanceWidth(&status, font, glyph);
      if (deviceScale != 0 && FontFace::integerPpem(font)) {
        // Whole-pixel advances at the pixel size, back in font units. A size that rounds to no pixels has
        // no pixel advance: the font-unit width stands.
        const int64_t t = roundedDivide(int64_t{GlyphBuffer::pointSize(b, i)} * deviceScale, 147456);
        const int64_t pixels = roundedDivide(t, 2048);
        if (pixels > 0 && pixels <= 0xFFFF) {
          const int64_t device = FontFace::deviceAdvance(&status, font, glyph, static_cast<uint32_t>(pixels));
          width = roundedDivide(device * unitsPerEm * 2048, pixels * 2048);
        }
      }
      advance = GlyphBuffer::zeroAdvance(b, i) ? 0 : static_cast<int32_t>(width);
      leading = rotation == 2 ? advance : 0;
      trailing = rotation == 2 ? 0 : advance;
    }
    if (advance == unitsPerEm && advance != 0) {
      switch (GlyphBuffer::charClass(b, i)) {
        case 0:
          leading -= advance / 2;
          break;
        case 1:
          leading -= advance / 4;
          trailing -= advance / 4;
          break;
        case 2:
          trailing -= advance / 2;
          break;
        default:
          break;
      }
      if (GlyphBuffer::charClass(b, i) <= 2) advance /= 2;
    }
    GlyphBuffer::setPositioning(b, i, leading, 0, advance, 0);
    GlyphBuffer::setAdvanceExtents(b, i, leading, trailing);
  }
  if (status) GlyphBuffer::setStatus(b, status);
}

int32_t shapeWithFeatures(GlyphBuffer* b, int32_t first, int32_t end, int32_t deviceScale, uint32_t scriptTag,
                          ExtraFeatures extraGsub, uint32_t extraGsubCount, ExtraFeatures extraGpos,
                          uint32_t extraGposCount) {
  if (first >= end) return end;
  FontFace* font = GlyphBuffer::font(b, first);
  if (!font) return end;
  const uint32_t language = LocaleRecord::otLanguageTag(GlyphBuffer::locale(b, first));
  TypographicSettingSet settings{};
  GlyphBuffer::collectAttributes(b, first, end, &settings);
  const bool anyCase = hasSetting(&settings, 1, 1) || hasSetting(&settings, 1, 2);
  EngineError status = 0;

  if (FontFace::hasGsub(font)) {
    uint32_t tags[kCommonGsubCount + kMaxExtraGsub] = {};
    FeatureRecord records[kCommonGsubCount + kMaxExtraGsub] = {};
    appendFeatureList(&settings, tags, sizeof(tags), records, sizeof(records), commonGsubTags,
                      commonGsubRecords, kCommonGsubCount);
    if (!anyCase) tags[0] = 0;
    if (!hasSetting(&settings, 1, 1) && !hasSetting(&settings, 2, 1)) tags[1] = 0;
    if (extraGsubCount > kMaxExtraGsub) extraGsubCount = kMaxExtraGsub;
    if (extraGsub) {
      extraGsub(&settings, tags + kCommonGsubCount, sizeof(uint32_t) * kMaxExtraGsub,
                records + kCommonGsubCount, sizeof(FeatureRecord) * kMaxExtraGsub);
    } else {
      extraGsubCount = 0;
    }
    FeatureFilter filter{{featureFilterDecide}, true, records};
    end = FontFace::applyLayout(font, kTagGsub, scriptTag, language, tags, kCommonGsubCount + extraGsubCount,
                                b, first, end, first, end, &filter.base);
  }

  setGlyphAdvances(b, first, end, font, deviceScale);

  if (hasSetting(&settings, 6, 1) && FontFace::hasKern(font) && end - first >= 2 &&
      !FontFace::hasLayoutLookups(font, &status, kTagGpos, scriptTag, language, &kTagKern, 1)) {
    for (int32_t i = first; i + 1 < end; ++i) {
      if (GlyphBuffer::kerning(b, i + 1) != 1) continue;
      EngineError pairStatus = 0;
      int32_t value = 0, vertical = 0;
      FontFace::kernPair(&pairStatus, font, static_cast<uint32_t>(GlyphBuffer::glyph(b, i)),
                         static_cast<uint32_t>(GlyphBuffer::glyph(b, i + 1)), &value, &vertical);
      if (pairStatus == 0) GlyphBuffer::adjustPositioning(b, i, 0, 0, value, vertical);
    }
  }

  if (FontFace::hasGpos(font)) {
    uint32_t tags[kCommonGposCount + kMaxExtraGpos] = {};
    FeatureRecord records[kCommonGposCount + kMaxExtraGpos] = {};
    appendFeatureList(&settings, tags, sizeof(tags), records, sizeof(records), commonGposTags,
                      commonGposRecords, kCommonGposCount);
    if (!anyCase) tags[0] = 0;
    if (extraGposCount > kMaxExtraGpos) extraGposCount = kMaxExtraGpos;
    if (extraGpos) {
      extraGpos(&settings, tags + kCommonGposCount, sizeof(uint32_t) * kMaxExtraGpos,
                records + kCommonGposCount, sizeof(FeatureRecord) * kMaxExtraGpos);
    } else {
      extraGposCount = 0;
    }
    FeatureFilter filter{{featureFilterDecide}, false, records};
    end = FontFace::applyLayout(font, kTagGpos, scriptTag, language, tags, kCommonGposCount + extraGposCount,
                                b, first, end, first, end, &filter.base);
  }
  if (status) GlyphBuffer::setStatus(b, status);
  return end;
}

}  // namespace fontengine
