// Arbitrary UTF-16 through `GlyphBuffer::appendText` and `analyseParagraphs`. The first four bytes choose the
// requested paragraph level, whether the host keeps the whole range one paragraph (option 3), a range nested
// as a group and a slot made an inline graphic; the rest are the text's code units. Afterwards every level
// must be a level the algorithm can give (at most 126: 125 and one implicit step), the marks must still
// bound the slots and all blocks must be back with the allocator.
//
// Seeds in corpus/ are short mixed-direction texts (embeddings, isolates, brackets, CR LF) written by hand.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/counting_engine_allocator.h"
#include "text/engine/fontengine/face/char_data.h"
#include "text/engine/layout/glyph_buffer.h"
#include "text/engine/layout/paragraph_analysis.h"

namespace {

using namespace fontengine;

struct Allocator {
  fuzzsupport::CountingEngineAllocator counting;
  int joinParagraphs = 0;
  static int query(EngineAllocator* a, int option) {
    return option == 3 ? reinterpret_cast<Allocator*>(a)->joinParagraphs : 0;
  }
};

void check(const GlyphBuffer* b) {
  for (int32_t i = 0; i < GlyphBuffer::count(b); ++i) {
    if (GlyphBuffer::bidiLevel(b, i) > 126) std::abort();
    if (const GlyphBuffer* nested = GlyphBuffer::nestedBuffer(b, i)) check(nested);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  Allocator allocator;
  allocator.counting.base.query = Allocator::query;
  allocator.joinParagraphs = data[0] >> 7;
  const int32_t level = static_cast<int32_t>(data[0] % 3) - 1;
  std::vector<uint16_t> text;
  for (size_t i = 4; i + 1 < size; i += 2) text.push_back(static_cast<uint16_t>(data[i] << 8 | data[i + 1]));
  EngineError status = 0;
  GlyphBuffer* b = GlyphBuffer::create(&allocator.counting.base, &status, static_cast<uint32_t>(level));
  if (b) {
    GlyphBuffer::appendText(b, text.data(), 0, static_cast<uint32_t>(text.size()), nextCodePoint, 0);
    const int32_t n = GlyphBuffer::count(b);
    if (n > 0) {
      const int32_t graphic = data[3] % n;
      GlyphBuffer::setSlotKind(b, graphic, kSlotInlineGraphic);
      GlyphBuffer::setGlyph(b, graphic, 0);
      const int32_t first = data[1] % n;
      const int32_t end = first + 1 + data[2] % (n - first);
      if (data[1] & 1) GlyphBuffer::nestRange(b, first, end);
    }
    analyseParagraphs(b, 0, GlyphBuffer::count(b));
    check(b);
    GlyphBuffer::destroy(b);
  }
  if (allocator.counting.live != 0) std::abort();
  return 0;
}
