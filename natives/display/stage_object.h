// StageObject: the script object of a display list's root node. Only the player makes it (a script's `new
// Stage()` raises 2012); its natives arrive with the stage natives.
#pragma once

#include "natives/display/container_object.h"

namespace coreplayer {

class StageObject : public ContainerObject {
 public:
  StageObject(korvex::VTable* vtable, korvex::ScriptObject* delegate) : ContainerObject(vtable, delegate) {}
};

class StageClass : public korvex::ClassClosure {
 public:
  explicit StageClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

}  // namespace coreplayer
