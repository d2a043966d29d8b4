// The line walker, the draw-list encoder and its decoder (see draw_list.h).
#include "text/engine/layout/draw_list.h"

#include <cstdint>
#include <cstring>

#include "text/engine/layout/shapers/script_shapers.h"

namespace fontengine {

namespace {

constexpr EngineError drawFailure(uint32_t site, uint32_t kind) {
  return engineErrorCode(0x40 + site, kGlyphBufferModule, kind);
}

// Positions saturate at the 32-bit range: an outside value (a huge advance or offset) clips, never wraps.
int32_t saturated(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

struct Atom {
  bool open;  // has a non-empty extent
  int32_t left, centre, right;
  uint32_t beginIndex, endIndex, beginIsWordStart, endIsWordStart, level;
};

struct ZeroWidthAtom {
  uint32_t beginIndex, endIndex, beginIsWordStart, endIsWordStart, level;
  ZeroWidthAtom* next;
};

struct LineWalkState {
  EngineAllocator* allocator;
  EngineError status;
  LineReceiver* receiver;
  int32_t penX, penY;
  bool hasPending;
  Atom pending;
  Atom open;
  ZeroWidthAtom* zeroFirst;
  ZeroWidthAtom* zeroLast;
};

void reportAtom(LineWalkState* s, const Atom& a) {
  if (s->receiver->atom) {
    s->receiver->atom(s->receiver, a.left, a.centre, a.right, a.beginIndex, a.endIndex, a.beginIsWordStart,
                      a.endIsWordStart, a.level);
  }
}

void reportBoundary(LineWalkState* s, int32_t insideLigature) {
  if (s->receiver->boundary) s->receiver->boundary(s->receiver, insideLigature);
}

// The pending zero-width atoms at x, in the order they arose; the list is emptied.
void flushZeroWidthAtoms(int32_t x, LineWalkState* s) {
  for (ZeroWidthAtom* node = s->zeroFirst; node;) {
    ZeroWidthAtom* next = node->next;
    reportAtom(s, {false, x, x, x, node->beginIndex, node->endIndex, node->beginIsWordStart,
                   node->endIsWordStart, node->level});
    releaseBlock(s->allocator, node);
    node = next;
  }
  s->zeroFirst = s->zeroLast = nullptr;
}

void emitPendingAtom(LineWalkState* s) {
  if (!s->hasPending) return;
  reportAtom(s, s->pending);
  s->hasPending = false;
  flushZeroWidthAtoms(s->pending.right, s);
}

void widenAtom(LineWalkState* s, int32_t left, int32_t right, uint32_t level) {
  Atom& a = s->open;
  if (a.open) {
    if (left < a.left) a.left = left;
    if (right > a.right) a.right = right;
  } else if (left < right) {
    a.open = true;
    a.left = left;
    a.right = right;
    a.level = level;
  }
}

void closeAtom(uint32_t mark, LineWalkState* s) {
  Atom& a = s->open;
  a.centre = static_cast<int32_t>((int64_t{a.left} + a.right) / 2);
  a.endIndex = SourceMark::sourceIndex(mark);
  a.endIsWordStart = SourceMark::isWordStart(mark) ? 1 : 0;
  if (a.open) {
    if (s->hasPending) {
      const int32_t edge = static_cast<int32_t>((int64_t{s->pending.right} + a.left) / 2);
      s->pending.right = edge;
      reportAtom(s, s->pending);
      flushZeroWidthAtoms(edge, s);
      a.left = edge;
    }
    s->pending = a;
    s->hasPending = true;
  } else {
    auto* node = allocRecord<ZeroWidthAtom>(s->allocator);
    if (!node) {
      setEngineError(&s->status, drawFailure(1, kKindOutOfMemory));
    } else {
      *node = {a.beginIndex, a.endIndex, a.beginIsWordStart, a.endIsWordStart, a.level, nullptr};
      if (s->zeroLast) {
        s->zeroLast->next = node;
      } else {
        s->zeroFirst = node;
      }
      s->zeroLast = node;
    }
  }
  a = {};
}

void startAtom(uint32_t mark, LineWalkState* s) {
  if (!SourceMark::isAtomStart(mark)) return;
  s->open.beginIndex = SourceMark::sourceIndex(mark);
  s->open.beginIsWordStart = SourceMark::isWordStart(mark) ? 1 : 0;
  s->open.open = false;
  s->open.left = s->open.right = s->open.centre = 0;
}

// A ligature's atoms: one per visible component, split at the font's carets or evenly.
bool splitLigature(GlyphBuffer* b, int32_t i, int32_t x, int32_t before, int32_t after, int32_t extentLeft,
                   int32_t extentRight, uint32_t level, LineWalkState* s) {
  const int32_t* list = GlyphBuffer::components(b, i);
  const int32_t n = list[0];
  int32_t visible = list[1 + 2 * n] ? 1 : 0;
  for (int32_t k = 0; k < n; ++k) visible += list[1 + 2 * k] ? 1 : 0;
  // carets[0] is the extent's left, carets[visible] its right, the inner ones between.
  auto* carets = static_cast<int32_t*>(
      s->allocator->alloc(s->allocator, sizeof(int32_t) * (static_cast<size_t>(visible) + 1)));
  if (!carets) {
    setEngineError(&s->status, drawFailure(2, kKindOutOfMemory));
    return false;
  }
  carets[0] = extentLeft;
  carets[visible] = extentRight;
  if (visible >= 2) {
    FontFace* font = GlyphBuffer::font(b, i);
    EngineError status = 0;
    int32_t found = 0;
    if (font) {
      found = FontFace::ligatureCarets(&status, font, static_cast<uint32_t>(GlyphBuffer::glyph(b, i)),
                                       carets + 1, static_cast<uint32_t>(visible - 1));
    }
    // A font with more carets than parts writes none of them: only an exact count is a caret list.
    const int64_t unitsPerEm = font && found == visible - 1 ? FontFace::unitsPerEm(&status, font) : 0;
    if (status) {
      setEngineError(&s->status, status);
      releaseBlock(s->allocator, carets);
      return false;
    }
    if (found == visible - 1 && unitsPerEm > 0) {
      const int32_t size = GlyphBuffer::pointSize(b, i);
      for (int32_t k = 1; k < visible; ++k) {
        carets[k] = saturated(x + roundedDivide(int64_t{carets[k]} * size, unitsPerEm));
      }
    } else {
      const int64_t left = int64_t{x} - before;
      const int64_t width = int64_t{after} + before;
      for (int32_t k = 1; k < visible; ++k) carets[k] = saturated(left + width * k / visible);
    }
  }
  int32_t part = 0;
  for (int32_t k = 0; k < n; ++k) {
    const uint32_t mark = static_cast<uint32_t>(list[2 + 2 * k]);
    if (list[1 + 2 * k]) {
      widenAtom(s, carets[part], carets[part + 1], level);
      ++part;
      closeAtom(mark, s);
      reportBoundary(s, 1);
    } else {
      closeAtom(mark, s);
    }
    startAtom(SourceMark::withAtomStart(mark), s);
  }
  widenAtom(s, carets[part], carets[visible], level);
  releaseBlock(s->allocator, carets);
  return true;
}

void walkSlots(GlyphBuffer* b, int32_t lineStart, int32_t trailingStart, int32_t lineEnd,
               LineReceiver* receiver, EngineError* status);

void visitSlot(GlyphBuffer* b, int32_t i, bool forward, LineWalkState* s) {
  LineReceiver* r = s->receiver;
  startAtom(GlyphBuffer::sourceMark(b, forward ? i : i + 1), s);
  const int32_t sb = GlyphBuffer::spaceBefore(b, i);
  const int32_t sa = GlyphBuffer::spaceAfter(b, i);
  int32_t ab, aa;
  GlyphBuffer::advanceExtents(b, i, &ab, &aa);
  const int32_t x = saturated(int64_t{s->penX} + sb + GlyphBuffer::xPlacement(b, i));
  const int32_t y =
      saturated(int64_t{s->penY} + GlyphBuffer::yPlacement(b, i) + GlyphBuffer::baselineOffset(b, i));
  const int32_t extentLeft = saturated(int64_t{x} - ab - sb);
  const int32_t extentRight = saturated(int64_t{x} + aa + sa);
  const uint32_t rotation = GlyphBuffer::textRotation(b, i);
  const uint32_t level = GlyphBuffer::effectiveLevel(b, i);
  const bool wantsAtoms = r->boundary || r->atom;
  switch (GlyphBuffer::slotKind(b, i)) {
    case kSlotCharacter:
      setEngineError(&s->status, engineErrorCode(0x48, kGlyphBufferModule, kKindInvalidText));
      break;
    case kSlotGlyph:
    case kSlotGlyphNoSubstitution:
    case kSlotFixedSpace:
      if (r->drawGlyph) {
        r->drawGlyph(r, GlyphBuffer::font(b, i), static_cast<uint32_t>(GlyphBuffer::glyph(b, i)),
                     GlyphBuffer::pointSize(b, i), GlyphBuffer::clientData(b, i), x, y, rotation);
      }
      if (wantsAtoms) {
        if (GlyphBuffer::componentCount(b, i) <= 0 ||
            !splitLigature(b, i, x, ab, aa, extentLeft, extentRight, level, s)) {
          widenAtom(s, extentLeft, extentRight, level);
        }
      }
      break;
    case kSlotGroup:
      widenAtom(s, extentLeft, extentRight, level);
      if (r->beginGroup) {
        emitPendingAtom(s);
        int32_t bounds[8] = {};
        GlyphBuffer::groupBounds(b, i, bounds);
        const uint64_t value = r->beginGroup(r, 0, x, y, rotation, bounds[6], bounds[7]);
        if (GlyphBuffer* nested = GlyphBuffer::nestedBuffer(b, i)) {
          const int32_t count = GlyphBuffer::count(nested);
          walkSlots(nested, 0, count, count, r, &s->status);
        }
        if (r->endGroup) r->endGroup(r, value);
      }
      break;
    case kSlotInlineGraphic:
      widenAtom(s, extentLeft, extentRight, level);
      if (r->drawGraphic)
        r->drawGraphic(r, GlyphBuffer::glyph(b, i), GlyphBuffer::clientData(b, i), x, y, rotation);
      break;
    default:
      break;
  }
  s->penX = saturated(int64_t{s->penX} + sb + GlyphBuffer::advance(b, i) + sa);
  s->penY = saturated(int64_t{s->penY} + GlyphBuffer::yAdvance(b, i));
  const uint32_t end = GlyphBuffer::sourceMark(b, forward ? i + 1 : i);
  if (SourceMark::isAtomStart(end)) {
    closeAtom(end, s);
    reportBoundary(s, 0);
  }
}

// [from, to) in visual order at the level: forward at an even level, backward at an odd one; higher runs are
// walked recursively as units.
void walkLevelRun(GlyphBuffer* b, int32_t from, int32_t to, uint32_t level, LineWalkState* s) {
  if (level > 126) return;
  const bool forward = (level & 1) == 0;
  int32_t i = forward ? from : to - 1;
  while (forward ? i < to : i >= from) {
    if (GlyphBuffer::effectiveLevel(b, i) > level) {
      int32_t j = i;
      while ((forward ? j < to : j >= from) && GlyphBuffer::effectiveLevel(b, j) > level)
        j += forward ? 1 : -1;
      if (forward) {
        walkLevelRun(b, i, j, level + 1, s);
      } else {
        walkLevelRun(b, j + 1, i + 1, level + 1, s);
      }
      i = j;
      continue;
    }
    visitSlot(b, i, forward, s);
    i += forward ? 1 : -1;
  }
}

int32_t partWidth(const GlyphBuffer* b, int32_t from, int32_t to) {
  int64_t w = 0;
  for (int32_t i = from; i < to; ++i) {
    w += int64_t{GlyphBuffer::spaceBefore(b, i)} + GlyphBuffer::advance(b, i) + GlyphBuffer::spaceAfter(b, i);
  }
  return saturated(w);
}

void walkSlots(GlyphBuffer* b, int32_t lineStart, int32_t trailingStart, int32_t lineEnd,
               LineReceiver* receiver, EngineError* status) {
  if (lineStart < 0 || lineEnd > GlyphBuffer::count(b) || lineStart >= lineEnd) return;
  if (trailingStart < lineStart) trailingStart = lineStart;
  if (trailingStart > lineEnd) trailingStart = lineEnd;
  for (int32_t i = lineStart; i < lineEnd; ++i) {
    GlyphBuffer::setBeyondLineEnd(b, i, i >= trailingStart ? 1 : 0);
    if (GlyphBuffer* nested = GlyphBuffer::nestedBuffer(b, i)) {
      for (int32_t k = 0; k < GlyphBuffer::count(nested); ++k) GlyphBuffer::setBeyondLineEnd(nested, k, 0);
    }
  }
  LineWalkState s{};
  s.allocator = GlyphBuffer::allocator(b);
  s.receiver = receiver;
  s.open.beginIsWordStart = 1;
  reportBoundary(&s, 0);
  if (GlyphBuffer::paragraphLevel(b, lineStart) == 1) {
    s.penX = saturated(-int64_t{partWidth(b, trailingStart, lineEnd)});
    walkLevelRun(b, trailingStart, lineEnd, 0, &s);
    walkLevelRun(b, lineStart, trailingStart, 0, &s);
  } else {
    walkLevelRun(b, lineStart, trailingStart, 0, &s);
    walkLevelRun(b, trailingStart, lineEnd, 0, &s);
  }
  if (s.hasPending) {
    emitPendingAtom(&s);
  } else {
    flushZeroWidthAtoms(s.penX, &s);
  }
  setEngineError(status, s.status);
}

// --- the encoder

struct Encoder {
  LineReceiver base;
  EngineAllocator* allocator;
  DrawList* list;
  EngineError status;
  bool stopped;
  uint32_t slots;
  uint32_t eventOpcodes, eventOperands;  // where the current event started
  FontFace* font;
  int32_t pointSize, y;
  uint32_t rotation;
  const uint8_t* style;  // the last copy recorded
  Atom atom;             // as the decoder holds it
};

uint32_t operandCount(uint8_t opcode) {
  if (opcode == kDrawEnd || (opcode >= kDrawEndGroup && opcode <= kDrawLigatureBoundary)) return 0;
  if (opcode == kDrawGraphic || opcode == kDrawWideGlyph) return 2;
  if (opcode == kDrawBeginGroup) return 4;
  return 1;
}

// Frees the style copies recorded in the opcodes [from, count) with operands from `operand`.
void freeStyles(EngineAllocator* allocator, const DrawList* list, uint32_t from, uint32_t operand) {
  for (uint32_t k = from; k < list->opcodeCount; ++k) {
    const uint8_t opcode = list->opcodes[k];
    if (opcode == kDrawStyle && operand < list->operandCount) {
      releaseBlock(allocator, reinterpret_cast<void*>(static_cast<uintptr_t>(list->operands[operand])));
    }
    operand += operandCount(opcode);
  }
}

void stop(Encoder* e) {
  setEngineError(&e->status, drawFailure(3, kKindOutOfMemory));
  e->stopped = true;
}

bool putOpcode(Encoder* e, uint8_t opcode) {
  if (e->stopped) return false;
  DrawList* l = e->list;
  if (l->opcodeCount + 1 > l->opcodeCapacity) {
    uint64_t want = (16 * uint64_t{e->slots} - (e->slots ? 16 : 0)) / 10 + 8;
    if (want < uint64_t{l->opcodeCount} + 6) want = uint64_t{l->opcodeCount} + 6;
    if (want > 0x7FFFFFFF) return stop(e), false;
    auto* grown =
        static_cast<uint8_t*>(e->allocator->resize(e->allocator, l->opcodes, static_cast<size_t>(want)));
    if (!grown) return stop(e), false;
    l->opcodes = grown;
    l->opcodeCapacity = static_cast<uint32_t>(want);
  }
  l->opcodes[l->opcodeCount++] = opcode;
  return true;
}

bool putOperand(Encoder* e, uint64_t value) {
  if (e->stopped) return false;
  DrawList* l = e->list;
  if (l->operandCount + 1 > l->operandCapacity) {
    uint64_t want = uint64_t{l->operandCount} + 6;
    if (want < 4) want = 4;
    if (want > 0x0FFFFFFF) return stop(e), false;
    auto* grown = static_cast<uint64_t*>(
        e->allocator->resize(e->allocator, l->operands, static_cast<size_t>(want) * sizeof(uint64_t)));
    if (!grown) return stop(e), false;
    l->operands = grown;
    l->operandCapacity = static_cast<uint32_t>(want);
  }
  l->operands[l->operandCount++] = value;
  return true;
}

uint64_t number(int32_t v) {
  return static_cast<uint32_t>(v);
}

bool put(Encoder* e, uint8_t opcode, uint64_t operand) {
  return putOpcode(e, opcode) && putOperand(e, operand);
}

void beginEvent(Encoder* e) {
  e->eventOpcodes = e->list->opcodeCount;
  e->eventOperands = e->list->operandCount;
}

// A refused growth: the event is cut off (its style copy freed) and the values it changed restored.
bool endEvent(Encoder* e, const Encoder& before) {
  if (!e->stopped) return true;
  DrawList* l = e->list;
  freeStyles(e->allocator, l, e->eventOpcodes, e->eventOperands);
  l->opcodeCount = e->eventOpcodes;
  l->operandCount = e->eventOperands;
  e->font = before.font;
  e->pointSize = before.pointSize;
  e->y = before.y;
  e->rotation = before.rotation;
  e->style = before.style;
  e->atom = before.atom;
  return false;
}

void encodePosition(Encoder* e, int32_t y, uint32_t rotation) {
  if (y != e->y && put(e, kDrawY, number(y))) e->y = y;
  if (rotation != e->rotation && put(e, kDrawRotation, rotation)) e->rotation = rotation;
}

void encodeStyle(Encoder* e, const uint8_t* style) {
  if (!style) return;
  if (e->style && std::memcmp(e->style, style, kStyleBytes) == 0) return;
  if (e->stopped) return;
  auto* copy = static_cast<uint8_t*>(e->allocator->alloc(e->allocator, kStyleBytes));
  if (!copy) return stop(e);
  std::memcpy(copy, style, kStyleBytes);
  // A copy whose operand did not make it in is not the cut-back's to free.
  if (!put(e, kDrawStyle, reinterpret_cast<uintptr_t>(copy))) return releaseBlock(e->allocator, copy);
  e->style = copy;
}

Encoder* encoder(LineReceiver* r) {
  return reinterpret_cast<Encoder*>(r);
}

void encodeGlyph(LineReceiver* r, FontFace* font, uint32_t glyph, int32_t pointSize, const uint8_t* style,
                 int32_t x, int32_t y, uint32_t rotation) {
  Encoder* e = encoder(r);
  if (e->stopped) return;
  const Encoder before = *e;
  beginEvent(e);
  if (font != e->font && put(e, kDrawFont, reinterpret_cast<uintptr_t>(font))) e->font = font;
  if (pointSize != e->pointSize && put(e, kDrawPointSize, number(pointSize))) e->pointSize = pointSize;
  encodePosition(e, y, rotation);
  encodeStyle(e, style);
  if (glyph <= 236) {
    put(e, static_cast<uint8_t>(kDrawGlyph0 + glyph), number(x));
  } else if (put(e, kDrawWideGlyph, glyph)) {
    putOperand(e, number(x));
  }
  endEvent(e, before);
}

void encodeGraphic(LineReceiver* r, int32_t graphic, const uint8_t* style, int32_t x, int32_t y,
                   uint32_t rotation) {
  Encoder* e = encoder(r);
  if (e->stopped) return;
  const Encoder before = *e;
  beginEvent(e);
  encodePosition(e, y, rotation);
  encodeStyle(e, style);
  if (put(e, kDrawGraphic, number(x))) putOperand(e, number(graphic));
  endEvent(e, before);
}

uint64_t encodeBeginGroup(LineReceiver* r, int32_t first, int32_t x, int32_t y, uint32_t rotation,
                          int32_t bound7, int32_t bound8) {
  Encoder* e = encoder(r);
  if (e->stopped) return 0;
  const Encoder before = *e;
  beginEvent(e);
  encodePosition(e, y, rotation);
  if (put(e, kDrawBeginGroup, number(x)) && putOperand(e, number(bound7)) && putOperand(e, number(bound8))) {
    putOperand(e, number(first));
  }
  endEvent(e, before);
  return 0;
}

void encodeSimple(Encoder* e, uint8_t opcode) {
  if (e->stopped) return;
  const Encoder before = *e;
  beginEvent(e);
  putOpcode(e, opcode);
  endEvent(e, before);
}

void encodeEndGroup(LineReceiver* r, uint64_t) {
  encodeSimple(encoder(r), kDrawEndGroup);
}

void encodeBoundary(LineReceiver* r, int32_t insideLigature) {
  encodeSimple(encoder(r), insideLigature ? kDrawLigatureBoundary : kDrawBoundary);
}

uint64_t packedFlags(uint32_t beginIsWordStart, uint32_t endIsWordStart, uint32_t level) {
  return (uint64_t{beginIsWordStart & 0xFF} << 16) | (uint64_t{endIsWordStart & 0xFF} << 8) | (level & 0xFF);
}

void encodeAtom(LineReceiver* r, int32_t left, int32_t centre, int32_t right, uint32_t beginIndex,
                uint32_t endIndex, uint32_t beginIsWordStart, uint32_t endIsWordStart, uint32_t level) {
  Encoder* e = encoder(r);
  if (e->stopped) return;
  const Encoder before = *e;
  beginEvent(e);
  Atom& a = e->atom;  // holds the values after the previous atom opcode's shift
  if (left != a.left && put(e, kDrawAtomLeft, number(left))) a.left = left;
  if (right != a.right && put(e, kDrawAtomRight, number(right))) {
    a.right = right;
    a.centre = static_cast<int32_t>((int64_t{a.left} + a.right) / 2);
  }
  if (centre != a.centre && put(e, kDrawAtomCentre, number(centre))) a.centre = centre;
  if (beginIndex != a.beginIndex && put(e, kDrawAtomBegin, beginIndex)) a.beginIndex = beginIndex;
  if (endIndex != a.endIndex && put(e, kDrawAtomEnd, endIndex)) a.endIndex = endIndex;
  if (packedFlags(beginIsWordStart, endIsWordStart, level) !=
          packedFlags(a.beginIsWordStart, a.endIsWordStart, a.level) &&
      put(e, kDrawAtomFlags, packedFlags(beginIsWordStart, endIsWordStart, level))) {
    a.beginIsWordStart = beginIsWordStart;
    a.endIsWordStart = endIsWordStart;
    a.level = level;
  }
  if (putOpcode(e, kDrawAtom)) {
    a.left = a.right;
    a.beginIndex = a.endIndex;
    a.endIndex = a.endIndex + 1;
    a.beginIsWordStart = a.endIsWordStart;
  }
  endEvent(e, before);
}

}  // namespace

void walkLine(GlyphBuffer* b, int32_t lineStart, int32_t trailingStart, int32_t lineEnd,
              LineReceiver* receiver) {
  if (!b || !receiver) return;
  EngineError status = 0;
  walkSlots(b, lineStart, trailingStart, lineEnd, receiver, &status);
  if (status) GlyphBuffer::setStatus(b, status);
}

DrawList* buildDrawList(GlyphBuffer* b, int32_t lineStart, int32_t trailingStart, int32_t lineEnd,
                        uint64_t callerValue) {
  EngineAllocator* allocator = GlyphBuffer::allocator(b);
  auto* list = allocRecord<DrawList>(allocator);
  if (!list) {
    GlyphBuffer::setStatus(b, drawFailure(4, kKindOutOfMemory));
    return nullptr;
  }
  list->callerValue = callerValue;
  Encoder e{};
  e.base = {encodeGlyph, encodeGraphic, encodeBeginGroup, encodeEndGroup, encodeBoundary, encodeAtom};
  e.allocator = allocator;
  e.list = list;
  e.slots = lineEnd > lineStart ? static_cast<uint32_t>(lineEnd - lineStart) : 0;
  e.atom.beginIsWordStart = 1;
  walkLine(b, lineStart, trailingStart, lineEnd, &e.base);
  // The end opcode: a stopped recording has room for it unless its very first growth was refused.
  e.stopped = false;
  if (list->opcodeCount >= list->opcodeCapacity) {
    auto* grown =
        static_cast<uint8_t*>(allocator->resize(allocator, list->opcodes, list->opcodeCount + size_t{1}));
    if (grown) {
      list->opcodes = grown;
      list->opcodeCapacity = list->opcodeCount + 1;
    }
  }
  if (list->opcodeCount < list->opcodeCapacity) {
    list->opcodes[list->opcodeCount++] = kDrawEnd;
  } else {
    setEngineError(&e.status, drawFailure(5, kKindOutOfMemory));
  }
  if (e.status) GlyphBuffer::setStatus(b, e.status);
  return list;
}

void replayDrawList(const DrawList* list, LineReceiver* r) {
  if (!list || !r) return;
  FontFace* font = nullptr;
  const uint8_t* style = nullptr;
  int32_t pointSize = 0, y = 0;
  uint32_t rotation = 0;
  Atom a{};
  a.beginIsWordStart = 1;
  constexpr int kGroupDepth = 64;
  uint64_t groups[kGroupDepth];
  int depth = 0;
  uint32_t operand = 0;
  auto value = [&](uint32_t k) { return list->operands[operand + k]; };
  auto signedValue = [&](uint32_t k) { return static_cast<int32_t>(static_cast<uint32_t>(value(k))); };
  for (uint32_t k = 0; k < list->opcodeCount; ++k) {
    const uint8_t opcode = list->opcodes[k];
    if (opcode == kDrawEnd) return;
    const uint32_t need = operandCount(opcode);
    if (uint64_t{operand} + need > list->operandCount) return;
    switch (opcode) {
      case kDrawFont:
        font = reinterpret_cast<FontFace*>(static_cast<uintptr_t>(value(0)));
        break;
      case kDrawPointSize:
        pointSize = signedValue(0);
        break;
      case kDrawY:
        y = signedValue(0);
        break;
      case kDrawRotation:
        rotation = static_cast<uint32_t>(value(0));
        break;
      case kDrawStyle:
        style = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(value(0)));
        break;
      case kDrawAtomLeft:
        a.left = signedValue(0);
        break;
      case kDrawAtomCentre:
        a.centre = signedValue(0);
        break;
      case kDrawAtomRight:
        a.right = signedValue(0);
        a.centre = static_cast<int32_t>((int64_t{a.left} + a.right) / 2);
        break;
      case kDrawAtomBegin:
        a.beginIndex = static_cast<uint32_t>(value(0));
        break;
      case kDrawAtomEnd:
        a.endIndex = static_cast<uint32_t>(value(0));
        break;
      case kDrawAtomFlags:
        a.beginIsWordStart = static_cast<uint32_t>(value(0) >> 16) & 0xFF;
        a.endIsWordStart = static_cast<uint32_t>(value(0) >> 8) & 0xFF;
        a.level = static_cast<uint32_t>(value(0)) & 0xFF;
        break;
      case kDrawGraphic:
        if (r->drawGraphic) r->drawGraphic(r, signedValue(1), style, signedValue(0), y, rotation);
        break;
      case kDrawBeginGroup: {
        const uint64_t result = r->beginGroup ? r->beginGroup(r, signedValue(3), signedValue(0), y, rotation,
                                                              signedValue(1), signedValue(2))
                                              : 0;
        if (depth < kGroupDepth) groups[depth] = result;
        ++depth;
        break;
      }
      case kDrawEndGroup: {
        uint64_t result = 0;
        if (depth > 0) {
          --depth;
          if (depth < kGroupDepth) result = groups[depth];
        }
        if (r->endGroup) r->endGroup(r, result);
        break;
      }
      case kDrawAtom:
        if (r->atom) {
          r->atom(r, a.left, a.centre, a.right, a.beginIndex, a.endIndex, a.beginIsWordStart,
                  a.endIsWordStart, a.level);
        }
        a.left = a.right;
        a.beginIndex = a.endIndex;
        a.endIndex = a.endIndex + 1;
        a.beginIsWordStart = a.endIsWordStart;
        break;
      case kDrawBoundary:
      case kDrawLigatureBoundary:
        if (r->boundary) r->boundary(r, opcode == kDrawLigatureBoundary ? 1 : 0);
        break;
      case kDrawWideGlyph:
        if (r->drawGlyph) {
          r->drawGlyph(r, font, static_cast<uint32_t>(value(0)), pointSize, style, signedValue(1), y,
                       rotation);
        }
        break;
      default:
        if (opcode >= kDrawGlyph0 && r->drawGlyph) {
          r->drawGlyph(r, font, opcode - kDrawGlyph0, pointSize, style, signedValue(0), y, rotation);
        }
        break;
    }
    operand += need;
  }
}

void freeDrawList(EngineAllocator* allocator, DrawList* list) {
  if (!list) return;
  freeStyles(allocator, list, 0, 0);
  releaseBlock(allocator, list->opcodes);
  releaseBlock(allocator, list->operands);
  releaseBlock(allocator, list);
}

}  // namespace fontengine
