// Embedded fonts written in code: DefineFont2 and DefineFont3 tag bodies (flags, name, offset and code
// tables, glyph shapes, layout with advances, bounds and kerning) through the project's `SwfWriter`, glyph
// shapes of squares, and real glyph outlines and advances of the pinned DejaVu Sans font (Debian
// fonts-dejavu-core) read through FreeType, so text fixtures measure and draw real letters. Test builds only.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace tarro::testing {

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

}  // namespace tarro::testing
