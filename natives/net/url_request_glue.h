// The class glue of the URL natives, as the platform library's generated tables see it: the instance
// procedures are weak, so an executable without these natives still links and makes plain objects for
// URLRequest (whose members are then the generated fallbacks) and plain event dispatchers for URLStream.
#pragma once

#include "natives/events/events_glue.h"
#include "natives/net/url_request_object.h"
#include "natives/net/url_stream_object.h"
#include "vm/exec/class_glue.h"

namespace coreplayer {
[[gnu::weak]] korvex::ScriptObject* createURLRequestObjectInstance(korvex::ScriptObject* classObject);
[[gnu::weak]] korvex::ScriptObject* createURLStreamObjectInstance(korvex::ScriptObject* classObject);
}  // namespace coreplayer

namespace korvex {

template <>
inline ScriptObject* createNativeInstance<coreplayer::URLRequestObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createURLRequestObjectInstance;
  return real ? real(classObject) : createNativeInstance<ScriptObject>(classObject);
}

template <>
inline ScriptObject* createNativeInstance<coreplayer::URLStreamObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createURLStreamObjectInstance;
  return real ? real(classObject)
              : createAbstractEventInstance<coreplayer::EventDispatcherObject>(classObject);
}

}  // namespace korvex
