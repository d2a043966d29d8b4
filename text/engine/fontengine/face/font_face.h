// One opened face of an sfnt font (TrueType or CFF outlines, a single font or one face of a collection): the
// table readers it keeps, the font-wide values read once at open, and every query the text systems make of a
// font apart from glyph images. The face refers to its `FontSource` without owning it; every block comes from
// the caller's allocator. Queries report through the caller's status word (first failure wins) and return
// neutral values on failure. Modules: 0x06 face, 0x05 cmap, 0x4D name records.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/core/engine_allocator.h"
#include "text/engine/fontengine/core/engine_error.h"
#include "text/engine/fontengine/face/byte_source.h"
#include "text/engine/fontengine/face/cmap.h"
#include "text/engine/fontengine/face/font_metrics.h"
#include "text/engine/fontengine/face/font_source.h"

namespace fontengine {

// The device-font request record; a face opened with a bold or italic request the font's style lacks
// synthesises it.
struct FaceOpenOptions {
  const uint16_t* familyName;
  uint32_t nameLength;
  uint32_t bold;
  uint32_t italic;
};

enum BaselineIndex : uint32_t {
  kBaselineIdeographicTop = 0,
  kBaselineIdeographicCentre = 1,
  kBaselineIdeographicBottom = 2,
  kBaselineRoman = 3,
  kBaselineAscent = 4,
  kBaselineDescent = 5,
};

// The visitor of `FontFace::enumerateFamilyNames`: called with a name in UTF-16 code units (host order) and
// the face's style bits; returns 1 to go on, 0 to stop.
// The caller's say over OpenType layout: asked by every subtable handler before it changes the run, with the
// run positions it would change and the request positions (indices into the caller's feature tag list) of the
// features that brought the lookup; non-zero allows the change. It only decides.
struct GlyphBuffer;
struct LayoutFilter {
  int (*decide)(LayoutFilter* self, GlyphBuffer* run, const int32_t* positions, uint32_t count,
                const uint32_t* requests, uint32_t requestCount);
};

struct FamilyNameVisitor {
  int (*visit)(FamilyNameVisitor* self, const uint16_t* units, uint32_t length, int bold, int italic,
               uint32_t capacity, void* spare);
};

struct FontFace {
  EngineAllocator* allocator;
  FontSource* source;
  uint32_t faceIndex;
  uint32_t syntheticBoldFlag;
  uint32_t syntheticItalicFlag;
  void* userDataValue;
  void (*userDataRelease)(void* data);
  CmapTable* cmapDirectory;
  CmapSubtable* cmapSubtable;
  VariationSelectorTable* variations;
  uint16_t asciiGlyphs[96];
  uint32_t symbolCmap;
  MetricsTable* horizontalMetrics;
  MetricsTable* verticalMetrics;
  KernTable* kern;
  GlyphLocator* glyphLocator;
  struct Tables {
    ByteSource *cmap, *hmtx, *vmtx, *GSUB, *GPOS, *GDEF, *VORG, *kern, *name, *CFF, *loca, *glyf, *hdmx, *cvt,
        *prep, *fpgm, *maxp;
  } tables;
  uint32_t headFlags;
  uint32_t unitsPerEmValue;
  int32_t fontBox[4];
  uint32_t macStyle;
  uint32_t indexToLocFormatValue;
  int32_t ascender, descender, lineGap;
  int32_t subscript[4];
  int32_t superscript[4];
  int32_t underlinePosition, underlineThickness;
  int32_t strikeoutPosition, strikeoutSize;
  int32_t xHeight, capHeight;
  uint32_t highContrast;
  int32_t hheaDescenderValue;
  int32_t weightClassValue;
  int32_t italicAngle;
  uint32_t isFixedPitch;
  int32_t fsType;
  uint32_t serifStyle;
  uint16_t glyphCount;
  int32_t toolBuilt;
  int32_t baselines[2][6];

  // Lifecycle.
  static FontFace* open(EngineAllocator* allocator, EngineError* status, FontSource* source,
                        uint32_t faceIndex, const FaceOpenOptions* options);
  static void close(FontFace* face);
  static void setUserData(FontFace* face, void* data, void (*release)(void* data));
  static void* userData(FontFace* face);
  static void flushTables(FontFace* face);

  // Character mapping.
  static uint32_t glyphIndex(EngineError* status, FontFace* face, uint32_t codePoint);
  static uint32_t symbolRemap(EngineError* status, FontFace* face, uint32_t codePoint);
  static uint32_t variationGlyph(EngineError* status, FontFace* face, uint32_t codePoint, uint32_t selector);
  static uint32_t isSymbolCmap(FontFace* face);
  static uint32_t isDeviceFont(FontFace* face);

  // Per-glyph metrics (font units).
  static uint32_t unitsPerEm(EngineError* status, FontFace* face);
  static uint32_t advanceWidth(EngineError* status, FontFace* face, uint32_t glyph);
  static int32_t leftSideBearing(EngineError* status, FontFace* face, uint32_t glyph);
  static uint32_t advanceHeight(EngineError* status, FontFace* face, uint32_t glyph);
  static int32_t topSideBearing(EngineError* status, FontFace* face, uint32_t glyph);
  static int32_t verticalOriginY(EngineError* status, FontFace* face, uint32_t glyph);
  static int32_t deviceAdvance(EngineError* status, FontFace* face, uint32_t glyph, uint32_t ppem);
  static void kernPair(EngineError* status, FontFace* face, uint32_t left, uint32_t right, int32_t* outValue,
                       int32_t* outSecond);

  // Font-wide values.
  static int32_t baseline(EngineError* status, FontFace* face, uint32_t index, int vertical);
  static void lineMetrics(EngineError* status, FontFace* face, int32_t* ascender, int32_t* descender,
                          int32_t* lineGap);
  static void headBox(EngineError* status, FontFace* face, int32_t* xMin, int32_t* yMin, int32_t* xMax,
                      int32_t* yMax);
  static void subscriptMetrics(EngineError* status, FontFace* face, int32_t* xSize, int32_t* ySize,
                               int32_t* xOffset, int32_t* yOffset);
  static void superscriptMetrics(EngineError* status, FontFace* face, int32_t* xSize, int32_t* ySize,
                                 int32_t* xOffset, int32_t* yOffset);
  static void underlineMetrics(EngineError* status, FontFace* face, int32_t* position, int32_t* thickness);
  static void strikeoutMetrics(EngineError* status, FontFace* face, int32_t* position, int32_t* size);
  static void ideographicBoxes(EngineError* status, FontFace* face, int32_t* verticalBottom,
                               int32_t* horizontalBottom, int32_t* verticalTop, int32_t* horizontalTop);
  static int32_t hheaDescender(FontFace* face);
  static int32_t weightClass(FontFace* face);
  static uint32_t indexToLocFormat(FontFace* face);
  static uint32_t integerPpem(FontFace* face);
  static uint32_t syntheticBold(FontFace* face);
  static uint32_t syntheticItalic(FontFace* face);
  static int32_t boldExtraAdvance(FontFace* face);
  static int32_t boldStrokeWidth(FontFace* face);

  // Tables present, and the readers the glyph scalers use (each release does nothing: the readers stay open
  // with the face).
  static uint32_t hasGsub(FontFace* face);
  static uint32_t hasGpos(FontFace* face);
  static uint32_t hasKern(FontFace* face);
  static uint32_t hasVmtx(FontFace* face);
  static uint32_t hasCff(FontFace* face);
  static ByteSource* cffTable(FontFace* face);
  static ByteSource* maxpTable(FontFace* face);
  static ByteSource* cvtTable(FontFace* face);
  static ByteSource* fpgmTable(FontFace* face);
  static ByteSource* glyfTable(FontFace* face);
  static ByteSource* hdmxTable(FontFace* face);
  static ByteSource* locaTable(FontFace* face);
  static ByteSource* prepTable(FontFace* face);
  static void releaseTable(FontFace* face, ByteSource* table);

  // OpenType layout: whether the ScriptList of GSUB (flag set) or GPOS has the script; whether any lookup of
  // the features applies to the script and language; the GDEF caret positions of a ligature glyph (their
  // count, −1 when the status holds an error afterwards).
  static uint32_t hasScript(EngineError* status, FontFace* face, int gsub, uint32_t script);
  static uint32_t hasLayoutLookups(FontFace* face, EngineError* status, uint32_t tableTag, uint32_t script,
                                   uint32_t language, const uint32_t* features, uint32_t featureCount);
  static int32_t ligatureCarets(EngineError* status, FontFace* face, uint32_t glyph, int32_t* positions,
                                uint32_t capacity);
  // Applies the lookups of the features (in lookup-list order, each once) of GSUB or GPOS to the run's glyphs
  // [rangeStart, rangeEnd); matching may look back to contextStart and ahead to contextEnd. The run's status
  // receives the first failure; the filter (none: everything allowed) decides each change. The new range end.
  static int32_t applyLayout(FontFace* face, uint32_t tableTag, uint32_t script, uint32_t language,
                             const uint32_t* features, uint32_t featureCount, GlyphBuffer* run,
                             int32_t contextStart, int32_t contextEnd, int32_t rangeStart, int32_t rangeEnd,
                             LayoutFilter* filter);

  // Names: 1 when the walk ran to its end, 0 when the visitor stopped it.
  static int enumerateFamilyNames(EngineError* status, FontFace* face, FamilyNameVisitor* visitor);
};

// Whether the face was built by the font tool whose chaining-context backtrack coverages are stored in text
// order (its name table's version string tells); computed once per face and kept in `toolBuilt`.
int detectToolBuiltFont(FontFace* face);

inline FontFace* openFontFace(EngineAllocator* allocator, EngineError* status, FontSource* source,
                              uint32_t faceIndex) {
  return FontFace::open(allocator, status, source, faceIndex, nullptr);
}

}  // namespace fontengine
