// What scripts read of a static-text node glyph by glyph: the glyph under or nearest to a point, the run
// record of each glyph of a range, and the characters of a range through the fonts' code tables. All go
// through the glyph walk, so the same bounds checks hold for every one of them.
#pragma once

#include <cstdint>
#include <string>

namespace coreplayer {

class SObject;
struct CharacterDef;

// The glyph whose layout box holds (x, y) (twips in the node's parent space; edges included): base + its
// text index, -1 without one. With `bestDistance`, every glyph whose box centre lies within 32766 twips on
// both axes and nearer than *bestDistance (squared twips) stores that distance and base + its index in
// *bestIndex, so several nodes can be searched in turn.
int32_t hitTestText(SObject* node, int32_t x, int32_t y, int32_t base, double* bestDistance,
                    int32_t* bestIndex);

// One glyph as a run record. Lengths are pixels; the matrix components are per 1024 units of height.
struct GlyphRunInfo {
  std::string font;
  uint32_t color = 0;  // 0xAARRGGBB
  int32_t indexInRun = 0;
  double height = 0;
  double a = 0, b = 0, c = 0, d = 0;
  double tx = 0, ty = 0;
  bool selected = false;
  bool hasCorners = false;
  // (xmin, ymin), (xmax, ymin), (xmax, ymax), (xmin, ymax) of the layout box, x then y.
  double corners[8] = {};
};

// The script side: one new record object, its properties in the order "font", "color", "indexInRun",
// "height", "matrix_a" .. "matrix_d", "matrix_tx", "matrix_ty", "selected" and, with corners, "corner0x",
// "corner0y" .. "corner3y". False stops the walk.
class GlyphRunSink {
 public:
  virtual ~GlyphRunSink() = default;
  virtual bool append(const GlyphRunInfo& run) = 0;
};

// A run record for every glyph with a font whose text index lies in first..last. Only for static text of a
// movie that belongs to a player. False when the walk fails or stops; a font name that cannot be read asks
// the player to quit.
bool getTextRunInfo(SObject* node, int32_t first, int32_t last, GlyphRunSink& sink);

// The characters of glyphs first..last (clamped to the glyphs) as UTF-16. With `lineBreak`, a text record
// that lies more than its height below the one before starts a new line and the string is written between
// the lines inside the range (*lineBreakSeen set when the text has such a line). False, with `out`
// emptied, when a font is wrong, font info is missing, a code lies outside its table, a record is truncated,
// the text has no glyphs, or a glyph gave no character.
bool getStaticText(SObject* node, int32_t first, int32_t last, const char16_t* lineBreak, std::u16string* out,
                   bool* lineBreakSeen);

// The character code of a glyph of a DefineFont4 font through the font engine's reverse code table;
// 0xFFFF without an engine font or a code.
uint16_t fontCodeForGlyph(CharacterDef* font, int32_t glyph);

}  // namespace coreplayer
