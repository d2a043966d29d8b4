// The shaping roads the HarfBuzz comparison and the benchmarks run side by side: the engine's (paragraph
// analysis, the script's shaper pair with glyph mapping between its steps; or the whole placement road) and
// hb_shape's, each giving glyphs with advances and offsets in font units, in logical order.
#pragma once

#include <hb.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "text/engine/fontengine/face/char_data.h"
#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/fontengine/face/locale_table.h"
#include "text/engine/layout/paragraph_analysis.h"
#include "text/engine/layout/placement.h"
#include "text/engine/layout/shapers/script_shapers.h"

namespace fonttest {

inline std::vector<uint8_t> readFontFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct ShapedGlyph {
  uint32_t glyph;
  int32_t advance, yAdvance, xOffset, yOffset;
};

// The glyphs of [0, end) with their positions; the buffer's status goes to `status` and the buffer is
// destroyed.
inline std::vector<ShapedGlyph> takeShapedGlyphs(fontengine::GlyphBuffer* b, int32_t end,
                                                 fontengine::EngineError* status) {
  using fontengine::GlyphBuffer;
  std::vector<ShapedGlyph> out;
  for (int32_t i = 0; i < end; ++i) {
    out.push_back({static_cast<uint32_t>(GlyphBuffer::glyph(b, i)), GlyphBuffer::advance(b, i),
                   GlyphBuffer::yAdvance(b, i), GlyphBuffer::xPlacement(b, i),
                   GlyphBuffer::yPlacement(b, i)});
  }
  fontengine::setEngineError(status, GlyphBuffer::status(b));
  GlyphBuffer::destroy(b);
  return out;
}

// The text as one paragraph at the level, analysed (clusters, words, scripts, bidi levels).
inline fontengine::GlyphBuffer* analysedParagraph(fontengine::EngineAllocator* allocator,
                                                  const std::u16string& text, int32_t level,
                                                  fontengine::EngineError* status) {
  using fontengine::GlyphBuffer;
  GlyphBuffer* b = GlyphBuffer::create(allocator, status, static_cast<uint32_t>(level));
  GlyphBuffer::appendText(b, reinterpret_cast<const uint16_t*>(text.data()), 0,
                          static_cast<uint32_t>(text.size()), fontengine::nextCodePoint, 0);
  fontengine::analyseParagraphs(b, 0, GlyphBuffer::count(b));
  return b;
}

// One paragraph of one script at the requested level, every slot in `rotation`; the run's status goes to
// `status`.
inline std::vector<ShapedGlyph> shapeWithEngine(fontengine::EngineAllocator* allocator,
                                                fontengine::FontFace* face, const std::u16string& text,
                                                int32_t level, uint32_t rotation,
                                                fontengine::EngineError* status) {
  using fontengine::GlyphBuffer;
  GlyphBuffer* b = analysedParagraph(allocator, text, level, status);
  int32_t end = GlyphBuffer::count(b);
  for (int32_t i = 0; i < end; ++i) {
    GlyphBuffer::setFont(b, i, face);
    GlyphBuffer::setTextRotation(b, i, rotation);
  }
  const fontengine::ScriptShaper& shaper =
      fontengine::scriptShapers[fontengine::shaperKindOfScript(GlyphBuffer::scriptIndex(b, 0))];
  end = shaper.analyse(b, 0, end);
  for (int32_t i = 0; i < end; ++i) {
    if (!GlyphBuffer::isCharacter(b, i)) continue;
    const uint32_t c = static_cast<uint32_t>(GlyphBuffer::glyph(b, i));
    GlyphBuffer::setGlyph(b, i, static_cast<int32_t>(fontengine::FontFace::glyphIndex(status, face, c)));
    GlyphBuffer::setSlotKind(b, i, fontengine::kSlotGlyph);
  }
  end = shaper.shape(b, 0, end, 0);
  return takeShapedGlyphs(b, end, status);
}

// The whole placement road: paragraph analysis, then `shapeAndPlaceRuns` (runs by script and level, cluster
// mapping with the fallback table, shaping, conversion to layout units) with deviceScale 0. The point size is
// the font's units per em, so layout units are font units.
inline std::vector<ShapedGlyph> placeWithEngine(fontengine::EngineAllocator* allocator,
                                                fontengine::FontFace* face, const std::u16string& text,
                                                int32_t level, fontengine::FallbackFontTable* fallbackFonts,
                                                fontengine::EngineError* status) {
  using fontengine::GlyphBuffer;
  GlyphBuffer* b = analysedParagraph(allocator, text, level, status);
  int32_t end = GlyphBuffer::count(b);
  const int32_t unitsPerEm = static_cast<int32_t>(fontengine::FontFace::unitsPerEm(status, face));
  for (int32_t i = 0; i < end; ++i) {
    GlyphBuffer::setFont(b, i, face);
    GlyphBuffer::setPointSize(b, i, unitsPerEm);
    GlyphBuffer::setLocale(b, i, fontengine::localeForTag("", 0));
  }
  end = fontengine::shapeAndPlaceRuns(b, 0, end, fallbackFonts, 0);
  return takeShapedGlyphs(b, end, status);
}

inline std::vector<ShapedGlyph> shapeWithHarfBuzz(hb_font_t* font, const std::u16string& text,
                                                  hb_script_t script, hb_direction_t direction,
                                                  const std::vector<hb_feature_t>& features = {}) {
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()),
                      0, static_cast<int>(text.size()));
  hb_buffer_set_script(buffer, script);
  hb_buffer_set_direction(buffer, direction);
  hb_buffer_set_language(buffer, hb_language_from_string("dflt", -1));
  hb_shape(font, buffer, features.data(), static_cast<unsigned>(features.size()));
  unsigned n = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
  std::vector<ShapedGlyph> out;
  for (unsigned i = 0; i < n; ++i) {
    out.push_back({info[i].codepoint, pos[i].x_advance, pos[i].y_advance, pos[i].x_offset, pos[i].y_offset});
  }
  if (direction == HB_DIRECTION_RTL) std::reverse(out.begin(), out.end());
  hb_buffer_destroy(buffer);
  return out;
}

}  // namespace fonttest
