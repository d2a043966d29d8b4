// The two rules objects and their tables. The East Asian class ranges pack a range start in the low 21 bits
// and, above it, the class (6 bits) and the orientation the row applies to (0 both, 1 vertical only,
// 2 horizontal only); they are read with the character tables' range lookup.
#include "text/engine/fontengine/platform/justifier_rules.h"

#include <cstring>

#include "text/engine/fontengine/face/char_data.h"
#include "text/engine/fontengine/face/locale_table.h"
#include "text/engine/layout/glyph_buffer.h"

namespace fontengine {

namespace {

// clang-format off
constexpr uint32_t kEastAsianClassRanges[325] = {
    0x00000000, 0x00200009, 0x0040000A, 0x0000000B, 0x0040000D, 0x0000000E, 0x04C00020, 0x14A00021, 0x14800030,
    0x14A0003A, 0x00400085, 0x14A00086, 0x04C000A0, 0x14A000A1, 0x02E000A2, 0x02C000A3, 0x14A000A4, 0x000000AD,
    0x14A000AE, 0x02E000B0, 0x14A000B1, 0x03C003A2, 0x14A003A3, 0x03C01100, 0x14A0115A, 0x03C0115F, 0x14A011A3,
    0x03C011A8, 0x14A011FA, 0x04C01680, 0x14A01681, 0x04C0180E, 0x14A0180F, 0x04C02000, 0x0000200B, 0x03C0200E,
    0x01E02010, 0x14A02011, 0x02A02014, 0x14A02016, 0x00E02018, 0x01402019, 0x14A0201A, 0x00E0201C, 0x0140201D,
    0x14A0201E, 0x02A02025, 0x14A02027, 0x00402028, 0x03C0202A, 0x04C0202F, 0x02E02030, 0x14A02031, 0x02E02032,
    0x14A02034, 0x03C02044, 0x14A02045, 0x03C02052, 0x14A02053, 0x04C0205F, 0x03C02060, 0x00002063, 0x03C02064,
    0x14A02071, 0x03C02072, 0x14A0207D, 0x03C02080, 0x14A0208D, 0x03C0208F, 0x14A02090, 0x03C02095, 0x14A02102,
    0x02E02103, 0x03C02104, 0x14A02107, 0x03C02108, 0x14A0210A, 0x03C02114, 0x14A02115, 0x03C02116, 0x14A02119,
    0x03C0211E, 0x14A02124, 0x03C02125, 0x14A02126, 0x03C02127, 0x14A02128, 0x03C02129, 0x14A0212A, 0x03C0212E,
    0x14A0212F, 0x03C02132, 0x14A02133, 0x03C0213A, 0x14A0213C, 0x03C02140, 0x14A02145, 0x03C0214A, 0x02A022EF,
    0x03C022F0, 0x14A02329, 0x03C0232B, 0x14A023B4, 0x03C023B7, 0x14A02768, 0x03C02776, 0x14A027C5, 0x03C027C7,
    0x14A027E6, 0x03C027EC, 0x14A02983, 0x03C02999, 0x14A029D8, 0x03C029DC, 0x14A029FC, 0x03C029FE, 0x14A02C00,
    0x03C02C2F, 0x14A02C30, 0x03C02C5F, 0x14A02C80, 0x03C02CE5, 0x14A02CF9, 0x03C02CFD, 0x14A02CFE, 0x03C02D26,
    0x14A02D30, 0x03C02D66, 0x14A02D6F, 0x03C02D70, 0x14A02D80, 0x03C02D97, 0x14A02DA0, 0x03C02DA7, 0x14A02DA8,
    0x03C02DAF, 0x14A02DB0, 0x03C02DB7, 0x14A02DB8, 0x03C02DBF, 0x14A02DC0, 0x03C02DC7, 0x14A02DC8, 0x03C02DCF,
    0x14A02DD0, 0x03C02DD7, 0x14A02DD8, 0x03C02DDF, 0x14A02E00, 0x03C02E18, 0x14A02E1C, 0x03C02E1E, 0x03003000,
    0x01603001, 0x01A03002, 0x03C03003, 0x03203005, 0x03C03006, 0x00E03008, 0x01403009, 0x00E0300A, 0x0140300B,
    0x00A0300C, 0x0100300D, 0x00A0300E, 0x0100300F, 0x00E03010, 0x01403011, 0x03C03012, 0x00E03014, 0x01403015,
    0x00E03016, 0x01403017, 0x00E03018, 0x01403019, 0x00E0301A, 0x0140301B, 0x0220301C, 0x00E0301D, 0x0140301E,
    0x03C03020, 0x0320303B, 0x03C0303C, 0x03803040, 0x03603041, 0x03803042, 0x03603043, 0x03803044, 0x03603045,
    0x03803046, 0x03603047, 0x03803048, 0x03603049, 0x0380304A, 0x03603063, 0x03803064, 0x03603083, 0x03803084,
    0x03603085, 0x03803086, 0x03603087, 0x03803088, 0x0360308E, 0x0380308F, 0x03603095, 0x03803097, 0x0320309D,
    0x0380309F, 0x020030A0, 0x036030A1, 0x03A030A2, 0x036030A3, 0x03A030A4, 0x036030A5, 0x03A030A6, 0x036030A7,
    0x03A030A8, 0x036030A9, 0x03A030AA, 0x036030C3, 0x03A030C4, 0x036030E3, 0x03A030E4, 0x036030E5, 0x03A030E6,
    0x036030E7, 0x03A030E8, 0x036030EE, 0x03A030EF, 0x036030F5, 0x03A030F7, 0x026030FB, 0x034030FC, 0x032030FD,
    0x03A030FF, 0x03C03100, 0x036031F0, 0x03C03200, 0x14A0A800, 0x03C0A802, 0x14A0A803, 0x03C0A806, 0x14A0A807,
    0x03C0A80B, 0x14A0A80C, 0x03C0A823, 0x14A0FB00, 0x03C0FE10, 0x08E0FE17, 0x0940FE18, 0x03C0FE19, 0x14A0FE1A,
    0x03C0FE20, 0x0AA0FE30, 0x03C0FE32, 0x08C0FE35, 0x0920FE36, 0x08E0FE37, 0x0940FE38, 0x08E0FE39, 0x0940FE3A,
    0x08E0FE3B, 0x0940FE3C, 0x08E0FE3D, 0x0940FE3E, 0x08E0FE3F, 0x0940FE40, 0x08A0FE41, 0x0900FE42, 0x08A0FE43,
    0x0900FE44, 0x03C0FE45, 0x08E0FE47, 0x0940FE48, 0x03C0FE49, 0x14A0FE53, 0x03C0FE54, 0x14A0FE67, 0x03C0FE68,
    0x14A0FE6C, 0x0000FEFF, 0x03C0FF00, 0x0280FF01, 0x03C0FF02, 0x02C0FF04, 0x02E0FF05, 0x03C0FF06, 0x00C0FF08,
    0x0120FF09, 0x03C0FF0A, 0x0180FF0C, 0x03C0FF0D, 0x01C0FF0E, 0x03C0FF0F, 0x03E0FF10, 0x1240FF1A, 0x03C0FF1C,
    0x0280FF1F, 0x03C0FF20, 0x00E0FF3B, 0x03C0FF3C, 0x0140FF3D, 0x03C0FF3E, 0x00E0FF5B, 0x03C0FF5C, 0x0140FF5D,
    0x0360FF5E, 0x00C0FF5F, 0x0120FF60, 0x14A0FF61, 0x03A0FF66, 0x03C0FFA0, 0x02E0FFE0, 0x02C0FFE1, 0x03C0FFE2,
    0x02C0FFE5, 0x03C0FFE6, 0x14A0FFFD, 0x03C0FFFE, 0x14A10000, 0x03C20000, 0x14A2FFFE, 0x03C30000, 0x14A3FFFE,
    0x00110000,
};
// clang-format on
constexpr uint32_t kEastAsianAsciiEnd = 9, kEastAsianLatinEnd = 20;
// clang-format off
constexpr uint8_t kPairRules[17][17] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x03, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x30, 0x00, 0x30, 0x10, 0x00, 0x03, 0x03, 0x00},
    {0x00, 0x30, 0x10, 0x07, 0x10, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x00, 0x10, 0x00},
    {0x00, 0x70, 0x70, 0x70, 0x00, 0x00, 0x00, 0x04, 0x04, 0x70, 0x70, 0x70, 0x70, 0x00, 0x70, 0x70, 0x00},
    {0x00, 0x60, 0x60, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60, 0x60, 0x60, 0x60, 0x00, 0x60, 0x60, 0x00},
    {0x00, 0x50, 0x50, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x00},
    {0x00, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x04, 0x04, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x00},
    {0x00, 0x40, 0x40, 0x40, 0x40, 0x00, 0x00, 0x04, 0x04, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x00},
    {0x00, 0x30, 0x10, 0x40, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x00, 0x10, 0x00},
    {0x00, 0x00, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x00, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x00, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x30, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x00, 0x10, 0x00},
    {0x00, 0x30, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x20, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
};
// clang-format on

// The class rows of the pair table.
constexpr uint8_t kClassRow[39] = {0, 0,  0,  0,  2,  3,  3,  3,  4, 4, 4, 5,  5, 6, 6, 7, 12, 13, 8, 7,
                                   9, 10, 11, 12, 13, 14, 14, 14, 2, 2, 2, 15, 0, 0, 0, 0, 1,  1,  16};

constexpr JustificationRule kPairRecords[9] = {
    {0, 0, 0, 0, 0, 0},        {0, 0, 0, 2048, 0, 0},    {0, 0, 0, 1024, 0, 0},
    {0, 256, 512, 1024, 0, 0}, {1, 0, 512, 512, 1, 1},   {0, 0, 1024, 1024, 0, 0},
    {2, 0, 1024, 1024, 2, 2},  {3, 0, 1024, 1024, 3, 3}, {9, 0, 0, 0, 9, 9},
};

constexpr JustificationRule kEastAsianDefault{-1, 0, 0, 256, 2, 0};

uint32_t rowOf(uint32_t cls) {
  return cls < sizeof kClassRow ? kClassRow[cls] : 0;
}

EastAsianJustifierRules* eastAsian(LineComposerClient* c) {
  return reinterpret_cast<EastAsianJustifierRules*>(c);
}
SpaceJustifierRules* spaces(LineComposerClient* c) {
  return reinterpret_cast<SpaceJustifierRules*>(c);
}

// --- East Asian operations
// ----------------------------------------------------------------------------------

int eaCharClass(LineComposerClient*, int32_t codePoint, int vertical) {
  return EastAsianJustifierRules::sideValue(codePoint, vertical);
}

void eaClassify(LineComposerClient*, GlyphBuffer* b, int32_t first, int32_t end) {
  for (int32_t i = first; i < end;) {
    const int32_t next = GlyphBuffer::nextClusterStart(b, i, end);
    uint32_t cls =
        EastAsianJustifierRules::classOf(GlyphBuffer::glyph(b, i), GlyphBuffer::textRotation(b, i) & 1);
    if (cls == 38 && next - i > 1) cls = 37;  // only a lone space is a space
    for (int32_t k = i; k < next; ++k) GlyphBuffer::setCompositionClass(b, k, cls);
    i = next;
  }
}

bool eaDefers(LineComposerClient* c, uint32_t cls) {
  if (cls == 2 || cls == 38) return true;
  return cls == 24 && eastAsian(c)->trailingSpaceFlag;
}

const JustificationRule* noClusterRule(LineComposerClient*, uint32_t) {
  return nullptr;
}

const JustificationRule* eaPairRule(LineComposerClient*, uint32_t cls, uint32_t neighbour, int side) {
  const uint32_t rule = side == 0 ? kPairRules[rowOf(cls)][rowOf(neighbour)] >> 4
                                  : kPairRules[rowOf(neighbour)][rowOf(cls)] & 0xF;
  return rule == 0 || rule > 8 ? nullptr : &kPairRecords[rule];
}

bool eaSpacingOptional(LineComposerClient*, int32_t, int32_t, int32_t, bool, bool) {
  return false;
}

bool eaNeedsSpacing(LineComposerClient*, const JustificationAccumulator*) {
  return true;
}

const JustificationRule* eaDefaultRule(LineComposerClient*) {
  return &kEastAsianDefault;
}

bool eaAllowsTracking(LineComposerClient*, uint32_t cls, uint32_t neighbour, int) {
  return neighbour != 1 && neighbour != 2 && cls != 1;
}

// The space rules' preference: the smaller first measure, ties to the first unless the second's second
// measure is smaller. The request is the preferred candidate's first measure.
void preferByMeasures(const JustificationAccumulator* a, const JustificationAccumulator* b, int32_t width,
                      int32_t* useFirst, int32_t* request) {
  int32_t m1a = 0, m2a = 0, m1b = 0, m2b = 0;
  JustificationAccumulator::fitQuality(a, width, &m1a, &m2a);
  JustificationAccumulator::fitQuality(b, width, &m1b, &m2b);
  if (m1a <= m1b && (m1a < m1b || m2b >= m2a)) {
    *useFirst = 1;
    *request = m1a;
  } else {
    *useFirst = 0;
    *request = m1b;
  }
}

uint32_t classAtSlot(const GlyphBuffer* b, int32_t i) {
  return i >= 0 && i < GlyphBuffer::count(b) ? GlyphBuffer::compositionClass(b, i) : 0xFFFFFFFFu;
}

void eaChooseBreak(LineComposerClient* c, const JustificationAccumulator* a, int32_t aEnd,
                   const JustificationAccumulator* b, int32_t bEnd, int32_t width, GlyphBuffer* buffer,
                   int32_t* useFirst, int32_t* request) {
  *useFirst = 1;
  *request = 0;
  switch (eastAsian(c)->justificationStyle) {
    case 2: {
      int32_t ignored = 0;
      preferByMeasures(a, b, width, useFirst, &ignored);
      break;
    }
    case 0: {
      const uint32_t l = classAtSlot(buffer, aEnd), m = classAtSlot(buffer, bEnd - 1);
      const bool kinsoku = (l >= 5 && l <= 7) || (m >= 5 && m <= 21) || (m >= 25 && m <= 27);
      // The second candidate wins when its line measure has reached its limit (it does not fit).
      if (kinsoku && !JustificationAccumulator::fits(b, width)) *useFirst = 0;
      break;
    }
    default:
      break;
  }
}

// --- space operations
// ---------------------------------------------------------------------------------------

bool isLineEnd(int32_t c) {
  return c == 0x0A || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

int32_t characterAt(const GlyphBuffer* b, int32_t i) {
  return i >= 0 && i < GlyphBuffer::count(b) && GlyphBuffer::slotKind(b, i) == kSlotCharacter
             ? GlyphBuffer::glyph(b, i)
             : -1;
}

void spaceClassify(LineComposerClient* c, GlyphBuffer* b, int32_t first, int32_t end) {
  const bool french = spaces(c)->french;
  for (int32_t i = first; i < end;) {
    const int32_t next = GlyphBuffer::nextClusterStart(b, i, end);
    const int32_t ch = GlyphBuffer::glyph(b, i);
    uint32_t cls = 0;
    if (ch == 0x09) {
      cls = 1;
    } else if (isLineEnd(ch)) {
      cls = 2;
    } else if (next - i > 1) {
      cls = 0;
    } else if (ch == 0x20) {
      cls = 5;
      const int32_t before = characterAt(b, i - 1), after = characterAt(b, next);
      if (french) {
        if (before == 0xAB) {
          cls = 6;
        } else if (after == 0x21 || after == 0x3B || after == 0x3F) {
          cls = 7;
        } else if (after == 0x3A || after == 0xBB) {
          cls = 6;
        }
        // The narrow and fixed spaces hold to the character after them.
        if (cls != 5 && next < GlyphBuffer::count(b) && GlyphBuffer::breakOpportunity(b, next) == 0)
          GlyphBuffer::setBreakOpportunity(b, next, 1);
      }
    } else if (isWhiteSpace(ch)) {
      cls = 6;
    }
    for (int32_t k = i; k < next; ++k) GlyphBuffer::setCompositionClass(b, k, cls);
    i = next;
  }
}

bool spaceDefers(LineComposerClient* c, uint32_t cls) {
  if (cls == 2 || cls == 5) return true;
  return (cls == 6 || cls == 7) && spaces(c)->fixedSpaceFlag;
}

const JustificationRule* spaceClusterRule(LineComposerClient* c, uint32_t cls) {
  SpaceJustifierRules* r = spaces(c);
  switch (cls) {
    case 5:
      return &r->normalSpace;
    case 6:
      return &r->fixedSpace;
    case 7:
      return &r->narrowSpace;
    default:
      return nullptr;
  }
}

bool spaceAllowsTracking(LineComposerClient*, uint32_t cls, uint32_t neighbour, int) {
  return neighbour != 1 && neighbour != 2 && cls != 1 && cls != 6;
}

const JustificationRule* spacePairRule(LineComposerClient* c, uint32_t cls, uint32_t neighbour, int side) {
  return spaceAllowsTracking(c, cls, neighbour, side) ? &spaces(c)->letterSpacing : nullptr;
}

bool spaceSpacingOptional(LineComposerClient* c, int32_t, int32_t, int32_t, bool, bool) {
  return spaces(c)->letterSpacing.maximum == 0;
}

bool spaceNeedsSpacing(LineComposerClient* c, const JustificationAccumulator* acc) {
  const int32_t level = JustificationAccumulator::level(acc);
  return level == kNoLevel || level >= spaces(c)->letterSpacing.priority;
}

const JustificationRule* spaceDefaultRule(LineComposerClient* c) {
  return &spaces(c)->normalSpace;
}

void spaceChooseBreak(LineComposerClient*, const JustificationAccumulator* a, int32_t,
                      const JustificationAccumulator* b, int32_t, int32_t width, GlyphBuffer*,
                      int32_t* useFirst, int32_t* request) {
  preferByMeasures(a, b, width, useFirst, request);
}

bool languageIs(const LocaleRecord* locale, const char* code) {
  return locale && locale->languageLength() == 2 && std::memcmp(locale->language, code, 2) == 0;
}

}  // namespace

// --- East Asian rules
// ---------------------------------------------------------------------------------------

int EastAsianJustifierRules::sideValue(int32_t c, int vertical) {
  struct Side {
    int32_t codePoint;
    uint8_t horizontal, vertical;
  };
  // clang-format off
  static constexpr Side kSides[] = {
      {0x2010, 1, 1}, {0x2018, 0, 0}, {0x2019, 2, 2}, {0x201C, 0, 0}, {0x201D, 2, 2}, {0x3001, 2, 2},
      {0x3002, 2, 2}, {0x3008, 0, 0}, {0x3009, 2, 2}, {0x300A, 0, 0}, {0x300B, 2, 2}, {0x300C, 0, 0},
      {0x300D, 2, 2}, {0x300E, 0, 0}, {0x300F, 2, 2}, {0x3010, 0, 0}, {0x3011, 2, 2}, {0x3014, 0, 0},
      {0x3015, 2, 2}, {0x3016, 0, 0}, {0x3017, 2, 2}, {0x3018, 0, 0}, {0x3019, 2, 2}, {0x301A, 0, 0},
      {0x301B, 2, 2}, {0x301D, 0, 0}, {0x301E, 2, 2}, {0x301F, 2, 2}, {0x30FB, 1, 1}, {0xFE17, 3, 0},
      {0xFE18, 3, 2}, {0xFE35, 3, 0}, {0xFE36, 3, 2}, {0xFE37, 3, 0}, {0xFE38, 3, 2}, {0xFE39, 3, 0},
      {0xFE3A, 3, 2}, {0xFE3B, 3, 0}, {0xFE3C, 3, 2}, {0xFE3D, 3, 0}, {0xFE3E, 3, 2}, {0xFE3F, 3, 0},
      {0xFE40, 3, 2}, {0xFE41, 3, 0}, {0xFE42, 3, 2}, {0xFE43, 3, 0}, {0xFE44, 3, 2}, {0xFE47, 3, 0},
      {0xFE48, 3, 2}, {0xFF08, 0, 0}, {0xFF09, 2, 2}, {0xFF0C, 2, 2}, {0xFF0E, 2, 2}, {0xFF1A, 1, 3},
      {0xFF1B, 1, 3}, {0xFF3B, 0, 0}, {0xFF3D, 2, 2}, {0xFF5B, 0, 0}, {0xFF5D, 2, 2}, {0xFF5F, 0, 0},
      {0xFF60, 2, 2},
  };
  // clang-format on
  int lo = 0, hi = static_cast<int>(sizeof kSides / sizeof kSides[0]) - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    if (kSides[mid].codePoint == c) return vertical ? kSides[mid].vertical : kSides[mid].horizontal;
    if (kSides[mid].codePoint < c) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return 3;
}

uint32_t EastAsianJustifierRules::classOf(int32_t c, int vertical) {
  if (c == 0x2013) return vertical ? 30 : 37;
  const uint32_t entry =
      lookupRangeValue(kEastAsianClassRanges, kEastAsianAsciiEnd, kEastAsianLatinEnd, 325, c);
  const uint32_t cls = (entry >> 21) & 0x3F, orientation = entry >> 27;
  if (orientation == 1 && !vertical) return 30;
  if (orientation == 2 && vertical) return 30;
  return cls;
}

EastAsianJustifierRules* EastAsianJustifierRules::create(EngineAllocator* allocator, EngineError* status,
                                                         const LocaleRecord*) {
  auto* r = allocRecord<EastAsianJustifierRules>(allocator);
  if (!r) {
    setEngineError(status, 0x5523801);
    return nullptr;
  }
  r->base = {allocator,
             1,
             1,
             nullptr,
             eaCharClass,
             eaClassify,
             eaDefers,
             noClusterRule,
             eaPairRule,
             eaSpacingOptional,
             eaNeedsSpacing,
             eaDefaultRule,
             eaAllowsTracking,
             eaChooseBreak};
  r->engineOption = queryAllocator(allocator, 1);
  r->trailingSpaceFlag = 1;
  return r;
}

void EastAsianJustifierRules::destroy(EastAsianJustifierRules* r) {
  if (r) r->base.allocator->release(r->base.allocator, r);
}

// --- space rules
// --------------------------------------------------------------------------------------------

SpaceJustifierRules* SpaceJustifierRules::create(EngineAllocator* allocator, EngineError* status,
                                                 const LocaleRecord* locale) {
  auto* r = allocRecord<SpaceJustifierRules>(allocator);
  if (!r) {
    setEngineError(status, 0x14D3701);
    return nullptr;
  }
  r->base = {allocator,
             0,
             1,
             nullptr,
             nullptr,
             spaceClassify,
             spaceDefers,
             spaceClusterRule,
             spacePairRule,
             spaceSpacingOptional,
             spaceNeedsSpacing,
             spaceDefaultRule,
             spaceAllowsTracking,
             spaceChooseBreak};
  r->french = languageIs(locale, "fr");
  r->fixedSpace = {1, 2048, 2048, 2048, 1, 1};
  r->normalSpace = {0, 1536, 2048, 3072, 0, 0};
  r->narrowSpace = {1, 1024, 1024, 1024, 1, 1};
  const bool spacedScript = languageIs(locale, "th") || languageIs(locale, "lo");
  r->letterSpacing = {2, 0, 0, spacedScript ? 2048 : 0, 2, 2};
  r->fixedSpaceFlag = 1;
  return r;
}

void SpaceJustifierRules::destroy(SpaceJustifierRules* r) {
  if (r) r->base.allocator->release(r->base.allocator, r);
}

void SpaceJustifierRules::setSpacing(SpaceJustifierRules* r, int index, int32_t minimum, int32_t optimum,
                                     int32_t maximum) {
  const int32_t order = index == 1 ? 0 : 1;
  r->normalSpace = {order, minimum, optimum, maximum, order, order};
}

void SpaceJustifierRules::setLetterSpacing(SpaceJustifierRules* r, int32_t minimum, int32_t optimum,
                                           int32_t maximum) {
  r->letterSpacing = {2, minimum, optimum, maximum, 2, 2};
}

void rotateBox(uint32_t rotation, int32_t* a, int32_t* b, int32_t* c, int32_t* d) {
  const int32_t p = *a, q = *b, r = *c, s = *d;
  switch (rotation) {
    case 1:
      *a = -r, *b = -s, *c = q, *d = p;
      break;
    case 2:
      *a = -q, *b = -p, *c = -s, *d = -r;
      break;
    case 3:
      *a = s, *b = r, *c = -p, *d = -q;
      break;
    default:
      break;
  }
}

}  // namespace fontengine
