// The class glue of the sound natives, as the platform library's generated tables see it: the instance
// procedures of Sound and SoundChannel are weak, so an executable without the sound natives still links and
// makes plain event dispatchers for them (whose members are then the generated fallbacks).
#pragma once

#include "media/sound/natives/microphone_object.h"
#include "media/sound/natives/sound_objects.h"
#include "natives/events/events_glue.h"
#include "vm/exec/class_glue.h"

namespace coreplayer {
[[gnu::weak]] korvex::ScriptObject* createSoundObjectInstance(korvex::ScriptObject* classObject);
[[gnu::weak]] korvex::ScriptObject* createSoundChannelObjectInstance(korvex::ScriptObject* classObject);
[[gnu::weak]] korvex::ScriptObject* createMicrophoneObjectInstance(korvex::ScriptObject* classObject);
}  // namespace coreplayer

namespace korvex {

template <>
inline ScriptObject* createNativeInstance<coreplayer::SoundObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createSoundObjectInstance;
  return real ? real(classObject)
              : createAbstractEventInstance<coreplayer::EventDispatcherObject>(classObject);
}
template <>
inline ScriptObject* createNativeInstance<coreplayer::SoundChannelObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createSoundChannelObjectInstance;
  return real ? real(classObject)
              : createAbstractEventInstance<coreplayer::EventDispatcherObject>(classObject);
}

template <>
inline ScriptObject* createNativeInstance<coreplayer::MicrophoneObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createMicrophoneObjectInstance;
  return real ? real(classObject)
              : createAbstractEventInstance<coreplayer::EventDispatcherObject>(classObject);
}

}  // namespace korvex
