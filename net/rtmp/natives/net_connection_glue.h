// The class glue of the NetConnection natives, as the platform library's generated tables see it.
#pragma once

#include "natives/events/events_glue.h"
#include "net/rtmp/natives/net_connection_object.h"
#include "vm/exec/class_glue.h"

namespace korvex {

template <>
inline ScriptObject* createNativeInstance<coreplayer::NetConnectionObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createNetConnectionInstance;
  return real ? real(classObject)
              : createAbstractEventInstance<coreplayer::EventDispatcherObject>(classObject);
}

}  // namespace korvex
