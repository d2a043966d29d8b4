// NativeDragManager: this platform has no native drag and drop. Nothing is supported, nothing is dragged
// and the drop action stays "none"; a drop target or a clipboard must still be given.
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"

namespace scripts_platform::natives {

korvex::String* NativeDragManager_static_get_dropAction(coreplayer::DragManagerClass* self) {
  return self->core()->internStringLatin1("none");
}

void NativeDragManager_static_set_dropAction(coreplayer::DragManagerClass*, korvex::String*) {}

bool NativeDragManager_static_get_isDragging(coreplayer::DragManagerClass*) {
  return false;
}

coreplayer::InteractiveObject* NativeDragManager_static_get_dragInitiator(coreplayer::DragManagerClass*) {
  return nullptr;
}

bool NativeDragManager_static_get_isSupported(coreplayer::DragManagerClass*) {
  return false;
}

void NativeDragManager_static_acceptDragDrop(coreplayer::DragManagerClass* self,
                                             coreplayer::InteractiveObject* target) {
  coreplayer::PlayerToplevel::checkNull(self, target, "target");
}

void NativeDragManager_static_doDrag(coreplayer::DragManagerClass* self, coreplayer::InteractiveObject*,
                                     coreplayer::ClipboardObject* clipboard, coreplayer::BitmapDataObject*,
                                     coreplayer::PointObject*, korvex::ScriptObject*) {
  coreplayer::PlayerToplevel::checkNull(self, clipboard, "clipboard");
}

}  // namespace scripts_platform::natives
