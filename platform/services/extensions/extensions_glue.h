// The class glue of the extension context, as the platform library's generated tables see it: the instance
// procedure is weak (defined by extension_context.cpp), so an executable that links the extension services
// makes real context objects, and one without them links and makes plain dispatchers.
#pragma once

#include "natives/events/events_glue.h"
#include "platform/services/extensions/extension_context.h"
#include "vm/exec/class_glue.h"

namespace coreplayer {
[[gnu::weak]] korvex::ScriptObject* createExtensionContextInstance(korvex::ScriptObject* classObject);
}  // namespace coreplayer

namespace korvex {

template <>
inline ScriptObject* createNativeInstance<coreplayer::ExtensionContextObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createExtensionContextInstance;
  return real ? real(classObject)
              : createAbstractEventInstance<coreplayer::EventDispatcherObject>(classObject);
}

}  // namespace korvex
