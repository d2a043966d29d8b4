// Shaping and placement of a paragraph's runs: runs of one script and one bidi level analysed by their script
// shaper, every cluster mapped to glyphs of the slot's font or of a fallback font (spaces synthesized where a
// font lacks a space character), sub-runs of one font and format shaped, cursive chains made absolute, and
// everything converted from font units to layout units (1/2048 pixel) at the slot's point size; inline
// graphics and nested groups get their extents. Baselines are aligned once a line is composed.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/fontengine/platform/fallback_fonts.h"
#include "text/engine/layout/glyph_buffer.h"

namespace fontengine {

// The new end. fallbackFonts may be none; deviceScale as for the shapers (147456 or 0).
int32_t shapeAndPlaceRuns(GlyphBuffer* buffer, int32_t first, int32_t end, FallbackFontTable* fallbackFonts,
                          int32_t deviceScale);
// The slots the cluster [first, end) occupies after mapping, 0 when the font cannot show it.
int32_t mapClusterToGlyphs(GlyphBuffer* buffer, int32_t first, int32_t end, FontFace* font);
// As mapClusterToGlyphs with the fonts the table offers; the winning font's slots get the fallbackFont flag.
int32_t mapClusterWithFallback(GlyphBuffer* buffer, int32_t first, int32_t end, FallbackFontTable* table);
// Spacing, advance and spacing after of every slot whose compositionClass is not 2.
int32_t groupAdvance(const GlyphBuffer* buffer, int32_t first, int32_t end);
// Six baselines (codes 0 to 5) of the font at the size, relative to the dominant one.
void fontBaselineTable(EngineError* status, FontFace* font, int32_t pointSize, uint32_t dominant,
                       int vertical, int32_t baselines[6]);
// Every slot's baselineOffset against the line's baselines (indexed by baseline code).
void alignBaselines(GlyphBuffer* buffer, int32_t first, int32_t end, const int32_t lineBaselines[6]);

}  // namespace fontengine
