// Paragraph building: a text block's content tree becomes one engine paragraph (a `GlyphBuffer`), every
// character of every text element and one item per graphic element, each item carrying its format's
// attributes and the font its description resolves to; and the baseline table of a line, and the
// discretionary hyphens the line composer may break at. Everything here runs under the engine gate, and
// its failures are script errors raised inside the caller's exception frame.
#pragma once

#include <cstdint>

#include "text/engine/layout/composer_client.h"
#include "text/engine/layout/line_composer.h"

namespace fontengine {
struct GlyphBuffer;
}

namespace coreplayer {

class TextBlockObject;

// The compatibility bits paragraph building and line creation read (bit n of the running content's
// 24-bit word).
constexpr uint32_t kCompatibleTextRendering = 1u << 1;  // clear: lines draw through the advanced renderer
constexpr uint32_t kCompatibleEmptyGraphics = 1u << 2;  // a graphic element without a graphic still flows
constexpr uint32_t kCompatibleFontFallback = 1u << 16;  // every text item gets the fallback table
constexpr uint32_t kCompatibleTabMinimum = 1u << 19;    // a tab below one pixel still advances one

// The 72-point threshold of non-linear font scaling in 1/2048 units.
constexpr int32_t kNonLinearScalingThreshold = 0x24000;

// Destroys the block's old paragraph and builds a new one from its content (the block stays in state 0;
// the caller sets it). Raises ArgumentError 2005, IllegalOperationError 2175, Error 2192 and the engine's
// script errors.
void buildParagraph(TextBlockObject* block, uint32_t compatibility);

// The eight-value baseline table of the paragraph range [start, end) (values in 1/2048 pixel, upwards
// positive, relative to the block's baselineZero; then the line ascent and descent).
void lineBaselineTable(TextBlockObject* block, fontengine::GlyphBuffer* paragraph, int32_t start, int32_t end,
                       bool vertical, int32_t out[8]);

// Brings a built paragraph to the state lines are broken in: break analysis with the justifier's rules,
// automatic rotation (upright characters turned back in a rotate90 block) and shaping with the engine's
// fallback fonts. The new length.
int32_t prepareParagraph(TextBlockObject* block, fontengine::GlyphBuffer* paragraph,
                         fontengine::LineComposerClient* justifier);

// The discretionary hyphenator of a block whose content holds U+00AD: the hyphenated forms of a word for
// the line composer (made by buildParagraph; destroyed with the paragraph).
struct DiscretionaryHyphenator;
DiscretionaryHyphenator* createHyphenator(TextBlockObject* block, uint32_t compatibility);
fontengine::AlternativeRunProvider* hyphenationProvider(TextBlockObject* block);
void destroyHyphenator(DiscretionaryHyphenator* hyphenator);

}  // namespace coreplayer
