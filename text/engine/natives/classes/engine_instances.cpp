// The instance procedures that engine_glue.h declares weak: instances of the natives' own types.
#include "natives/instance_glue.h"
#include "text/engine/natives/classes/engine_glue.h"

namespace coreplayer {

#define TEXT_ENGINE_INSTANCE(C)                                                        \
  korvex::ScriptObject* create##C##ObjectInstance(korvex::ScriptObject* classObject) { \
    return korvex::createInstanceOf<C##Object>(classObject);                           \
  }
TEXT_ENGINE_GLUE_CLASSES(TEXT_ENGINE_INSTANCE)
#undef TEXT_ENGINE_INSTANCE

}  // namespace coreplayer
