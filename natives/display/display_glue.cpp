// The instance procedures that display_glue.h declares weak: the generic glue's, on the real types.
#include "natives/display/display_glue.h"

#include "natives/instance_glue.h"

namespace korvex {

template <>
ScriptObject* createNativeInstance<coreplayer::DisplayObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::DisplayObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::InteractiveObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::InteractiveObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::ContainerObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::ContainerObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::SpriteObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::SpriteObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::MovieClipObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::MovieClipObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::ShapeObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::ShapeObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::SimpleButtonObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::SimpleButtonObject>(classObject);
}

}  // namespace korvex
