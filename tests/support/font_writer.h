// Embedded fonts written in code: DefineFont2 and DefineFont3 tag bodies (flags, name, offset and code
// tables, glyph shapes, layout with advances, bounds and kerning) through the project's `SwfWriter`, glyph
// shapes of squares, and real glyph outlines and advances of the pinned DejaVu Sans font (Debian
// fonts-dejavu-core) read through FreeType, so text fixtures measure and draw real letters. Test builds only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "player/movie/stream/synth_movie.h"

namespace tarro::testing {

using coreplayer::SwfWriter;

inline int signedBits(int32_t v) {
  int n = 2;
  while (n < 32 && (v < -(1 << (n - 1)) || v >= (1 << (n - 1)))) n++;
  return n;
}

// Shape records of one glyph (a SHAPE with one fill bit), pen positions in whole em units.
class ShapeRecords {
 public:
  ShapeRecords() {
    w_.writeBits(1, 4);  // one fill index bit
    w_.writeBits(0, 4);  // no line styles
  }
  void moveTo(int32_t x, int32_t y) {
    int n = std::max(signedBits(x), signedBits(y));
    w_.writeBits(0, 1);
    w_.writeBits(first_ ? 0x03 : 0x01, 5);  // move, and fill style 0 on the first
    w_.writeBits(static_cast<uint32_t>(n), 5);
    w_.writeBits(static_cast<uint32_t>(x), n);
    w_.writeBits(static_cast<uint32_t>(y), n);
    if (first_) w_.writeBits(1, 1);
    first_ = false;
    x_ = x;
    y_ = y;
  }
  void lineTo(int32_t x, int32_t y) {
    int32_t dx = x - x_, dy = y - y_;
    if (!dx && !dy) return;
    int n = std::max({signedBits(dx), signedBits(dy), 2});
    w_.writeBits(1, 1);
    w_.writeBits(1, 1);
    w_.writeBits(static_cast<uint32_t>(n - 2), 4);
    w_.writeBits(1, 1);  // general line
    w_.writeBits(static_cast<uint32_t>(dx), n);
    w_.writeBits(static_cast<uint32_t>(dy), n);
    x_ = x;
    y_ = y;
  }
  void curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) {
    int32_t c1 = cx - x_, c2 = cy - y_, a1 = x - cx, a2 = y - cy;
    int n = std::max({signedBits(c1), signedBits(c2), signedBits(a1), signedBits(a2), 2});
    w_.writeBits(1, 1);
    w_.writeBits(0, 1);
    w_.writeBits(static_cast<uint32_t>(n - 2), 4);
    for (int32_t v : {c1, c2, a1, a2}) w_.writeBits(static_cast<uint32_t>(v), n);
    x_ = x;
    y_ = y;
  }
  std::vector<uint8_t> finish() {
    w_.writeBits(0, 6);
    w_.flushBits();
    return w_.take();
  }

 private:
  SwfWriter w_;
  bool first_ = true;
  int32_t x_ = 0, y_ = 0;
};

struct FontGlyph {
  uint16_t code = 0;
  int16_t advance = 0;         // em units
  std::vector<uint8_t> shape;  // a SHAPE: index widths, records, end record
};

struct FontSpec {
  std::string name = "Test";
  bool define3 = true;  // em 20480 (tag 75), else DefineFont2 with em 1024 (tag 48)
  bool layout = true;
  bool smallText = false;
  bool wideOffsets = false;
  bool bold = false;
  bool italic = false;
  uint8_t language = 1;
  int16_t ascent = 0;
  int16_t descent = 0;
  int16_t leading = 0;
  std::vector<FontGlyph> glyphs;  // sorted by code
  std::vector<std::tuple<uint16_t, uint16_t, int16_t>> kerning;
};

// The tag body, beginning with the font id.
std::vector<uint8_t> fontBody(uint16_t id, const FontSpec& spec);
// A complete tag (code 75 or 48) for a movie's tag list.
std::vector<uint8_t> fontTag(uint16_t id, const FontSpec& spec);
// A square glyph of `size` em units at the origin.
std::vector<uint8_t> squareGlyph(int32_t size);
// DejaVu Sans glyphs of the given characters at em `em`, in code order; ascent and descent too.
FontSpec dejavuFont(const std::u16string& characters, bool define3 = true,
                    const std::string& name = "DejaVu");
// The DejaVu Sans file (empty when it is not installed).
std::string dejavuPath();

// A DefineFont (tag 10) of square glyphs, one for each of `codes`, and its DefineFontInfo (tag 13): the
// name, the flags byte and one-byte codes.
void infoFontTags(SwfWriter& w, uint16_t id, const std::string& name, uint8_t flags,
                  const std::string& codes);
// A glyph of a text record: its index in the font and its advance (twips).
struct TextGlyph {
  uint32_t index;
  int32_t advance;
};
// A DefineText (tag 11) of one record of `glyphs` (at most 255) in the font at `height` twips and `rgb`, the
// pen starting at the origin.
void glyphTextTag(SwfWriter& w, uint16_t id, uint16_t font, const std::vector<TextGlyph>& glyphs,
                  uint32_t rgb, uint16_t height);
// The glyphs of `text` (one byte a character) in the font file at `path` with their advances in twips at
// `height` twips, read through FreeType: a DefineText of a DefineFont4 font names glyph indices. Empty when
// the file cannot be read.
std::vector<TextGlyph> fontFileGlyphs(const std::string& path, const std::string& text, int32_t height);
// A DefineFont4 (tag 91) `fontId` named `name` over the bytes of the font file at `path`, and a DefineText
// `textId` of `text` in it at `height` twips and `rgb`, its glyphs read from the file.
void embeddedFontTextTags(SwfWriter& w, uint16_t fontId, const char* name, const std::string& path,
                          const std::vector<uint8_t>& bytes, uint16_t textId, const std::string& text,
                          uint32_t rgb, uint16_t height);
// A DefineText (tag 11) of one record of `text` in the font at 24 pixels and `rgb`, glyph i being the font's
// code i (`codes`); each glyph advances `advance` twips.
void staticTextTag(SwfWriter& w, uint16_t id, uint16_t font, const std::string& codes,
                   const std::string& text, uint32_t rgb, int32_t advance = 300);

}  // namespace tarro::testing
