// The TrueType scaler: four stages over memory its client allocates in blocks the scaler sizes (the state
// block, the work space, the private space; snapshots through the client's allocator). `planFont` reads the
// font's limits and plans both spaces, `setTransform` binds them and sets up a size (programs and cvt loaded
// the first time, the font program run once), `selectGlyph` picks a glyph and `buildContours` runs or
// restores the control-value program, walks the glyph (simple or composite, hinted or not) and emits its
// outline through the client's path consumer. The state block's stage word refuses calls out of order.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/core/engine_allocator.h"
#include "text/engine/fontengine/core/fixed_math.h"
#include "text/engine/fontengine/raster/path_consumer.h"
#include "text/engine/fontengine/truetype/tt_glyph_data.h"
#include "text/engine/fontengine/truetype/tt_glyph_element.h"
#include "text/engine/fontengine/truetype/tt_memory_plan.h"
#include "text/engine/fontengine/truetype/tt_state.h"

namespace fontengine {

// The stages' codes.
enum TtScalerError : uint32_t {
  kTtNoStateBlock = 4097,
  kTtNoSpaces = 4099,
  kTtStageOrder = 4101,
  kTtNoFetch = 4104,
  kTtGlyphOutOfRange = 4106,
  kTtNoRelease = 4109,
  kTtNestingTooDeep = 5131,
  kTtNoElementSlot = 5132,
};
// The walk's requests to its caller: load again without hinting, or at a doubled scale.
constexpr int32_t kTtRetryUnhinted = -20;
constexpr int32_t kTtRetryDenser = -19;
// A snapshot could not be allocated, or there is none to restore.
constexpr int32_t kTtNoSnapshotMemory = -4;
constexpr int32_t kTtNoSnapshot = -1;

// Request flags of `TtHintOptions::requestFlags` (the low byte is the density limit).
constexpr uint32_t kTtRequestDensity = 0x100;
constexpr uint32_t kTtRequestPhantomCheck = 0x200;

enum TtScalerArea : int { kTtAreaState = 0, kTtAreaWork = 3, kTtAreaPrivate = 4, kTtAreaCount = 7 };

// Transformation flags.
constexpr uint32_t kTtTransformOffDiagonal = 0x400;
constexpr uint32_t kTtTransformGeneral = 0x1000;
constexpr uint32_t kTtTransformNotPositiveDiagonal = 0x2000;

// Where the walk's outline goes and how it is finished: the emboldening amounts (device 16.16, signed),
// the instance's rotation (16.16), the target of the horizontal origin (16.16), the current oversampling
// factor and the exactness flags of the translation.
struct TtOutlineTarget {
  PathConsumer* consumer = nullptr;
  PathBounds* bounds = nullptr;
  bool embolden = false;
  int32_t boldX = 0, boldY = 0;
  int32_t r00 = 0x10000, r01 = 0, r10 = 0, r11 = 0x10000;
  int32_t originX = 0, originY = 0;
  int32_t oversampling = 1;
  bool exactA = false, exactB = false;
};

struct ScalerInput {
  void* memory[kTtAreaCount];
  TtTableProvider provider;    // get-table and release-table, with the client
  EngineAllocator* allocator;  // the snapshots
  FontFace* face;
  int32_t pointSize;  // 16.16; the glyph index for the glyph stages
  int32_t xResolution, yResolution;
  int32_t compensation;  // the interpreter's engine compensation input, 16.16
  FixedTransform transform;
  TtHintOptions* request;
  uint32_t requestFlags;  // kTtRequestDensity, kTtRequestPhantomCheck, the low byte the density limit
  TtOutlineTarget* target;
};

struct ScalerOutput {
  uint32_t sizes[kTtAreaCount];
  uint32_t glyph;
  int32_t advanceX, advanceY;                  // 16.16
  int32_t verticalAdvanceX, verticalAdvanceY;  // 16.16
  uint32_t pointCount;
  const TtZone* outline;
  uint16_t dropoutMode;
};

// One snapshot of the state after the control-value program, per hinting mode.
struct TtSnapshot {
  uint8_t* bytes;
  uint64_t size;
  bool fresh;
};

// The state block.
struct TtScalerState {
  uint32_t stage;
  ScalerInput* input;
  void* client;
  TtTableProvider provider;
  TtFontData font;
  TtMaxp maxp;
  bool hintingAllowed;
  bool fontProgramPending;
  bool programsLoaded;
  FixedTransform transform;
  int32_t compensation;
  uint32_t transformFlags;
  bool near45;
  uint32_t glyph;
  TtMemoryPlan plan;
  uint8_t* workSpace;
  uint8_t* privateSpace;
  TtGlobalState* global;
  TtZone glyphZone;
  TtZone twilight;
  GlyphElement* elements;
  uint32_t* freeFlags;
  TtSnapshot snapshots[2];    // plain hinting, oversampled hinting
  uint32_t controlValueRuns;  // how often the control-value program ran (diagnostics and tests)
  bool hadInstructions;
};

// The state block's size: the plan's 644 bytes, or the record's when that is larger.
constexpr uint32_t kTtStateBlockBytes = sizeof(TtScalerState) > kTtStateBlockSize
                                            ? static_cast<uint32_t>(sizeof(TtScalerState))
                                            : kTtStateBlockSize;

struct TrueTypeScaler {
  static TtScalerState* stateBlock(ScalerInput& input);
  static int32_t planFont(ScalerInput& input, ScalerOutput& output);
  static int32_t setTransform(ScalerInput& input, ScalerOutput& output);
  static int32_t selectGlyph(ScalerInput& input, ScalerOutput& output);
  static int32_t buildContours(ScalerInput& input, ScalerOutput& output, bool hinted);
  // Runs the control-value program of the size now (while hinting is allowed), so that its failure is the
  // size's and not a glyph's; `buildContours` then restores its snapshot.
  static int32_t prepareSize(ScalerInput& input);
  // Frees the snapshots (the areas belong to the client).
  static void releaseSnapshots(ScalerInput& input);
  // Marks both snapshots stale (a new transformation).
  static void invalidateSnapshots(ScalerInput& input);
};

// The walk of one glyph into the glyph zone, hinted when `gridFit`; 0, a scaler code, a reader or
// interpreter code, or kTtRetryUnhinted / kTtRetryDenser.
int32_t walkGlyphElements(TtScalerState& state, bool gridFit, TtHintOptions& request, uint32_t requestFlags,
                          uint16_t& dropoutMode);
// The outline's finishing steps (26.6 to 16.16, emboldening, transform, rotation, translation) and its
// emission through the target.
void emitGlyphOutline(TtScalerState& state, TtOutlineTarget& target, bool gridFit,
                      const TtHintOptions& request);

// Fits the n hinted coordinates c along the oversampled axis to the unhinted u (both 26.6): a least-squares
// scale bounded by the hinted extent (at most about a pixel and 12.5 %) and an offset of at most a pixel.
void fitOversampledAxis(int32_t* c, const int32_t* u, uint32_t n);

// One segment's emboldening displacement (device 16.16) and its steep flag; adds the segment's area term.
struct TtDisplacement {
  int32_t dx, dy;
  bool steep;
};
TtDisplacement emboldenSegmentOffset(const TtOutlineTarget& target, int32_t fromX, int32_t fromY, int32_t toX,
                                     int32_t toY);

// The displacement record of the emboldening walk: the current, previous and earlier point (−1: none or an
// implied midpoint) with their displacements and steep flags.
struct TtEmboldenRecord {
  int32_t current = -1, previous = -1, earlier = -1;
  int32_t dx = 0, dy = 0, previousDx = 0, previousDy = 0, earlierDx = 0;
  bool steep = false, previousSteep = false, earlierSteep = false;
};
void applyEmboldening(TtZone& zone, TtEmboldenRecord& record);
// Emboldens the n outline points of the zone (16.16) contour by contour.
void emboldenOutline(TtZone& zone, const TtOutlineTarget& target);

}  // namespace fontengine
