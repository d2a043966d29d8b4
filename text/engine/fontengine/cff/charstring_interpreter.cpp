#include "text/engine/fontengine/cff/charstring_interpreter.h"

#include <cstddef>
#include <cstring>

#include "text/engine/fontengine/core/fixed_math.h"
#include "text/engine/fontengine/core/operand_stack.h"

namespace fontengine {

namespace {

constexpr uint32_t kInterpreterModule = 0x2C;

constexpr EngineError programError(uint32_t site) {
  return engineErrorCode(site, kInterpreterModule, kKindGlyphProgram);
}

constexpr EngineError kStepsExhausted = programError(0x26A);
constexpr EngineError kReturnAtTop = programError(0x341);
constexpr EngineError kAccentedEndchar = programError(0x54B);
constexpr EngineError kNestedTooDeep = programError(0x31F);
constexpr EngineError kMissingGlobalSubr = programError(0x332);
constexpr EngineError kMissingLocalSubr = programError(0x338);
constexpr EngineError kNoOperandStack = engineErrorCode(0x241, kInterpreterModule, kKindOutOfMemory);

// Presence patterns of the curve-pair operators 12 34 … 12 37, dx1 dy1 … dx6 dy6.
constexpr uint8_t kFlexPatterns[4][12] = {
    {1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 0},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},
};

// The state of one glyph program's run.
struct Type2Run {
  CffGlyphContext* context;
  EngineError* status;
  CffFont* font;
  OperandStack* stack;
  DynArray readers;  // of CharstringReader; slot 0 is the caller's
  uint32_t depth;
  CharstringReader* active;       // the reader of the current depth
  DynArray horizontal, vertical;  // of StemRecord
  HintMask mask;
  bool hintmaskSeen;
  bool widthDecided;
  int32_t width;
  int32_t x, y;
  uint32_t budget;
  bool done;
  CffHinter hinter;
  StemMap counterMap;

  CharstringReader* reader() { return active; }
  void setDepth(uint32_t d) {
    depth = d;
    active = static_cast<CharstringReader*>(readers.at(d));
  }
  int32_t arg(uint32_t i) { return stack->fixedAt(i); }

  // The first stem, mask, move or endchar operator decides the width; `extra` says its operand count
  // carries one. Returns the index of the first operand after the width.
  uint32_t decideWidth(bool extra) {
    if (widthDecided) return 0;
    widthDecided = true;
    if (!extra) return 0;
    width = saturatingAdd(arg(0), font->nominalWidthX);
    return 1;
  }

  void addStems(DynArray* into, uint32_t from) {
    if (hintmaskSeen) return;
    int32_t edge = 0;
    for (uint32_t i = from; i + 1 < stack->count() && !failed(status); i += 2) {
      // The mask of every stem must fit; refusing the 97th stem here keeps a hostile glyph from growing the
      // arrays before its first drawing call.
      if (horizontal.size() + vertical.size() >= kMaxMaskStems) {
        setEngineError(status, kMaskTooLarge);
        return;
      }
      StemRecord s{};
      s.lower = saturatingAdd(edge, arg(i));
      s.upper = saturatingAdd(s.lower, arg(i + 1));
      edge = s.upper;
      into->append(&s);
    }
  }

  void moveBy(int32_t dx, int32_t dy) {
    x = saturatingAdd(x, dx);
    y = saturatingAdd(y, dy);
    hinter.moveTo(x, y);
  }
  void lineBy(int32_t dx, int32_t dy) {
    x = saturatingAdd(x, dx);
    y = saturatingAdd(y, dy);
    hinter.lineTo(x, y);
  }
  void curveBy(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, int32_t dx3, int32_t dy3) {
    const int32_t x1 = saturatingAdd(x, dx1), y1 = saturatingAdd(y, dy1);
    const int32_t x2 = saturatingAdd(x1, dx2), y2 = saturatingAdd(y1, dy2);
    x = saturatingAdd(x2, dx3);
    y = saturatingAdd(y2, dy3);
    hinter.curveTo(x1, y1, x2, y2, x, y);
  }

  void alternatingLines(bool horizontalFirst) {
    bool h = horizontalFirst;
    for (uint32_t i = 0; i < stack->count(); ++i, h = !h) h ? lineBy(arg(i), 0) : lineBy(0, arg(i));
  }

  // vhcurveto and hvcurveto: curves starting alternately vertical and horizontal, the last one taking an
  // optional fifth operand across its end.
  void alternatingCurves(bool horizontalFirst) {
    const uint32_t n = stack->count();
    bool h = horizontalFirst;
    for (uint32_t i = 0; i + 4 <= n; i += 4, h = !h) {
      const int32_t last = n - i == 5 ? arg(i + 4) : 0;
      if (h) {
        curveBy(arg(i), 0, arg(i + 1), arg(i + 2), last, arg(i + 3));
      } else {
        curveBy(0, arg(i), arg(i + 1), arg(i + 2), arg(i + 3), last);
      }
    }
  }

  // vvcurveto and hhcurveto: curves along one axis with an optional leading operand across the first.
  void alignedCurves(bool horizontalAxis) {
    const uint32_t n = stack->count();
    uint32_t i = 0;
    int32_t across = 0;
    if (n & 1) across = arg(i++);
    for (; i + 4 <= n; i += 4, across = 0) {
      if (horizontalAxis) {
        curveBy(arg(i), across, arg(i + 1), arg(i + 2), arg(i + 3), 0);
      } else {
        curveBy(across, arg(i), arg(i + 1), arg(i + 2), 0, arg(i + 3));
      }
    }
  }

  void curvePair(uint32_t which) {
    int32_t c[12];
    const int32_t x0 = x, y0 = y;
    int32_t px = x, py = y;
    uint32_t next = 0;
    for (int i = 0; i < 12; ++i) {
      const bool isX = (i & 1) == 0;
      int32_t& previous = isX ? px : py;
      if (kFlexPatterns[which][i]) {
        previous = saturatingAdd(previous, arg(next++));
      } else if (!isX && i >= 9) {
        previous = y0;
      }
      c[i] = previous;
    }
    if (which == 3) {
      const int32_t d6 = arg(next);
      const int64_t ax = int64_t{c[8]} - x0, ay = int64_t{c[9]} - y0;
      if ((ay < 0 ? -ay : ay) < (ax < 0 ? -ax : ax)) {
        c[10] = saturatingAdd(c[8], d6);
        c[11] = y0;
      } else {
        c[10] = x0;
        c[11] = saturatingAdd(c[9], d6);
      }
    }
    hinter.curveTo(c[0], c[1], c[2], c[3], c[4], c[5]);
    hinter.curveTo(c[6], c[7], c[8], c[9], c[10], c[11]);
    x = c[10];
    y = c[11];
  }

  void readMask(bool counter) {
    const uint32_t n = stack->count();
    const uint32_t from = decideWidth(n & 1);
    const uint32_t stems = horizontal.size() + vertical.size();
    if (hintmaskSeen && n >= 2) {
      for (uint32_t i = 0; i < (stems + 7) / 8; ++i) reader()->readU8();
      return;
    }
    addStems(&vertical, from);
    const uint32_t all = horizontal.size() + vertical.size();
    if (counter) {
      HintMask counters;
      counters.init(status);
      if (!counters.read(reader(), all)) return;
      initStemMap(&counterMap, context, &hinter.initial, &hinter.adjustments);
      buildStemMap(&counterMap, &horizontal, &vertical, &counters);
    } else {
      mask.read(reader(), all);
      hintmaskSeen = true;
    }
  }

  void callSubroutine(bool global) {
    const int32_t number = stack->popFixed() >> 16;
    if (failed(status)) return;
    if (depth >= CharstringInterpreter::kMaxDepth) {
      setEngineError(status, kNestedTooDeep);
      return;
    }
    const CffIndex& index = global ? font->globalSubrs : font->localSubrs;
    const int64_t biased = int64_t{number} + (global ? font->globalBias : font->localBias);
    const EngineError missing = global ? kMissingGlobalSubr : kMissingLocalSubr;
    if (biased < 0 || biased >= index.count) {
      setEngineError(status, missing);
      return;
    }
    const CffRange range = global ? font->globalSubr(number) : font->localSubr(number);
    if (failed(status)) return;
    CharstringReader* slot = static_cast<CharstringReader*>(readers.at(depth + 1));
    if (failed(status)) return;
    EngineError opening = 0;
    if (!slot->open(font->stream->source, &opening, range)) {
      setEngineError(status, missing);
      return;
    }
    slot->status = status;
    setDepth(depth + 1);
  }

  void returnFromSubroutine() {
    if (depth == 0) {
      setEngineError(status, kReturnAtTop);
      return;
    }
    reader()->close();
    setDepth(depth - 1);
  }

  void endChar() {
    const uint32_t n = stack->count();
    decideWidth(n == 1 || n == 5);
    hinter.closePath();
    if (n >= 2) setEngineError(status, kAccentedEndchar);
    done = true;
  }

  int32_t readNumber(uint32_t b) {
    CharstringReader* r = reader();
    if (b == 28) {
      const uint32_t hi = r->readU8();
      return static_cast<int16_t>(hi << 8 | r->readU8());
    }
    if (b <= 246) return static_cast<int32_t>(b) - 139;
    if (b <= 250) return (static_cast<int32_t>(b) - 247) * 256 + static_cast<int32_t>(r->readU8()) + 108;
    return -(static_cast<int32_t>(b) - 251) * 256 - static_cast<int32_t>(r->readU8()) - 108;
  }

  void escape(uint32_t op) {
    if (op >= 34 && op <= 37) curvePair(op - 34);
    stack->clear();
  }

  // One operator; the stack is cleared after it unless it continues into other code.
  void operate(uint32_t op) {
    const uint32_t n = stack->count();
    switch (op) {
      case 1:
      case 18:
        addStems(&horizontal, decideWidth(n & 1));
        break;
      case 3:
      case 23:
        addStems(&vertical, decideWidth(n & 1));
        break;
      case 21:
        decideWidth(n > 2);
        moveBy(arg(n - 2), arg(n - 1));
        break;
      case 22:
        decideWidth(n > 1);
        moveBy(arg(n - 1), 0);
        break;
      case 4:
        decideWidth(n > 1);
        moveBy(0, arg(n - 1));
        break;
      case 5:
        for (uint32_t i = 0; i + 2 <= n; i += 2) lineBy(arg(i), arg(i + 1));
        break;
      case 6:
      case 7:
        alternatingLines(op == 6);
        break;
      case 8:
        for (uint32_t i = 0; i + 6 <= n; i += 6)
          curveBy(arg(i), arg(i + 1), arg(i + 2), arg(i + 3), arg(i + 4), arg(i + 5));
        break;
      case 24: {
        uint32_t i = 0;
        for (; n >= 2 && i + 6 <= n - 2; i += 6)
          curveBy(arg(i), arg(i + 1), arg(i + 2), arg(i + 3), arg(i + 4), arg(i + 5));
        lineBy(arg(i), arg(i + 1));
        break;
      }
      case 25: {
        uint32_t i = 0;
        for (; n - i > 6; i += 2) lineBy(arg(i), arg(i + 1));
        for (; i + 6 <= n; i += 6)
          curveBy(arg(i), arg(i + 1), arg(i + 2), arg(i + 3), arg(i + 4), arg(i + 5));
        break;
      }
      case 26:
      case 27:
        alignedCurves(op == 27);
        break;
      case 30:
      case 31:
        alternatingCurves(op == 31);
        break;
      case 10:
      case 29:
        callSubroutine(op == 29);
        return;
      case 11:
        returnFromSubroutine();
        return;
      case 14:
        endChar();
        break;
      case 19:
      case 20:
        readMask(op == 20);
        break;
      case 12:
        escape(reader()->readU8());
        break;
      default:  // 0, 2, 9, 13, 15, 16, 17: reserved
        break;
    }
    stack->clear();
  }

  void loop() {
    while (!done) {
      if (reader()->exhausted()) {
        // The end of a program is an implicit return, and at the top an implicit endchar.
        if (failed(status)) return;
        if (--budget == 0) {
          setEngineError(status, kStepsExhausted);
          return;
        }
        if (depth > 0) {
          returnFromSubroutine();
        } else {
          endChar();
        }
        continue;
      }
      if (failed(status)) return;
      if (--budget == 0) {
        setEngineError(status, kStepsExhausted);
        return;
      }
      const uint32_t b = reader()->readU8();
      if (b >= 32 || b == 28) {
        if (b == 255) {
          const uint32_t hi = reader()->readU8() << 24;
          const uint32_t mid = reader()->readU8() << 16;
          const uint32_t low = reader()->readU8() << 8;
          stack->pushFixed(static_cast<int32_t>(hi | mid | low | reader()->readU8()));
        } else {
          stack->pushInteger(readNumber(b));
        }
      } else {
        operate(b);
      }
    }
  }
};

}  // namespace

void CharstringInterpreter::run(CffGlyphContext* context, CharstringReader* reader, PathConsumer* output,
                                PathBounds* area, CffPoint origin, int32_t* width) {
  EngineError* status = context->status;
  if (failed(status)) return;
  // Three maps of 192 edges and the counter map live here, in this one frame; only the arrays are allocated.
  Type2Run run;
  // The hinter clears its own part; the counter map is set up when a cntrmask needs it.
  std::memset(static_cast<void*>(&run), 0, offsetof(Type2Run, hinter));
  run.context = context;
  run.status = status;
  run.font = context->font;
  run.width = context->font->defaultWidthX;
  run.budget = kStepBudget;
  run.readers.init(context->allocator, status, sizeof(CharstringReader));
  run.horizontal.init(context->allocator, status, sizeof(StemRecord));
  run.vertical.init(context->allocator, status, sizeof(StemRecord));
  run.mask.init(status);
  run.hinter.init(context, output, area, &run.horizontal, &run.vertical, &run.mask, origin);
  run.stack = OperandStack::create(context->allocator, status);
  if (!run.stack) setEngineError(status, kNoOperandStack);
  if (!failed(status) && run.readers.resize(kMaxDepth + 1)) {
    *static_cast<CharstringReader*>(run.readers.at(0)) = *reader;
    run.setDepth(0);
    run.loop();
  }
  // Every subroutine reader still open goes back, whatever ended the run.
  for (; run.depth > 0; run.setDepth(run.depth - 1)) run.reader()->close();
  if (width) *width = run.width;
  run.hinter.releaseAdjustments();
  OperandStack::destroy(run.stack);
  run.readers.release();
  run.horizontal.release();
  run.vertical.release();
}

}  // namespace fontengine
