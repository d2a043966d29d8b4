// The font instance: the glyph scaler of one opened face. It checks and decomposes each request's transform,
// then produces the glyph's outline (through the outline sink) or its coverage bitmap (through the scan
// converter). The CFF side prepares the request's stem widths, emboldening and blue zones and runs the
// charstring interpreter; the TrueType side (every face without CFF data) drives the TrueType scaler's
// stages, hinted or not, with darkening and the retries of a glyph whose hinting fails. Failures are codes
// of module 0x31 here, 0x2E on the CFF side and 0x34 on the TrueType side; a failed request leaves an
// empty, well-formed result and the instance ready for the next glyph.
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
#include "text/engine/fontengine/truetype/tt_scaler.h"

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

// One range of a table the TrueType scaler fetched, locked until it is released; tag 1 marks a free record.
struct LoadedTable {
  LoadedTable* next;
  const uint8_t* data;
  uint32_t length;
  uint32_t offset;
  ByteSource* provider;
  ByteSpan span;
  uint32_t tag;
};

constexpr uint32_t kLoadedTableFree = 1;

// The TrueType side of an instance.
struct TrueTypeBlock {
  TtFontLimits limits{};
  int32_t darkeningBase = 75 << 16;  // 16.16 thousandths of an em
  // The scaler's memory, its input and output, and the glyph request.
  ScalerInput input{};
  ScalerOutput output{};
  TtOutlineTarget target;
  LoadedTable* tables = nullptr;
  uint32_t providerError = 0;  // the last table request that failed (diagnostics)
  TtHintOptions options;
  uint32_t requestFlags = 0x180;
  int32_t retryFactor = 2;
  int32_t oversampling = 1;
  uint32_t loads = 0;  // the glyph steps the last glyph took (diagnostics and tests)
  // Hinting mode and oversampling of render modes beyond 0 to 2.
  int32_t presetMode = 0, presetSamples = 1, presetB = 1, presetD = 1;
  int32_t sampleCount = 1;
  int32_t openedRenderMode = -1;
  bool opened = false;
  bool hinting = false, darkening = false, emboldenActive = false;
  bool darkeningSet = false;
  int32_t boldX = 0, boldY = 0, savedBoldX = 0, savedBoldY = 0;  // device 16.16
  int32_t monoThreshold = 0;
  bool setupNeeded = true;
  bool transformChanged = true;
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
  TrueTypeBlock* tt;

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
  // The scan converter's finished image into the caller's bitmap: growth, LCD filtering and division, the
  // whole pixels of the origin, the next origin from the advance (ax, ay) and the monochrome reduction.
  EngineError finishGlyphBitmap(const FontTransform& t, int32_t ax, int32_t ay, int32_t monoThreshold,
                                EngineError growFailure, GlyphBitmap* bitmap);

  // The CFF side.
  void openCff();
  void closeCff();
  uint32_t cffGlyphCount();
  int32_t prepareCffGlyph(uint32_t glyph, const FontTransform& t, int32_t horizontalFactor);
  EngineError cffGlyphOutline(uint32_t glyph, const FontTransform& t, GlyphOutline* outline);
  EngineError renderCffGlyph(uint32_t glyph, const FontTransform& t, GlyphBitmap* bitmap);

  // The TrueType side.
  void initTrueType(FontFace* face);
  void releaseTrueType();
  int32_t setupTrueTypeTransform();
  int32_t chooseTrueTypeHinting();
  int32_t stepTrueTypeGlyph(uint32_t glyph, bool hinted);
  EngineError setupTrueTypeSize(const FontTransform& t, int32_t horizontalFactor, uint32_t glyph);
  EngineError loadTrueTypeOutline(uint32_t glyph, int32_t* advanceX, int32_t* advanceY);
  EngineError trueTypeGlyphOutline(uint32_t glyph, const FontTransform& t, GlyphOutline* outline);
  EngineError renderTrueTypeGlyph(uint32_t glyph, const FontTransform& t, GlyphBitmap* bitmap);
};

// The TrueType scaler's fetch (kind 3) and release (kind 4) of table data through the instance's face.
const uint8_t* provideTrueTypeTable(void* instance, uint32_t tag, uint32_t offset, uint32_t length);
void releaseTrueTypeTable(void* instance, const uint8_t* data);
// The stem darkening of TrueType glyphs at `size` pixels (16.16) for the base (16.16 thousandths of an em).
int32_t darkeningAmount(int32_t size, int32_t base);
// The darkening base of an OS/2 weight class: 50 for 50 to 350, 110 for 650 to 950, else 75 (16.16).
int32_t darkeningBaseOf(int32_t weightClass);
// The check of the set-up's default transform entries a and d: 0 or -10.
int32_t checkDefaultTransform(int32_t a, int32_t d);

// The emboldening along one axis that keeps stems of `stem` font units legible at `size` pixels, plus half
// the synthetic-bold amount; 16.16 font units.
void cffStemDarkening(int32_t scale, int32_t size, int32_t stem, int32_t* out, int32_t bold, bool darkening);

// Scales the current Private DICT's zones to the instance's request.
void buildBlueZones(BlueZoneSet* zones, FontInstance* instance);

}  // namespace fontengine
