// Opens faces over arbitrary bytes and applies their GSUB and then GPOS tables to glyph runs: a fixed run of
// letters and marks (some slots cluster starts, some not, at both bidi parities, of every slot kind, one pair
// nested as a group) and a run whose glyphs, cluster bits, levels and kinds come from the input's last bytes.
// Every feature of the common lists is requested under a few scripts and languages, with a filter that allows
// everything and one that refuses every other change; the script, lookup, caret and tool-built queries run
// too. Each layout call is bounded by its budget, the run must stay consistent (the returned end inside it)
// and every block must be back with the allocator at the end.
//
// Seeds in corpus/ (DejaVu Sans and Droid Sans Fallback cut down to their layout tables, and the tests'
// GSUB, GPOS and GDEF fixtures) are written by the engine's tests:
//   TARRO_LAYOUT_SEEDS=fuzz/opentype_layout/corpus build/debug/bin/test_text_engine
//   --gtest_filter='FuzzSeeds.*'
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/counting_engine_allocator.h"
#include "text/engine/fontengine/face/char_data.h"
#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/fontengine/face/memory_font_source.h"
#include "text/engine/layout/glyph_buffer.h"
#include "text/engine/layout/shapers/script_shapers.h"

namespace {

using namespace fontengine;

using CountingAllocator = fuzzsupport::CountingEngineAllocator;

constexpr uint32_t tag(const char (&t)[5]) {
  return otTag(t);
}

const uint32_t kScripts[][2] = {{tag("latn"), tag("dflt")},
                                {tag("arab"), tag("URD ")},
                                {tag("hani"), tag("dflt")},
                                {tag("DFLT"), tag("TRK ")}};

struct Filter {
  LayoutFilter base{decide};
  uint32_t calls = 0;
  int refuseSome = 0;
  static int decide(LayoutFilter* self, GlyphBuffer* run, const int32_t* positions, uint32_t count,
                    const uint32_t*, uint32_t) {
    auto* me = reinterpret_cast<Filter*>(self);
    for (uint32_t i = 0; i < count; ++i) {
      if (positions[i] < 0 || positions[i] >= GlyphBuffer::count(run)) std::abort();
    }
    return !me->refuseSome || (++me->calls & 1);
  }
};

GlyphBuffer* makeRun(CountingAllocator* allocator, const uint8_t* data, size_t size, bool fromBytes) {
  EngineError status = 0;
  GlyphBuffer* b = GlyphBuffer::create(&allocator->base, &status, 0);
  if (!b) return nullptr;
  const size_t n = fromBytes ? (size < 128 ? size / 2 : 64) : 24;
  std::vector<uint16_t> text(n, u'x');
  GlyphBuffer::appendText(b, text.data(), 0, static_cast<uint32_t>(n), nextCodePoint, 0);
  if (GlyphBuffer::count(b) != static_cast<int32_t>(n)) return b;
  const uint8_t* tail = data + size - 2 * n;
  for (int32_t i = 0; i < static_cast<int32_t>(n); ++i) {
    uint32_t glyph, atom, level;
    if (fromBytes) {
      glyph = uint32_t{tail[2 * i]} << 8 | tail[2 * i + 1];
      atom = (tail[2 * i] & 0x80) == 0;
      level = tail[2 * i + 1] & 1;
    } else {
      glyph = (i * 37) % 120 + (i % 5 == 4 ? 800 : 0);
      atom = i % 5 != 4;
      level = i >= 12;
    }
    GlyphBuffer::setGlyph(b, i, static_cast<int32_t>(glyph));
    GlyphBuffer::setBidiLevel(b, i, level);
    GlyphBuffer::setSourceMark(b, i, atom ? SourceMark::kAtomStart | SourceMark::kCharStart : 0);
    // Slots of every kind the layout meets: glyphs that refuse substitution, fixed spaces, inline graphics.
    const uint32_t kinds[] = {kSlotGlyph,      kSlotGlyph,        kSlotGlyph,
                              kSlotGlyph,      kSlotGlyph,        kSlotGlyphNoSubstitution,
                              kSlotFixedSpace, kSlotInlineGraphic};
    GlyphBuffer::setSlotKind(b, i, kinds[fromBytes ? tail[2 * i] >> 4 & 7 : i % 8]);
  }
  // And one group of two slots.
  if (n >= 4) GlyphBuffer::nestRange(b, 1, 3);
  return b;
}

// The shapers' lists: the common substitution features and the joining shaper's, and the common
// positioning features with cursive attachment.
struct FeatureLists {
  uint32_t gsub[kCommonGsubCount + 7];
  uint32_t gpos[kCommonGposCount + 1];
};
const FeatureLists kLists = [] {
  FeatureLists l{};
  for (uint32_t i = 0; i < kCommonGsubCount; ++i) l.gsub[i] = commonGsubTags[i];
  const uint32_t forms[] = {tag("init"), tag("medi"), tag("fina"), tag("isol"),
                            tag("calt"), tag("cswh"), tag("mset")};
  for (uint32_t i = 0; i < 7; ++i) l.gsub[kCommonGsubCount + i] = forms[i];
  for (uint32_t i = 0; i < kCommonGposCount; ++i) l.gpos[i] = commonGposTags[i];
  l.gpos[kCommonGposCount] = tag("curs");
  return l;
}();
constexpr uint32_t kGsubCount = kCommonGsubCount + 7, kGposCount = kCommonGposCount + 1;

void shape(FontFace* face, GlyphBuffer* run, const uint32_t script[2], LayoutFilter* filter) {
  int32_t end = GlyphBuffer::count(run);
  end = FontFace::applyLayout(face, tag("GSUB"), script[0], script[1], kLists.gsub, kGsubCount, run, 0, end,
                              0, end, filter);
  if (end < 0 || end > GlyphBuffer::count(run)) std::abort();
  end = FontFace::applyLayout(face, tag("GPOS"), script[0], script[1], kLists.gpos, kGposCount, run, 0, end,
                              0, end, filter);
  if (end < 0 || end > GlyphBuffer::count(run)) std::abort();
  // One feature at a time over a middle range, as the shapers' basic forms are applied.
  const int32_t n = GlyphBuffer::count(run);
  for (uint32_t f : {tag("liga"), tag("init"), tag("kern"), tag("mark")}) {
    const uint32_t table = f == tag("kern") || f == tag("mark") ? tag("GPOS") : tag("GSUB");
    const int32_t rangeEnd = GlyphBuffer::count(run) - (n > 2 ? 1 : 0);
    const int32_t rangeStart = n > 2 ? 1 : 0;
    if (rangeStart > rangeEnd) break;
    const int32_t e = FontFace::applyLayout(face, table, script[0], script[1], &f, 1, run, 0,
                                            GlyphBuffer::count(run), rangeStart, rangeEnd, filter);
    if (e < rangeStart || e > GlyphBuffer::count(run)) std::abort();
  }
}

void exercise(CountingAllocator* allocator, FontFace* face, const uint8_t* data, size_t size) {
  EngineError status = 0;
  for (const auto& s : kScripts) {
    FontFace::hasScript(&status, face, 1, s[0]);
    FontFace::hasScript(&status, face, 0, s[0]);
    FontFace::hasLayoutLookups(face, &status, tag("GSUB"), s[0], s[1], kLists.gsub, kGsubCount);
    FontFace::hasLayoutLookups(face, &status, tag("GPOS"), s[0], s[1], kLists.gpos, kGposCount);
  }
  int32_t carets[8];
  for (uint32_t g : {0u, 1u, 60u, 300u, 0xFFFFu}) {
    status = 0;
    FontFace::ligatureCarets(&status, face, g, carets, 8);
    FontFace::ligatureCarets(&status, face, g, carets, 0);
  }
  detectToolBuiltFont(face);
  for (int fromBytes = 0; fromBytes < 2; ++fromBytes) {
    if (fromBytes && size < 2) break;
    for (const auto& s : kScripts) {
      for (int refuse = 0; refuse < 2; ++refuse) {
        GlyphBuffer* run = makeRun(allocator, data, size, fromBytes);
        if (!run) continue;
        Filter filter;
        filter.refuseSome = refuse;
        shape(face, run, s, &filter.base);
        GlyphBuffer::destroy(run);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  CountingAllocator allocator;
  EngineError status = 0;
  uint32_t faces = 0;
  FontSource* source = createMemoryFontSource(&allocator.base, &status, bytes.data(),
                                              static_cast<int64_t>(bytes.size()), 0, &faces);
  if (source) {
    status = 0;
    FontFace* face = FontFace::open(&allocator.base, &status, source, 0, nullptr);
    if (face) exercise(&allocator, face, bytes.data(), bytes.size());
    FontFace::close(face);
    releaseFontSource(source);
  }
  if (allocator.live != 0) std::abort();
  return 0;
}
