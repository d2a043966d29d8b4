// The font instance: the glyph scaler of one opened face. It checks and decomposes each request's transform,
// then produces the glyph's outline (through the outline sink) or its coverage bitmap (through the scan
// converter). The CFF side prepares the request's stem widths, emboldening and blue zones and runs the
// charstring interpreter; TrueType faces are not served yet (creation fails with 0x14A3104). Failures are
// codes of module 0x31 here and 0x2E on the CFF side; a failed request leaves an empty, well-formed result
// and the instance ready for the next glyph.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/cff/cff_font.h"
#include "text/engine/fontengine/cff/font_stream.h"
#include "text/engine/fontengine/cff/stem_map.h"
#include "text/engine/fontengine/core/engine_allocator.h"
#include "text/engine/fontengine/core/engine_error.h"
#include "text/engine/fontengine/core/fixed_math.h"
#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/fontengine/instance/blue_zones.h"
#include "text/engine/fontengine/raster/outline_sink.h"
#include "text/engine/fontengine/raster/scan_converter.h"

namespace fontengine {

enum RenderMode : int32_t { kRenderMono = 0, kRenderGrey = 1, kRenderLcd = 2 };

enum RenderFlags : int32_t {
  kRenderHinting = 1,
  kRenderStemDarkening = 2,
  kRenderNoLcdFilter = 4,
  kRenderLightLcdFilter = 8,
};

// A character-space point (x, y) maps to (a·x + c·y + tx, b·x + d·y + ty); all 16.16.
struct FontTransform {
  int32_t a, b, c, d;
  int32_t tx, ty;
};

// Caller-owned. Rows run in increasing device y from `bottom`; in LCD mode a row holds three bytes a pixel.
struct GlyphBitmap {
  int32_t width, height;
  int32_t left, bottom;
  int32_t nextOriginX, nextOriginY;
  int32_t rowBytes, rowCount;
  uint64_t capacity;
  uint8_t* buffer;
};

// The CFF side of an instance.
struct CffBlock {
  ByteSource* table;
  FontStream stream;
  CffFont* font;
  bool hinting;
  bool darkening;
  bool stemDarkening;
  int32_t fontMatrix[6];
  FixedMatrix combined;    // the FontMatrix with the decomposed scale and shear
  int32_t horizontalStem;  // 16.16 font units
  int32_t verticalStem;
  int32_t boldX, boldY;  // emboldening, 16.16 font units
  int32_t monoThreshold;
  bool prepared;
  BlueZoneSet zones;
  CffGlyphContext context;  // what the interpreter and the hinter read
};

struct FontInstance {
  static constexpr int32_t kKindCff = 0;
  static constexpr int32_t kKindTrueType = 1;

  int32_t kind;
  EngineAllocator* allocator;
  EngineAllocator* outputAllocator;
  EngineError status;
  FontFace* face;
  int32_t renderMode, renderFlags, curveFormat;
  FontTransform transform;
  int32_t factor;
  // The transform as R · [[sx, k], [0, sy]], R a rotation or reflection.
  int32_t sx, zero, k, sy;
  int32_t r00, r10, r01, r11;
  int32_t verticalSize;
  int32_t syntheticBoldX, syntheticBoldY;  // 16.16 font units
  OutlineSink sink;
  ScanConverter scanner;
  CffBlock cff;

  static FontInstance* create(EngineAllocator* allocator, EngineError* status, FontFace* face,
                              EngineAllocator* output, int32_t renderMode, int32_t renderFlags);
  static void destroy(FontInstance* instance);

  void setRenderMode(EngineError* caller, int32_t mode);
  void setRenderFlags(EngineError* caller, int32_t flags);
  void setCurveFormat(EngineError* caller, int32_t format);
  uint32_t glyphCount();
  void glyphOutline(EngineError* caller, uint32_t glyph, const FontTransform& t, GlyphOutline* outline);
  void renderGlyph(EngineError* caller, uint32_t glyph, const FontTransform& t, GlyphBitmap* bitmap);

  void decomposeTransform();

  // The CFF side.
  void openCff();
  void closeCff();
  uint32_t cffGlyphCount();
  int32_t prepareCffGlyph(uint32_t glyph, const FontTransform& t, int32_t horizontalFactor);
  EngineError cffGlyphOutline(uint32_t glyph, const FontTransform& t, GlyphOutline* outline);
  EngineError renderCffGlyph(uint32_t glyph, const FontTransform& t, GlyphBitmap* bitmap);
};

// The emboldening along one axis that keeps stems of `stem` font units legible at `size` pixels, plus half
// the synthetic-bold amount; 16.16 font units.
void cffStemDarkening(int32_t scale, int32_t size, int32_t stem, int32_t* out, int32_t bold, bool darkening);

// Scales the current Private DICT's zones to the instance's request.
void buildBlueZones(BlueZoneSet* zones, FontInstance* instance);

}  // namespace fontengine
