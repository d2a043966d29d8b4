// Feeds arbitrary bytes to the shape reader: the first byte picks the reader's options (alpha colours, the
// line-style format, lenient indices, the matrix), the rest is read as style arrays and shape records until
// the end record or an error. Also reads the bytes as an outline font's glyph tables. Every read must stay
// inside the bytes (a private copy, so the sanitizer sees any read past them) and the loop must end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "player/movie/swf/font_glyphs.h"
#include "player/movie/swf/shape_parser.h"
#include "player/movie/swf/swf_data_ref.h"
#include "player/movie/timeline/character_def.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace coreplayer;
  if (size < 1 || size > 1 << 16) return 0;
  uint8_t options = data[0];
  std::vector<uint8_t> bytes(data + 1, data + size);
  MATRIX m = options & 0x08 ? MATRIX::scaleFloat(-3.5f, 0.25f) : MATRIX::identity();
  {
    ShapeParser p(nullptr, nullptr, bytes.data(), 0, static_cast<int32_t>(bytes.size()), m);
    p.hasAlpha = options & 0x01;
    p.lineStyleMode = static_cast<uint8_t>((options >> 1) % 3);
    p.lenientIndices = options & 0x10;
    if (p.readStyles()) {
      ShapeEdgeRecord e;
      // Each record takes at least six bits: the loop ends within the data.
      for (int records = 0; records < (1 << 20); records++) {
        int r = p.readShapeRecord(&e, nullptr);
        if (r == ShapeParser::kEnd || p.failed()) break;
      }
    }
  }
  // The same bytes as a font character's data.
  std::vector<uint8_t> padded(1, 0);
  padded.insert(padded.end(), bytes.begin(), bytes.end());
  CharacterDef font;
  font.init(nullptr, 1, kFontChar, options & 0x20 ? 75 : 10);
  SwfDataRef::create(&font.heldData, padded.data(), static_cast<int32_t>(padded.size()));
  font.filePosition = 1;
  font.dataLength = static_cast<int32_t>(bytes.size());
  FontGlyphTable table;
  if (FontGlyphTable::read(&font, &table)) {
    for (int32_t i = 0; i < table.glyphCount && i < 4096; i++) {
      bool corrupt;
      int32_t at = table.glyphShape(i, &corrupt);
      if (at >= table.length) std::abort();
      table.glyphCode(i);
    }
  }
  font.destroy();
  return 0;
}
