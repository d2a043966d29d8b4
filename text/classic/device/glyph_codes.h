// The text of a run of a text field's renderer: its glyph records are three 16-bit words each, the first the
// character code. The device-text cache and the text-line reader take a run's codes as 16-bit text, or know
// that 8-bit text will do.
#pragma once

#include <cstdint>

namespace coreplayer {

// The words of one glyph record.
inline constexpr int32_t kGlyphRecordWords = 3;

// A new zero-terminated copy of the first `count` records' codes (count + 1 units from the system
// allocator, freed with QZgc::systemFree). A negative count, or one whose copy cannot be sized, ends the
// process with the implementation-limit message.
uint16_t* glyphCodesToString16(const uint16_t* records, int32_t count);
// True for a null run or when every code of the first `count` records is below 128.
bool glyphCodesAreAscii(const uint16_t* records, int32_t count);

}  // namespace coreplayer
