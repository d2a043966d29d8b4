// The Thai-Lao shaper: SARA AM (and Lao AM) split into NIKHAHIT and SARA AA with the NIKHAHIT moved before
// the tone marks that precede it, then, for Thai fonts without a GSUB table, a mark state machine that swaps
// the above and below marks (and the cut consonants) for the positioned glyphs such fonts carry at fixed
// Private Use code points. Lao slots keep shaping form 0, so the state machine passes over them.
#include "text/engine/layout/shapers/script_shapers.h"

namespace fontengine {

namespace {

enum ThaiClass : uint8_t {
  kThaiOther = 0,
  kConsonant = 1,
  kTallConsonant = 2,
  kDescenderConsonant = 3,
  kCutConsonant = 4,
  kAboveMark = 5,
  kBelowMark = 6,
  kToneMark = 7,
};

// By offset from U+0E00 (0x00 to 0x4F).
// clang-format off
constexpr uint8_t kThaiClasses[0x50] = {
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4, 3, 3,  // 0E00-0E0F
    4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 2, 1, 2,  // 0E10-0E1F
    1, 1, 1, 1, 3, 1, 3, 1, 1, 1, 1, 1, 2, 1, 1, 0,  // 0E20-0E2F
    0, 5, 0, 0, 5, 5, 5, 5, 6, 6, 6, 0, 0, 0, 0, 0,  // 0E30-0E3F
    0, 0, 0, 0, 0, 0, 0, 5, 7, 7, 7, 7, 7, 5, 7, 0,  // 0E40-0E4F
};
// clang-format on

// The positioned forms of a mark: shifted left, shifted down, shifted down and left (0: none).
struct MarkForms {
  uint16_t mark, left, down, downLeft;
};
constexpr MarkForms kMarkForms[] = {
    {0x0E31, 0xF710, 0, 0},           {0x0E34, 0xF701, 0, 0},           {0x0E35, 0xF702, 0, 0},
    {0x0E36, 0xF703, 0, 0},           {0x0E37, 0xF704, 0, 0},           {0x0E47, 0xF712, 0, 0},
    {0x0E4D, 0xF711, 0, 0},           {0x0E48, 0xF713, 0xF70A, 0xF705}, {0x0E49, 0xF714, 0xF70B, 0xF706},
    {0x0E4A, 0xF715, 0xF70C, 0xF707}, {0x0E4B, 0xF716, 0xF70D, 0xF708}, {0x0E4C, 0xF717, 0xF70E, 0xF709},
    {0x0E38, 0, 0xF718, 0},           {0x0E39, 0, 0xF719, 0},           {0x0E3A, 0, 0xF71A, 0},
};

enum class Column { kLeft, kDown, kDownLeft };

uint32_t positionedForm(uint32_t offset, Column column) {
  const uint32_t mark = 0x0E00 + offset;
  for (const MarkForms& f : kMarkForms) {
    if (f.mark != mark) continue;
    return column == Column::kLeft ? f.left : column == Column::kDown ? f.down : f.downLeft;
  }
  return 0;
}

uint32_t thaiClassOf(uint32_t form) {
  return form < 0x50 ? kThaiClasses[form] : kThaiOther;
}

// Slot i takes the font's glyph for the code point. A font without that glyph keeps the slot's glyph: the
// plain mark drawn a little off its place is better than the missing-glyph box.
void substitutePositioned(GlyphBuffer* b, int32_t i, FontFace* font, uint32_t codePoint,
                          EngineError* status) {
  if (codePoint == 0) return;
  EngineError lookup = 0;
  const uint32_t glyph = FontFace::glyphIndex(&lookup, font, codePoint);
  if (lookup) {
    setEngineError(status, lookup);
    return;
  }
  if (glyph != 0) GlyphBuffer::setGlyph(b, i, static_cast<int32_t>(glyph));
}

void runMarkStateMachine(GlyphBuffer* b, int32_t first, int32_t end, FontFace* font) {
  EngineError status = 0;
  uint32_t baseClass = kThaiOther;
  uint32_t baseOffset = 0;
  int32_t basePosition = -1;
  bool aboveMark = false;
  for (int32_t i = first; i < end; ++i) {
    const uint32_t offset = GlyphBuffer::shapingForm(b, i);
    switch (thaiClassOf(offset)) {
      case kAboveMark:
        if (baseClass == kTallConsonant)
          substitutePositioned(b, i, font, positionedForm(offset, Column::kLeft), &status);
        aboveMark = true;
        break;
      case kToneMark:
        if (baseClass == kTallConsonant) {
          substitutePositioned(
              b, i, font, positionedForm(offset, aboveMark ? Column::kLeft : Column::kDownLeft), &status);
        } else if (!aboveMark) {
          substitutePositioned(b, i, font, positionedForm(offset, Column::kDown), &status);
        }
        break;
      case kBelowMark:
        if (baseClass == kDescenderConsonant) {
          substitutePositioned(b, i, font, positionedForm(offset, Column::kDown), &status);
        } else if (baseClass == kCutConsonant && basePosition >= 0) {
          substitutePositioned(b, basePosition, font, 0x0E00 + baseOffset == 0x0E0D ? 0xF70F : 0xF700,
                               &status);
          baseClass = kConsonant;
        }
        break;
      default:
        baseClass = thaiClassOf(offset);
        baseOffset = offset;
        basePosition = i;
        aboveMark = false;
        break;
    }
  }
  if (status) GlyphBuffer::setStatus(b, status);
}

}  // namespace

int32_t analyseThaiLao(GlyphBuffer* b, int32_t first, int32_t end) {
  for (int32_t i = first; i < end; ++i) {
    if (!GlyphBuffer::isCharacter(b, i)) continue;
    const int32_t c = GlyphBuffer::glyph(b, i);
    if (c != 0x0E33 && c != 0x0EB3) continue;
    const bool thai = c == 0x0E33;
    const int32_t parts[2] = {thai ? 0x0E4D : 0x0ECD, thai ? 0x0E32 : 0x0EB2};
    const int32_t before = GlyphBuffer::count(b);
    GlyphBuffer::replaceWithGlyphs(b, i, parts, 2);
    if (GlyphBuffer::count(b) == before) break;  // refused: the status is set
    ++end;
    const int32_t lowTone = thai ? 0x0E48 : 0x0EC8;
    int32_t destination = i;
    while (destination > first && GlyphBuffer::isCharacter(b, destination - 1) &&
           GlyphBuffer::glyph(b, destination - 1) >= lowTone &&
           GlyphBuffer::glyph(b, destination - 1) <= lowTone + 3) {
      --destination;
    }
    if (destination < i) GlyphBuffer::moveSlots(b, i, i + 1, destination);
    ++i;  // continue after SARA AA
  }
  for (int32_t i = first; i < end; ++i) {
    const int32_t c = GlyphBuffer::isCharacter(b, i) ? GlyphBuffer::glyph(b, i) : 0;
    GlyphBuffer::setShapingForm(b, i, c >= 0x0E01 && c <= 0x0E4F ? static_cast<uint32_t>(c - 0x0E00) : 0);
  }
  return analyseGeneric(b, first, end);
}

int32_t shapeThai(GlyphBuffer* b, int32_t first, int32_t end, int32_t deviceScale) {
  if (first >= end) return end;
  FontFace* font = GlyphBuffer::font(b, first);
  if (font && !FontFace::hasGsub(font)) runMarkStateMachine(b, first, end, font);
  return shapeGeneric(b, first, end, deviceScale);
}

}  // namespace fontengine
