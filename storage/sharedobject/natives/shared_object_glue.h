// The class glue of the shared-object natives, as the platform library's generated tables see it.
#pragma once

#include "natives/events/events_glue.h"
#include "storage/sharedobject/natives/shared_object_object.h"
#include "vm/exec/class_glue.h"

namespace korvex {

template <>
inline ScriptObject* createNativeInstance<coreplayer::SharedObjectObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createSharedObjectInstance;
  return real ? real(classObject)
              : createAbstractEventInstance<coreplayer::EventDispatcherObject>(classObject);
}

}  // namespace korvex
