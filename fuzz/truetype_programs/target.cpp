// Runs TrueType font, control-value and glyph programs from arbitrary bytes. The bytes give the maxp limits
// (bounded as the scaler's memory plan bounds them), a glyph transform, ppem, units per em and the engine
// compensation input, then the three programs, the CVT and the glyph zone's points and contours. The programs
// run in plain hinting and in mode 7 (x factor 8 or 6). Every table, zone array and program is its own heap
// block of exactly its size, so a read or write outside an area is caught; every run is bounded by its
// budgets.
//
// Seeds in corpus/ (written by fuzz/truetype_programs/write_seeds.py): a DejaVu Sans font and control-value
// program with its CVT, and a small program set for each opcode family.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "text/engine/fontengine/truetype/tt_scale.h"
#include "text/engine/fontengine/truetype/tt_state.h"

namespace {

using namespace fontengine;

struct Input {
  const uint8_t* p;
  size_t n;
  uint8_t u8() { return n ? (--n, *p++) : 0; }
  uint16_t u16() { return static_cast<uint16_t>(u8() << 8 | u8()); }
  // Up to `length` bytes copied into a block of exactly that many.
  std::unique_ptr<uint8_t[]> take(size_t& length) {
    if (length > n) length = n;
    std::unique_ptr<uint8_t[]> block(new uint8_t[length]);
    if (length) std::memcpy(block.get(), p, length);
    p += length;
    n -= length;
    return block;
  }
};

template <typename T>
std::unique_ptr<T[]> block(size_t count) {
  return std::unique_ptr<T[]>(new T[count]());
}

struct Zone {
  std::unique_ptr<int32_t[]> arrays[6];
  std::unique_ptr<uint8_t[]> onCurve, touch;
  std::unique_ptr<uint16_t[]> starts, ends;
  TtZone zone;
  Zone(uint16_t points, int16_t contours) {
    for (auto& a : arrays) a = block<int32_t>(points);
    onCurve = block<uint8_t>(points);
    touch = block<uint8_t>(points);
    starts = block<uint16_t>(static_cast<size_t>(contours));
    ends = block<uint16_t>(static_cast<size_t>(contours));
    zone = TtZone{arrays[0].get(), arrays[1].get(), arrays[2].get(), arrays[3].get(),
                  arrays[4].get(), arrays[5].get(), onCurve.get(),   starts.get(),
                  ends.get(),      touch.get(),     contours,        points};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  TtMaxp maxp;
  maxp.maxStackElements = static_cast<uint16_t>(1 + in.u16() % 2048);
  maxp.maxStorage = in.u16() % 1024;
  maxp.maxFunctionDefs = in.u16() % 1024;
  maxp.maxInstructionDefs = in.u8() % 64;
  maxp.maxTwilightPoints = in.u16() % 512;
  const uint16_t points = in.u16() % 512;
  const int16_t contours = static_cast<int16_t>(in.u8() % 64);
  maxp.maxPoints = points;
  maxp.maxContours = static_cast<uint16_t>(contours);
  const uint32_t cvtCount = in.u16() % 2048;
  const int ppem = in.u8();
  const int32_t xFactor = (in.u8() & 1) ? 8 : 6;
  const bool integerPpem = in.u8() & 1;
  FixedTransform transform{};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) transform.m[i][j] = static_cast<int8_t>(in.u8()) * 0x1000;
  transform.m[2][2] = 0x10000;
  const uint32_t unitsPerEm = 16 + in.u16() % 16369;
  const int32_t compensation = 93194 - static_cast<int16_t>(in.u16());
  size_t fpgmLength = in.u16(), prepLength = in.u16(), glyphLength = in.u16();
  auto fpgm = in.take(fpgmLength);
  auto prep = in.take(prepLength);
  auto glyphProgram = in.take(glyphLength);

  auto stack = block<int32_t>(maxp.maxStackElements);
  auto storage = block<int32_t>(maxp.maxStorage);
  auto cvt = block<int32_t>(cvtCount);
  auto fwords = block<int16_t>(cvtCount);
  for (uint32_t i = 0; i < cvtCount; ++i) fwords[i] = static_cast<int16_t>(in.u16());
  auto functions = block<TtDefinition>(maxp.maxFunctionDefs);
  auto idefs = block<TtDefinition>(maxp.maxInstructionDefs);
  Zone twilight(maxp.maxTwilightPoints, maxp.maxTwilightPoints ? 1 : 0);
  Zone glyph(points, contours);
  for (int c = 0; c < contours; ++c) {
    glyph.starts[c] = in.u16();
    glyph.ends[c] = in.u16();
  }
  auto unscaledX = block<int32_t>(points);
  auto unscaledY = block<int32_t>(points);
  for (uint16_t i = 0; i < points; ++i) {
    unscaledX[i] = static_cast<int16_t>(in.u16());
    unscaledY[i] = static_cast<int16_t>(in.u16());
  }

  TtGlobalState global;
  TtHintAreas areas{stack.get(), storage.get(), cvt.get(), cvtCount, functions.get(), idefs.get()};
  initHintGlobals(global, maxp, areas, fpgm.get(), static_cast<uint32_t>(fpgmLength), prep.get(),
                  static_cast<uint32_t>(prepLength));
  TtHintOptions fontOptions;
  runFontProgram(twilight.zone, glyph.zone, global, fontOptions);
  for (int mode : {0, kTtOversampledHinting}) {
    setupSize(global, integerPpem, transform, unitsPerEm, ppem << 16, 72, 72, nullptr);
    initGraphicsDefaults(global, compensation);
    scaleCvt(global, fwords.get(), cvtCount);
    TtZone& tw = twilight.zone;
    for (uint16_t i = 0; i < tw.pointCount; ++i)
      tw.currentX[i] = tw.currentY[i] = tw.originalX[i] = tw.originalY[i] = tw.touch[i] = tw.onCurve[i] = 0;
    if (tw.contourCount) tw.contourEnds[0] = static_cast<uint16_t>(tw.pointCount - 1);
    TtHintOptions options{mode, 0, mode == kTtOversampledHinting ? xFactor : 1, 1, maxp.maxStorage};
    runControlValueProgram(twilight.zone, glyph.zone, global, options);
    TtZone& g = glyph.zone;
    for (uint16_t i = 0; i < points; ++i) {
      g.unscaledX[i] = unscaledX[i];
      g.unscaledY[i] = unscaledY[i];
      g.touch[i] = 0;
    }
    if (global.xScaleFunction)
      scaleValues(global.xScale, global.xScaleFunction, g.unscaledX, g.originalX, points);
    if (global.yScaleFunction)
      scaleValues(global.yScale, global.yScaleFunction, g.unscaledY, g.originalY, points);
    std::memcpy(g.currentX, g.originalX, points * sizeof(int32_t));
    std::memcpy(g.currentY, g.originalY, points * sizeof(int32_t));
    TtScanResult scan;
    runGlyphProgram(twilight.zone, glyph.zone, glyphProgram.get(), glyphProgram.get() + glyphLength, global,
                    options, &scan);
  }
  return 0;
}
