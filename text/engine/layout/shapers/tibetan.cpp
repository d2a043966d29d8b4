// The Tibetan shaper: composite vowel signs split into their parts, clusters opened by a separator made one
// space slot and leading controls removed, the marks of each cluster put into a fixed order, then the generic
// shaping step with the above-base and below-base features.
#include "text/engine/fontengine/face/char_data.h"
#include "text/engine/layout/shapers/script_shapers.h"

namespace fontengine {

namespace {

struct Composite {
  uint16_t sign;
  uint8_t count;
  uint16_t parts[3];
};
constexpr Composite kComposites[] = {
    {0x0F73, 2, {0x0F71, 0x0F72, 0}}, {0x0F75, 2, {0x0F71, 0x0F74, 0}},
    {0x0F76, 2, {0x0FB2, 0x0F80, 0}}, {0x0F77, 3, {0x0FB2, 0x0F71, 0x0F80}},
    {0x0F78, 2, {0x0FB3, 0x0F80, 0}}, {0x0F79, 3, {0x0FB3, 0x0F71, 0x0F80}},
    {0x0F81, 2, {0x0F71, 0x0F80, 0}},
};

uint32_t markOrder(int32_t c) {
  if (c == 0x0F39) return 1;
  if (c >= 0x0F90 && c <= 0x0FBC) return 2;
  if (c == 0x0F71) return 3;
  if (c == 0x0F74) return 4;
  if (c == 0x0F84) return 5;
  if (c == 0x0F72 || (c >= 0x0F7A && c <= 0x0F7E) || c == 0x0F80) return 6;
  if (c == 0x0F82 || c == 0x0F83) return 7;
  if (c == 0x0F86 || c == 0x0F87) return 8;
  if (c == 0x0F18 || c == 0x0F35 || c == 0x0F37 || c == 0x0F7F || c == 0x0FC6) return 9;
  return 0;
}

uint32_t markOrderAt(const GlyphBuffer* b, int32_t i) {
  return GlyphBuffer::isCharacter(b, i) ? markOrder(GlyphBuffer::glyph(b, i)) : 0;
}

const uint32_t kTibetanGsubTags[2] = {otTag("abvs"), otTag("blws")};
const FeatureRecord kTibetanGsubRecords[2] = {{nullptr, 0, 0, 0}, {nullptr, 0, 0, 0}};
const uint32_t kTibetanGposTags[2] = {otTag("abvm"), otTag("blwm")};
const FeatureRecord kTibetanGposRecords[2] = {{nullptr, 0, 0, 0}, {nullptr, 0, 0, 0}};

void tibetanGsubFeatures(const TypographicSettingSet* settings, uint32_t* tags, size_t tagBytes,
                         FeatureRecord* records, size_t recordBytes) {
  appendFeatureList(settings, tags, tagBytes, records, recordBytes, kTibetanGsubTags, kTibetanGsubRecords, 2);
}

void tibetanGposFeatures(const TypographicSettingSet* settings, uint32_t* tags, size_t tagBytes,
                         FeatureRecord* records, size_t recordBytes) {
  appendFeatureList(settings, tags, tagBytes, records, recordBytes, kTibetanGposTags, kTibetanGposRecords, 2);
}

}  // namespace

int32_t analyseTibetan(GlyphBuffer* b, int32_t first, int32_t end) {
  for (int32_t i = first; i < end; ++i) {
    if (!GlyphBuffer::isCharacter(b, i)) continue;
    const int32_t c = GlyphBuffer::glyph(b, i);
    for (const Composite& composite : kComposites) {
      if (composite.sign != c) continue;
      const int32_t parts[3] = {composite.parts[0], composite.parts[1], composite.parts[2]};
      const int32_t before = GlyphBuffer::count(b);
      GlyphBuffer::replaceWithGlyphs(b, i, parts, composite.count);
      const int32_t grown = GlyphBuffer::count(b) - before;
      end += grown;
      i += grown;
      break;
    }
  }

  for (int32_t c = first; c < end;) {
    const int32_t next = GlyphBuffer::nextClusterStart(b, c, end);
    const int32_t ch = GlyphBuffer::isCharacter(b, c) ? GlyphBuffer::glyph(b, c) : -1;
    if (ch >= 0 && isSeparatorChar(ch)) {
      const int32_t before = GlyphBuffer::count(b);
      GlyphBuffer::ligateRange(b, c, next, 0x20);
      end += GlyphBuffer::count(b) - before;
      c = next + (GlyphBuffer::count(b) - before);
      continue;
    }
    if (ch >= 0 && (ch < 0x20 || isDefaultIgnorable(ch))) {
      GlyphBuffer::removeSlot(b, c);
      --end;
      continue;
    }
    if (next - c > 2) {
      for (int32_t last = next - 1; last > c + 1; --last) {
        for (int32_t k = c + 1; k < last; ++k) {
          if (markOrderAt(b, k + 1) < markOrderAt(b, k)) GlyphBuffer::moveSlots(b, k + 1, k + 2, k);
        }
      }
    }
    c = next;
  }
  return prepareText(b, first, end, 0, 0);
}

int32_t shapeTibetan(GlyphBuffer* b, int32_t first, int32_t end, int32_t deviceScale) {
  if (first >= end) return end;
  return shapeWithFeatures(b, first, end, deviceScale, scriptTagOfScript(GlyphBuffer::scriptIndex(b, first)),
                           tibetanGsubFeatures, 2, tibetanGposFeatures, 2);
}

}  // namespace fontengine
