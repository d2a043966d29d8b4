// The three kinds of program run and the fetch-and-dispatch loop they share. A run is bounded by three
// budgets copied from the global state (jumps, nested calls, fetched instructions), so an untrusted program
// ends in bounded time; the first error stops the whole run, calls in progress included, and keeps what the
// run changed so far.
#include <cstring>

#include "text/engine/fontengine/truetype/tt_internal.h"

namespace fontengine {

using namespace tt;

namespace {

bool allowedAtFontTopLevel(uint8_t opcode) {
  return opcode == 0x2C || opcode == 0x89 || opcode == 0x40 || opcode == 0x41 ||
         (opcode >= 0xB0 && opcode <= 0xBF);
}

void updateUseOriginal(TtGlobalState& global) {
  global.useOriginal = global.compositeFlag || !global.elementFlag;
}

// Common set-up; false when the program is not to run at all (ppem below 2 outside the font program).
bool setupRun(TtExecState& run, TtZone& twilight, TtZone& glyph, TtGlobalState& global,
              const TtHintOptions& options) {
  run = TtExecState{};
  run.zones[0] = twilight;
  run.zones[1] = glyph;
  run.global = &global;
  run.sp = global.stackBase;
  run.jumpBudget = global.jumpBudget;
  run.callBudget = global.callBudget;
  run.instructionBudget = global.instructionBudget;
  run.hintingMode = options.hintingMode;
  run.resultFlags = options.resultFlags;
  run.xOversampling = options.xOversampling;
  run.yOversampling = options.yOversampling;
  setBothToAxis(run, false);
  run.axisState = global.engineCompensation[1] == 0 ? 1 : 0;
  if (global.programKind == kTtFontProgram) return true;
  if (global.ppem < 2) return false;
  if (!global.squarePixels) {
    run.scaledCvt = true;
    run.axisState = 0;
  }
  if (global.active.singleWidthFUnits != 0) {
    global.active.singleWidthScaled = scaleCvtValue(global, global.active.singleWidthFUnits);
    run.axisState = 0;
  }
  return true;
}

TtError finishRun(TtExecState& run, TtHintOptions& options) {
  if (run.error != kTtOk)
    run.resultFlags |=
        run.global->programKind == kTtGlyphProgram ? kTtFlagGlyphProgramError : kTtFlagSetupProgramError;
  options.resultFlags |= run.resultFlags;
  run.global->lastStackDepth = static_cast<uint32_t>(depth(run));
  return run.error;
}

}  // namespace

namespace tt {

void runInstructions(TtExecState& run, const uint8_t* start, const uint8_t* end) {
  run.start = start;
  run.end = end;
  const bool fontTopLevel =
      run.global->programKind == kTtFontProgram && run.callBudget == run.global->callBudget;
  const uint8_t* ip = start;
  while (ip < end && run.error == kTtOk) {
    const uint8_t opcode = *ip++;
    if (--run.instructionBudget <= 0) {
      fail(run, kTtInstructionBudgetSpent);
      break;
    }
    if (fontTopLevel && !allowedAtFontTopLevel(opcode)) {
      fail(run, kTtNotAtFontTopLevel);
      break;
    }
    ip = kDispatch[opcode](run, ip, opcode);
  }
}

void callDefinition(TtExecState& run, const TtDefinition& definition) {
  if (--run.callBudget <= 0) {
    ++run.callBudget;
    fail(run, kTtCallBudgetSpent);
    return;
  }
  const TtGlobalState& global = *run.global;
  const uint8_t* base =
      definition.kind == kTtControlValueProgram ? global.controlValueProgram : global.fontProgram;
  const uint8_t* savedStart = run.start;
  const uint8_t* savedEnd = run.end;
  runInstructions(run, base + definition.offset, base + definition.offset + definition.length);
  ++run.callBudget;
  run.start = savedStart;
  run.end = savedEnd;
}

const uint8_t* skipOperands(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  size_t length = 0;
  if (opcode == 0x40 || opcode == 0x41) {
    if (ip >= run.end) {
      fail(run, kTtPushPastEnd);
      return run.end;
    }
    length = 1 + static_cast<size_t>(*ip) * (opcode == 0x41 ? 2 : 1);
  } else if (opcode >= 0xB0 && opcode <= 0xB7) {
    length = opcode - 0xAF;
  } else if (opcode >= 0xB8 && opcode <= 0xBF) {
    length = 2 * static_cast<size_t>(opcode - 0xB7);
  }
  return length >= static_cast<size_t>(run.end - ip) ? run.end : ip + length;
}

}  // namespace tt

void initHintGlobals(TtGlobalState& global, const TtMaxp& maxp, const TtHintAreas& areas,
                     const uint8_t* fontProgram, uint32_t fontProgramLength,
                     const uint8_t* controlValueProgram, uint32_t controlValueProgramLength) {
  global.maxp = &maxp;
  global.stackBase = areas.stack;
  global.stackEnd = areas.stack + (maxp.maxStackElements > 0 ? maxp.maxStackElements : 1);
  global.storage = areas.storage;
  global.cvt = areas.cvt;
  global.cvtCount = areas.cvtCount;
  global.functions = areas.functions;
  global.instructionDefs = areas.instructionDefs;
  global.instructionDefCount = 0;
  global.fontProgram = fontProgramLength > 0 ? fontProgram : nullptr;
  global.fontProgramLength = global.fontProgram ? fontProgramLength : 0;
  global.controlValueProgram = controlValueProgramLength > 0 ? controlValueProgram : nullptr;
  global.controlValueProgramLength = global.controlValueProgram ? controlValueProgramLength : 0;
  global.jumpBudget = kTtJumpBudget;
  global.callBudget = kTtCallBudget;
  global.instructionBudget = kTtInstructionBudget;
  for (uint32_t i = 0; i < maxp.maxFunctionDefs; ++i) global.functions[i] = TtDefinition{};
  updateUseOriginal(global);
}

int initGraphicsDefaults(TtGlobalState& global, int32_t s) {
  global.defaults = TtGraphicsState{};
  const int32_t c = (93194 - s) >> 10;
  global.engineCompensation[0] = 0;
  global.engineCompensation[1] = c;
  global.engineCompensation[2] = -c;
  global.engineCompensation[3] = 0;
  return 0;
}

TtError runFontProgram(TtZone& twilight, TtZone& glyph, TtGlobalState& global, TtHintOptions& options) {
  global.instructionDefCount = 0;
  for (int32_t& c : global.engineCompensation) c = 0;
  global.programKind = kTtFontProgram;
  global.mayChangeDefaults = true;
  for (uint32_t i = 0; i < global.maxp->maxFunctionDefs; ++i) global.functions[i] = TtDefinition{};
  if (!global.fontProgram) return kTtOk;
  TtExecState run;
  setupRun(run, twilight, glyph, global, options);
  runInstructions(run, global.fontProgram, global.fontProgram + global.fontProgramLength);
  return finishRun(run, options);
}

TtError runControlValueProgram(TtZone& twilight, TtZone& glyph, TtGlobalState& global,
                               TtHintOptions& options) {
  if (global.ppem < 2) return kTtOk;
  global.active = global.defaults;
  global.programKind = kTtControlValueProgram;
  global.mayChangeDefaults = true;
  const uint32_t storageCount =
      options.storageCount < global.maxp->maxStorage ? options.storageCount : global.maxp->maxStorage;
  if (storageCount > 0) std::memset(global.storage, 0, storageCount * sizeof(int32_t));
  TtExecState run;
  setupRun(run, twilight, glyph, global, options);
  if (global.controlValueProgram)
    runInstructions(run, global.controlValueProgram,
                    global.controlValueProgram + global.controlValueProgramLength);
  if ((global.active.instructControl & 2) == 0) global.defaults = global.active;
  return finishRun(run, options);
}

TtError runGlyphProgram(TtZone& twilight, TtZone& glyph, const uint8_t* instructions,
                        const uint8_t* instructionsEnd, TtGlobalState& global, TtHintOptions& options,
                        TtScanResult* scan) {
  global.active = global.defaults;
  global.programKind = kTtGlyphProgram;
  global.mayChangeDefaults = false;
  TtError error = kTtOk;
  if (global.ppem >= 2 && (global.defaults.instructControl & 1) == 0) {
    if (options.hintingMode == kTtOversampledHinting && global.maxp->maxStorage > 8) global.storage[8] = 0;
    TtExecState run;
    setupRun(run, twilight, glyph, global, options);
    if (instructions && instructionsEnd > instructions) runInstructions(run, instructions, instructionsEnd);
    error = finishRun(run, options);
  }
  if (scan) {
    scan->scanChanged = global.active.scanWord != global.defaults.scanWord;
    scan->scanControl = static_cast<uint16_t>(global.active.scanWord & 0xFFFF);
    scan->scanType = static_cast<uint16_t>(global.active.scanWord >> 16);
  }
  return error;
}

void setCompositeFlag(TtGlobalState& global, bool composite) {
  global.compositeFlag = composite;
  updateUseOriginal(global);
}

void setElementFlag(TtGlobalState& global, bool element) {
  global.elementFlag = element;
  updateUseOriginal(global);
}

}  // namespace fontengine
