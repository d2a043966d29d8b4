// A text paragraph through the whole road over arbitrary input: UTF-16 from the bytes, then per-slot settings
// from the bytes (DejaVu Sans or Droid Sans Fallback, sizes, bidi levels, rotations, break and ligature
// settings, case kinds, nested groups and inline graphics), paragraph and break analysis, `shapeAndPlaceRuns`
// with a fallback table over both fonts, then `composeLine` at widths from the bytes and, for every line,
// `buildDrawList` and `replayDrawList`. Failures must end in the buffer's status, never a crash; the
// allocator refuses some requests, and at the end every block is back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/byte_input.h"
#include "fuzz/counting_engine_allocator.h"
#include "text/engine/fontengine/face/char_data.h"
#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/fontengine/face/locale_table.h"
#include "text/engine/fontengine/face/memory_font_source.h"
#include "text/engine/fontengine/platform/fallback_fonts.h"
#include "text/engine/fontengine/platform/justifier_rules.h"
#include "text/engine/layout/break_analysis.h"
#include "text/engine/layout/draw_list.h"
#include "text/engine/layout/line_composer.h"
#include "text/engine/layout/paragraph_analysis.h"
#include "text/engine/layout/placement.h"

namespace {

using namespace fontengine;
using tarro::fuzzing::ByteInput;

constexpr size_t kMaxUnits = 256;
constexpr int kMaxLines = 64;

void require(bool condition) {
  if (!condition) std::abort();
}

// The two fonts, opened once over the system allocator (they outlive every input).
struct Fonts {
  std::vector<uint8_t> bytes[2];
  FontSource* sources[2] = {};
  FontFace* faces[2] = {};
  Fonts() {
    const char* paths[2] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                            "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"};
    for (int k = 0; k < 2; ++k) {
      std::ifstream in(paths[k], std::ios::binary);
      bytes[k].assign(std::istreambuf_iterator<char>(in), {});
      if (bytes[k].empty()) continue;
      EngineError status = 0;
      sources[k] = createMemoryFontSource(systemEngineAllocator(), &status, bytes[k].data(),
                                          static_cast<int64_t>(bytes[k].size()), 0, nullptr);
      if (sources[k]) faces[k] = openFontFace(systemEngineAllocator(), &status, sources[k], 0);
    }
  }
};

Fonts& fonts() {
  static Fonts instance;
  return instance;
}

void* entryIsTheFont(FallbackFontOwner*, EngineAllocator*, EngineError*, const void* entry, void*) {
  return const_cast<void*>(entry);
}

// Counts the calls; the positions are only read.
struct Sink {
  LineReceiver base;
  int64_t calls = 0;
};
void sinkGlyph(LineReceiver* r, FontFace*, uint32_t, int32_t, const uint8_t*, int32_t x, int32_t y,
               uint32_t) {
  reinterpret_cast<Sink*>(r)->calls += 1 + ((x ^ y) & 0);
}
void sinkGraphic(LineReceiver* r, int32_t, const uint8_t*, int32_t, int32_t, uint32_t) {
  ++reinterpret_cast<Sink*>(r)->calls;
}
uint64_t sinkBegin(LineReceiver* r, int32_t, int32_t, int32_t, uint32_t, int32_t, int32_t) {
  ++reinterpret_cast<Sink*>(r)->calls;
  return 1;
}
void sinkEnd(LineReceiver* r, uint64_t value) {
  reinterpret_cast<Sink*>(r)->calls += static_cast<int64_t>(value);
}
void sinkBoundary(LineReceiver* r, int32_t) {
  ++reinterpret_cast<Sink*>(r)->calls;
}
void sinkAtom(LineReceiver* r, int32_t, int32_t, int32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  ++reinterpret_cast<Sink*>(r)->calls;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fonts& f = fonts();
  if (!f.faces[0] || !f.faces[1]) return 0;
  ByteInput in(data, size);
  fuzzsupport::CountingEngineAllocator allocator;
  EngineAllocator* a = &allocator.base;
  allocator.refuseEvery = in.byte() % 128;  // 0: never
  EngineError status = 0;

  const uint8_t paragraphByte = in.byte();
  std::vector<uint16_t> units(in.byte() % kMaxUnits);
  for (uint16_t& u : units) {
    const uint8_t kind = in.byte();
    const uint8_t low = in.byte();
    // Mostly Latin, Arabic, Hebrew, the Indic scripts, Khmer, Thai, Han and kana, then anything.
    static const uint16_t bases[16] = {0x0000, 0x0600, 0x0500, 0x0900, 0x0E00, 0x4E00, 0x3000, 0x2000,
                                       0x0A00, 0x0B00, 0x0C00, 0x0D00, 0x1700, 0x0900, 0x0F00, 0x2000};
    u = kind < 0xE0 ? static_cast<uint16_t>(bases[kind & 15] + low) : static_cast<uint16_t>(kind << 8 | low);
  }

  FallbackFontOwner owner{entryIsTheFont};
  FallbackFontTable* table = FallbackFontTable::create(a, &status, &owner);
  if (table) {
    for (uint32_t c = 0; c < kFallbackClassCount; ++c) {
      FallbackFontTable::addByClass(table, c, localeForTag("", 0), f.faces[1]);
    }
  }
  SpaceJustifierRules* rules = SpaceJustifierRules::create(a, &status, localeForTag("en", 2));
  GlyphBuffer* b = rules ? GlyphBuffer::create(a, &status, paragraphByte & 1) : nullptr;
  if (b) {
    GlyphBuffer::appendText(b, units.data(), 0, static_cast<uint32_t>(units.size()), nextCodePoint, 0);
    int32_t end = GlyphBuffer::count(b);
    analyseParagraphs(b, 0, end);
    analyseBreaks(b, 0, end, &rules->base);
    for (int32_t i = 0; i < end && GlyphBuffer::status(b) == 0; ++i) {
      const uint8_t s = in.byte();
      GlyphBuffer::setFont(b, i, f.faces[s & 1]);
      GlyphBuffer::setPointSize(b, i, 2048 * (1 + (s >> 1 & 15)));
      GlyphBuffer::setLocale(b, i, localeForTag("", 0));
      if (s & 0x20) GlyphBuffer::setBidiLevel(b, i, in.byte() % 8);
      if (s & 0x40) GlyphBuffer::setTextRotation(b, i, in.byte() % 4);
      if (s & 0x80) {
        const uint8_t t = in.byte();
        GlyphBuffer::setLigatureMask(b, i, t & 15);
        GlyphBuffer::setBreakOpportunity(b, i, t >> 4 & 3);
        GlyphBuffer::setTypographicCase(b, i, t >> 6);
      }
    }
    // Inline graphics and groups over some slots.
    for (int k = in.byte() % 4; k > 0 && GlyphBuffer::status(b) == 0; --k) {
      const int32_t n = GlyphBuffer::count(b);
      if (n == 0) break;
      const int32_t i = in.byte() % n;
      if (!GlyphBuffer::isCharacter(b, i)) continue;  // a group or graphic owns its block
      if (in.byte() & 1) {
        const int32_t box[4] = {-(in.byte() * 64), in.byte() * 64, -(in.byte() * 64), in.byte() * 64};
        GlyphBuffer::setLocale(b, i, nullptr);  // the box takes the locale's place
        GlyphBuffer::setSlotKind(b, i, kSlotInlineGraphic);
        GlyphBuffer::setInlineBox(b, i, box);
      } else {
        const int32_t to = i + 1 + in.byte() % 4;
        if (to <= n) {
          GlyphBuffer::nestRange(b, i, to);
          if (GlyphBuffer::slotKind(b, i) == kSlotGroup) GlyphBuffer::setTextRotation(b, i, in.byte() % 4);
        }
      }
    }
    end = GlyphBuffer::count(b);
    end = shapeAndPlaceRuns(b, 0, end, table, (paragraphByte & 2) ? 147456 : 0);
    require(end >= 0 && end <= GlyphBuffer::count(b));

    Sink sink{{sinkGlyph, sinkGraphic, sinkBegin, sinkEnd, sinkBoundary, sinkAtom}};
    for (int32_t start = 0, lines = 0; start < end && lines < kMaxLines && GlyphBuffer::status(b) == 0;
         ++lines) {
      LineResult result{};
      const int32_t width = static_cast<int32_t>(in.byte()) * 2048 * 4;
      end = composeLine(b, start, end, width, true, in.byte() & 1, &rules->base, nullptr, nullptr, nullptr,
                        &result);
      if (result.lineEnd <= start || result.lineEnd > end) break;
      const int32_t trailing = result.measuredEnd >= start && result.measuredEnd <= result.lineEnd
                                   ? result.measuredEnd
                                   : result.lineEnd;
      DrawList* list = buildDrawList(b, start, trailing, result.lineEnd, static_cast<uint64_t>(lines));
      if (list) {
        require(list->opcodeCount == 0 || list->opcodes[list->opcodeCount - 1] == kDrawEnd ||
                GlyphBuffer::status(b) != 0);
        replayDrawList(list, &sink.base);
        freeDrawList(a, list);
      }
      start = result.lineEnd;
    }
    GlyphBuffer::destroy(b);
  }
  SpaceJustifierRules::destroy(rules);
  if (table) FallbackFontTable::destroy(table, nullptr);
  require(allocator.live == 0);
  return 0;
}
