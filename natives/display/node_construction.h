// What the constructors of sprites, shapes, buttons and bitmaps share (node_construction.cpp): letting go
// of the node when construction fails, the refusal of damaged content and the running movie's script
// characters.
#pragma once

#include <cstdint>

#include "vm/core/exceptions.h"

namespace korvex {
class AvmCore;
class ScriptObject;
}  // namespace korvex

namespace coreplayer {

struct CharacterDef;

class DisplayObject;

// The object's construction failed: its node lets go of it (a node must never keep an object whose
// construction did not finish) and it of the node.
void leaveNode(DisplayObject* object);
// Runs a step of the object's construction; when it throws, the object leaves its node before the error goes
// on.
template <class Step>
void leaveNodeIfThrows(DisplayObject* object, korvex::AvmCore* core, Step&& step) {
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kRethrow);
  try {
    step();
    frame.endTry();
  } catch (const korvex::ScriptThrow&) {
    frame.beginCatch();
    leaveNode(object);
    throw;
  }
}
// The content is damaged: the object leaves its node, the player closes, and the caller gets
// InvalidSWFError 2136 with the URL of the running code's security context.
[[noreturn]] void rejectContent(DisplayObject* object);
// The running movie's script character of `id` (0xfff8 shape, 0xfff6 button), made of `kind` when
// missing; null when it cannot be made.
CharacterDef* scriptCharacter(korvex::ScriptObject* object, uint16_t id, uint32_t kind);

}  // namespace coreplayer
