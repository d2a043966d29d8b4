// The display natives' handover to later classes' objects: the installed one, the default reading of a
// shader's data through its getter, and a Transform's display object.
#include "natives/display/display_handover.h"
#include "natives/display/matrix3d_object.h"

#include "natives/display/transform_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/class_closure.h"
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

DisplayObject* DisplayHandover::displayObjectOfTransform(korvex::ScriptObject* transform) {
  auto* toplevel = transform ? static_cast<PlayerToplevel*>(transform->toplevel()) : nullptr;
  korvex::ClassClosure* cls =
      toplevel ? toplevel->platformClass(scripts_platform_ids::kClass_Transform) : nullptr;
  if (!cls || !cls->isType(transform->toAtom())) return nullptr;
  return static_cast<TransformObject*>(transform)->displayObject();
}

void DisplayHandover::refreshMatrix3D(DisplayObject* object) {
  SObject* node = object ? object->node() : nullptr;
  if (QZgc::RCObject* bound = node ? node->matrix3DObject() : nullptr)
    static_cast<Matrix3DObject*>(static_cast<korvex::ScriptObject*>(bound))->pullFromOwner();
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
