// What the interpreter's files share: the stack and bounds checks every handler makes, the loop and the call
// path, the geometry primitives (hooks, rounding, control values) and the oversampled-hinting tests. Not for
// use outside truetype/.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/truetype/tt_state.h"

namespace fontengine::tt {

using Handler = const uint8_t* (*)(TtExecState& run, const uint8_t* ip, uint8_t opcode);
extern const Handler* const kDispatch;  // 256 entries

// Records the first error of the run and reports false, so that handlers read `if (!check) return fail`.
inline bool fail(TtExecState& run, TtError error) {
  if (run.error == kTtOk) run.error = error;
  return false;
}
inline int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t depth(const TtExecState& run) {
  return static_cast<int32_t>(run.sp - run.global->stackBase);
}
inline bool need(TtExecState& run, int64_t count) {
  return count <= depth(run) ? true : fail(run, kTtStackUnderflow);
}
inline int32_t pop(TtExecState& run) {
  return *--run.sp;
}  // after need()
inline bool push(TtExecState& run, int32_t value) {
  if (run.sp >= run.global->stackEnd) return fail(run, kTtStackOverflow);
  *run.sp++ = value;
  return true;
}
inline bool checkPoint(TtExecState& run, int zone, int32_t point) {
  return point >= 0 && point < run.zones[zone].pointCount ? true : fail(run, kTtBadPoint);
}

// The fetch-and-dispatch loop over [start, end); calls of definitions run the body on the same run.
void runInstructions(TtExecState& run, const uint8_t* start, const uint8_t* end);
void callDefinition(TtExecState& run, const TtDefinition& definition);
// The pointer behind the inline operands of `opcode` (clamped to the end); a count byte at the end fails.
const uint8_t* skipOperands(TtExecState& run, const uint8_t* ip, uint8_t opcode);

// Vector bookkeeping.
void setBothToAxis(TtExecState& run, bool yAxis);
void setProjectionToAxis(TtExecState& run, bool yAxis);
void setFreedomToAxis(TtExecState& run, bool yAxis);
void setVectorsChanged(TtExecState& run);  // general hooks, dot product recomputed, axis state 0
void normaliseVector(int32_t dx, int32_t dy, int16_t& x, int16_t& y);
void recomputeDot(TtExecState& run);
bool movePoint(TtExecState& run, int zone, int32_t point, int32_t distance);

// Rounding: the round state's function with compensation, and the MDRP/MIRP distance rounding.
int32_t roundValue(const TtExecState& run, TtRoundState state, int32_t x, int32_t compensation);
int32_t roundActive(const TtExecState& run, int32_t x, int32_t compensation);
int32_t compensateOnly(int32_t d, int32_t compensation);
void decodeSuperRound(TtGraphicsState& state, int32_t selector, bool degrees45);

// Control values: the CVT scale along the projection and the read, write and add hooks.
int32_t cvtProjectionScale(TtExecState& run);
int32_t readCvt(TtExecState& run, int32_t index);
void writeCvtPixels(TtExecState& run, int32_t index, int32_t value);
void addCvt(TtExecState& run, int32_t index, int32_t amount);
int32_t singleWidth(TtExecState& run);
int32_t scaledPpem(TtExecState& run);
int32_t scaleCvtValue(const TtGlobalState& global, int32_t funits);

// The point instructions (handlers of their own families).
const uint8_t* opMdap(TtExecState& run, const uint8_t* ip, uint8_t opcode);
const uint8_t* opMiap(TtExecState& run, const uint8_t* ip, uint8_t opcode);
const uint8_t* opMdrp(TtExecState& run, const uint8_t* ip, uint8_t opcode);
const uint8_t* opMirp(TtExecState& run, const uint8_t* ip, uint8_t opcode);
const uint8_t* opMsirp(TtExecState& run, const uint8_t* ip, uint8_t opcode);
const uint8_t* opAlignrp(TtExecState& run, const uint8_t* ip, uint8_t opcode);
const uint8_t* opAlignpts(TtExecState& run, const uint8_t* ip, uint8_t opcode);
const uint8_t* opIp(TtExecState& run, const uint8_t* ip, uint8_t opcode);
const uint8_t* opShift(TtExecState& run, const uint8_t* ip, uint8_t opcode);  // SHP, SHC, SHZ
const uint8_t* opShpix(TtExecState& run, const uint8_t* ip, uint8_t opcode);
const uint8_t* opUtp(TtExecState& run, const uint8_t* ip, uint8_t opcode);
const uint8_t* opIup(TtExecState& run, const uint8_t* ip, uint8_t opcode);
const uint8_t* opDelta(TtExecState& run, const uint8_t* ip, uint8_t opcode);
const uint8_t* opIsect(TtExecState& run, const uint8_t* ip, uint8_t opcode);

// Oversampled hinting (mode 7).
bool oversampledGlyph(const TtExecState& run);
int32_t axisFactor(const TtExecState& run);
int32_t gridStep(const TtExecState& run);
bool plainProjection(const TtExecState& run);  // the projection lies on a plain axis (for deltas)
void reportPhantom(TtExecState& run);          // result flag 0x800 under the vector condition
bool isPhantomReference(const TtExecState& run);
enum ShpixRule { kShpixKeep, kShpixZeroBoth, kShpixZeroXClampY };
ShpixRule shpixRule(const TtExecState& run);
bool rsReadsZero(const TtExecState& run, int32_t index);
bool ifForcedFalse(const TtExecState& run, const uint8_t* ip);
bool wcvtfSwitchesOff(const TtExecState& run, const uint8_t* ip, int32_t index);
bool mirpSkipsCutIn(const TtExecState& run, uint8_t opcode);
bool mirpLeavesPoint(const TtExecState& run, const uint8_t* ip, uint8_t opcode);

}  // namespace fontengine::tt
