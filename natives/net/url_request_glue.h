// The class glue of the URL request natives, as the platform library's generated tables see it: the
// instance procedure is weak, so an executable without these natives still links and makes plain objects
// for URLRequest (whose members are then the generated fallbacks).
#pragma once

#include "natives/net/url_request_object.h"
#include "vm/exec/class_glue.h"

namespace coreplayer {
[[gnu::weak]] korvex::ScriptObject* createURLRequestObjectInstance(korvex::ScriptObject* classObject);
}  // namespace coreplayer

namespace korvex {

template <>
inline ScriptObject* createNativeInstance<coreplayer::URLRequestObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createURLRequestObjectInstance;
  return real ? real(classObject) : createNativeInstance<ScriptObject>(classObject);
}

}  // namespace korvex
