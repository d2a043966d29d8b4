// The class glue of the classic text natives, as the platform library's generated tables see it: the
// instance procedure of TextField is weak, so an executable without these natives still links and makes
// plain interactive objects for it (whose members are then the generated fallbacks); so is StyleSheet's,
// whose instances are then plain event dispatchers. TextFormat's instances are the header's type, made by
// the generic glue.
#pragma once

#include "natives/display/display_glue.h"
#include "text/classic/natives/text_objects.h"
#include "vm/exec/class_glue.h"

namespace coreplayer {
[[gnu::weak]] korvex::ScriptObject* createTextFieldObjectInstance(korvex::ScriptObject* classObject);
[[gnu::weak]] korvex::ScriptObject* createStyleSheetObjectInstance(korvex::ScriptObject* classObject);
}  // namespace coreplayer

namespace korvex {

template <>
inline ScriptObject* createNativeInstance<coreplayer::TextFieldObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createTextFieldObjectInstance;
  return real ? real(classObject) : createAbstractEventInstance<coreplayer::InteractiveObject>(classObject);
}

template <>
inline ScriptObject* createNativeInstance<coreplayer::StyleSheetObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createStyleSheetObjectInstance;
  if (real) return real(classObject);
  CreateInstanceProc dispatcher = &createNativeInstance<coreplayer::EventDispatcherObject>;
  return dispatcher ? dispatcher(classObject) : createNativeInstance<ScriptObject>(classObject);
}

}  // namespace korvex
