// The TrueType scaler's reader of font data: the table directory, the head and maxp values, the glyph
// metrics, the loca lookup with its repair of descending entries, the glyf record header, the simple-glyph
// and component parsers and the cvt, fpgm and prep loaders. Bytes come only through the table provider
// (fetch and release), every read is checked against the fetched range, and failures are the scaler's
// 16-bit codes (family 0x14xx) or the low 8 bits of a face accessor's status word.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/face/font_face.h"

namespace fontengine {

// The scaler's error codes of the glyph data reader.
enum TtGlyphDataError : uint32_t {
  kTtGlyphOk = 0,
  kTtBadBox = 0x1400,
  kTtBadPoints = 0x1401,
  kTtBadContours = 0x1403,
  kTtBadContourCount = 0x1407,
  kTtNoTableData = 0x1408,
  kTtTableTooShort = 0x1409,
  kTtGlyphTooShort = 0x140D,
  kTtBadUnitsPerEm = 0x140E,
};

// The scaler's only way to the font's bytes: `fetch` returns the `length` bytes at `offset` of the table
// `tag`, or none; every returned pointer goes back through `release`.
struct TtTableProvider {
  const uint8_t* (*fetch)(void* client, uint32_t tag, uint32_t offset, uint32_t length);
  void (*release)(void* client, const uint8_t* bytes);
  void* client;
};

// The table directory's slots, in its order.
enum TtTableSlot : int { kTtLoca, kTtMaxp, kTtCvt, kTtPrep, kTtGlyf, kTtFpgm, kTtHdmx, kTtTableSlots };

struct TtTableEntry {
  uint32_t length = 0;  // 0: the font has no such table
  uint32_t tag = 0;
};

// The maxp values after the 32-bit version, in table order.
struct TtFontLimits {
  uint16_t numGlyphs, maxPoints, maxContours, maxCompositePoints, maxCompositeContours, maxZones,
      maxTwilightPoints, maxStorage, maxFunctionDefs, maxInstructionDefs, maxStackElements,
      maxSizeOfInstructions, maxComponentElements, maxComponentDepth;
};

// What the reader keeps of one font.
struct TtFontData {
  FontFace* face = nullptr;
  TtTableProvider provider{};
  TtTableEntry tables[kTtTableSlots];
  uint32_t unitsPerEm = 0;
  bool integerPpem = false;
  bool longLoca = false;
  int32_t ascender = 0, descender = 0;
  TtFontLimits limits{};
};

// The fetched bytes of one glyph.
struct TtGlyphBytes {
  const uint8_t* start = nullptr;
  const uint8_t* cursor = nullptr;
  const uint8_t* end = nullptr;
};

struct TtGlyphMetrics {
  int32_t advanceWidth = 0, leftSideBearing = 0, advanceHeight = 0, topSideBearing = 0;
};

struct TtGlyphHeader {
  bool composite = false;
  bool simple = false;
  int16_t contourCount = 0;
  int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// The destination of `parseSimpleGlyph`: arrays for `pointCapacity` points and `contourCapacity` contours
// (a glyph that needs more fails as one beyond the font's limits would), the running totals of the glyph
// being assembled, and the instructions found.
struct TtSimpleGlyphOut {
  uint8_t* onCurve = nullptr;
  int32_t* x = nullptr;
  int32_t* y = nullptr;
  uint16_t* contourStarts = nullptr;
  uint16_t* contourEnds = nullptr;
  uint32_t pointCapacity = 0;
  uint32_t contourCapacity = 0;
  uint32_t pointTotal = 0;
  uint32_t contourTotal = 0;
  uint32_t pointCount = 0;
  const uint8_t* instructions = nullptr;
  uint16_t instructionLength = 0;
};

// One component record of a composite glyph. `scaledOffset` keeps the caller's preset unless the record's
// flags decide it; the transform (16.16) starts as the identity.
struct TtComponent {
  bool argsAreOffsets = false;
  bool roundToGrid = false;
  bool useMyMetrics = false;
  bool scaledOffset = false;
  bool hasInstructions = false;
  bool hasTransform = false;
  bool isLast = true;
  uint16_t glyph = 0;
  int32_t dx = 0, dy = 0;                        // offsets (arguments are offsets)
  uint32_t parentPoint = 0, componentPoint = 0;  // matched points (otherwise)
  int32_t a = 0x10000, b = 0, c = 0, d = 0x10000;
};

// The face's reader of one of the seven tables above; none for any other tag or a table the face lacks.
ByteSource* scalerTableReader(FontFace* face, uint32_t tag);

void readTableDirectory(TtFontData& font);
uint32_t readFontHeader(TtFontData& font);
uint32_t readGlyphMetrics(TtFontData& font, uint32_t glyph, TtGlyphMetrics& metrics);
// The glyph's range in glyf (the length may be 0: an empty glyph).
uint32_t locateGlyph(TtFontData& font, uint32_t glyph, int64_t& offset, int64_t& length);
// Fetches the glyph's bytes into the record and reads its header; the cursor ends after the header. On
// failure nothing stays fetched.
uint32_t openGlyph(TtFontData& font, uint32_t glyph, TtGlyphBytes& record, TtGlyphHeader& header);
uint32_t parseSimpleGlyph(TtGlyphBytes& record, const TtFontLimits& limits, const TtGlyphHeader& header,
                          TtSimpleGlyphOut& out);
uint32_t parseComponent(TtGlyphBytes& record, TtComponent& component);
uint32_t readInstructions(TtGlyphBytes& record, const uint8_t*& instructions, uint16_t& length);
// The cvt as signed values, one per 2 bytes (a trailing odd byte ignored), into at most `capacity` entries;
// an absent table leaves the destination untouched. `count` receives the number of values.
uint32_t readCvt(TtFontData& font, int32_t* destination, uint32_t capacity, uint32_t& count);
// Copies fpgm and prep, where present, into areas of their table lengths.
uint32_t loadPrograms(TtFontData& font, uint8_t* fontProgram, uint8_t* controlValueProgram);
void releaseGlyphData(TtFontData& font, TtGlyphBytes& record);

}  // namespace fontengine
