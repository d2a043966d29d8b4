// The 256-entry dispatch table and the handlers of the non-geometric families: vectors and zones, graphics
// state, stack, arithmetic and logic, flow (IF, jumps, FDEF, IDEF, CALL), pushes, storage and control-value
// access. Each family shares one body and reads its variant from the opcode's low bits; a handler that fails
// records the error and returns the program end so that the loop stops. The point instructions are in
// tt_points.cpp.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "text/engine/fontengine/core/fixed_math.h"
#include "text/engine/fontengine/truetype/tt_internal.h"

namespace fontengine::tt {

namespace {

const uint8_t* stop(TtExecState& run, TtError error) {
  fail(run, error);
  return run.end;
}

const uint8_t* opRejected(TtExecState& run, const uint8_t*, uint8_t) {
  return stop(run, kTtBadOpcode);
}

const uint8_t* opUndefined(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  const TtGlobalState& global = *run.global;
  for (uint32_t i = 0; i < global.instructionDefCount; ++i) {
    if (global.instructionDefs[i].opcode == opcode) {
      callDefinition(run, global.instructionDefs[i]);
      return run.error ? run.end : ip;
    }
  }
  return stop(run, kTtBadOpcode);
}

// ---- vectors, reference points and zones ----

const uint8_t* opAxisVectors(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  const bool x = (opcode & 1) != 0;
  if (opcode <= 0x01) {
    setBothToAxis(run, !x);
  } else if (opcode <= 0x03) {
    setProjectionToAxis(run, !x);
  } else {
    setFreedomToAxis(run, !x);
  }
  return ip;
}

const uint8_t* opVectorToLine(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  if (!need(run, 2)) return run.end;
  const int32_t p1 = pop(run);
  const int32_t p2 = pop(run);
  if (!checkPoint(run, run.zp2, p1) || !checkPoint(run, run.zp1, p2)) return run.end;
  const TtZone& z1 = run.zones[run.zp2];
  const TtZone& z2 = run.zones[run.zp1];
  const bool perpendicular = (opcode & 1) != 0;
  auto make = [&](int32_t dx, int32_t dy, int16_t& vx, int16_t& vy) {
    normaliseVector(dx, dy, vx, vy);
    if (perpendicular) {
      const int16_t t = vx;
      vx = static_cast<int16_t>(-vy);
      vy = t;
    }
  };
  const int32_t dx = wrapSub(z2.currentX[p2], z1.currentX[p1]);
  const int32_t dy = wrapSub(z2.currentY[p2], z1.currentY[p1]);
  if (opcode == 0x08 || opcode == 0x09) {  // SFVTL
    make(dx, dy, run.freeX, run.freeY);
  } else {
    make(dx, dy, run.projX, run.projY);
    if (opcode == 0x86 || opcode == 0x87) {  // SDPVTL
      make(wrapSub(z2.originalX[p2], z1.originalX[p1]), wrapSub(z2.originalY[p2], z1.originalY[p1]),
           run.dualX, run.dualY);
      run.usesDualVector = true;
    } else {
      run.usesDualVector = false;
    }
  }
  setVectorsChanged(run);
  return ip;
}

const uint8_t* opVectorFromStack(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  if (!need(run, 2)) return run.end;
  const auto y = static_cast<int16_t>(pop(run));
  const auto x = static_cast<int16_t>(pop(run));
  if (opcode == 0x0A) {
    run.projX = x;
    run.projY = y;
    run.usesDualVector = false;
  } else {
    run.freeX = x;
    run.freeY = y;
  }
  setVectorsChanged(run);
  return ip;
}

const uint8_t* opGetVector(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  const bool projection = opcode == 0x0C;
  if (!push(run, projection ? run.projX : run.freeX) || !push(run, projection ? run.projY : run.freeY))
    return run.end;
  return ip;
}

const uint8_t* opSfvtpv(TtExecState& run, const uint8_t* ip, uint8_t) {
  run.freeX = run.projX;
  run.freeY = run.projY;
  setVectorsChanged(run);
  run.projFreeDot = 0x4000;
  return ip;
}

const uint8_t* opReferencePoint(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  if (!need(run, 1)) return run.end;
  const int32_t v = pop(run);
  (opcode == 0x10 ? run.rp0 : opcode == 0x11 ? run.rp1 : run.rp2) = v;
  return ip;
}

const uint8_t* opZonePointer(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  if (!need(run, 1)) return run.end;
  const int32_t zone = pop(run);
  if (zone != 0 && zone != 1) return stop(run, kTtBadZone);
  if (opcode == 0x13) run.zp0 = zone;
  if (opcode == 0x14) run.zp1 = zone;
  if (opcode == 0x15) run.zp2 = zone;
  if (opcode == 0x16) run.zp0 = run.zp1 = run.zp2 = zone;
  run.axisState = 0;
  return ip;
}

// ---- graphics state ----

const uint8_t* opSetValue(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  if (!need(run, 1)) return run.end;
  const int32_t v = pop(run);
  TtGraphicsState& gs = run.global->active;
  switch (opcode) {
    case 0x17:
      run.loop = wrapSub(v, 1);
      break;
    case 0x1A:
      gs.minimumDistance = v;
      break;
    case 0x1D:
      gs.controlValueCutIn = v;
      break;
    case 0x1E:
      gs.singleWidthCutIn = v;
      run.axisState = 0;
      break;
    case 0x1F:
      gs.singleWidthFUnits = static_cast<int16_t>(v);
      gs.singleWidthScaled = scaleCvtValue(*run.global, gs.singleWidthFUnits);
      run.axisState = 0;
      break;
    case 0x5E:
      gs.deltaBase = static_cast<uint16_t>(v);
      break;
    case 0x5F:
      gs.deltaShift = static_cast<int16_t>(v);
      break;
    case 0x85:
      gs.scanWord = (static_cast<uint32_t>(v) & 0xFFFF) | (gs.scanWord & 0xFFFF0000u);
      break;
    case 0x8D:
      gs.scanWord = (gs.scanWord & 0xFFFF) | (static_cast<uint32_t>(v) << 16);
      break;
    default:
      break;
  }
  return ip;
}

const uint8_t* opRoundState(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  TtGraphicsState& gs = run.global->active;
  switch (opcode) {
    case 0x18:
      gs.roundState = kTtRoundToGrid;
      return ip;
    case 0x19:
      gs.roundState = kTtRoundToHalfGrid;
      break;
    case 0x3D:
      gs.roundState = kTtRoundToDoubleGrid;
      break;
    case 0x7A:
      gs.roundState = kTtRoundOff;
      break;
    case 0x7C:
      gs.roundState = kTtRoundUpToGrid;
      break;
    case 0x7D:
      gs.roundState = kTtRoundDownToGrid;
      break;
    default: {  // SROUND, S45ROUND
      if (!need(run, 1)) return run.end;
      const int32_t n = pop(run);
      decodeSuperRound(gs, n, opcode == 0x77);
      gs.roundState = opcode == 0x77 ? kTtSuperRound45 : kTtSuperRound;
    }
  }
  run.axisState = 0;
  return ip;
}

const uint8_t* opFlip(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  run.global->active.autoFlip = opcode == 0x4D ? 1 : 0;
  return ip;
}

const uint8_t* opInstctrl(TtExecState& run, const uint8_t* ip, uint8_t) {
  if (!need(run, 2)) return run.end;
  const int32_t selector = pop(run);
  const int32_t value = pop(run);
  uint32_t& control = run.global->active.instructControl;
  if (run.global->mayChangeDefaults) {
    if (selector == 1) control &= ~1u;
    if (selector == 2) control &= ~2u;
    control |= static_cast<uint32_t>(value);
  }
  if (control & 1) run.resultFlags |= kTtFlagHintingOff;
  return ip;
}

// ---- stack ----

const uint8_t* opStack(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  int32_t* s = run.sp;
  switch (opcode) {
    case 0x20:  // DUP
      if (!need(run, 1) || !push(run, s[-1])) return run.end;
      break;
    case 0x21:  // POP
      if (!need(run, 1)) return run.end;
      --run.sp;
      break;
    case 0x22:
      run.sp = run.global->stackBase;
      break;
    case 0x23:  // SWAP
      if (!need(run, 2)) return run.end;
      std::swap(s[-1], s[-2]);
      break;
    case 0x24:
      if (!push(run, depth(run))) return run.end;
      break;
    case 0x8A: {  // ROLL: a b c -> b c a
      if (!need(run, 3)) return run.end;
      const int32_t a = s[-3];
      s[-3] = s[-2];
      s[-2] = s[-1];
      s[-1] = a;
      break;
    }
    default: {  // CINDEX, MINDEX
      if (!need(run, 1)) return run.end;
      const int32_t k = pop(run);
      const int64_t slotIndex = static_cast<int64_t>(depth(run)) - k;
      const int64_t area = run.global->stackEnd - run.global->stackBase;
      if (slotIndex < 0 || slotIndex >= area) return stop(run, kTtBadStackIndex);
      int32_t* slot = run.global->stackBase + slotIndex;
      const int32_t value = *slot;
      if (opcode == 0x26 && k > 0) {
        std::memmove(slot, slot + 1, static_cast<size_t>(run.sp - slot - 1) * sizeof(int32_t));
        run.sp[-1] = value;
      } else {
        *run.sp++ = value;
      }
    }
  }
  return ip;
}

// ---- arithmetic and logic ----

const uint8_t* opBinary(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  if (!need(run, 2)) return run.end;
  const int32_t b = pop(run);
  const int32_t a = pop(run);
  int32_t r = 0;
  switch (opcode) {
    case 0x50:
      r = a < b;
      break;
    case 0x51:
      r = a <= b;
      break;
    case 0x52:
      r = a > b;
      break;
    case 0x53:
      r = a >= b;
      break;
    case 0x54:
      r = a == b;
      break;
    case 0x55:
      r = a != b;
      break;
    case 0x5A:
      r = a != 0 && b != 0;
      break;
    case 0x5B:
      r = a != 0 || b != 0;
      break;
    case 0x60:
      r = wrapAdd(a, b);
      break;
    case 0x61:
      r = wrapSub(a, b);
      break;
    case 0x62: {
      if (b == 0) return stop(run, kTtDivideByZero);
      const int64_t q = static_cast<int64_t>(a) * 64 / b;
      r = q > 0x7FFFFFFF ? 0x7FFFFFFF : q < -0x7FFFFFFF ? -0x7FFFFFFF : static_cast<int32_t>(q);
      break;
    }
    case 0x63:
      r = mul26Dot6(a, b);
      break;
    case 0x8B:
      r = a > b ? a : b;
      break;
    case 0x8C:
      r = a < b ? a : b;
      break;
    default:
      break;
  }
  *run.sp++ = r;
  return ip;
}

const uint8_t* opUnary(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  if (!need(run, 1)) return run.end;
  int32_t& v = run.sp[-1];
  switch (opcode) {
    case 0x56:
    case 0x57: {
      const bool odd = (roundValue(run, kTtRoundToGrid, v, 0) & 64) != 0;
      v = opcode == 0x56 ? odd : !odd;
      break;
    }
    case 0x5C:
      v = v == 0;
      break;
    case 0x64:
      v = v < 0 ? wrapSub(0, v) : v;
      break;
    case 0x65:
      v = wrapSub(0, v);
      break;
    case 0x66:
      v = static_cast<int32_t>(static_cast<uint32_t>(v) & ~63u);
      break;
    case 0x67:
      v = static_cast<int32_t>((static_cast<uint32_t>(v) + 63) & ~63u);
      break;
    default:
      v = roundActive(run, v, run.global->engineCompensation[opcode & 3]);
      break;  // ROUND[ab]
  }
  return ip;
}

// ---- flow ----

// Skips from ip to the matching EIF (or, when stopAtElse, to a same-level ELSE); returns the pointer behind
// it.
const uint8_t* skipBranch(TtExecState& run, const uint8_t* ip, bool stopAtElse) {
  int level = 0;
  while (ip < run.end) {
    const uint8_t opcode = *ip++;
    if (opcode == 0x58) {
      ++level;
    } else if (opcode == 0x59) {
      if (level == 0) return ip;
      --level;
    } else if (opcode == 0x1B && level == 0 && stopAtElse) {
      return ip;
    } else {
      ip = skipOperands(run, ip, opcode);
      if (run.error) return run.end;
    }
  }
  return stop(run, kTtMissingEif);
}

const uint8_t* opIf(TtExecState& run, const uint8_t* ip, uint8_t) {
  if (!need(run, 1)) return run.end;
  const bool condition = pop(run) != 0 && !ifForcedFalse(run, ip);
  return condition ? ip : skipBranch(run, ip, true);
}

const uint8_t* opElse(TtExecState& run, const uint8_t* ip, uint8_t) {
  return skipBranch(run, ip, false);
}

const uint8_t* opEif(TtExecState&, const uint8_t* ip, uint8_t) {
  return ip;
}

const uint8_t* opJump(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  bool taken = true;
  if (opcode != 0x1C) {
    if (!need(run, 2)) return run.end;
    const int32_t condition = pop(run);
    taken = opcode == 0x78 ? condition != 0 : condition == 0;
  } else if (!need(run, 1)) {
    return run.end;
  }
  const int32_t offset = pop(run);
  if (!taken) return ip;
  if (--run.jumpBudget <= 0) return stop(run, kTtJumpBudgetSpent);
  const int64_t target = (ip - 1 - run.start) + static_cast<int64_t>(offset);
  if (target < 0) return stop(run, kTtJumpBeforeStart);
  if (target >= run.end - run.start) return run.end;
  return run.start + target;
}

// The body from ip to the next ENDF; its kind is that of the program the bytes lie in.
bool recordBody(TtExecState& run, const uint8_t* ip, TtDefinition& definition, const uint8_t*& next) {
  const uint8_t* p = ip;
  for (;;) {
    if (p >= run.end) return fail(run, kTtMissingEndf);
    const uint8_t opcode = *p++;
    if (opcode == 0x2D) break;
    p = skipOperands(run, p, opcode);
    if (run.error) return false;
  }
  const TtGlobalState& global = *run.global;
  const bool inPrep = global.controlValueProgram && ip >= global.controlValueProgram &&
                      ip <= global.controlValueProgram + global.controlValueProgramLength;
  const uint8_t* base = inPrep ? global.controlValueProgram : global.fontProgram;
  definition.kind = inPrep ? kTtControlValueProgram : kTtFontProgram;
  definition.offset = static_cast<uint32_t>(ip - base);
  definition.length = static_cast<uint32_t>(p - 1 - ip);
  next = p;
  return true;
}

const uint8_t* opFdef(TtExecState& run, const uint8_t* ip, uint8_t) {
  if (!need(run, 1)) return run.end;
  const int32_t number = pop(run);
  if (run.global->programKind == kTtGlyphProgram) return stop(run, kTtFdefInGlyph);
  if (number < 0 || number >= run.global->maxp->maxFunctionDefs) return stop(run, kTtBadFunction);
  TtDefinition definition;
  const uint8_t* next = nullptr;
  if (!recordBody(run, ip, definition, next)) return run.end;
  run.global->functions[number] = definition;
  return next;
}

const uint8_t* opIdef(TtExecState& run, const uint8_t* ip, uint8_t) {
  if (!need(run, 1)) return run.end;
  const int32_t opcode = pop(run);
  TtGlobalState& global = *run.global;
  if (global.programKind == kTtGlyphProgram) return stop(run, kTtIdefInGlyph);
  if (opcode < 0 || opcode >= 256) return stop(run, kTtBadIdefOpcode);
  uint32_t slot = 0;
  while (slot < global.instructionDefCount && global.instructionDefs[slot].opcode != opcode) ++slot;
  if (slot == global.instructionDefCount && slot >= global.maxp->maxInstructionDefs)
    return stop(run, kTtIdefTableFull);
  TtDefinition definition;
  definition.opcode = static_cast<uint8_t>(opcode);
  const uint8_t* next = nullptr;
  if (!recordBody(run, ip, definition, next)) return run.end;
  global.instructionDefs[slot] = definition;
  if (slot == global.instructionDefCount) ++global.instructionDefCount;
  return next;
}

const uint8_t* opCall(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  const bool loopCall = opcode == 0x2A;
  if (!need(run, loopCall ? 2 : 1)) return run.end;
  const int32_t number = pop(run);
  const int32_t count = loopCall ? pop(run) : 1;
  if (number < 0 || number >= run.global->maxp->maxFunctionDefs) return stop(run, kTtBadFunction);
  const TtDefinition definition = run.global->functions[number];
  if (definition.kind > kTtFontProgram) return stop(run, kTtUndefinedFunction);
  for (int32_t i = 0; i < count && run.error == kTtOk; ++i) callDefinition(run, definition);
  return run.error ? run.end : ip;
}

// ---- pushes ----

const uint8_t* opPush(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  size_t count;
  bool words;
  if (opcode == 0x40 || opcode == 0x41) {
    if (ip >= run.end) return stop(run, kTtPushPastEnd);
    count = *ip++;
    words = opcode == 0x41;
  } else {
    words = opcode >= 0xB8;
    count = (opcode & 7) + 1u;
  }
  if (static_cast<size_t>(run.global->stackEnd - run.sp) < count) return stop(run, kTtStackOverflow);
  const size_t bytes = count * (words ? 2 : 1);
  if (bytes > static_cast<size_t>(run.end - ip)) return stop(run, kTtPushPastEnd);
  for (size_t i = 0; i < count; ++i) {
    *run.sp++ = words ? static_cast<int16_t>(ip[2 * i] << 8 | ip[2 * i + 1]) : ip[i];
  }
  return ip + bytes;
}

// ---- storage, control values, measurements ----

const uint8_t* opStorage(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  const bool write = opcode == 0x42;
  if (!need(run, write ? 2 : 1)) return run.end;
  const int32_t value = write ? pop(run) : 0;
  const int32_t index = pop(run);
  if (index < 0 || index >= run.global->maxp->maxStorage) return stop(run, kTtBadStorage);
  if (write) {
    run.global->storage[index] = value;
  } else {
    *run.sp++ = rsReadsZero(run, index) ? 0 : run.global->storage[index];
  }
  return ip;
}

const uint8_t* opWriteCvt(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  if (!need(run, 2)) return run.end;
  const int32_t value = pop(run);
  const int32_t index = pop(run);
  if (index < 0 || static_cast<uint32_t>(index) >= run.global->cvtCount) return stop(run, kTtBadCvt);
  if (opcode == 0x70) {
    if (wcvtfSwitchesOff(run, ip, index)) {
      run.resultFlags |= kTtFlagHintingOff;
      return stop(run, kTtBadCvt);
    }
    run.global->cvt[index] = scaleCvtValue(*run.global, value);
  } else {
    writeCvtPixels(run, index, value);
  }
  return ip;
}

const uint8_t* opRcvt(TtExecState& run, const uint8_t* ip, uint8_t) {
  if (!need(run, 1)) return run.end;
  const int32_t index = pop(run);
  if (index < 0 || (static_cast<uint32_t>(index) >= run.global->cvtCount && index > 255))
    return stop(run, kTtBadCvt);
  *run.sp++ = readCvt(run, index);
  return ip;
}

const uint8_t* opGc(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  if (!need(run, 1)) return run.end;
  const int32_t p = pop(run);
  if (!checkPoint(run, run.zp2, p)) return run.end;
  const TtZone& z = run.zones[run.zp2];
  *run.sp++ = opcode == 0x46 ? run.project(run, z.currentX[p], z.currentY[p])
                             : run.dualProject(run, z.originalX[p], z.originalY[p]);
  return ip;
}

const uint8_t* opScfs(TtExecState& run, const uint8_t* ip, uint8_t) {
  if (!need(run, 2)) return run.end;
  const int32_t value = pop(run);
  const int32_t p = pop(run);
  if (!checkPoint(run, run.zp2, p)) return run.end;
  TtZone& z = run.zones[run.zp2];
  const int32_t now = run.project(run, z.currentX[p], z.currentY[p]);
  if (!movePoint(run, run.zp2, p, wrapSub(value, now))) return run.end;
  if (run.zp2 == 0) {
    z.originalX[p] = z.currentX[p];
    z.originalY[p] = z.currentY[p];
  }
  return ip;
}

const uint8_t* opMd(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  if (!need(run, 2)) return run.end;
  const int32_t top = pop(run);
  const int32_t below = pop(run);
  if (!checkPoint(run, run.zp1, top) || !checkPoint(run, run.zp0, below)) return run.end;
  const TtZone& a = run.zones[run.zp0];
  const TtZone& b = run.zones[run.zp1];
  // 0x49 measures the grid-fitted (current) outline, 0x4A the original one.
  *run.sp++ = opcode == 0x49 ? run.project(run, wrapSub(a.currentX[below], b.currentX[top]),
                                           wrapSub(a.currentY[below], b.currentY[top]))
                             : run.dualProject(run, wrapSub(a.originalX[below], b.originalX[top]),
                                               wrapSub(a.originalY[below], b.originalY[top]));
  return ip;
}

const uint8_t* opMeasure(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  return push(run, opcode == 0x4B ? scaledPpem(run) : run.global->pointSize) ? ip : run.end;
}

const uint8_t* opGetinfo(TtExecState& run, const uint8_t* ip, uint8_t) {
  if (!need(run, 1)) return run.end;
  const int32_t selector = pop(run);
  const TtGlobalState& global = *run.global;
  int32_t r = 0;
  if (selector & 1) r |= 37;
  if ((selector & 2) && (global.rotatedStretched & 1)) r |= 0x100;
  if ((selector & 4) && (global.rotatedStretched & 2)) r |= 0x200;
  if ((selector & 32) && global.greyScale) r |= 0x1000;
  *run.sp++ = r;
  return ip;
}

const uint8_t* opAdvanceWidth(TtExecState& run, const uint8_t* ip, uint8_t) {
  if (run.global->programKind != kTtGlyphProgram) return stop(run, kTtAdvanceOutsideGlyph);
  const TtZone& z = run.zones[1];
  const int32_t first = z.contourCount > 0 ? z.contourEnds[z.contourCount - 1] + 1 : 0;
  if (!checkPoint(run, 1, first + 1)) return run.end;
  return push(run, wrapSub(z.originalX[first + 1], z.originalX[first])) ? ip : run.end;
}

const uint8_t* opFlippt(TtExecState& run, const uint8_t* ip, uint8_t) {
  const int64_t count = run.loop + int64_t{1} > 0 ? run.loop + int64_t{1} : 0;
  run.loop = 0;
  if (!need(run, count)) return run.end;
  for (int64_t i = 0; i < count; ++i) {
    const int32_t p = pop(run);
    if (!checkPoint(run, run.zp0, p)) return run.end;
    run.zones[run.zp0].onCurve[p] ^= 1;
  }
  return ip;
}

const uint8_t* opFliprgon(TtExecState& run, const uint8_t* ip, uint8_t) {
  if (!need(run, 2)) return run.end;
  const int32_t high = pop(run);
  const int32_t low = pop(run);
  if (!checkPoint(run, run.zp0, high) || !checkPoint(run, run.zp0, low)) return run.end;
  for (int32_t p = low; p <= high; ++p) run.zones[run.zp0].onCurve[p] |= 1;
  return ip;
}

struct Table {
  Handler entries[256];
  constexpr Table() : entries{} {
    for (int i = 0; i < 256; ++i) entries[i] = opUndefined;
    for (int i = 0x00; i <= 0x05; ++i) entries[i] = opAxisVectors;
    for (int i = 0x06; i <= 0x09; ++i) entries[i] = opVectorToLine;
    entries[0x0A] = entries[0x0B] = opVectorFromStack;
    entries[0x0C] = entries[0x0D] = opGetVector;
    entries[0x0E] = opSfvtpv;
    entries[0x0F] = opIsect;
    entries[0x10] = entries[0x11] = entries[0x12] = opReferencePoint;
    for (int i = 0x13; i <= 0x16; ++i) entries[i] = opZonePointer;
    entries[0x17] = entries[0x1A] = entries[0x1D] = entries[0x1E] = entries[0x1F] = opSetValue;
    entries[0x5E] = entries[0x5F] = entries[0x85] = entries[0x8D] = opSetValue;
    entries[0x18] = entries[0x19] = entries[0x3D] = entries[0x7A] = entries[0x7C] = entries[0x7D] =
        opRoundState;
    entries[0x76] = entries[0x77] = opRoundState;
    entries[0x1B] = opElse;
    entries[0x1C] = entries[0x78] = entries[0x79] = opJump;
    for (int i = 0x20; i <= 0x26; ++i) entries[i] = opStack;
    entries[0x8A] = opStack;
    entries[0x27] = opAlignpts;
    entries[0x28] = opAdvanceWidth;
    entries[0x29] = opUtp;
    entries[0x2A] = entries[0x2B] = opCall;
    entries[0x2C] = opFdef;
    entries[0x2E] = entries[0x2F] = opMdap;
    entries[0x30] = entries[0x31] = opIup;
    for (int i = 0x32; i <= 0x37; ++i) entries[i] = opShift;
    entries[0x38] = opShpix;
    entries[0x39] = opIp;
    entries[0x3A] = entries[0x3B] = opMsirp;
    entries[0x3C] = opAlignrp;
    entries[0x3E] = entries[0x3F] = opMiap;
    entries[0x40] = entries[0x41] = opPush;
    for (int i = 0xB0; i <= 0xBF; ++i) entries[i] = opPush;
    entries[0x42] = entries[0x43] = opStorage;
    entries[0x44] = entries[0x70] = opWriteCvt;
    entries[0x45] = opRcvt;
    entries[0x46] = entries[0x47] = opGc;
    entries[0x48] = opScfs;
    entries[0x49] = entries[0x4A] = opMd;
    entries[0x4B] = entries[0x4C] = opMeasure;
    entries[0x4D] = entries[0x4E] = opFlip;
    for (int i = 0x50; i <= 0x55; ++i) entries[i] = opBinary;
    entries[0x5A] = entries[0x5B] = opBinary;
    for (int i = 0x60; i <= 0x63; ++i) entries[i] = opBinary;
    entries[0x8B] = entries[0x8C] = opBinary;
    entries[0x56] = entries[0x57] = entries[0x5C] = opUnary;
    for (int i = 0x64; i <= 0x6B; ++i) entries[i] = opUnary;
    entries[0x58] = opIf;
    entries[0x59] = opEif;
    entries[0x5D] = entries[0x71] = entries[0x72] = entries[0x73] = entries[0x74] = entries[0x75] = opDelta;
    entries[0x80] = opFlippt;
    entries[0x81] = opFliprgon;
    entries[0x86] = entries[0x87] = opVectorToLine;
    entries[0x88] = opGetinfo;
    entries[0x89] = opIdef;
    entries[0x8E] = opInstctrl;
    for (int i = 0xC0; i <= 0xDF; ++i) entries[i] = opMdrp;
    for (int i = 0xE0; i <= 0xFF; ++i) entries[i] = opMirp;
    for (int i : {0x2D, 0x4F, 0x6C, 0x6D, 0x6E, 0x6F, 0x7B, 0x7E, 0x7F, 0x82}) entries[i] = opRejected;
  }
};

constexpr Table kTable;

}  // namespace

const Handler* const kDispatch = kTable.entries;

}  // namespace fontengine::tt
