// The scaler's four stages, the binding of the planned spaces and the control-value stage with its
// snapshots. Every area is the client's: the scaler only lays records out in it.
#include "text/engine/fontengine/truetype/tt_scaler.h"

#include <cstring>
#include <new>

#include "text/engine/fontengine/truetype/tt_scale.h"

namespace fontengine {

namespace {

// The checks every stage makes first: the state block, then (for the later stages) both spaces, then the
// callbacks; the stage word last.
int32_t enterStage(ScalerInput& input, TtScalerState*& state, bool needSpaces, uint32_t requiredStage) {
  state = nullptr;
  if (needSpaces && (!input.memory[kTtAreaWork] || !input.memory[kTtAreaPrivate])) return kTtNoSpaces;
  state = TrueTypeScaler::stateBlock(input);
  if (!state) return kTtNoStateBlock;
  if (!input.provider.fetch) return kTtNoFetch;
  if (!input.provider.release) return kTtNoRelease;
  if ((state->stage & requiredStage) != requiredStage) return kTtStageOrder;
  state->input = &input;
  state->client = input.provider.client;
  state->provider = input.provider;
  state->font.provider = input.provider;
  return 0;
}

TtZone zoneOver(uint8_t* base, const TtZoneArraysLayout& l, uint32_t points, uint32_t contours) {
  TtZone z;
  z.onCurve = base + l.onCurve;
  z.contourStarts = reinterpret_cast<uint16_t*>(base + l.contourStarts);
  z.contourEnds = reinterpret_cast<uint16_t*>(base + l.contourEnds);
  z.currentX = reinterpret_cast<int32_t*>(base + l.x);
  z.currentY = reinterpret_cast<int32_t*>(base + l.y);
  z.originalX = reinterpret_cast<int32_t*>(base + l.originalX);
  z.originalY = reinterpret_cast<int32_t*>(base + l.originalY);
  z.unscaledX = reinterpret_cast<int32_t*>(base + l.unscaledX);
  z.unscaledY = reinterpret_cast<int32_t*>(base + l.unscaledY);
  z.touch = base + l.touch;
  z.pointCount = static_cast<uint16_t>(points > 0xFFFF ? 0xFFFF : points);
  z.contourCount = static_cast<int16_t>(contours > 0x7FFF ? 0x7FFF : contours);
  return z;
}

// Lays the records out in both spaces; the first binding after the plan also gives the global state its
// areas and budgets.
void bindSpaces(TtScalerState& s, uint8_t* work, uint8_t* priv) {
  if (s.workSpace == work && s.privateSpace == priv) return;
  const bool first = s.global == nullptr;
  s.workSpace = work;
  s.privateSpace = priv;
  const TtWorkSpaceLayout& w = s.plan.work;
  const TtPrivateSpaceLayout& p = s.plan.priv;
  s.glyphZone = zoneOver(work + w.glyphZone, w.glyphArrays, w.glyphPoints, w.glyphContours);
  s.freeFlags = reinterpret_cast<uint32_t*>(work + w.freeFlags);
  s.elements = reinterpret_cast<GlyphElement*>(work + w.elements);
  for (uint32_t i = 0; i < w.slotCount; ++i) new (&s.elements[i]) GlyphElement{};
  TtGlobalState* global = reinterpret_cast<TtGlobalState*>(priv + p.globalState);
  if (first) new (global) TtGlobalState{};
  s.global = global;
  s.twilight = zoneOver(priv + p.twilightArrays, p.twilight, s.font.limits.maxTwilightPoints, 1);
  const TtHintAreas areas{reinterpret_cast<int32_t*>(work + w.stack),
                          reinterpret_cast<int32_t*>(priv + p.storage),
                          reinterpret_cast<int32_t*>(priv + p.cvt),
                          p.cvtBytes / 4,
                          reinterpret_cast<TtDefinition*>(priv + p.functions),
                          reinterpret_cast<TtDefinition*>(priv + p.instructionDefs)};
  if (first) {
    for (uint32_t i = 0; i < s.maxp.maxInstructionDefs; ++i) new (&areas.instructionDefs[i]) TtDefinition{};
    initHintGlobals(*global, s.maxp, areas, priv + p.fontProgram, p.fontProgramLength,
                    priv + p.controlValueProgram, p.controlValueProgramLength);
    return;
  }
  // A moved space: only the pointers follow.
  global->maxp = &s.maxp;
  global->stackBase = areas.stack;
  global->stackEnd = areas.stack + w.stackEntries;
  global->storage = areas.storage;
  global->cvt = areas.cvt;
  global->functions = areas.functions;
  global->instructionDefs = areas.instructionDefs;
  if (global->fontProgram) global->fontProgram = priv + p.fontProgram;
  if (global->controlValueProgram) global->controlValueProgram = priv + p.controlValueProgram;
}

// Scaling and the classification of the transform.
void setupTransformation(TtScalerState& s, const ScalerInput& input) {
  TtGlobalState& g = *s.global;
  int32_t yPpem = 0;
  const int result = setupSize(g, s.font.integerPpem, s.transform, s.font.unitsPerEm, input.pointSize,
                               input.xResolution, input.yResolution, &yPpem);
  s.transformFlags = static_cast<uint32_t>(result < 0 ? 0 : result > 255 ? 255 : result);
  s.near45 = false;
  const int32_t a = s.transform.m[0][0], b = s.transform.m[0][1];
  const int32_t c = s.transform.m[1][0], d = s.transform.m[1][1];
  if (isUniformPositiveScale(a, b, c, d)) return;
  if (!isPositiveDiagonal(a, b, c, d)) s.transformFlags |= kTtTransformNotPositiveDiagonal;
  if (hasOffDiagonalPart(a, b, c, d)) s.transformFlags |= kTtTransformOffDiagonal;
  s.transformFlags |= kTtTransformGeneral;
  s.near45 = isNear45Degrees(a, b, c, d);
}

void disallowHinting(TtScalerState& s, TtHintOptions* request) {
  s.hintingAllowed = false;
  if (request) {
    request->resultFlags |= kTtFlagHintingOff;
    request->resultFlags &= ~kTtFlagPhantomReport;
  }
}

void runFontProgramStage(TtScalerState& s, TtHintOptions* request) {
  TtHintOptions scratch;
  TtHintOptions& options = request ? *request : scratch;
  TtGlobalState& g = *s.global;
  initGraphicsDefaults(g, s.compensation);
  initZone(s.twilight, s.font.limits.maxTwilightPoints, 1);
  clearZone(s.twilight, s.font.limits.maxTwilightPoints, 1);
  TtZone glyph = s.glyphZone;
  glyph.contourCount = 0;
  if (runFontProgram(s.twilight, glyph, g, options) != kTtOk) disallowHinting(s, request);
}

// The snapshot's pieces in order: storage, CVT, the two graphics-state blocks, the twilight points (current,
// original, unscaled).
struct SnapshotLayout {
  uint64_t storage, cvt, states, twilight, size;
};
SnapshotLayout snapshotLayout(const TtScalerState& s) {
  const TtGlobalState& g = *s.global;
  SnapshotLayout l{};
  l.storage = 0;
  l.cvt = 4ull * s.maxp.maxStorage;
  l.states = l.cvt + 4ull * g.cvtCount;
  l.twilight = l.states + 2 * sizeof(TtGraphicsState);
  l.size = l.twilight + 24ull * s.twilight.pointCount;
  // The plan's own arithmetic gives at least as much for its records.
  const uint64_t planned = snapshotSize(s.twilight.pointCount, g.cvtCount, s.maxp.maxStorage);
  if (planned > l.size) l.size = planned;
  return l;
}

void copyTwilight(TtZone& z, uint8_t* at, bool save) {
  int32_t* arrays[6] = {z.currentX, z.currentY, z.originalX, z.originalY, z.unscaledX, z.unscaledY};
  const size_t bytes = 4ull * z.pointCount;
  for (int i = 0; i < 6; ++i, at += bytes) {
    if (bytes == 0) continue;
    if (save) {
      std::memcpy(at, arrays[i], bytes);
    } else {
      std::memcpy(arrays[i], at, bytes);
    }
  }
}

void saveOrRestore(TtScalerState& s, TtSnapshot& snap, bool save) {
  TtGlobalState& g = *s.global;
  const SnapshotLayout l = snapshotLayout(s);
  uint8_t* b = snap.bytes;
  auto move = [save](void* live, uint8_t* kept, size_t bytes) {
    if (bytes == 0) return;
    if (save) {
      std::memcpy(kept, live, bytes);
    } else {
      std::memcpy(live, kept, bytes);
    }
  };
  move(g.storage, b + l.storage, 4ull * s.maxp.maxStorage);
  move(g.cvt, b + l.cvt, 4ull * g.cvtCount);
  move(&g.defaults, b + l.states, sizeof(TtGraphicsState));
  move(&g.active, b + l.states + sizeof(TtGraphicsState), sizeof(TtGraphicsState));
  copyTwilight(s.twilight, b + l.twilight, save);
}

// Runs the control-value program when this hinting mode's snapshot is stale, else restores its state.
int32_t controlValueStage(TtScalerState& s, ScalerInput& input, TtHintOptions& request) {
  TtGlobalState& g = *s.global;
  TtSnapshot& snap = s.snapshots[request.hintingMode == kTtOversampledHinting ? 1 : 0];
  initZone(s.twilight, s.font.limits.maxTwilightPoints, 1);
  if (snap.fresh) {
    if (!snap.bytes) return kTtNoSnapshot;
    saveOrRestore(s, snap, false);
    return 0;
  }
  initGraphicsDefaults(g, s.compensation);
  uint32_t count = 0;
  if (uint32_t error = readCvt(s.font, g.cvt, g.cvtCount, count)) {
    disallowHinting(s, &request);
    return static_cast<int32_t>(error);
  }
  scaleValues(g.cvtScale, g.cvtScaleFunction, g.cvt, g.cvt, count);
  clearZone(s.twilight, s.twilight.pointCount, 1);
  TtZone glyph = s.glyphZone;
  glyph.contourCount = 0;
  ++s.controlValueRuns;
  const TtError error = runControlValueProgram(s.twilight, glyph, g, request);
  if (error != kTtOk) {
    disallowHinting(s, &request);
    return error;
  }
  const SnapshotLayout l = snapshotLayout(s);
  EngineAllocator* allocator = input.allocator;
  if (!allocator) return kTtNoSnapshotMemory;
  if (snap.bytes && snap.size != l.size) {
    releaseBlock(allocator, snap.bytes);
    snap.bytes = nullptr;
  }
  if (!snap.bytes) snap.bytes = static_cast<uint8_t*>(allocator->alloc(allocator, l.size));
  if (!snap.bytes) return kTtNoSnapshotMemory;
  snap.size = l.size;
  saveOrRestore(s, snap, true);
  snap.fresh = true;
  return 0;
}

}  // namespace

TtScalerState* TrueTypeScaler::stateBlock(ScalerInput& input) {
  return static_cast<TtScalerState*>(input.memory[kTtAreaState]);
}

int32_t TrueTypeScaler::planFont(ScalerInput& input, ScalerOutput& output) {
  TtScalerState* s = stateBlock(input);
  if (!s) return kTtNoStateBlock;
  std::memset(static_cast<void*>(s), 0, kTtStateBlockBytes);
  s->transform = FixedTransform{{{0x10000, 0, 0}, {0, 0x10000, 0}, {0, 0, 0x10000}}};
  if (int32_t error = enterStage(input, s, false, 0)) return error;
  s->font.face = input.face;
  readTableDirectory(s->font);
  if (uint32_t error = readFontHeader(s->font)) return static_cast<int32_t>(error);
  const TtFontLimits& l = s->font.limits;
  if (uint32_t error = planScalerMemory(l, s->font.tables[kTtCvt].length, s->font.tables[kTtFpgm].length,
                                        s->font.tables[kTtPrep].length, s->plan))
    return static_cast<int32_t>(error);
  s->maxp = {l.maxPoints,  l.maxContours,     l.maxCompositePoints, l.maxTwilightPoints,
             l.maxStorage, l.maxFunctionDefs, l.maxInstructionDefs, l.maxStackElements};
  std::memset(output.sizes, 0, sizeof(output.sizes));
  output.sizes[kTtAreaState] = kTtStateBlockBytes;
  output.sizes[kTtAreaWork] = s->plan.workSpaceSize;
  output.sizes[kTtAreaPrivate] = s->plan.privateSpaceSize;
  s->hintingAllowed = true;
  s->fontProgramPending = true;
  s->stage = 2;
  return 0;
}

int32_t TrueTypeScaler::setTransform(ScalerInput& input, ScalerOutput& output) {
  (void)output;
  TtScalerState* s = nullptr;
  if (int32_t error = enterStage(input, s, true, 2)) return error;
  bindSpaces(*s, static_cast<uint8_t*>(input.memory[kTtAreaWork]),
             static_cast<uint8_t*>(input.memory[kTtAreaPrivate]));
  if (!s->programsLoaded) {
    s->programsLoaded = true;
    const TtPrivateSpaceLayout& p = s->plan.priv;
    if (uint32_t error =
            loadPrograms(s->font, s->privateSpace + p.fontProgram, s->privateSpace + p.controlValueProgram)) {
      disallowHinting(*s, input.request);
      return static_cast<int32_t>(error);
    }
  }
  s->transform = input.transform;
  s->compensation = input.compensation;
  setupTransformation(*s, input);
  if (s->fontProgramPending) {
    s->fontProgramPending = false;
    runFontProgramStage(*s, input.request);
  }
  for (TtSnapshot& snap : s->snapshots) snap.fresh = false;
  s->stage = 6;
  return 0;
}

int32_t TrueTypeScaler::selectGlyph(ScalerInput& input, ScalerOutput& output) {
  TtScalerState* s = nullptr;
  if (int32_t error = enterStage(input, s, true, 6)) return error;
  const uint32_t glyph = static_cast<uint32_t>(input.pointSize);
  if (glyph >= s->font.limits.numGlyphs) return kTtGlyphOutOfRange;
  s->glyph = glyph;
  output.glyph = glyph;
  s->stage = 14;
  return 0;
}

int32_t TrueTypeScaler::buildContours(ScalerInput& input, ScalerOutput& output, bool hinted) {
  TtScalerState* s = nullptr;
  if (int32_t error = enterStage(input, s, true, 14)) return error;
  bindSpaces(*s, static_cast<uint8_t*>(input.memory[kTtAreaWork]),
             static_cast<uint8_t*>(input.memory[kTtAreaPrivate]));
  TtHintOptions scratch;
  TtHintOptions& request = input.request ? *input.request : scratch;
  const bool gridFit = hinted && s->hintingAllowed;
  if (gridFit) {
    const int32_t error = controlValueStage(*s, input, request);
    if (error != 0) return error;
  }
  uint16_t dropout = 2;
  const int32_t result = walkGlyphElements(*s, gridFit, request, input.requestFlags, dropout);
  if (result != 0) return result;
  TtOutlineTarget none;
  emitGlyphOutline(*s, input.target ? *input.target : none, gridFit, request);
  const TtZone& z = s->glyphZone;
  const uint32_t n = outlinePoints(z);
  int32_t horizontal[2], vertical[2];
  advanceVectors(z, n, horizontal, vertical);
  output.advanceX = static_cast<int32_t>(static_cast<uint32_t>(horizontal[0]) << 10);
  output.advanceY = static_cast<int32_t>(static_cast<uint32_t>(horizontal[1]) << 10);
  output.verticalAdvanceX = static_cast<int32_t>(static_cast<uint32_t>(vertical[0]) << 10);
  output.verticalAdvanceY = static_cast<int32_t>(static_cast<uint32_t>(vertical[1]) << 10);
  output.pointCount = n;
  output.outline = &s->glyphZone;
  output.dropoutMode = dropout;
  s->stage = 30;
  return 0;
}

int32_t TrueTypeScaler::prepareSize(ScalerInput& input) {
  TtScalerState* s = nullptr;
  if (int32_t error = enterStage(input, s, true, 6)) return error;
  if (!s->hintingAllowed) return 0;
  TtHintOptions scratch;
  return controlValueStage(*s, input, input.request ? *input.request : scratch);
}

void TrueTypeScaler::releaseSnapshots(ScalerInput& input) {
  TtScalerState* s = stateBlock(input);
  if (!s) return;
  for (TtSnapshot& snap : s->snapshots) {
    if (snap.bytes && input.allocator) releaseBlock(input.allocator, snap.bytes);
    snap = {};
  }
}

void TrueTypeScaler::invalidateSnapshots(ScalerInput& input) {
  TtScalerState* s = stateBlock(input);
  if (!s) return;
  for (TtSnapshot& snap : s->snapshots) snap.fresh = false;
}

}  // namespace fontengine
