// The class glue of the display natives, as the platform library's generated tables see it: the instance
// procedures of the display object types (and of every display class whose native type is still one of
// them), declared weak here and defined by display_glue.cpp, as natives/events/events_glue.h does for the
// dispatcher. An executable without the display natives links, and its display classes make plain
// instances.
#pragma once

#include "natives/display/bitmap_objects.h"
#include "natives/display/container_object.h"
#include "natives/display/display_object.h"
#include "natives/display/filter_objects.h"
#include "natives/display/frame_label_object.h"
#include "natives/display/interactive_object.h"
#include "natives/display/leaf_objects.h"
#include "natives/display/loader_object.h"
#include "natives/display/shader_objects.h"
#include "natives/display/sprite_object.h"
#include "natives/display/stage_object.h"
#include "natives/events/events_glue.h"

namespace korvex {

template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::DisplayObject>(ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::InteractiveObject>(ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::ContainerObject>(ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::SpriteObject>(ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::MovieClipObject>(ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::ShapeObject>(ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::SimpleButtonObject>(ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::FrameLabelObject>(ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::LoaderObject>(ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::BitmapDataObject>(ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::BitmapObject>(ScriptObject* classObject);
// The filter objects, each with its renderer record.
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::BlurFilterObject>(ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::DropShadowFilterObject>(
    ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::GlowFilterObject>(ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::BevelFilterObject>(ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::GradientBevelFilterObject>(
    ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::GradientGlowFilterObject>(
    ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::ColorMatrixFilterObject>(
    ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::ConvolutionFilterObject>(
    ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::DisplacementMapFilterObject>(
    ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::ShaderFilterObject>(ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::BitmapFilterObject>(ScriptObject* classObject);

// The shader objects.
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::ShaderObject>(ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::ShaderDataObject>(ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::ShaderInputObject>(ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::ShaderParameterObject>(
    ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::ShaderJobObject>(ScriptObject* classObject);

// The abstract classes refuse construction of the class itself (ArgumentError 2012 naming it).
template <>
inline ScriptObject* createAbstractInstance<coreplayer::DisplayObject>(ScriptObject* classObject) {
  return createAbstractEventInstance<coreplayer::DisplayObject>(classObject);
}
template <>
inline ScriptObject* createAbstractInstance<coreplayer::InteractiveObject>(ScriptObject* classObject) {
  return createAbstractEventInstance<coreplayer::InteractiveObject>(classObject);
}
template <>
inline ScriptObject* createAbstractInstance<coreplayer::ContainerObject>(ScriptObject* classObject) {
  return createAbstractEventInstance<coreplayer::ContainerObject>(classObject);
}
template <>
inline ScriptObject* createAbstractInstance<coreplayer::BitmapFilterObject>(ScriptObject* classObject) {
  return createAbstractEventInstance<coreplayer::BitmapFilterObject>(classObject);
}

}  // namespace korvex
