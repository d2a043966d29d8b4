// The Indic and Khmer shaper. The analysis classifies each character of a syllable (one cluster), splits the
// two-part vowel signs, turns joiners into ligature masks and gives every slot the shaping form the later
// steps read: consonant part, reph, trailing below-, post- and pre-base forms, vowel part. The shaping step
// applies the basic-form features one at a time, each behind its own condition, puts every syllable into
// visual order, applies the presentation features the same way and ends in the generic shaping step with the
// mark-positioning features. Mapping characters to glyphs happens between the two steps, elsewhere.
#include "text/engine/fontengine/face/char_data.h"
#include "text/engine/fontengine/face/locale_table.h"
#include "text/engine/layout/shapers/script_shapers.h"

namespace fontengine {

namespace {

struct IndicRange {
  uint16_t first, last;
  uint8_t category;
};

// Grouped by category; every character of U+0900..U+0DFF not listed is 0.
// clang-format off
constexpr IndicRange kIndicRanges[] = {
    {0x0915, 0x092F, 0x01}, {0x0931, 0x0939, 0x01}, {0x0958, 0x0961, 0x01}, {0x0979, 0x097F, 0x01},
    {0x0995, 0x09A8, 0x01}, {0x09AA, 0x09AB, 0x01}, {0x09AD, 0x09AE, 0x01}, {0x09B2, 0x09B2, 0x01},
    {0x09B6, 0x09B9, 0x01}, {0x09CE, 0x09CE, 0x01}, {0x09DC, 0x09DD, 0x01}, {0x09DF, 0x09E1, 0x01},
    {0x09F1, 0x09F1, 0x01}, {0x0A15, 0x0A28, 0x01}, {0x0A2A, 0x0A2E, 0x01}, {0x0A32, 0x0A33, 0x01},
    {0x0A36, 0x0A36, 0x01}, {0x0A38, 0x0A38, 0x01}, {0x0A59, 0x0A5C, 0x01}, {0x0A5E, 0x0A5E, 0x01},
    {0x0A95, 0x0AA8, 0x01}, {0x0AAA, 0x0AAF, 0x01}, {0x0AB2, 0x0AB3, 0x01}, {0x0AB5, 0x0AB9, 0x01},
    {0x0B95, 0x0B95, 0x01}, {0x0B99, 0x0B9A, 0x01}, {0x0B9C, 0x0B9C, 0x01}, {0x0B9E, 0x0B9F, 0x01},
    {0x0BA3, 0x0BA4, 0x01}, {0x0BA8, 0x0BAA, 0x01}, {0x0BAE, 0x0BB9, 0x01}, {0x0D15, 0x0D2E, 0x01},
    {0x0D31, 0x0D31, 0x01}, {0x0D33, 0x0D34, 0x01}, {0x0D36, 0x0D3A, 0x01}, {0x0D9A, 0x0DB1, 0x01},
    {0x0DB3, 0x0DBB, 0x01}, {0x0DBD, 0x0DBD, 0x01}, {0x0DC0, 0x0DC6, 0x01},
    {0x094D, 0x094D, 0x02}, {0x09CD, 0x09CD, 0x02}, {0x0A4D, 0x0A4D, 0x02}, {0x0ACD, 0x0ACD, 0x02},
    {0x0B4D, 0x0B4D, 0x02}, {0x0BCD, 0x0BCD, 0x02}, {0x0C4D, 0x0C4D, 0x02}, {0x0CCD, 0x0CCD, 0x02},
    {0x0D4D, 0x0D4D, 0x02}, {0x0DCA, 0x0DCA, 0x02},
    {0x0904, 0x0914, 0x03}, {0x0972, 0x0977, 0x03}, {0x0985, 0x098C, 0x03}, {0x098F, 0x0990, 0x03},
    {0x0993, 0x0994, 0x03}, {0x0A05, 0x0A0A, 0x03}, {0x0A0F, 0x0A10, 0x03}, {0x0A13, 0x0A14, 0x03},
    {0x0A85, 0x0A8D, 0x03}, {0x0A8F, 0x0A91, 0x03}, {0x0A93, 0x0A94, 0x03}, {0x0AE0, 0x0AE1, 0x03},
    {0x0B05, 0x0B0C, 0x03}, {0x0B0F, 0x0B10, 0x03}, {0x0B13, 0x0B14, 0x03}, {0x0B60, 0x0B61, 0x03},
    {0x0B85, 0x0B8A, 0x03}, {0x0B8E, 0x0B90, 0x03}, {0x0B92, 0x0B94, 0x03}, {0x0C05, 0x0C0C, 0x03},
    {0x0C0E, 0x0C10, 0x03}, {0x0C12, 0x0C14, 0x03}, {0x0C60, 0x0C61, 0x03}, {0x0C85, 0x0C8C, 0x03},
    {0x0C8E, 0x0C90, 0x03}, {0x0C92, 0x0C94, 0x03}, {0x0CE0, 0x0CE1, 0x03}, {0x0D05, 0x0D0C, 0x03},
    {0x0D0E, 0x0D10, 0x03}, {0x0D12, 0x0D14, 0x03}, {0x0D60, 0x0D61, 0x03}, {0x0D85, 0x0D96, 0x03},
    {0x093F, 0x093F, 0x04}, {0x094E, 0x094E, 0x04}, {0x09BF, 0x09BF, 0x04}, {0x09C7, 0x09C8, 0x04},
    {0x0A3F, 0x0A3F, 0x04}, {0x0ABF, 0x0ABF, 0x04}, {0x0B47, 0x0B47, 0x04}, {0x0BC6, 0x0BC8, 0x04},
    {0x0D46, 0x0D48, 0x04}, {0x0DD9, 0x0DD9, 0x04}, {0x0DDB, 0x0DDB, 0x04},
    {0x09CB, 0x09CC, 0x0C}, {0x0B48, 0x0B48, 0x0C}, {0x0B4B, 0x0B4C, 0x0C}, {0x0BCA, 0x0BCC, 0x0C},
    {0x0C48, 0x0C48, 0x0C}, {0x0CC0, 0x0CC0, 0x0C}, {0x0CC7, 0x0CC8, 0x0C}, {0x0CCA, 0x0CCB, 0x0C},
    {0x0D4A, 0x0D4C, 0x0C}, {0x0DDA, 0x0DDA, 0x0C}, {0x0DDC, 0x0DDE, 0x0C},
    {0x093E, 0x093E, 0x14}, {0x0940, 0x0940, 0x14}, {0x0949, 0x094C, 0x14}, {0x094F, 0x094F, 0x14},
    {0x09BE, 0x09BE, 0x14}, {0x09C0, 0x09C0, 0x14}, {0x09D7, 0x09D7, 0x14}, {0x0A3E, 0x0A3E, 0x14},
    {0x0A40, 0x0A40, 0x14}, {0x0ABE, 0x0ABE, 0x14}, {0x0AC0, 0x0AC0, 0x14}, {0x0AC9, 0x0AC9, 0x14},
    {0x0ACB, 0x0ACC, 0x14}, {0x0B3E, 0x0B3E, 0x14}, {0x0B40, 0x0B40, 0x14}, {0x0B57, 0x0B57, 0x14},
    {0x0BBE, 0x0BBF, 0x14}, {0x0BD7, 0x0BD7, 0x14}, {0x0C43, 0x0C44, 0x14}, {0x0D3E, 0x0D43, 0x14},
    {0x0D57, 0x0D57, 0x14}, {0x0DCF, 0x0DD1, 0x14}, {0x0DD8, 0x0DD8, 0x14}, {0x0DDF, 0x0DDF, 0x14},
    {0x0DF2, 0x0DF3, 0x14},
    {0x0903, 0x0903, 0x16}, {0x093B, 0x093B, 0x16}, {0x0982, 0x0983, 0x16}, {0x0A03, 0x0A03, 0x16},
    {0x0A83, 0x0A83, 0x16}, {0x0B03, 0x0B03, 0x16}, {0x0C01, 0x0C03, 0x16}, {0x0C82, 0x0C83, 0x16},
    {0x0D02, 0x0D03, 0x16}, {0x0D82, 0x0D83, 0x16},
    {0x0945, 0x0948, 0x24}, {0x0A47, 0x0A48, 0x24}, {0x0A4B, 0x0A4C, 0x24}, {0x0AC5, 0x0AC5, 0x24},
    {0x0AC7, 0x0AC8, 0x24}, {0x0B3F, 0x0B3F, 0x24}, {0x0B56, 0x0B56, 0x24}, {0x0BC0, 0x0BC0, 0x24},
    {0x0DD2, 0x0DD3, 0x24},
    {0x0900, 0x0902, 0x26}, {0x093A, 0x093A, 0x26}, {0x0951, 0x0951, 0x26}, {0x0953, 0x0955, 0x26},
    {0x0981, 0x0981, 0x26}, {0x0A01, 0x0A02, 0x26}, {0x0A70, 0x0A71, 0x26}, {0x0A81, 0x0A82, 0x26},
    {0x0B01, 0x0B02, 0x26}, {0x0B82, 0x0B82, 0x26},
    {0x0941, 0x0944, 0x34}, {0x0962, 0x0963, 0x34}, {0x09C1, 0x09C4, 0x34}, {0x09E2, 0x09E3, 0x34},
    {0x0A41, 0x0A42, 0x34}, {0x0AC1, 0x0AC4, 0x34}, {0x0AE2, 0x0AE3, 0x34}, {0x0B41, 0x0B43, 0x34},
    {0x0BC1, 0x0BC2, 0x34}, {0x0DD4, 0x0DD4, 0x34}, {0x0DD6, 0x0DD6, 0x34},
    {0x093C, 0x093C, 0x35}, {0x09BC, 0x09BC, 0x35}, {0x0A3C, 0x0A3C, 0x35}, {0x0ABC, 0x0ABC, 0x35},
    {0x0B3C, 0x0B3C, 0x35}, {0x0CBC, 0x0CBC, 0x35},
    {0x0952, 0x0952, 0x36}, {0x0956, 0x0957, 0x36},
    {0x09AC, 0x09AC, 0x41}, {0x0A30, 0x0A30, 0x41}, {0x0A35, 0x0A35, 0x41}, {0x0A39, 0x0A39, 0x41},
    {0x0B15, 0x0B28, 0x41}, {0x0B2A, 0x0B2F, 0x41}, {0x0B32, 0x0B33, 0x41}, {0x0B35, 0x0B39, 0x41},
    {0x0B5C, 0x0B5D, 0x41}, {0x0C15, 0x0C28, 0x41}, {0x0C2A, 0x0C33, 0x41}, {0x0C35, 0x0C39, 0x41},
    {0x0C95, 0x0CA8, 0x41}, {0x0CAA, 0x0CAF, 0x41}, {0x0CB1, 0x0CB3, 0x41}, {0x0CB5, 0x0CB9, 0x41},
    {0x0CDE, 0x0CDE, 0x41}, {0x0D32, 0x0D32, 0x41},
    {0x09B0, 0x09B0, 0x51}, {0x09F0, 0x09F0, 0x51}, {0x0B30, 0x0B30, 0x51},
    {0x0C41, 0x0C42, 0x54}, {0x0CBE, 0x0CBE, 0x54}, {0x0CC1, 0x0CC4, 0x54}, {0x0CD5, 0x0CD6, 0x54},
    {0x0C3E, 0x0C40, 0x64}, {0x0C46, 0x0C47, 0x64}, {0x0C4A, 0x0C4C, 0x64}, {0x0C55, 0x0C55, 0x64},
    {0x0CBF, 0x0CBF, 0x64}, {0x0CC6, 0x0CC6, 0x64}, {0x0CCC, 0x0CCC, 0x64},
    {0x0930, 0x0930, 0x71}, {0x0AB0, 0x0AB0, 0x71}, {0x0CB0, 0x0CB0, 0x71},
    {0x0C56, 0x0C56, 0x74}, {0x0CE2, 0x0CE3, 0x74},
    {0x09AF, 0x09AF, 0x81}, {0x0A2F, 0x0A2F, 0x81}, {0x0B5F, 0x0B5F, 0x81}, {0x0D2F, 0x0D2F, 0x81},
    {0x0D35, 0x0D35, 0x81},
    {0x0D30, 0x0D30, 0xC1},
};
// U+1780..U+17FF.
constexpr IndicRange kKhmerRanges[] = {
    {0x17B4, 0x17B5, 0x01},
    {0x17D2, 0x17D2, 0x02},
    {0x17C1, 0x17C3, 0x04},
    {0x17B6, 0x17B6, 0x14}, {0x17BF, 0x17C0, 0x14}, {0x17C4, 0x17C5, 0x14}, {0x17C7, 0x17C8, 0x14},
    {0x17B7, 0x17BA, 0x24}, {0x17BE, 0x17BE, 0x24}, {0x17C6, 0x17C6, 0x24},
    {0x17CB, 0x17D1, 0x26}, {0x17D3, 0x17D3, 0x26},
    {0x17BB, 0x17BD, 0x34},
    {0x1780, 0x1782, 0x41}, {0x1784, 0x1787, 0x41}, {0x1789, 0x178C, 0x41}, {0x178E, 0x1793, 0x41},
    {0x1795, 0x1798, 0x41}, {0x179B, 0x179D, 0x41}, {0x17A0, 0x17B3, 0x41},
    {0x17C9, 0x17CA, 0x65},
    {0x1783, 0x1783, 0x81}, {0x1788, 0x1788, 0x81}, {0x178D, 0x178D, 0x81}, {0x1794, 0x1794, 0x81},
    {0x1799, 0x1799, 0x81}, {0x179E, 0x179F, 0x81},
    {0x179A, 0x179A, 0xC1},
};
// clang-format on

template <size_t N, size_t M>
constexpr auto categoryTable(const IndicRange (&ranges)[M], uint32_t base) {
  struct Table {
    uint8_t at[N];
  } t{};
  for (const IndicRange& r : ranges) {
    for (uint32_t c = r.first; c <= r.last; ++c) t.at[c - base] = r.category;
  }
  return t;
}

constexpr auto kIndicCategories = categoryTable<0x500>(kIndicRanges, 0x0900);
constexpr auto kKhmerCategories = categoryTable<0x80>(kKhmerRanges, 0x1780);

struct TwoPartSign {
  uint16_t sign;
  uint8_t count;
  uint16_t parts[3];
};
constexpr TwoPartSign kTwoPartSigns[] = {
    {0x09CB, 2, {0x09C7, 0x09BE, 0}}, {0x09CC, 2, {0x09C7, 0x09D7, 0}},      {0x0B48, 2, {0x0B47, 0x0B56, 0}},
    {0x0B4B, 2, {0x0B47, 0x0B3E, 0}}, {0x0B4C, 2, {0x0B47, 0x0B57, 0}},      {0x0BCA, 2, {0x0BC6, 0x0BBE, 0}},
    {0x0BCB, 2, {0x0BC7, 0x0BBE, 0}}, {0x0BCC, 2, {0x0BC6, 0x0BD7, 0}},      {0x0C48, 2, {0x0C46, 0x0C56, 0}},
    {0x0CC0, 2, {0x0CBF, 0x0CD5, 0}}, {0x0CC7, 2, {0x0CC6, 0x0CD5, 0}},      {0x0CC8, 2, {0x0CC6, 0x0CD6, 0}},
    {0x0CCA, 2, {0x0CC6, 0x0CC2, 0}}, {0x0CCB, 3, {0x0CC6, 0x0CC2, 0x0CD5}}, {0x0D4A, 2, {0x0D46, 0x0D3E, 0}},
    {0x0D4B, 2, {0x0D47, 0x0D3E, 0}}, {0x0D4C, 2, {0x0D46, 0x0D57, 0}},      {0x0DDA, 2, {0x0DD9, 0x0DCA, 0}},
    {0x0DDC, 2, {0x0DD9, 0x0DCF, 0}}, {0x0DDD, 3, {0x0DD9, 0x0DCF, 0x0DCA}}, {0x0DDE, 2, {0x0DD9, 0x0DDF, 0}},
};

enum IndicClass : uint32_t {
  kClassOther = 0,
  kClassConsonant = 1,
  kClassVirama = 2,
  kClassVowel = 3,
  kClassMatra = 4,
  kClassNukta = 5,
  kClassModifier = 6,
};

constexpr uint32_t kTwoPart = 0x08;
constexpr int32_t kZwnj = 0x200C;
constexpr int32_t kZwj = 0x200D;

uint32_t indicClassOf(uint32_t category) {
  return category & 7;
}
bool isRephForm(uint32_t form) {
  return (form & 0x17) == 0x11;
}
bool hasSpecialForm(uint32_t form) {
  const uint32_t special = form & 0xC7;
  return special == 0x41 || special == 0x81 || special == 0xC1;
}
bool isShifterForm(uint32_t form) {
  return (form & 0x47) == 0x45;
}

int32_t indicCharAt(const GlyphBuffer* b, int32_t i) {
  return GlyphBuffer::isCharacter(b, i) ? GlyphBuffer::glyph(b, i) : -1;
}
uint32_t categoryAt(const GlyphBuffer* b, int32_t i) {
  const int32_t c = indicCharAt(b, i);
  return c < 0 ? 0 : indicCategoryOf(c);
}
bool isJoinerAt(const GlyphBuffer* b, int32_t i) {
  const int32_t c = indicCharAt(b, i);
  return c == kZwj || c == kZwnj;
}

// The category of slot i after a two-part sign there was split; the cluster and range ends move with it.
uint32_t splitCategoryAt(GlyphBuffer* b, int32_t i, int32_t* clusterEnd, int32_t* end) {
  uint32_t category = categoryAt(b, i);
  if (category & kTwoPart) {
    const int32_t added = splitIndicVowel(b, i, indicCharAt(b, i));
    *clusterEnd += added;
    *end += added;
    category = categoryAt(b, i);
  }
  return category;
}

// A joiner at slot i is removed; its mask (1 for ZWJ, 0 for ZWNJ), or -1 when slot i holds none.
int32_t takeJoiner(GlyphBuffer* b, int32_t i, int32_t* clusterEnd, int32_t* end) {
  if (i >= *clusterEnd || !isJoinerAt(b, i)) return -1;
  const int32_t mask = indicCharAt(b, i) == kZwj ? 1 : 0;
  GlyphBuffer::removeSlot(b, i);
  --*clusterEnd;
  --*end;
  return mask;
}

// One syllable [c, e) of characters; the new end of the range.
int32_t analyseSyllable(GlyphBuffer* b, int32_t c, int32_t e, int32_t end, int32_t* syllableEnd) {
  // Consonant part.
  int32_t shifter = -1;
  int32_t i = c;
  while (i < e) {
    const uint32_t category = splitCategoryAt(b, i, &e, &end);
    const uint32_t cls = indicClassOf(category);
    if (cls == kClassOther || cls == kClassMatra || cls == kClassModifier) break;
    GlyphBuffer::setShapingForm(b, i, 1);
    int32_t j = i + 1;
    int32_t m = 3;
    const int32_t joiner = takeJoiner(b, j, &e, &end);
    if (joiner >= 0) m = joiner;
    if (j < e && indicClassOf(categoryAt(b, j)) == kClassNukta) {
      GlyphBuffer::setLigatureMask(b, j, 3);
      const uint32_t form = m == 0 ? 0x25 : categoryAt(b, j);
      GlyphBuffer::setShapingForm(b, j, form);
      // A shifter after a non-joiner keeps its form for good: it is not remembered.
      if (isShifterForm(form)) shifter = j;
      j = i + 2;
      m = 3;
    }
    GlyphBuffer::setLigatureMask(b, j, static_cast<uint32_t>(m));
    if (j < e && indicClassOf(categoryAt(b, j)) == kClassVirama) {
      GlyphBuffer::setShapingForm(b, j, 2);
      const int32_t after = takeJoiner(b, j + 1, &e, &end);
      if (after >= 0) {
        GlyphBuffer::setLigatureMask(b, j, static_cast<uint32_t>(after));
        GlyphBuffer::setLigatureMask(b, j + 1, 0);
      } else {
        GlyphBuffer::setLigatureMask(b, j + 1, 3);
      }
      ++j;
    }
    i = j;
  }
  const int32_t consonantEnd = i;
  int32_t partStart = c;
  int32_t partEnd = consonantEnd;

  // A syllable-final virama forms no half form.
  const int32_t last = consonantEnd - 1;
  if (consonantEnd - c > 1 && indicClassOf(categoryAt(b, last)) == kClassVirama &&
      GlyphBuffer::ligatureMask(b, last) == 3 && GlyphBuffer::ligatureMask(b, last + 1) == 3) {
    GlyphBuffer::setLigatureMask(b, last, 0);
  }

  // Reph: a reph-forming Ra and its virama at the syllable's start, not held apart by a joiner.
  if (partEnd - partStart > 1 && isRephForm(categoryAt(b, c)) &&
      indicClassOf(categoryAt(b, c + 1)) == kClassVirama && GlyphBuffer::ligatureMask(b, c + 1) == 3) {
    const uint32_t ra = categoryAt(b, c);
    GlyphBuffer::setShapingForm(b, c, ra);
    GlyphBuffer::setShapingForm(b, c + 1, ra);
    partStart += 2;
  }

  // Trailing virama-consonant pairs that form below-base, post-base or pre-base forms.
  while (partEnd - partStart >= 2) {
    const uint32_t consonant = categoryAt(b, partEnd - 1);
    if (!hasSpecialForm(consonant) || indicClassOf(categoryAt(b, partEnd - 2)) != kClassVirama ||
        GlyphBuffer::ligatureMask(b, partEnd - 1) != 3) {
      break;
    }
    GlyphBuffer::setShapingForm(b, partEnd - 2, consonant & ~0x10u);
    GlyphBuffer::setShapingForm(b, partEnd - 1, consonant & ~0x10u);
    partEnd -= 2;
  }

  if (shifter >= 0) {
    GlyphBuffer::moveSlots(b, shifter, shifter + 1, consonantEnd);
    shifter = consonantEnd - 1 >= c && isShifterForm(GlyphBuffer::shapingForm(b, consonantEnd - 1))
                  ? consonantEnd - 1
                  : -1;
  }

  // Vowel part.
  for (int32_t k = consonantEnd; k < e; ++k) {
    const uint32_t category = splitCategoryAt(b, k, &e, &end);
    if (shifter >= 0 && (category & 0x37) == 0x24) GlyphBuffer::setShapingForm(b, shifter, 0x35);
    GlyphBuffer::setShapingForm(b, k, category);
    const int32_t joiner = takeJoiner(b, k + 1, &e, &end);
    GlyphBuffer::setLigatureMask(b, k + 1, joiner >= 0 ? static_cast<uint32_t>(joiner) : 3);
  }
  *syllableEnd = e;
  return end;
}

// --- reordering

// The run of `count` slots at `start` moved to `target`: inserted at it when it lies before the run, just
// before the slot that stood there when it lies after.
void moveRun(GlyphBuffer* b, int32_t start, int32_t count, int32_t target) {
  if (count <= 2) {
    GlyphBuffer::moveSlots(b, start, start + count, target);
    return;
  }
  for (int32_t k = 0; k < count; ++k) GlyphBuffer::moveSlots(b, start, start + 1, target);
}

void moveSlotTo(GlyphBuffer* b, int32_t i, int32_t target) {
  GlyphBuffer::moveSlots(b, i, i + 1, target);
}

// The syllable [v, e) into visual order (see the counters' targets below).
void reorderSyllable(GlyphBuffer* b, int32_t v, int32_t e) {
  int32_t r = 0;
  uint32_t rephForm = 0;
  if (v < e && isRephForm(GlyphBuffer::shapingForm(b, v))) {
    r = 1;
    if (v + 1 < e && isRephForm(GlyphBuffer::shapingForm(b, v + 1))) {
      while (v + r < e && isRephForm(GlyphBuffer::shapingForm(b, v + r))) ++r;
      if (v + r == e) return;
    }
    rephForm = GlyphBuffer::shapingForm(b, v);
  }
  int32_t P = 0, S = 0, F = 0, B = 0, Q = 0, N = 0;
  int32_t xa = 0, xb = 0, xp = 0, ub = 0, mb = 0, ua = 0, up = 0, ma = 0, mp = 0;
  int32_t lastVirama = -1;
  int32_t k = v + r;

  // Base part. A reph before a base part holding a virama stays where it is: from that virama on it counts
  // as part of the base.
  for (; k < e; ++k) {
    const uint32_t form = GlyphBuffer::shapingForm(b, k);
    const uint32_t cls = indicClassOf(form);
    if (form != 1 && cls != kClassOther && cls != kClassNukta && cls != kClassVirama) break;
    if (cls == kClassVirama) {
      lastVirama = k;
      if (r > 0) {
        F += r;
        r = 0;
      }
    }
    ++F;
  }

  // Special forms.
  for (; k < e && hasSpecialForm(GlyphBuffer::shapingForm(b, k)); ++k) {
    switch (GlyphBuffer::shapingForm(b, k) & 0xC7) {
      case 0x41:
        moveSlotTo(b, k, v + r + P + F + B);
        ++B;
        break;
      case 0x81:
        moveSlotTo(b, k, v + r + P + F + B + Q);
        ++Q;
        break;
      default:
        if (lastVirama < 0) {
          moveSlotTo(b, k, v + r + P);
          ++P;
        } else {
          moveSlotTo(b, k, ++lastVirama);
          ++F;
        }
        break;
    }
  }

  // Nukta part.
  for (; k < e && indicClassOf(GlyphBuffer::shapingForm(b, k)) == kClassNukta; ++k) ++N;

  // Vowel part: every target counts the slots already placed before it, so each move goes backwards.
  for (; k < e; ++k) {
    const uint32_t form = GlyphBuffer::shapingForm(b, k);
    const bool flagged = (form & 0x47) == 0x44;
    const int32_t base = v + r + P + S + F;
    const int32_t flaggedEnd = base + xa + xb + xp;
    const int32_t belowEnd = flaggedEnd + B + N;
    switch (form & 0x37) {
      case 0x04:
        if (lastVirama < 0) {
          moveSlotTo(b, k, v + r + S);
          ++S;
        } else {
          moveSlotTo(b, k, ++lastVirama);
          ++F;
        }
        break;
      case 0x24:
        if (flagged) {
          moveSlotTo(b, k, base + xa);
          ++xa;
        } else {
          moveSlotTo(b, k, belowEnd + ub + mb + ua);
          ++ua;
        }
        break;
      case 0x34:
        if (flagged) {
          moveSlotTo(b, k, base + xa + xb);
          ++xb;
        } else {
          moveSlotTo(b, k, belowEnd + ub);
          ++ub;
        }
        break;
      case 0x14:
        if (flagged) {
          moveSlotTo(b, k, base + xa + xb + xp);
          ++xp;
        } else {
          moveSlotTo(b, k, belowEnd + ub + mb + ua + Q + up);
          ++up;
        }
        break;
      case 0x36:
        moveSlotTo(b, k, belowEnd + ub + mb);
        ++mb;
        break;
      case 0x26:
        moveSlotTo(b, k, belowEnd + ub + mb + ua + Q + up + ma);
        ++ma;
        break;
      case 0x16:
        moveSlotTo(b, k, belowEnd + ub + mb + ua + Q + up + ma + mp);
        ++mp;
        break;
      default:
        break;
    }
  }

  // The reph: after the below and above parts, and for a Devanagari-type Ra after the post parts too.
  if (r > 0) {
    int32_t target = v + r + P + S + F + xa + xb + xp + B + N + ub + mb + ua;
    if ((rephForm & 0x37) == 0x31) target += Q + up;
    moveRun(b, v, r, target);
  }
}

// --- the feature stages

// Every listed slot passes the test.
template <typename Test>
bool everyListed(const GlyphBuffer* b, const int32_t* p, uint32_t n, Test test) {
  for (uint32_t k = 0; k < n; ++k) {
    if (!test(GlyphBuffer::shapingForm(b, p[k]))) return false;
  }
  return true;
}

// Every joint inside the match, the source marks from the first position plus one to the last, passes.
template <typename Test>
bool everyJointInside(const GlyphBuffer* b, const int32_t* p, uint32_t n, Test test) {
  if (n == 0) return true;
  for (int32_t i = p[0] + 1; i <= p[n - 1]; ++i) {
    if (!test(GlyphBuffer::ligatureMask(b, i))) return false;
  }
  return true;
}

bool jointsFull(const GlyphBuffer* b, const int32_t* p, uint32_t n, uint32_t) {
  return everyJointInside(b, p, n, [](uint32_t m) { return m == 3; });
}
bool jointsOpen(const GlyphBuffer* b, const int32_t* p, uint32_t n, uint32_t) {
  return everyJointInside(b, p, n, [](uint32_t m) { return m != 0; });
}
bool akhandPredicate(const GlyphBuffer* b, const int32_t* p, uint32_t n, uint32_t a) {
  return everyListed(b, p, n, [](uint32_t f) { return indicClassOf(f) == 1 || indicClassOf(f) == 2; }) &&
         jointsFull(b, p, n, a);
}
bool rephPredicate(const GlyphBuffer* b, const int32_t* p, uint32_t n, uint32_t) {
  return everyListed(b, p, n, isRephForm);
}
bool preBasePredicate(const GlyphBuffer* b, const int32_t* p, uint32_t n, uint32_t) {
  return everyListed(b, p, n, [](uint32_t f) { return (f & 0xC7) == 0xC1; });
}
bool belowBasePredicate(const GlyphBuffer* b, const int32_t* p, uint32_t n, uint32_t) {
  return everyListed(b, p, n, [](uint32_t f) { return (f & 0xC7) == 0x41 || (f & 0x37) == 0x35; });
}
bool aboveBasePredicate(const GlyphBuffer* b, const int32_t* p, uint32_t n, uint32_t) {
  return everyListed(b, p, n, [](uint32_t f) { return (f & 0x37) == 0x24; });
}
bool postBasePredicate(const GlyphBuffer* b, const int32_t* p, uint32_t n, uint32_t) {
  return everyListed(b, p, n, [](uint32_t f) { return (f & 0xC7) == 0x81 || (f & 0x37) == 0x14; });
}
bool wordStartPredicate(const GlyphBuffer* b, const int32_t* p, uint32_t n, uint32_t) {
  for (uint32_t k = 0; k < n; ++k) {
    if (!SourceMark::isWordStart(GlyphBuffer::sourceMark(b, p[k]))) return false;
  }
  return true;
}

struct IndicFeature {
  uint32_t tag;
  FeaturePredicate predicate;
};

constexpr uint32_t kBelowBaseIndex = 7;
const IndicFeature kBasicForms[13] = {
    {otTag("ccmp"), nullptr},
    {otTag("locl"), nullptr},
    {otTag("nukt"), nullptr},
    {otTag("akhn"), akhandPredicate},
    {otTag("rphf"), rephPredicate},
    {otTag("rkrf"), jointsFull},
    {otTag("pref"), preBasePredicate},
    {otTag("blwf"), belowBasePredicate},
    {otTag("abvf"), aboveBasePredicate},
    {otTag("pstf"), postBasePredicate},
    {otTag("half"), jointsOpen},
    {otTag("vatu"), nullptr},
    {otTag("cjct"), jointsFull},
};
const IndicFeature kPresentationForms[7] = {
    {otTag("init"), wordStartPredicate},
    {otTag("pres"), jointsFull},
    {otTag("clig"), jointsFull},
    {otTag("abvs"), jointsOpen},
    {otTag("blws"), jointsOpen},
    {otTag("psts"), jointsOpen},
    {otTag("haln"), nullptr},
};

const uint32_t kIndicGposTags[3] = {otTag("abvm"), otTag("blwm"), otTag("dist")};
const FeatureRecord kIndicGposRecords[3] = {{nullptr, 0, 0, 0}, {nullptr, 0, 0, 0}, {nullptr, 0, 0, 0}};

void indicGposFeatures(const TypographicSettingSet* settings, uint32_t* tags, size_t tagBytes,
                       FeatureRecord* records, size_t recordBytes) {
  appendFeatureList(settings, tags, tagBytes, records, recordBytes, kIndicGposTags, kIndicGposRecords, 3);
}

// The script tag of fonts made before the newer Indic tags; a tag without an older pair stays.
uint32_t olderIndicTag(uint32_t tag) {
  constexpr uint32_t pairs[][2] = {
      {otTag("dev2"), otTag("deva")}, {otTag("bng2"), otTag("beng")}, {otTag("gjr2"), otTag("gujr")},
      {otTag("gur2"), otTag("guru")}, {otTag("knd2"), otTag("knda")}, {otTag("mlm2"), otTag("mlym")},
      {otTag("ory2"), otTag("orya")}, {otTag("tel2"), otTag("telu")}, {otTag("tml2"), otTag("taml")},
  };
  for (const auto& pair : pairs) {
    if (pair[0] == tag) return pair[1];
  }
  return tag;
}

// The syllable features change one syllable at a time: a match reaching into the next syllable is refused.
// Lookups that skip base glyphs would otherwise join, say, a vowel sign with the reph of the following
// syllable into one ligature.
int syllableFilterDecide(LayoutFilter* filter, GlyphBuffer* b, const int32_t* positions, uint32_t count,
                         const uint32_t* featureIndices, uint32_t featureCount) {
  if (count > 0) {
    for (int32_t i = positions[0] + 1; i <= positions[count - 1]; ++i) {
      if (SourceMark::isAtomStart(GlyphBuffer::sourceMark(b, i))) return 0;
    }
  }
  return featureFilterDecide(filter, b, positions, count, featureIndices, featureCount);
}

// One feature over the range, behind its condition; the new end.
int32_t applyIndicFeature(GlyphBuffer* b, int32_t first, int32_t end, FontFace* font, uint32_t script,
                          uint32_t language, uint32_t tag, FeaturePredicate predicate) {
  const FeatureRecord record{predicate, 0, 0, 0};
  FeatureFilter filter{{syllableFilterDecide}, true, &record};
  return FontFace::applyLayout(font, otTag("GSUB"), script, language, &tag, 1, b, first, end, first, end,
                               &filter.base);
}

}  // namespace

uint32_t indicCategoryOf(int32_t c) {
  if (c >= 0x0900 && c <= 0x0DFF) return kIndicCategories.at[c - 0x0900];
  if (c >= 0x1780 && c <= 0x17FF) return kKhmerCategories.at[c - 0x1780];
  return c == 0x20 || c == 0xA0 || c == 0x25CC ? 1 : 0;
}

int32_t splitIndicVowel(GlyphBuffer* b, int32_t index, int32_t c) {
  for (const TwoPartSign& sign : kTwoPartSigns) {
    if (sign.sign != c) continue;
    const int32_t parts[3] = {sign.parts[0], sign.parts[1], sign.parts[2]};
    const int32_t before = GlyphBuffer::count(b);
    GlyphBuffer::replaceWithGlyphs(b, index, parts, sign.count);
    return GlyphBuffer::count(b) - before;  // 0 when refused: the status tells
  }
  return 0;
}

int32_t analyseIndic(GlyphBuffer* b, int32_t first, int32_t end) {
  for (int32_t c = first; c < end;) {
    const int32_t e = GlyphBuffer::nextClusterStart(b, c, end);
    const int32_t ch = indicCharAt(b, c);
    if (ch >= 0 && isSeparatorChar(ch)) {
      for (int32_t q = c; q < e; ++q) {
        GlyphBuffer::setGlyph(b, q, 0x20);
        if (q > c) GlyphBuffer::setZeroAdvance(b, q, 1);
      }
      c = e;
      continue;
    }
    if (ch >= 0 && (ch < 0x20 || isDefaultIgnorable(ch))) {
      // The rest of the cluster is examined again from the slot after the control.
      const int32_t change = hideControlChar(b, first, c);
      end += change;
      c += 1 + change;
      continue;
    }
    if (ch < 0) {
      c = e;
      continue;
    }
    int32_t syllableEnd = e;
    end = analyseSyllable(b, c, e, end, &syllableEnd);
    c = syllableEnd;
  }
  return end;
}

int32_t analyseKhmer(GlyphBuffer* b, int32_t first, int32_t end) {
  for (int32_t i = first; i < end; ++i) {
    const int32_t c = indicCharAt(b, i);
    if (c != 0x17BE && c != 0x17BF && c != 0x17C0 && c != 0x17C4 && c != 0x17C5) continue;
    const int32_t parts[2] = {0x17C1, c};
    const int32_t before = GlyphBuffer::count(b);
    GlyphBuffer::replaceWithGlyphs(b, i, parts, 2);
    if (GlyphBuffer::count(b) == before) break;  // refused: the status is set
    ++end;
    ++i;
  }
  return analyseIndic(b, first, end);
}

int32_t shapeIndic(GlyphBuffer* b, int32_t first, int32_t end, int32_t deviceScale) {
  if (first >= end) return end;
  FontFace* font = GlyphBuffer::font(b, first);
  if (!font) return end;
  uint32_t script = scriptTagOfScript(GlyphBuffer::scriptIndex(b, first));
  const uint32_t language = LocaleRecord::otLanguageTag(GlyphBuffer::locale(b, first));
  const bool gsub = FontFace::hasGsub(font) != 0;
  EngineError status = 0;
  const bool newerTag = FontFace::hasScript(&status, font, 1, script) != 0;
  if (status) GlyphBuffer::setStatus(b, status);

  // Fonts of the older tags want the virama after the consonant of a below-, post- or pre-base form. A font
  // without GSUB forms nothing: its glyphs stay in logical order.
  if (!newerTag) {
    script = olderIndicTag(script);
    for (int32_t i = first; gsub && i < end;) {
      const uint32_t form = GlyphBuffer::shapingForm(b, i);
      if (hasSpecialForm(form) && !isRephForm(form) && i + 1 < end) {
        const int32_t glyph = GlyphBuffer::glyph(b, i);
        GlyphBuffer::setGlyph(b, i, GlyphBuffer::glyph(b, i + 1));
        GlyphBuffer::setGlyph(b, i + 1, glyph);
        i += 2;
      } else {
        ++i;
      }
    }
  }

  if (gsub) {
    for (uint32_t f = 0; f < 13; ++f) {
      const FeaturePredicate predicate =
          f == kBelowBaseIndex && !newerTag ? jointsFull : kBasicForms[f].predicate;
      end = applyIndicFeature(b, first, end, font, script, language, kBasicForms[f].tag, predicate);
    }
    for (int32_t v = first; v < end;) {
      const int32_t e = GlyphBuffer::nextClusterStart(b, v, end);
      reorderSyllable(b, v, e);
      v = e;
    }
    for (const IndicFeature& feature : kPresentationForms) {
      end = applyIndicFeature(b, first, end, font, script, language, feature.tag, feature.predicate);
    }
  }
  return shapeWithFeatures(b, first, end, deviceScale, script, nullptr, 0, indicGposFeatures, 3);
}

}  // namespace fontengine
