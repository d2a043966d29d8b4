// The TrueType interpreter's state records and its three kinds of program run (font program, control-value
// program, glyph program). Every table the interpreter touches lives in areas the scaler hands in: the
// interpreter never allocates and keeps no static state. Font programs are untrusted, so every index is
// checked against the area it selects and every run is bounded by its jump, call and instruction budgets.
// The scaler (memory plan, stages) and the glyph walk that fills the glyph zone are not here.
#pragma once

#include <cstdint>

namespace fontengine {

// The interpreter's own 16-bit error codes; the scaler maps them to engine status words.
enum TtError : uint16_t {
  kTtOk = 0,
  kTtBadOpcode = 0x1101,
  kTtDivideByZero = 0x1103,
  kTtMissingEndf = 0x1104,
  kTtMissingEif = 0x1105,
  kTtCallBudgetSpent = 0x1106,
  kTtJumpBudgetSpent = 0x1107,
  kTtFdefInGlyph = 0x1108,
  kTtIdefInGlyph = 0x1109,
  kTtJumpBeforeStart = 0x110B,
  kTtNotAtFontTopLevel = 0x110C,
  kTtAdvanceOutsideGlyph = 0x110D,
  kTtStackUnderflow = 0x1110,
  kTtStackOverflow = 0x1111,
  kTtBadPoint = 0x1112,
  kTtBadStackIndex = 0x1113,
  kTtBadFunction = 0x1114,
  kTtUndefinedFunction = 0x1115,
  kTtBadZone = 0x1116,
  kTtBadIdefOpcode = 0x1117,
  kTtIdefTableFull = 0x1118,
  kTtBadStorage = 0x1119,
  kTtBadContour = 0x111A,
  kTtBadCvt = 0x111B,
  kTtZoneNotAllowed = 0x111C,
  kTtInstructionBudgetSpent = 0x111D,
  kTtPushPastEnd = 0x111E,
};

// Result flags of `TtHintOptions`.
constexpr uint32_t kTtFlagHintingOff = 0x400;
constexpr uint32_t kTtFlagPhantomReport = 0x800;
constexpr uint32_t kTtFlagSetupProgramError = 0x1000;
constexpr uint32_t kTtFlagGlyphProgramError = 0x2000;

constexpr int kTtOversampledHinting = 7;

// Run budgets, copied into every run.
constexpr int32_t kTtJumpBudget = 10000;
constexpr int32_t kTtCallBudget = 100;
constexpr int32_t kTtInstructionBudget = 10000000;

enum TtProgramKind : uint8_t { kTtControlValueProgram = 0, kTtFontProgram = 1, kTtGlyphProgram = 2 };

// The font's maxp values the interpreter reads.
struct TtMaxp {
  uint16_t maxPoints = 0;
  uint16_t maxContours = 0;
  uint16_t maxCompositePoints = 0;
  uint16_t maxTwilightPoints = 0;
  uint16_t maxStorage = 0;
  uint16_t maxFunctionDefs = 0;
  uint16_t maxInstructionDefs = 0;
  uint16_t maxStackElements = 0;
};

// One point zone: zone 0 the twilight zone, zone 1 the glyph zone. The arrays hold pointCount points (the
// capacity every point number is checked against) and contourCount contours.
struct TtZone {
  int32_t* currentX = nullptr;
  int32_t* currentY = nullptr;
  int32_t* originalX = nullptr;
  int32_t* originalY = nullptr;
  int32_t* unscaledX = nullptr;
  int32_t* unscaledY = nullptr;
  uint8_t* onCurve = nullptr;
  uint16_t* contourStarts = nullptr;
  uint16_t* contourEnds = nullptr;
  uint8_t* touch = nullptr;  // bit 0 touched in x, bit 1 in y
  int16_t contourCount = 0;
  uint16_t pointCount = 0;
};

constexpr uint8_t kTtTouchX = 1;
constexpr uint8_t kTtTouchY = 2;

// One function or instruction definition: its body relative to the start of the defining program.
struct TtDefinition {
  uint32_t offset = 0;
  uint32_t length = 0;  // up to and not including the closing ENDF
  uint8_t kind = 2;     // defining program kind; 2 marks an undefined function
  uint8_t opcode = 0;   // instruction definitions only
};

// The eight round states.
enum TtRoundState : uint8_t {
  kTtRoundToGrid,
  kTtRoundToHalfGrid,
  kTtRoundToDoubleGrid,
  kTtRoundOff,
  kTtRoundUpToGrid,
  kTtRoundDownToGrid,
  kTtSuperRound,
  kTtSuperRound45,
};

// The graphics-state variables the instructions change, with the defaults initGraphicsDefaults sets.
struct TtGraphicsState {
  int32_t controlValueCutIn = 68;
  int32_t singleWidthCutIn = 0;
  int32_t singleWidthScaled = 0;
  uint32_t scanWord = 0;  // low 16 bits SCANCTRL, high 16 bits the scan type
  uint32_t instructControl = 0;
  int32_t minimumDistance = 64;
  TtRoundState roundState = kTtRoundToGrid;
  int32_t superRoundMask = 0;
  int16_t superRound45Period = 0;
  int16_t superRoundPeriod = 0;
  int16_t superRoundPhase = 0;
  int16_t superRoundThreshold = 0;
  uint16_t deltaBase = 9;
  int16_t deltaShift = 3;
  int16_t angleWeight = 128;
  int16_t singleWidthFUnits = 0;
  uint8_t autoFlip = 1;
};

// FUnits to F26Dot6 along one axis.
struct ScaleRecord {
  int32_t factor = 0;  // 16.16 numerator / denominator
  int32_t denominator = 1;
  int32_t numerator = 0;
  int32_t shift = 0;
};
using TtScaleFunction = int32_t (*)(const ScaleRecord& record, int32_t value);

// One per font and size, owned by the scaler.
struct TtGlobalState {
  int32_t* stackBase = nullptr;
  int32_t* stackEnd = nullptr;
  int32_t* storage = nullptr;
  int32_t* cvt = nullptr;
  uint32_t cvtCount = 0;
  uint16_t ppem = 0;
  uint16_t pointSize = 0;
  int32_t engineCompensation[4] = {0, 0, 0, 0};
  TtGraphicsState defaults;
  TtGraphicsState active;
  TtDefinition* functions = nullptr;
  TtDefinition* instructionDefs = nullptr;
  uint32_t instructionDefCount = 0;
  const uint8_t* controlValueProgram = nullptr;
  uint32_t controlValueProgramLength = 0;
  const uint8_t* fontProgram = nullptr;
  uint32_t fontProgramLength = 0;
  // Size records (x, y), element records (x, y) and the CVT record, each with its scaling function.
  ScaleRecord xScale, yScale, xElementScale, yElementScale, cvtScale;
  TtScaleFunction xScaleFunction = nullptr, yScaleFunction = nullptr;
  TtScaleFunction xElementScaleFunction = nullptr, yElementScaleFunction = nullptr;
  TtScaleFunction cvtScaleFunction = nullptr;
  int32_t xPixelsPerEm = 0, yPixelsPerEm = 0;                    // 16.16, rounded when integer ppem is asked
  int32_t xPixelsPerEmUnrounded = 0, yPixelsPerEmUnrounded = 0;  // 16.16
  int32_t xRatio = 0x10000, yRatio = 0x10000;
  bool squarePixels = true;
  bool uniformScale = true;      // the scaled transform is a uniform positive scale (kept for the scaler)
  uint8_t rotatedStretched = 0;  // bit 0 rotated, bit 1 stretched
  bool greyScale = false;
  TtProgramKind programKind = kTtGlyphProgram;
  bool mayChangeDefaults = false;
  bool compositeFlag = false;
  bool elementFlag = true;
  bool useOriginal = false;
  const TtMaxp* maxp = nullptr;
  uint32_t lastStackDepth = 0;  // the stack depth the last run ended with (diagnostics and tests)
  int32_t jumpBudget = kTtJumpBudget;
  int32_t callBudget = kTtCallBudget;
  int32_t instructionBudget = kTtInstructionBudget;
};

// The per-glyph request the scaler passes to every run.
struct TtHintOptions {
  int hintingMode = 0;
  uint32_t resultFlags = 0;
  int32_t xOversampling = 1;
  int32_t yOversampling = 1;
  uint32_t storageCount = 0;
};

struct TtExecState;
using TtMoveHook = void (*)(TtExecState& run, TtZone& zone, int32_t point, int32_t distance);
using TtProjectHook = int32_t (*)(const TtExecState& run, int32_t dx, int32_t dy);

// One interpreter run.
struct TtExecState {
  int zp0 = 1, zp1 = 1, zp2 = 1;
  int16_t projX = 0x4000, projY = 0;
  int16_t freeX = 0x4000, freeY = 0;
  int16_t dualX = 0x4000, dualY = 0;
  int32_t* sp = nullptr;
  TtZone zones[2];
  TtGlobalState* global = nullptr;
  int32_t rp0 = 0, rp1 = 0, rp2 = 0;
  int32_t loop = 0;
  int32_t projFreeDot = 0x4000;
  TtMoveHook move = nullptr;
  TtProjectHook project = nullptr;
  TtProjectHook dualProject = nullptr;
  bool usesDualVector = false;  // the dual-project hook uses the dual vector (after SDPVTL)
  bool scaledCvt = false;       // non-square pixels: CVT reads, writes and the single width scale
  int32_t cvtScaleCache = 0;    // 16.16; 0 not yet computed
  int axisState = 1;            // 1 x axis, 2 y axis, 0 general
  TtError error = kTtOk;
  const uint8_t* start = nullptr;
  const uint8_t* end = nullptr;
  int32_t jumpBudget = 0, instructionBudget = 0, callBudget = 0;
  int hintingMode = 0;
  uint32_t resultFlags = 0;
  int32_t xOversampling = 1, yOversampling = 1;
};

// The areas the scaler planned for one font instance, sized from maxp.
struct TtHintAreas {
  int32_t* stack = nullptr;  // max(1, maxStackElements) entries
  int32_t* storage = nullptr;
  int32_t* cvt = nullptr;  // cvtCount entries
  uint32_t cvtCount = 0;
  TtDefinition* functions = nullptr;
  TtDefinition* instructionDefs = nullptr;
};

void initHintGlobals(TtGlobalState& global, const TtMaxp& maxp, const TtHintAreas& areas,
                     const uint8_t* fontProgram, uint32_t fontProgramLength,
                     const uint8_t* controlValueProgram, uint32_t controlValueProgramLength);
// The defaults graphics state and the four engine compensations from the scaler's input s (16.16).
int initGraphicsDefaults(TtGlobalState& global, int32_t s);

TtError runFontProgram(TtZone& twilight, TtZone& glyph, TtGlobalState& global, TtHintOptions& options);
TtError runControlValueProgram(TtZone& twilight, TtZone& glyph, TtGlobalState& global,
                               TtHintOptions& options);
struct TtScanResult {
  uint16_t scanType = 0;
  uint16_t scanControl = 0;
  bool scanChanged = false;
};
TtError runGlyphProgram(TtZone& twilight, TtZone& glyph, const uint8_t* instructions,
                        const uint8_t* instructionsEnd, TtGlobalState& global, TtHintOptions& options,
                        TtScanResult* scan);

// The glyph walk's two inputs of the use-original flag.
void setCompositeFlag(TtGlobalState& global, bool composite);
void setElementFlag(TtGlobalState& global, bool element);

}  // namespace fontengine
