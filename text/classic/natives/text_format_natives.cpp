// TextFormat's natives: 38 property accessors over the object's format record. Every getter answers null
// while its presence bit is clear (display has none); setters of Object-typed properties clear the bit for
// null and undefined and leave the stored value.
#include <cmath>
#include <limits>
#include <vector>

#include "scripts_platform/scripts_platform_natives.h"
#include "text/classic/natives/text_natives.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace {

using coreplayer::TextFormatObject;
using korvex::Atom;
using textclassic::TextFormatRecord;
namespace tn = coreplayer::text_natives;

// ToNumber rounded to the nearest integer (halves to even), as a 64-bit integer (NaN 0), its low 32 bits.
int32_t roundedInt(double v) {
  if (std::isnan(v)) return 0;
  double r = std::nearbyint(v);
  int64_t wide = r >= 9.2233720368547758e18    ? std::numeric_limits<int64_t>::max()
                 : r <= -9.2233720368547758e18 ? std::numeric_limits<int64_t>::min()
                                               : static_cast<int64_t>(r);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
}

TextFormatRecord& recordOf(TextFormatObject* self) {
  return self->record;
}

Atom intGet(TextFormatObject* self, uint32_t bit, int32_t TextFormatRecord::*field) {
  const TextFormatRecord& r = recordOf(self);
  return r.has(bit) ? korvex::intToAtom(r.*field) : korvex::kNullObjectAtom;
}

void intSet(TextFormatObject* self, uint32_t bit, int32_t TextFormatRecord::*field, Atom value) {
  TextFormatRecord& r = recordOf(self);
  if (korvex::isNullOrUndefined(value)) return r.set(bit, false);
  r.*field = roundedInt(korvex::AvmCore::toNumber(value));
  r.set(bit, true);
}

Atom boolGet(TextFormatObject* self, uint32_t bit, bool TextFormatRecord::*field) {
  const TextFormatRecord& r = recordOf(self);
  return r.has(bit) ? korvex::booleanAtom(r.*field) : korvex::kNullObjectAtom;
}

void boolSet(TextFormatObject* self, uint32_t bit, bool TextFormatRecord::*field, Atom value) {
  TextFormatRecord& r = recordOf(self);
  if (korvex::isNullOrUndefined(value)) return r.set(bit, false);
  r.*field = korvex::AvmCore::toBoolean(value);
  r.set(bit, true);
}

korvex::String* stringGet(TextFormatObject* self, uint32_t bit, std::u16string TextFormatRecord::*field) {
  const TextFormatRecord& r = recordOf(self);
  return r.has(bit) ? tn::stringOf(self, r.*field) : nullptr;
}

void stringSet(TextFormatObject* self, uint32_t bit, std::u16string TextFormatRecord::*field,
               korvex::String* value) {
  TextFormatRecord& r = recordOf(self);
  if (!value) return r.set(bit, false);
  r.*field = tn::unitsOf(value);
  r.set(bit, true);
}

// The names of the codes of align (0 left, 1 right, 2 center, 3 justify) and display.
constexpr const char* kAlignNames[] = {"left", "right", "center", "justify"};
constexpr const char* kDisplayNames[] = {"block", "inline", "none"};

}  // namespace

namespace scripts_platform::natives {

using R = TextFormatRecord;

korvex::String* TextFormat_get_align(TextFormatObject* self) {
  const R& r = recordOf(self);
  if (!r.has(R::kAlign) || r.align < 0 || r.align > 3) return nullptr;
  return tn::coreOf(self)->internConstantString(kAlignNames[r.align]);
}

void TextFormat_set_align(TextFormatObject* self, korvex::String* value) {
  R& r = recordOf(self);
  if (!value) return r.set(R::kAlign, false);
  // Compared in the order left, center, right, justify, letter case kept.
  static constexpr int32_t kOrder[] = {0, 2, 1, 3};
  for (int32_t code : kOrder) {
    if (!value->equalsLatin1(kAlignNames[code])) continue;
    r.align = code;
    r.set(R::kAlign, true);
    return;
  }
  tn::throwNotAccepted(self, "align");
}

Atom TextFormat_get_blockIndent(TextFormatObject* self) {
  return intGet(self, R::kBlockIndent, &R::blockIndent);
}
void TextFormat_set_blockIndent(TextFormatObject* self, Atom value) {
  intSet(self, R::kBlockIndent, &R::blockIndent, value);
}
Atom TextFormat_get_bold(TextFormatObject* self) {
  return boolGet(self, R::kBold, &R::bold);
}
void TextFormat_set_bold(TextFormatObject* self, Atom value) {
  boolSet(self, R::kBold, &R::bold, value);
}
Atom TextFormat_get_bullet(TextFormatObject* self) {
  return boolGet(self, R::kBullet, &R::bullet);
}
void TextFormat_set_bullet(TextFormatObject* self, Atom value) {
  boolSet(self, R::kBullet, &R::bullet, value);
}

Atom TextFormat_get_color(TextFormatObject* self) {
  const R& r = recordOf(self);
  return r.has(R::kColor) ? tn::coreOf(self)->uintToAtom(r.color) : korvex::kNullObjectAtom;
}

void TextFormat_set_color(TextFormatObject* self, Atom value) {
  R& r = recordOf(self);
  if (korvex::isNullOrUndefined(value)) return r.set(R::kColor, false);
  r.color = static_cast<uint32_t>(korvex::AvmCore::toInt32(value));
  r.set(R::kColor, true);
}

korvex::String* TextFormat_get_display(TextFormatObject* self) {
  const R& r = recordOf(self);
  if (r.display < 0 || r.display > 2) return nullptr;
  return tn::coreOf(self)->internConstantString(kDisplayNames[r.display]);
}

void TextFormat_set_display(TextFormatObject* self, korvex::String* value) {
  tn::requireNonNull(self, value, "display");
  R& r = recordOf(self);
  r.display = R::kUnrecognised;
  for (int32_t code = 0; code < 3; code++)
    if (value->equalsLatin1(kDisplayNames[code])) r.display = code;
}

korvex::String* TextFormat_get_font(TextFormatObject* self) {
  return stringGet(self, R::kFont, &R::font);
}

void TextFormat_set_font(TextFormatObject* self, korvex::String* value) {
  R& r = recordOf(self);
  if (!value) return r.set(R::kFont, false);
  std::u16string units = tn::unitsOf(value);
  r.setFontName(units.data(), units.size());
}

Atom TextFormat_get_indent(TextFormatObject* self) {
  return intGet(self, R::kIndent, &R::indent);
}
void TextFormat_set_indent(TextFormatObject* self, Atom value) {
  intSet(self, R::kIndent, &R::indent, value);
}
Atom TextFormat_get_italic(TextFormatObject* self) {
  return boolGet(self, R::kItalic, &R::italic);
}
void TextFormat_set_italic(TextFormatObject* self, Atom value) {
  boolSet(self, R::kItalic, &R::italic, value);
}
Atom TextFormat_get_kerning(TextFormatObject* self) {
  return boolGet(self, R::kKerning, &R::kerning);
}
void TextFormat_set_kerning(TextFormatObject* self, Atom value) {
  boolSet(self, R::kKerning, &R::kerning, value);
}
Atom TextFormat_get_leading(TextFormatObject* self) {
  return intGet(self, R::kLeading, &R::leading);
}
void TextFormat_set_leading(TextFormatObject* self, Atom value) {
  intSet(self, R::kLeading, &R::leading, value);
}
Atom TextFormat_get_leftMargin(TextFormatObject* self) {
  return intGet(self, R::kLeftMargin, &R::leftMargin);
}
void TextFormat_set_leftMargin(TextFormatObject* self, Atom value) {
  intSet(self, R::kLeftMargin, &R::leftMargin, value);
}

Atom TextFormat_get_letterSpacing(TextFormatObject* self) {
  const R& r = recordOf(self);
  return r.has(R::kLetterSpacing) ? tn::coreOf(self)->doubleToAtom(r.letterSpacing) : korvex::kNullObjectAtom;
}

void TextFormat_set_letterSpacing(TextFormatObject* self, Atom value) {
  R& r = recordOf(self);
  if (korvex::isNullOrUndefined(value)) return r.set(R::kLetterSpacing, false);
  r.letterSpacing = korvex::AvmCore::toNumber(value);
  r.set(R::kLetterSpacing, true);
}

Atom TextFormat_get_rightMargin(TextFormatObject* self) {
  return intGet(self, R::kRightMargin, &R::rightMargin);
}
void TextFormat_set_rightMargin(TextFormatObject* self, Atom value) {
  intSet(self, R::kRightMargin, &R::rightMargin, value);
}
Atom TextFormat_get_size(TextFormatObject* self) {
  return intGet(self, R::kSize, &R::size);
}
void TextFormat_set_size(TextFormatObject* self, Atom value) {
  intSet(self, R::kSize, &R::size, value);
}

korvex::ArrayObject* TextFormat_get_tabStops(TextFormatObject* self) {
  const R& r = recordOf(self);
  if (!r.has(R::kTabStops)) return nullptr;
  korvex::ArrayObject* out = korvex::ArrayClass::of(self->toplevel())->newArray();
  for (size_t i = 0; i < r.tabStops.size(); i++)
    out->setUintProperty(static_cast<uint32_t>(i), korvex::intToAtom(r.tabStops[i]));
  return out;
}

void TextFormat_set_tabStops(TextFormatObject* self, korvex::ArrayObject* value) {
  R& r = recordOf(self);
  if (!value) return r.set(R::kTabStops, false);
  const uint32_t n = value->getLengthProperty();
  if (n == 0) {
    r.tabStops.clear();
    return;
  }
  if (n > 0x3FFFFFFF) return;
  std::vector<int32_t> stops(n);
  for (uint32_t i = 0; i < n; i++)
    stops[i] = roundedInt(korvex::AvmCore::toNumber(value->getUintProperty(i)));
  r.setTabStops(stops.data(), static_cast<int32_t>(n));
}

korvex::String* TextFormat_get_target(TextFormatObject* self) {
  return stringGet(self, R::kTarget, &R::target);
}
void TextFormat_set_target(TextFormatObject* self, korvex::String* value) {
  stringSet(self, R::kTarget, &R::target, value);
}
Atom TextFormat_get_underline(TextFormatObject* self) {
  return boolGet(self, R::kUnderline, &R::underline);
}
void TextFormat_set_underline(TextFormatObject* self, Atom value) {
  boolSet(self, R::kUnderline, &R::underline, value);
}
korvex::String* TextFormat_get_url(TextFormatObject* self) {
  return stringGet(self, R::kUrl, &R::url);
}
void TextFormat_set_url(TextFormatObject* self, korvex::String* value) {
  stringSet(self, R::kUrl, &R::url, value);
}

}  // namespace scripts_platform::natives
