// The class glue of the NetStream natives, as the platform library's generated tables see it.
#pragma once

#include "media/video/natives/net_stream_object.h"
#include "natives/events/events_glue.h"
#include "vm/exec/class_glue.h"

namespace korvex {

template <>
inline ScriptObject* createNativeInstance<coreplayer::NetStreamObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createNetStreamInstance;
  return real ? real(classObject)
              : createAbstractEventInstance<coreplayer::EventDispatcherObject>(classObject);
}

}  // namespace korvex
