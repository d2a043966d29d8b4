// The class glue of the NetGroup instance object, as the platform library's generated tables see it.
#pragma once

#include "natives/events/events_glue.h"
#include "net/p2p/net_group_object.h"
#include "vm/exec/class_glue.h"

namespace korvex {

template <>
inline ScriptObject* createNativeInstance<coreplayer::NetGroupObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createNetGroupInstance;
  return real ? real(classObject)
              : createAbstractEventInstance<coreplayer::EventDispatcherObject>(classObject);
}

}  // namespace korvex
