// The queries of an open face: character mapping through the chosen subtable and the ASCII cache, per-glyph
// metrics, kerning, baselines and the stored font-wide values.
#include "text/engine/fontengine/face/font_face.h"

#include <initializer_list>

namespace fontengine {

namespace {

constexpr uint32_t kFaceQueriesModule = 0x06;

uint32_t lookupGlyph(EngineError* status, FontFace* face, uint32_t c) {
  return face->cmapSubtable->lookup(status, face->cmapSubtable, c);
}

void store(int32_t* out, int32_t value) {
  if (out) *out = value;
}

}  // namespace

uint32_t FontFace::glyphIndex(EngineError* status, FontFace* face, uint32_t c) {
  if (!face || !face->cmapSubtable) return 0;
  if (c >= 0x20 && c <= 0x7F) return face->asciiGlyphs[c - 0x20];
  return lookupGlyph(status, face, c);
}

uint32_t FontFace::symbolRemap(EngineError* status, FontFace* face, uint32_t c) {
  if (!face || !face->cmapSubtable) return c;
  if (c > 255 || glyphIndex(status, face, c) != 0) return c;
  for (uint32_t base : {0xF000u, 0xF100u, 0xF200u}) {
    if (lookupGlyph(status, face, base + c) != 0) return base + c;
  }
  return c;
}

uint32_t FontFace::variationGlyph(EngineError* status, FontFace* face, uint32_t c, uint32_t selector) {
  if (!face || !face->variations) return 0;
  return glyphForVariation(face->variations, status, face->cmapSubtable, c, selector);
}

uint32_t FontFace::isSymbolCmap(FontFace* face) {
  return face ? face->symbolCmap : 0;
}
uint32_t FontFace::isDeviceFont(FontFace* face) {
  return face ? face->source->isDeviceFont : 0;
}
uint32_t FontFace::unitsPerEm(EngineError*, FontFace* face) {
  return face ? face->unitsPerEmValue : 0;
}

uint32_t FontFace::advanceWidth(EngineError* status, FontFace* face, uint32_t glyph) {
  return face->horizontalMetrics ? face->horizontalMetrics->advance(status, glyph) : 0;
}

int32_t FontFace::leftSideBearing(EngineError* status, FontFace* face, uint32_t glyph) {
  return face->horizontalMetrics ? face->horizontalMetrics->sideBearing(status, glyph) : 0;
}

uint32_t FontFace::advanceHeight(EngineError* status, FontFace* face, uint32_t glyph) {
  return face->verticalMetrics ? face->verticalMetrics->advance(status, glyph) : face->unitsPerEmValue;
}

int32_t FontFace::topSideBearing(EngineError* status, FontFace* face, uint32_t glyph) {
  return face->verticalMetrics ? face->verticalMetrics->sideBearing(status, glyph) : 0;
}

int32_t FontFace::verticalOriginY(EngineError* status, FontFace* face, uint32_t glyph) {
  if (face->tables.VORG) return vorgOriginY(face->tables.VORG, status, glyph);
  if (!face->verticalMetrics || !face->glyphLocator) return face->baselines[0][kBaselineIdeographicTop];
  GlyphBox box = glyphBox(status, face->glyphLocator, face->indexToLocFormatValue != 0, glyph);
  return box.yMax + topSideBearing(status, face, glyph);
}

int32_t FontFace::deviceAdvance(EngineError* status, FontFace* face, uint32_t glyph, uint32_t ppem) {
  if (face->tables.hdmx) {
    int32_t advance = hdmxAdvance(face->tables.hdmx, status, glyph, ppem);
    if (advance != -1) return advance;
  }
  uint32_t upem = face->unitsPerEmValue;
  if (upem == 0) return 0;
  // advance × ppem / unitsPerEm in 21.11, divided with rounding, then rounded to whole pixels.
  int64_t scaled = (int64_t{advanceWidth(status, face, glyph)} * ppem * 2048 + upem / 2) / upem;
  return static_cast<int32_t>((scaled + 1024) >> 11);
}

void FontFace::kernPair(EngineError* status, FontFace* face, uint32_t left, uint32_t right, int32_t* outValue,
                        int32_t* outSecond) {
  store(outValue, 0);
  store(outSecond, 0);
  if (face && face->kern) kernValueOfPair(status, face->kern, left, right, outValue, outSecond);
}

int32_t FontFace::baseline(EngineError* status, FontFace* face, uint32_t index, int vertical) {
  if (index > 5) {
    setEngineError(status, engineErrorCode(0x5AC, kFaceQueriesModule, kKindArgument));
    return 0;
  }
  return face->baselines[vertical ? 1 : 0][index];
}

void FontFace::lineMetrics(EngineError*, FontFace* face, int32_t* ascender, int32_t* descender,
                           int32_t* lineGap) {
  store(ascender, face->ascender);
  store(descender, face->descender);
  store(lineGap, face->lineGap);
}

void FontFace::headBox(EngineError*, FontFace* face, int32_t* xMin, int32_t* yMin, int32_t* xMax,
                       int32_t* yMax) {
  store(xMin, face->fontBox[0]);
  store(yMin, face->fontBox[1]);
  store(xMax, face->fontBox[2]);
  store(yMax, face->fontBox[3]);
}

void FontFace::subscriptMetrics(EngineError*, FontFace* face, int32_t* xSize, int32_t* ySize,
                                int32_t* xOffset, int32_t* yOffset) {
  store(xSize, face->subscript[0]);
  store(ySize, face->subscript[1]);
  store(xOffset, face->subscript[2]);
  store(yOffset, face->subscript[3]);
}

void FontFace::superscriptMetrics(EngineError*, FontFace* face, int32_t* xSize, int32_t* ySize,
                                  int32_t* xOffset, int32_t* yOffset) {
  store(xSize, face->superscript[0]);
  store(ySize, face->superscript[1]);
  store(xOffset, face->superscript[2]);
  store(yOffset, face->superscript[3]);
}

void FontFace::underlineMetrics(EngineError*, FontFace* face, int32_t* position, int32_t* thickness) {
  store(position, face->underlinePosition);
  store(thickness, face->underlineThickness);
}

void FontFace::strikeoutMetrics(EngineError*, FontFace* face, int32_t* position, int32_t* size) {
  store(position, face->strikeoutPosition);
  store(size, face->strikeoutSize);
}

void FontFace::ideographicBoxes(EngineError*, FontFace* face, int32_t* verticalBottom,
                                int32_t* horizontalBottom, int32_t* verticalTop, int32_t* horizontalTop) {
  store(verticalBottom, face->baselines[1][kBaselineIdeographicBottom]);
  store(horizontalBottom, face->baselines[0][kBaselineIdeographicBottom]);
  store(verticalTop, face->baselines[1][kBaselineIdeographicTop]);
  store(horizontalTop, face->baselines[0][kBaselineIdeographicTop]);
}

int32_t FontFace::hheaDescender(FontFace* face) {
  return face ? face->hheaDescenderValue : 0;
}
int32_t FontFace::weightClass(FontFace* face) {
  return face ? face->weightClassValue : 0;
}
uint32_t FontFace::indexToLocFormat(FontFace* face) {
  return face ? face->indexToLocFormatValue : 0;
}
uint32_t FontFace::integerPpem(FontFace* face) {
  return face ? (face->headFlags >> 3) & 1 : 0;
}
uint32_t FontFace::syntheticBold(FontFace* face) {
  return face ? face->syntheticBoldFlag : 0;
}
uint32_t FontFace::syntheticItalic(FontFace* face) {
  return face ? face->syntheticItalicFlag : 0;
}

int32_t FontFace::boldExtraAdvance(FontFace* face) {
  if (!face || !face->syntheticBoldFlag) return 0;
  return static_cast<int32_t>(face->unitsPerEmValue * 3 / 100);
}

int32_t FontFace::boldStrokeWidth(FontFace* face) {
  if (!face || !face->syntheticBoldFlag) return 0;
  return static_cast<int32_t>(face->unitsPerEmValue * (face->highContrast ? 1 : 2) / 100);
}

uint32_t FontFace::hasGsub(FontFace* face) {
  return face && face->tables.GSUB;
}
uint32_t FontFace::hasGpos(FontFace* face) {
  return face && face->tables.GPOS;
}
uint32_t FontFace::hasKern(FontFace* face) {
  return face && face->tables.kern;
}
uint32_t FontFace::hasVmtx(FontFace* face) {
  return face && face->tables.vmtx;
}
uint32_t FontFace::hasCff(FontFace* face) {
  return face && face->tables.CFF;
}
ByteSource* FontFace::cffTable(FontFace* face) {
  return face ? face->tables.CFF : nullptr;
}
ByteSource* FontFace::maxpTable(FontFace* face) {
  return face ? face->tables.maxp : nullptr;
}
ByteSource* FontFace::cvtTable(FontFace* face) {
  return face ? face->tables.cvt : nullptr;
}
ByteSource* FontFace::fpgmTable(FontFace* face) {
  return face ? face->tables.fpgm : nullptr;
}
ByteSource* FontFace::glyfTable(FontFace* face) {
  return face ? face->tables.glyf : nullptr;
}
ByteSource* FontFace::hdmxTable(FontFace* face) {
  return face ? face->tables.hdmx : nullptr;
}
ByteSource* FontFace::locaTable(FontFace* face) {
  return face ? face->tables.loca : nullptr;
}
ByteSource* FontFace::prepTable(FontFace* face) {
  return face ? face->tables.prep : nullptr;
}
void FontFace::releaseTable(FontFace*, ByteSource*) {}

}  // namespace fontengine
