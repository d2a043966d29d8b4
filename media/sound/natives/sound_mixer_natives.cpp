// The static natives of SoundMixer: stopping the accessible channels, the test for inaccessible ones, the
// buffer time, the audio playback mode (which the mixer hands to the audio session), the speakerphone
// switch and the spectrum of the mixer's latest output (refused while it holds sound the caller may not
// access).
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "media/sound/natives/sound_objects.h"
#include "media/sound/sound_mix.h"
#include "media/sound/sound_mix_globals.h"
#include "media/sound/sound_spectrum.h"
#include "natives/events/event_dispatch.h"
#include "natives/events/event_hooks.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/timeline_sounds.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr int32_t kInvalidArgument = 2004;
constexpr int32_t kNullArgument = 2007;
constexpr const char* kPlaybackModes[] = {"media", "voice", "ambient"};
constexpr int32_t kAmbientMode = 2;
// "ambient" needs content above this API level.
constexpr int32_t kAmbientApiLevel = 22;

CorePlayer* playerOf(korvex::ScriptObject* self) {
  return playerCoreOf(self)->player();
}

// The process's mixer (made on first use), or null for a player without platform globals.
SoundMix* mixerOf(korvex::ScriptObject* self) {
  CorePlayer* player = playerOf(self);
  return player && player->globals ? getSoundMix(player->globals->host()) : nullptr;
}

// The content's API level by its file version (the root movie's).
int32_t contentApiLevel(CorePlayer* player) {
  const ScriptPlayer* root = player ? player->rootMovie() : nullptr;
  const int32_t v = root ? static_cast<int32_t>(root->swfVersion) : 0;
  if (v >= 44) return 77;
  if (v >= 11) return 2 * v - 11;
  return v == 10 ? 9 : 1;
}

// The security context of the running code; none outside script.
QZgc::GCObject* callerContext(korvex::ScriptObject* self) {
  PlayerCodeContext* context = currentCodeContext(self->core());
  return context ? context->securityContext() : nullptr;
}

bool mayAccess(korvex::ScriptObject* self, QZgc::GCObject* caller, QZgc::GCObject* target) {
  return caller == target ||
         eventHooksOf(playerCoreOf(self)).security->checkDomainAccess(caller, target, false);
}

constexpr int32_t kNoStageAccess = 2070;

// The global sound settings belong to the root movie: code that may not access its security context gets
// SecurityError 2070 with its own and the root movie's URLs.
void checkRootAccess(korvex::ScriptObject* self) {
  PlayerCodeContext* context = currentCodeContext(self->core());
  CorePlayer* player = playerOf(self);
  ScriptPlayer* root = player ? player->rootMovie() : nullptr;
  if (!context || !root || mayAccess(self, context->securityContext(), root->securityContext.get())) return;
  korvex::AvmCore* core = self->core();
  const std::string callerUrl = context->movie() ? context->movie()->url : std::string();
  self->toplevel()->throwError(korvex::kSecurityErrorClass, kNoStageAccess,
                               core->newStringUTF8Cstr(callerUrl.c_str()),
                               core->newStringUTF8Cstr(root->url.c_str()));
}

}  // namespace

}  // namespace coreplayer

namespace scripts_platform::natives {

coreplayer::SoundTransformObject* SoundMixer_static_get_soundTransform(coreplayer::SoundMixerClass* self) {
  coreplayer::SoundTransformObject* t = coreplayer::newSoundTransform(self);
  coreplayer::CorePlayer* player = coreplayer::playerOf(self);
  if (t && player) coreplayer::fromSoundXform(player->globalSoundXform, t);
  return t;
}

void SoundMixer_static_set_soundTransform(coreplayer::SoundMixerClass* self,
                                          coreplayer::SoundTransformObject* sndTransform) {
  if (!sndTransform) self->toplevel()->throwTypeErrorWithName(coreplayer::kNullArgument, "sndTransform");
  coreplayer::checkRootAccess(self);
  if (coreplayer::CorePlayer* player = coreplayer::playerOf(self)) {
    player->globalSoundXform = coreplayer::toSoundXform(*sndTransform);
  }
}

using coreplayer::SoundMix;
using coreplayer::SoundMixerClass;

void SoundMixer_static_stopAll(SoundMixerClass* self) {
  SoundMix* mix = coreplayer::mixerOf(self);
  coreplayer::CorePlayer* player = coreplayer::playerOf(self);
  if (!mix || !player) return;
  QZgc::GCObject* caller = coreplayer::callerContext(self);
  std::vector<coreplayer::CSoundChannel*> stopping;
  {
    host::CriticalSectionLock guard(mix->lock());
    for (coreplayer::CSoundChannel* c = mix->channels(); c; c = c->next) {
      if (c->player != player || c->removed) continue;
      if (!coreplayer::mayAccess(self, caller, c->securityContext)) continue;
      c->retain();
      stopping.push_back(c);
    }
  }
  for (coreplayer::CSoundChannel* c : stopping) {
    mix->stopChannel(c);
    c->release();
  }
}

bool SoundMixer_static_areSoundsInaccessible(SoundMixerClass* self) {
  SoundMix* mix = coreplayer::mixerOf(self);
  if (!mix) return false;
  QZgc::GCObject* caller = coreplayer::callerContext(self);
  host::CriticalSectionLock guard(mix->lock());
  for (coreplayer::CSoundChannel* c = mix->channels(); c; c = c->next) {
    if (!c->removed && !coreplayer::mayAccess(self, caller, c->securityContext)) return true;
  }
  return false;
}

// The buffer time is the core player's, in seconds ("_soundbuftime" of the legacy engine sets the same).
int32_t SoundMixer_static_get_bufferTime(SoundMixerClass* self) {
  coreplayer::CorePlayer* player = coreplayer::playerOf(self);
  return player ? player->soundBufferTime : 0;
}

void SoundMixer_static_set_bufferTime(SoundMixerClass* self, int32_t bufferTime) {
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  toplevel->checkNonNegative(bufferTime, "bufferTime");
  coreplayer::checkRootAccess(self);
  if (coreplayer::CorePlayer* player = coreplayer::playerOf(self)) player->soundBufferTime = bufferTime;
}

korvex::String* SoundMixer_static_get_audioPlaybackMode(SoundMixerClass* self) {
  SoundMix* mix = coreplayer::mixerOf(self);
  const int32_t mode = mix ? mix->playbackMode() : 0;
  if (mode < 0 || mode >= static_cast<int32_t>(std::size(coreplayer::kPlaybackModes))) return nullptr;
  return self->core()->internConstantString(coreplayer::kPlaybackModes[mode]);
}

void SoundMixer_static_set_audioPlaybackMode(SoundMixerClass* self, korvex::String* value) {
  if (!value) self->toplevel()->throwTypeErrorWithName(coreplayer::kNullArgument, "audioPlaybackMode");
  int32_t mode = 0;
  while (mode < static_cast<int32_t>(std::size(coreplayer::kPlaybackModes)) &&
         !value->equalsLatin1(coreplayer::kPlaybackModes[mode])) {
    ++mode;
  }
  const bool known = mode < static_cast<int32_t>(std::size(coreplayer::kPlaybackModes));
  if (!known || (mode == coreplayer::kAmbientMode &&
                 coreplayer::contentApiLevel(coreplayer::playerOf(self)) <= coreplayer::kAmbientApiLevel)) {
    self->toplevel()->throwArgumentError(coreplayer::kInvalidArgument);
  }
  if (SoundMix* mix = coreplayer::mixerOf(self)) mix->setPlaybackMode(mode);
}

bool SoundMixer_static_get_useSpeakerphoneForVoice(SoundMixerClass* self) {
  SoundMix* mix = coreplayer::mixerOf(self);
  return mix && mix->speakerphone() != 0;
}

void SoundMixer_static_set_useSpeakerphoneForVoice(SoundMixerClass* self, bool value) {
  if (SoundMix* mix = coreplayer::mixerOf(self)) mix->setSpeakerphone(value ? 1 : 0);
}

void SoundMixer_static_computeSpectrum(SoundMixerClass* self, korvex::ByteArrayObject* outputArray,
                                       bool FFTMode, int32_t stretchFactor) {
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  if (!outputArray) toplevel->throwTypeErrorWithName(coreplayer::kNullArgument, "sound");
  toplevel->checkNonNegative(stretchFactor, "stretchFactor");
  // The snapshot is copied under the mixer lock: the device's thread writes it with every pass.
  int16_t snapshot[2 * SoundMix::kSnapshotFrames] = {};
  QZgc::GCObject* contexts[SoundMix::kMaxChannels] = {};
  if (SoundMix* mix = coreplayer::mixerOf(self)) mix->copySnapshot(snapshot, contexts);
  // Code may read the spectrum only of sounds whose data it may access.
  QZgc::GCObject* caller = coreplayer::callerContext(self);
  for (QZgc::GCObject* context : contexts) {
    if (!context || context == caller) continue;
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(self->core());
    const int32_t result = coreplayer::eventHooksOf(core).security->getAccessResult(caller, context);
    if (result == 1) continue;
    toplevel->throwSecurityViolation(result, "SoundMixer.computeSpectrum",
                                     core->securityContextUrl(caller).c_str(),
                                     core->securityContextUrl(context).c_str());
  }
  float values[coreplayer::kSpectrumValues];
  coreplayer::computeSoundSpectrum(snapshot, FFTMode, stretchFactor, values);
  korvex::ByteArray& array = outputArray->array();
  array.setLength(coreplayer::kSpectrumValues * 4);
  array.setPosition(0);
  for (float v : values) array.writeFloat(v);
  array.setPosition(0);
}

}  // namespace scripts_platform::natives
