// The class glue of the globalization natives, as the platform library's generated tables see it: the
// instance procedures are weak, so an executable without these natives still links and makes plain objects
// (whose members are then the generated fallbacks).
#pragma once

#include "platform/services/globalization/natives/globalization_objects.h"
#include "vm/exec/class_glue.h"

namespace coreplayer {
[[gnu::weak]] korvex::ScriptObject* createCollatorObjectInstance(korvex::ScriptObject* classObject);
[[gnu::weak]] korvex::ScriptObject* createStringToolsObjectInstance(korvex::ScriptObject* classObject);
[[gnu::weak]] korvex::ScriptObject* createLocaleIDObjectInstance(korvex::ScriptObject* classObject);
[[gnu::weak]] korvex::ScriptObject* createDateTimeFormatterObjectInstance(korvex::ScriptObject* classObject);
}  // namespace coreplayer

namespace korvex {

template <>
inline ScriptObject* createNativeInstance<coreplayer::CollatorObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createCollatorObjectInstance;
  return real ? real(classObject) : createNativeInstance<ScriptObject>(classObject);
}
template <>
inline ScriptObject* createNativeInstance<coreplayer::StringToolsObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createStringToolsObjectInstance;
  return real ? real(classObject) : createNativeInstance<ScriptObject>(classObject);
}
template <>
inline ScriptObject* createNativeInstance<coreplayer::LocaleIDObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createLocaleIDObjectInstance;
  return real ? real(classObject) : createNativeInstance<ScriptObject>(classObject);
}
template <>
inline ScriptObject* createNativeInstance<coreplayer::DateTimeFormatterObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createDateTimeFormatterObjectInstance;
  return real ? real(classObject) : createNativeInstance<ScriptObject>(classObject);
}

}  // namespace korvex
