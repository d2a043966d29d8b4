// Opens faces over arbitrary bytes (a single font or a collection, faces 0 to 2) and runs every face query
// over a fixed sample of code points, glyphs, pairs and baselines, then the family-name walk, a table flush
// and the character queries again. The bytes are a private heap copy, so any read outside them is caught;
// every walk of the engine is bounded by the table sizes, so one input costs bounded time; all blocks must be
// back with the allocator at the end.
//
// Seeds in corpus/ (the built-in font, a DejaVu font cut down to its metric, cmap and name tables, and small
// fonts for each cmap format, both kern formats, BASE, VORG, hdmx, OS/2 versions and a two-face collection)
// are written by the engine's tests:
//   TARRO_FONT_SEEDS=fuzz/font_face/corpus build/debug/bin/test_text_engine --gtest_filter='FuzzSeeds.*'
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/counting_engine_allocator.h"
#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/fontengine/face/memory_font_source.h"

namespace {

using namespace fontengine;

using CountingAllocator = fuzzsupport::CountingEngineAllocator;

struct CountNames : FamilyNameVisitor {
  uint32_t units = 0;
  CountNames() : FamilyNameVisitor{visitName} {}
  static int visitName(FamilyNameVisitor* self, const uint16_t* text, uint32_t length, int, int, uint32_t,
                       void*) {
    auto* me = static_cast<CountNames*>(self);
    for (uint32_t i = 0; i < length; ++i) me->units += text[i];  // touches every delivered unit
    return 1;
  }
};

const uint32_t kCodePoints[] = {0,       0x20,    0x41,    0x7F,    0x80,    0xA0,   0xE9,   0xFF,
                                0x100,   0x141,   0x3A9,   0x5D0,   0x627,   0x3000, 0x4E00, 0x8140,
                                0xAC00,  0xE000,  0xF041,  0xFB01,  0xFE00,  0xFEFF, 0xFFFD, 0xFFFF,
                                0x10000, 0x1F600, 0x20000, 0xE0100, 0x10FFFF};

void exerciseCharacters(EngineError* status, FontFace* face) {
  for (uint32_t c : kCodePoints) {
    FontFace::glyphIndex(status, face, c);
    FontFace::symbolRemap(status, face, c);
    FontFace::variationGlyph(status, face, c, 0xFE00);
    FontFace::variationGlyph(status, face, c, 0xE0100);
  }
}

void exercise(FontFace* face) {
  EngineError status = 0;
  exerciseCharacters(&status, face);
  uint32_t glyphs[] = {0, 1, 2, 3, 5, 17, 100, 255, 1000, 0x7FFF, 0xFFFE, 0xFFFF};
  for (uint32_t g : glyphs) {
    status = 0;
    FontFace::advanceWidth(&status, face, g);
    FontFace::leftSideBearing(&status, face, g);
    FontFace::advanceHeight(&status, face, g);
    FontFace::topSideBearing(&status, face, g);
    FontFace::verticalOriginY(&status, face, g);
    FontFace::deviceAdvance(&status, face, g, 12);
    FontFace::deviceAdvance(&status, face, g, 16);
    for (uint32_t right : glyphs) {
      int32_t value, second;
      FontFace::kernPair(&status, face, g, right, &value, &second);
    }
  }
  int32_t v[4];
  for (uint32_t i = 0; i <= 6; ++i) {
    FontFace::baseline(&status, face, i, 0);
    FontFace::baseline(&status, face, i, 1);
  }
  FontFace::lineMetrics(&status, face, &v[0], &v[1], &v[2]);
  FontFace::headBox(&status, face, &v[0], &v[1], &v[2], &v[3]);
  FontFace::subscriptMetrics(&status, face, &v[0], &v[1], &v[2], &v[3]);
  FontFace::superscriptMetrics(&status, face, &v[0], &v[1], &v[2], &v[3]);
  FontFace::underlineMetrics(&status, face, &v[0], &v[1]);
  FontFace::strikeoutMetrics(&status, face, &v[0], &v[1]);
  FontFace::ideographicBoxes(&status, face, &v[0], &v[1], &v[2], &v[3]);
  FontFace::unitsPerEm(&status, face);
  FontFace::isSymbolCmap(face);
  FontFace::isDeviceFont(face);
  FontFace::hheaDescender(face);
  FontFace::weightClass(face);
  FontFace::indexToLocFormat(face);
  FontFace::integerPpem(face);
  FontFace::syntheticBold(face);
  FontFace::syntheticItalic(face);
  FontFace::boldExtraAdvance(face);
  FontFace::boldStrokeWidth(face);
  FontFace::hasGsub(face);
  FontFace::hasGpos(face);
  FontFace::hasKern(face);
  FontFace::hasVmtx(face);
  FontFace::hasCff(face);
  uint32_t features[] = {fontTag('l', 'i', 'g', 'a'), fontTag('k', 'e', 'r', 'n')};
  FontFace::hasScript(&status, face, 1, fontTag('l', 'a', 't', 'n'));
  FontFace::hasLayoutLookups(face, &status, fontTag('G', 'S', 'U', 'B'), fontTag('l', 'a', 't', 'n'), 0,
                             features, 2);
  FontFace::ligatureCarets(&status, face, 1, v, 4);
  for (ByteSource* table : {FontFace::cffTable(face), FontFace::maxpTable(face), FontFace::cvtTable(face),
                            FontFace::fpgmTable(face), FontFace::glyfTable(face), FontFace::hdmxTable(face),
                            FontFace::locaTable(face), FontFace::prepTable(face)}) {
    if (!table) continue;
    EngineError readStatus = 0;
    table->readU32(table, &readStatus, table->length(table) - 4);
    FontFace::releaseTable(face, table);
  }
  status = 0;
  CountNames names;
  FontFace::enumerateFamilyNames(&status, face, &names);
  FontFace::flushTables(face);
  status = 0;
  exerciseCharacters(&status, face);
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
    for (uint32_t index = 0; index < 3; ++index) {
      status = 0;
      FaceOpenOptions options{nullptr, 0, index & 1, index >> 1};
      FontFace* face = FontFace::open(&allocator.base, &status, source, index, index ? &options : nullptr);
      if (face) exercise(face);
      FontFace::close(face);
    }
    releaseFontSource(source);
  }
  if (allocator.live != 0) std::abort();
  return 0;
}
