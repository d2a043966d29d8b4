// The Stage3D creation as the Stage's natives see it: weak, so a program without the 3D natives still links
// and its stage makes plain event dispatchers of class Stage3D (whose members are then the generated
// fallbacks).
#pragma once

#include "render/stage3d/natives/stage3d_object.h"

namespace coreplayer {
[[gnu::weak]] korvex::ScriptObject* createStage3DObject(korvex::ClassClosure* cls,
                                                        korvex::ScriptObject* stage, int32_t index,
                                                        View* view);
}  // namespace coreplayer
