// The codes of a renderer's glyph run as 16-bit text, and whether they are all ASCII.
#include "text/classic/device/glyph_codes.h"

#include <limits>

#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

uint16_t* glyphCodesToString16(const uint16_t* records, int32_t count) {
  if (count < 0 || count == std::numeric_limits<int32_t>::max()) QZgc::abortTooLargeAllocation();
  auto* text = static_cast<uint16_t*>(QZgc::systemAlloc(size_t(count + 1) * sizeof(uint16_t)));
  for (int32_t i = 0; i < count; i++) text[i] = records[size_t(i) * kGlyphRecordWords];
  text[count] = 0;
  return text;
}

bool glyphCodesAreAscii(const uint16_t* records, int32_t count) {
  if (!records) return true;
  for (int32_t i = 0; i < count; i++)
    if (records[size_t(i) * kGlyphRecordWords] >= 128) return false;
  return true;
}

}  // namespace coreplayer
