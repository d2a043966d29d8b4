// The line walker and the glyph draw list. The walker visits a composed line's slots in visual order (bidi
// levels, the part beyond the line end, nested groups), computes every glyph's pen position and derives the
// line's atoms (caret units, one per cluster or visible ligature component), reporting all of it to a
// receiver. The draw list records a walk once with delta compression: one opcode byte per event or changed
// value and an array of 64-bit operands; replaying it gives another receiver the same calls.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/layout/glyph_buffer.h"

namespace fontengine {

// Positions are in layout units (1/2048 pixel), indices are source indices. Any operation may be absent.
// A receiver with context embeds this record first.
struct LineReceiver {
  void (*drawGlyph)(LineReceiver* self, FontFace* font, uint32_t glyph, int32_t pointSize,
                    const uint8_t* style, int32_t x, int32_t y, uint32_t rotation);
  void (*drawGraphic)(LineReceiver* self, int32_t graphic, const uint8_t* style, int32_t x, int32_t y,
                      uint32_t rotation);
  // Returns the value endGroup receives.
  uint64_t (*beginGroup)(LineReceiver* self, int32_t first, int32_t x, int32_t y, uint32_t rotation,
                         int32_t bound7, int32_t bound8);
  void (*endGroup)(LineReceiver* self, uint64_t value);
  void (*boundary)(LineReceiver* self, int32_t insideLigature);
  void (*atom)(LineReceiver* self, int32_t left, int32_t centre, int32_t right, uint32_t beginIndex,
               uint32_t endIndex, uint32_t beginIsWordStart, uint32_t endIsWordStart, uint32_t level);
};

// Draw-list opcodes with operands (besides the glyph opcodes 19 to 255, glyph = opcode − 19).
enum DrawOpcode : uint8_t {
  kDrawEnd = 0,
  kDrawFont = 1,
  kDrawPointSize = 2,
  kDrawY = 3,
  kDrawRotation = 4,
  kDrawStyle = 5,
  kDrawAtomLeft = 6,
  kDrawAtomCentre = 7,
  kDrawAtomRight = 8,
  kDrawAtomBegin = 9,
  kDrawAtomEnd = 10,
  kDrawAtomFlags = 11,
  kDrawGraphic = 12,
  kDrawBeginGroup = 13,
  kDrawEndGroup = 14,
  kDrawAtom = 15,
  kDrawBoundary = 16,
  kDrawLigatureBoundary = 17,
  kDrawWideGlyph = 18,
  kDrawGlyph0 = 19,
};
constexpr uint32_t kStyleBytes = 32;

struct DrawList {
  uint64_t callerValue;
  uint8_t* opcodes;
  uint32_t opcodeCount, opcodeCapacity;
  uint64_t* operands;
  uint32_t operandCount, operandCapacity;
};

// Walks [lineStart, lineEnd); the slots from trailingStart on lie beyond the line end. The buffer's status
// receives the walk's failures.
void walkLine(GlyphBuffer* buffer, int32_t lineStart, int32_t trailingStart, int32_t lineEnd,
              LineReceiver* receiver);
// The recorded line (the caller's value kept with it), none when even its header is refused. A refused
// growth stops the recording at the last whole event; the list then still ends with opcode 0 and the
// out-of-memory status is in the buffer.
DrawList* buildDrawList(GlyphBuffer* buffer, int32_t lineStart, int32_t trailingStart, int32_t lineEnd,
                        uint64_t callerValue);
// Calls the receiver's operations for the recorded events; never reads past the list's opcodes or operands.
void replayDrawList(const DrawList* list, LineReceiver* receiver);
// Frees the style copies the list holds, then the list.
void freeDrawList(EngineAllocator* allocator, DrawList* list);

}  // namespace fontengine
