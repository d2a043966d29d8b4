// The instance procedures that display_glue.h declares weak: the generic glue's, on the real types; and
// the class glue of the two timeline-only classes and of the Stage and AVM1Movie, which only the player
// makes.
#include "natives/display/display_glue.h"

#include "natives/display/avm1_movie_object.h"
#include "natives/instance_glue.h"
#include "player/core/avm/player_avm_core.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/exec/class_glue.h"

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
template <>
ScriptObject* createNativeInstance<coreplayer::FrameLabelObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::FrameLabelObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::LoaderObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::LoaderObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::BitmapDataObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::BitmapDataObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::BitmapObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::BitmapObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::BlurFilterObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::BlurFilterObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::DropShadowFilterObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::DropShadowFilterObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::GlowFilterObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::GlowFilterObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::BevelFilterObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::BevelFilterObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::GradientBevelFilterObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::GradientBevelFilterObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::GradientGlowFilterObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::GradientGlowFilterObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::ColorMatrixFilterObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::ColorMatrixFilterObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::ConvolutionFilterObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::ConvolutionFilterObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::DisplacementMapFilterObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::DisplacementMapFilterObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::ShaderFilterObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::ShaderFilterObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::BitmapFilterObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::BitmapFilterObject>(classObject);
}

template <>
ScriptObject* createNativeInstance<coreplayer::ShaderObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::ShaderObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::ShaderDataObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::ShaderDataObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::ShaderInputObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::ShaderInputObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::ShaderParameterObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::ShaderParameterObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::ShaderJobObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::ShaderJobObject>(classObject);
}
}  // namespace korvex

// StaticText and MorphShape are made only for a node the timeline is placing (of their kind); a script's
// `new` is ArgumentError 2012 naming the class.
namespace {

template <class I, uint32_t kKind>
korvex::ScriptObject* createTimelineOnlyInstance(korvex::ScriptObject* classObject) {
  auto* core = static_cast<coreplayer::PlayerAvmCore*>(classObject->core());
  coreplayer::SObject* pending = core->nodeUnderConstruction();
  if (!pending || pending->getScriptObject() || uint32_t(pending->kind()) != kKind)
    return korvex::ClassClosure::cannotInstantiate(classObject);
  return korvex::createInstanceOf<I>(classObject);
}

// A Stage is made only by the player, for the window's root node it is constructing (no character, no
// parent, no script object yet); a script's `new Stage()` is ArgumentError 2012.
korvex::ScriptObject* createStageInstance(korvex::ScriptObject* classObject) {
  auto* core = static_cast<coreplayer::PlayerAvmCore*>(classObject->core());
  coreplayer::SObject* pending = core->nodeUnderConstruction();
  if (!pending || pending->getScriptObject() || pending->character() || pending->parent())
    return korvex::ClassClosure::cannotInstantiate(classObject);
  return korvex::createInstanceOf<coreplayer::StageObject>(classObject);
}

// An AVM1Movie is made only by the player, for the root node of a movie without script VM code that awaits
// its object; a script's `new AVM1Movie()` is ArgumentError 2012.
korvex::ScriptObject* createLegacyMovieInstance(korvex::ScriptObject* classObject) {
  auto* core = static_cast<coreplayer::PlayerAvmCore*>(classObject->core());
  coreplayer::SObject* pending = core->nodeUnderConstruction();
  coreplayer::ScriptThread* t = pending ? pending->timeline() : nullptr;
  coreplayer::ScriptPlayer* movie = t ? t->rootMovie.get() : nullptr;
  if (!movie || t != movie || movie->displayNode != pending || movie->actionScript3 ||
      pending->getScriptObject())
    return korvex::ClassClosure::cannotInstantiate(classObject);
  return korvex::createInstanceOf<coreplayer::AVM1MovieObject>(classObject);
}

}  // namespace

namespace scripts_platform::glue {

korvex::ClassClosure* create_AVM1Movie(korvex::VTable* classVTable) {
  return korvex::createNativeClass<coreplayer::AVM1MovieClass, createLegacyMovieInstance>(classVTable);
}

korvex::ClassClosure* create_Stage(korvex::VTable* classVTable) {
  return korvex::createNativeClass<coreplayer::StageClass, createStageInstance>(classVTable);
}

korvex::ClassClosure* create_StaticText(korvex::VTable* classVTable) {
  return korvex::createNativeClass<
      coreplayer::StaticTextClass,
      createTimelineOnlyInstance<coreplayer::StaticTextObject, coreplayer::kTextChar>>(classVTable);
}

korvex::ClassClosure* create_MorphShape(korvex::VTable* classVTable) {
  return korvex::createNativeClass<
      coreplayer::MorphShapeClass,
      createTimelineOnlyInstance<coreplayer::MorphShapeObject, coreplayer::kMorphShapeChar>>(classVTable);
}

}  // namespace scripts_platform::glue
