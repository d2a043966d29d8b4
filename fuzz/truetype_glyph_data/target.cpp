// Reads TrueType glyph data from arbitrary sfnt bytes: the face opens over a private heap copy, and the
// scaler's reader gets every fetched range as its own heap block of exactly the fetched length, so a read
// outside what it fetched is caught. For the first and the last glyphs it reads the metrics, the header, the
// simple glyph's points or every component record and the composite's instructions, then places the phantom
// points and merges each simple glyph's contours into one glyph zone as the glyph walk does; then the cvt
// and the programs into areas of their table lengths. Every fetch must be released and every block back
// with the allocator at the end.
//
// Seeds in corpus/ (written by fuzz/truetype_glyph_data/write_seeds.py): DejaVu Sans and Droid Sans
// Fallback cut down to their first glyphs, and small fonts of composite glyphs placed by offsets, by
// matched points and with each transform kind.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/copied_face.h"
#include "text/engine/fontengine/face/byte_source.h"
#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/fontengine/face/memory_font_source.h"
#include "text/engine/fontengine/truetype/tt_glyph_data.h"
#include "text/engine/fontengine/truetype/tt_glyph_element.h"

namespace {

using namespace fontengine;

constexpr uint32_t kGlyphsRead = 32;  // the first and the last glyphs of the font, each this many
constexpr int kComponentsRead = 64;

// Copies every fetched range into a block of its own.
struct CopyingProvider {
  FontFace* face = nullptr;
  long live = 0;

  static const uint8_t* fetch(void* client, uint32_t tag, uint32_t offset, uint32_t length) {
    auto* self = static_cast<CopyingProvider*>(client);
    ByteSource* reader = scalerTableReader(self->face, tag);
    if (!reader) return nullptr;
    EngineError status = 0;
    ByteSpan span{nullptr, int64_t{length}, int64_t{offset}, nullptr};
    reader->lockSpan(reader, &status, &span);
    uint8_t* copy = nullptr;
    if (span.bytes && span.length == int64_t{length}) {
      copy = static_cast<uint8_t*>(std::malloc(length ? length : 1));
      if (length) std::memcpy(copy, span.bytes, length);
      ++self->live;
    }
    if (span.holder) reader->unlockSpan(reader, &span);
    return copy;
  }
  static void release(void* client, const uint8_t* bytes) {
    --static_cast<CopyingProvider*>(client)->live;
    std::free(const_cast<uint8_t*>(bytes));
  }
};

struct GlyphZone {
  std::vector<int32_t> arrays[6];
  std::vector<uint8_t> onCurve, touch;
  std::vector<uint16_t> starts, ends;
  TtZone zone;
  GlyphZone(uint32_t points, uint32_t contours) {
    for (auto& a : arrays) a.assign(points, 0);
    onCurve.assign(points, 0), touch.assign(points, 0);
    starts.assign(std::max<uint32_t>(contours, 1), 0), ends.assign(std::max<uint32_t>(contours, 1), 0);
    zone = TtZone{arrays[0].data(),
                  arrays[1].data(),
                  arrays[2].data(),
                  arrays[3].data(),
                  arrays[4].data(),
                  arrays[5].data(),
                  onCurve.data(),
                  starts.data(),
                  ends.data(),
                  touch.data(),
                  0,
                  static_cast<uint16_t>(points)};
  }
};

// The running totals of the glyph being assembled: simple glyphs are merged one after another into the glyph
// zone, as a composite's components are, until the zone or the font's limits refuse one.
struct Assembly {
  uint32_t pointTotal = 0, contourTotal = 0;
};

void readGlyph(TtFontData& font, uint32_t glyph, GlyphZone& glyphZone, uint32_t contourCapacity,
               Assembly& assembly) {
  TtGlyphMetrics metrics;
  readGlyphMetrics(font, glyph, metrics);
  TtGlyphBytes record;
  TtGlyphHeader header;
  if (openGlyph(font, glyph, record, header)) return;
  TtZone& zone = glyphZone.zone;
  if (header.composite) {
    TtComponent component;
    for (int i = 0; i < kComponentsRead; ++i) {
      if (parseComponent(record, component) || component.isLast) break;
    }
    const uint8_t* program;
    uint16_t length;
    if (component.hasInstructions) readInstructions(record, program, length);
  } else if (header.simple) {
    const uint32_t used = zone.contourCount > 0 ? zone.contourEnds[zone.contourCount - 1] + 1u : 0u;
    TtZone part;
    subZone(zone, used, part);
    TtSimpleGlyphOut out;
    out.onCurve = part.onCurve, out.x = part.unscaledX, out.y = part.unscaledY;
    out.contourStarts = part.contourStarts, out.contourEnds = part.contourEnds;
    out.pointCapacity = part.pointCount >= kPhantomPoints ? part.pointCount - kPhantomPoints : 0;
    out.contourCapacity = contourCapacity - static_cast<uint32_t>(std::max<int16_t>(zone.contourCount, 0));
    out.pointTotal = assembly.pointTotal, out.contourTotal = assembly.contourTotal;
    bool merged = false;
    if (!parseSimpleGlyph(record, font.limits, header, out)) {
      part.contourCount = header.contourCount;
      setPhantomPoints(part, out.pointCount, header.xMin, header.yMax, metrics.leftSideBearing,
                       metrics.topSideBearing, metrics.advanceWidth, metrics.advanceHeight);
      merged = appendContours(part, zone, font.limits) == 0;
    }
    if (merged) {
      assembly = {out.pointTotal, out.contourTotal};
    } else {
      zone.contourCount = 0;
      assembly = {};
    }
  }
  releaseGlyphData(font, record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::CopiedFace input(data, size);
  FontFace* face = input.face;
  CopyingProvider provider;
  if (face) {
    provider.face = face;
    TtFontData font;
    font.face = face;
    font.provider = {CopyingProvider::fetch, CopyingProvider::release, &provider};
    readTableDirectory(font);
    if (!readFontHeader(font)) {
      const TtFontLimits& l = font.limits;
      const uint32_t points = std::max(l.maxPoints, l.maxCompositePoints) + uint32_t{kPhantomPoints};
      const uint32_t contours = std::max(l.maxContours, l.maxCompositeContours);
      GlyphZone zone(std::min<uint32_t>(points, 0xFFFF), contours);
      const uint32_t count = std::min<uint32_t>(l.numGlyphs, kGlyphsRead);
      const uint32_t last =
          std::max<uint32_t>(count, l.numGlyphs - std::min<uint32_t>(l.numGlyphs, kGlyphsRead));
      Assembly assembly;
      for (uint32_t g = 0; g < count; ++g) readGlyph(font, g, zone, contours, assembly);
      for (uint32_t g = last; g < l.numGlyphs; ++g) readGlyph(font, g, zone, contours, assembly);
      readGlyph(font, l.numGlyphs, zone, contours, assembly);
      std::vector<int32_t> cvt(font.tables[kTtCvt].length / 2);
      uint32_t cvtCount = 0;
      readCvt(font, cvt.data(), static_cast<uint32_t>(cvt.size()), cvtCount);
      // Areas of exactly the table lengths (which the font's bytes bound).
      std::unique_ptr<uint8_t[]> fpgm(new uint8_t[font.tables[kTtFpgm].length]);
      std::unique_ptr<uint8_t[]> prep(new uint8_t[font.tables[kTtPrep].length]);
      loadPrograms(font, fpgm.get(), prep.get());
    }
  }
  input.close();
  if (input.allocator.live != 0 || provider.live != 0) std::abort();
  return 0;
}
