// The display natives' handover to later classes' objects: the installed one, and the default reading of a
// shader's data through its getter.
#include "natives/display/display_handover.h"

#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "vm/core/script_object.h"

namespace coreplayer {

namespace {

DisplayHandover defaultHandover;
DisplayHandover* installed = &defaultHandover;

}  // namespace

korvex::ScriptObject* DisplayHandover::shaderData(korvex::ScriptObject* shader) {
  auto* core = static_cast<PlayerAvmCore*>(shader->core());
  korvex::Atom data = static_cast<PlayerToplevel*>(shader->toplevel())
                          ->getPublicProperty(shader, core->internConstantString("data"));
  return korvex::isObject(data) ? reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(data))
                                : nullptr;
}

DisplayHandover& displayHandover() {
  return *installed;
}

DisplayHandover* setDisplayHandover(DisplayHandover* handover) {
  DisplayHandover* previous = installed == &defaultHandover ? nullptr : installed;
  installed = handover ? handover : &defaultHandover;
  return previous;
}

}  // namespace coreplayer
