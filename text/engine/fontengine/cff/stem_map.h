// The stem records a charstring declares, the hint mask that selects among them, and the `StemMap`: the
// piecewise-linear map from character-space y to device y that puts the selected horizontal stems on the
// pixel grid. Edges captured by a blue zone or placed by an earlier map keep their positions; the others are
// derived from the glyph's initial map and then rounded one by one from the bottom, each move checked against
// its neighbours so stems never collide or swap.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/cff/cff_font.h"
#include "text/engine/fontengine/cff/charstring_reader.h"
#include "text/engine/fontengine/core/dyn_array.h"
#include "text/engine/fontengine/core/engine_allocator.h"
#include "text/engine/fontengine/core/engine_error.h"

namespace fontengine {

struct BlueZoneSet;

// What one glyph run takes from its font instance: the font, memory and status, the hint parameters and the
// decomposed transform (character space to device: u = sx·x + k·y, v = the hinted y, then the rotation).
// The scales carry 32 fraction bits: a usual 0.001 FontMatrix leaves a 16.16 scale only ten significant bits
// at text sizes, a visible error at the far side of a wide glyph.
struct CffGlyphContext {
  CffFont* font;
  EngineAllocator* allocator;
  EngineError* status;
  bool hinting;
  int64_t verticalScale;  // device units per character unit along the hinting axis
  int64_t sx, k;
  int32_t r00, r01, r10, r11;
  bool darkening;
  int32_t boldX, boldY;    // 16.16 character units
  bool reversed;           // the glyph's contours run clockwise: emboldening offsets are mirrored
  BlueZoneSet* blueZones;  // none: no zones
};

// One declared stem: edges in 16.16 character units (upper = lower + the declared width, which may be the
// ghost widths −20 and −21), the device positions once a map placed it.
constexpr int64_t kFineOne = int64_t{1} << 32;

// v times a scale with 32 fraction bits, rounded and clamped to 32 bits.
inline int32_t scaleByFine(int32_t v, int64_t fine) {
  const __int128 p = (static_cast<__int128>(v) * fine + (int64_t{1} << 31)) >> 32;
  return p > INT32_MAX ? INT32_MAX : p < INT32_MIN ? INT32_MIN : static_cast<int32_t>(p);
}

// The 16.16 form of such a scale, for the hinting arithmetic.
inline int32_t fixedFromFine(int64_t fine) {
  const int64_t v = (fine + 0x8000) >> 16;
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

struct StemRecord {
  int32_t placed;
  int32_t lower, upper;
  int32_t lowerDevice, upperDevice;
};

constexpr uint32_t kMaxMaskStems = 96;
constexpr EngineError kMaskTooLarge = engineErrorCode(0x74, 0x2C, kKindGlyphProgram);

// The stems a part of the glyph hints with; stem 0 is the most significant bit of byte 0.
struct HintMask {
  EngineError* status;
  bool seen;
  bool changed;
  uint32_t stems;
  uint32_t byteCount;
  uint8_t bits[12];

  void init(EngineError* word);
  bool setAll(uint32_t n);
  bool read(CharstringReader* reader, uint32_t n);
  bool selects(uint32_t stem) const { return stem < stems && (bits[stem >> 3] >> (7 - (stem & 7)) & 1) != 0; }
  void unselect(uint32_t stem) { bits[stem >> 3] &= static_cast<uint8_t>(~(0x80u >> (stem & 7))); }
};

enum StemEdgeFlags : uint32_t {
  kEdgeGhostBottom = 1,
  kEdgeGhostTop = 2,
  kEdgeStemBottom = 4,
  kEdgeStemTop = 8,
  kEdgeFixed = 0x10,
  kEdgeSynthetic = 0x20,
};

struct StemEdge {
  uint32_t flags;  // 0: no edge
  uint64_t stem;
  int32_t coordinate;  // 16.16 character units
  int32_t device;      // 16.16 pixels along the hinting axis
  int32_t scale;       // of the interval that begins here, device units per character unit
};

inline bool stemEdgePresent(const StemEdge& e) {
  return e.flags != 0;
}
inline bool stemEdgeIsTop(const StemEdge& e) {
  return (e.flags & 0xA) != 0;
}
inline bool stemEdgeIsBottom(const StemEdge& e) {
  return (e.flags & 5) != 0;
}
inline void markStemEdgeFixed(StemEdge& e) {
  e.flags |= kEdgeFixed;
}

// A later raise of a stem's top edge (with its bottom) that fitting wanted but had no room for yet.
struct StemAdjustment {
  uint64_t edge;
  int32_t delta;
};

struct StemMap {
  static constexpr uint32_t kMaxEdges = 192;

  CffGlyphContext* context;
  StemMap* initial;       // itself for the initial map
  DynArray* adjustments;  // of StemAdjustment, shared by every map of a glyph
  bool built;
  bool hinting;
  int32_t scale;
  int64_t fineScale;  // the same with 32 fraction bits, for unhinted positions
  uint32_t count;
  uint32_t lastInterval;
  StemEdge edges[kMaxEdges];
};

// A zeroed map with its links; `initial` none makes the map its own initial map.
void initStemMap(StemMap* map, CffGlyphContext* context, StemMap* initial, DynArray* adjustments);

// Fills the map from the horizontal stems the mask selects (a mask never seen selects every stem). An
// initial map holds only edges whose positions are already known.
void buildStemMap(StemMap* map, DynArray* horizontal, DynArray* vertical, HintMask* mask);

// Copies the map's header and its edges in use.
void copyStemMap(StemMap* to, const StemMap* from);

// The device position of a character-space y.
int32_t mapCoordinate(StemMap* map, int32_t y);

}  // namespace fontengine
