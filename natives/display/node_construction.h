// What the constructors of sprites, shapes, buttons and bitmaps share (node_construction.cpp): letting go
// of the node when construction fails, the refusal of damaged content and the running movie's script
// characters.
#pragma once

#include <cstdint>

namespace korvex {
class ScriptObject;
}

namespace coreplayer {

struct CharacterDef;

class DisplayObject;

// The object's construction failed: its node lets go of it (a node must never keep an object whose
// construction did not finish) and it of the node.
void leaveNode(DisplayObject* object);
// The content is damaged: the object leaves its node, the player closes, and the caller gets
// InvalidSWFError 2136 with the URL of the running code's security context.
[[noreturn]] void rejectContent(DisplayObject* object);
// The running movie's script character of `id` (0xfff8 shape, 0xfff6 button), made of `kind` when
// missing; null when it cannot be made.
CharacterDef* scriptCharacter(korvex::ScriptObject* object, uint16_t id, uint32_t kind);

}  // namespace coreplayer
