// The class glue of GameInput, as the platform library's generated tables see it: every instance made joins
// its class object's list of instances.
#pragma once

#include "natives/events/events_glue.h"
#include "platform/services/gameinput/game_input_objects.h"
#include "vm/exec/class_glue.h"

namespace korvex {

template <>
inline ScriptObject* createNativeInstance<coreplayer::GameInputObject>(ScriptObject* classObject) {
  auto* cls = static_cast<coreplayer::GameInputClass*>(classObject);
  ScriptObject* instance =
      ScriptObject::createOf<coreplayer::GameInputObject>(cls->ivtable(), cls->prototypePtr());
  cls->instances().add(instance);
  return instance;
}

}  // namespace korvex
