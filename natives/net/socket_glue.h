// The class glue of the socket natives, as the platform library's generated tables see it: the instance
// procedure is weak, so an executable without these natives still links and makes plain event dispatchers.
#pragma once

#include "natives/events/events_glue.h"
#include "natives/net/socket_object.h"
#include "vm/exec/class_glue.h"

namespace coreplayer {
[[gnu::weak]] korvex::ScriptObject* createSocketObjectInstance(korvex::ScriptObject* classObject);
}  // namespace coreplayer

namespace korvex {

template <>
inline ScriptObject* createNativeInstance<coreplayer::SocketObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createSocketObjectInstance;
  return real ? real(classObject)
              : createAbstractEventInstance<coreplayer::EventDispatcherObject>(classObject);
}

}  // namespace korvex
