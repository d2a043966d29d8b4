// The class glue of the NetStream, NetMonitor and Video natives, as the platform library's generated tables
// see it.
#pragma once

#include "media/video/natives/net_monitor_object.h"
#include "media/video/natives/net_stream_object.h"
#include "media/video/natives/video_object.h"
#include "natives/display/display_glue.h"
#include "natives/events/events_glue.h"
#include "vm/exec/class_glue.h"

namespace korvex {

template <>
inline ScriptObject* createNativeInstance<coreplayer::NetStreamObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createNetStreamInstance;
  return real ? real(classObject)
              : createAbstractEventInstance<coreplayer::EventDispatcherObject>(classObject);
}

template <>
inline ScriptObject* createNativeInstance<coreplayer::NetMonitorObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createNetMonitorInstance;
  return real ? real(classObject)
              : createAbstractEventInstance<coreplayer::EventDispatcherObject>(classObject);
}

template <>
inline ScriptObject* createNativeInstance<coreplayer::VideoObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createVideoInstance;
  return real ? real(classObject) : createNativeInstance<coreplayer::DisplayObject>(classObject);
}

}  // namespace korvex
