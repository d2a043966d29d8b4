// Runs glyph programs of fonts the CFF builder writes through the real interpreter into a recording path
// consumer, under an identity transform (device units are 16.16 character units) unless a test changes the
// context. Every block must be back with the counting allocator after each run.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tests/text/engine/cff/cff_builder.h"
#include "tests/text/engine/font_builder.h"
#include "text/engine/fontengine/cff/charstring_interpreter.h"

namespace fontengine {
namespace cff_fixture {

constexpr int32_t kOne = 65536;

// A charstring integer operand in its shortest form.
inline Bytes op(int32_t v) {
  if (v >= -107 && v <= 107) return {uint8_t(v + 139)};
  if (v >= 108 && v <= 1131) return {uint8_t((v - 108) / 256 + 247), uint8_t((v - 108) % 256)};
  if (v <= -108 && v >= -1131) return {uint8_t((-v - 108) / 256 + 251), uint8_t((-v - 108) % 256)};
  return {28, uint8_t(uint32_t(v) >> 8), uint8_t(v)};
}

// A program from pieces: operands (`op`) and operator bytes.
inline Bytes program(std::initializer_list<Bytes> pieces) {
  Bytes out;
  for (const Bytes& p : pieces) append(out, p);
  return out;
}

struct PathRecorder {
  PathConsumer handlers{keep, keep, keep, keep};
  std::vector<PathRecord> records;
  static void keep(PathConsumer* c, const PathRecord& r) {
    reinterpret_cast<PathRecorder*>(c)->records.push_back(r);
  }
  // The last point of record i.
  CffPoint end(size_t i) const {
    const PathRecord& r = records[i];
    if (r.kind == kPathCubic) return {r.x3, r.y3};
    if (r.kind == kPathQuadratic) return {r.x2, r.y2};
    return {r.x1, r.y1};
  }
};

struct GlyphRun {
  EngineError status = 0;
  int32_t width = 0;
  PathRecorder out;
  PathBounds bounds{};
};

inline CffGlyphContext identityContext(CffFont* font, EngineAllocator* allocator, EngineError* status) {
  CffGlyphContext c{};
  c.font = font;
  c.allocator = allocator;
  c.status = status;
  c.verticalScale = kFineOne;
  c.sx = kFineOne;
  c.r00 = c.r11 = kOne;
  return c;
}

// Runs glyph `glyph` of the opened font; `adjust` may change the context first.
template <typename Adjust>
GlyphRun runGlyph(Opened& font, uint32_t glyph, Adjust adjust, CffPoint origin = {0, 0}) {
  GlyphRun run;
  fonttest::CountingAllocator allocator;
  CffGlyphContext context = identityContext(font.font, &allocator.base, &run.status);
  adjust(context);
  run.bounds.reset();
  CharstringReader reader{};
  if (reader.open(font.source, &run.status, font.font->charstring(glyph))) {
    CharstringInterpreter::run(&context, &reader, &run.out.handlers, &run.bounds, origin, &run.width);
    reader.close();
  }
  EXPECT_EQ(allocator.live, 0);
  EXPECT_EQ(font.source->locks, 0);
  return run;
}

inline GlyphRun runGlyph(Opened& font, uint32_t glyph) {
  return runGlyph(font, glyph, [](CffGlyphContext&) {});
}

}  // namespace cff_fixture
}  // namespace fontengine
