// Bidirectional level resolution: gives every slot of a range of a text block's buffer (nested groups
// included) its embedding level and its paragraph's direction, paragraph by paragraph, by the Unicode
// Bidirectional Algorithm with isolates and bracket pairs at the Unicode 7.0 rules. Reordering for display is
// the line walker's; the character classes are char_data's.
#pragma once

#include <cstdint>

namespace fontengine {

struct GlyphBuffer;

// The deepest explicit embedding level, and the open brackets one isolating run sequence pairs.
constexpr uint32_t kMaxBidiDepth = 125;
constexpr uint32_t kBracketStackSize = 100;

// The requested paragraph level is the buffer's client tag (0, 1, or −1 for the first strong character). The
// range is left alone when it holds nothing right-to-left and the requested level is not 1. An allocator
// answering 1 to option 3 makes the whole range one paragraph.
void resolveBidiLevels(GlyphBuffer* buffer, int32_t first, int32_t end);

// The index after the first paragraph separator at or after `from` (CR LF as one), or `end`.
int32_t paragraphEnd(const GlyphBuffer* buffer, int32_t from, int32_t end);
bool hasNoRtl(const GlyphBuffer* buffer, int32_t first, int32_t end);
// Slots of the range, those of nested groups included.
int64_t countSlots(const GlyphBuffer* buffer, int32_t first, int32_t end);

}  // namespace fontengine
