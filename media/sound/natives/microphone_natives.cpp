// The natives of vexil.media::Microphone over the player's microphone instances, and the events the
// instances send to their script objects. Guarded members refuse with PermissionError 3800 unless the
// platform grants the microphone; an object bound to no instance (made with `new`, or whose instance went)
// answers the defaults.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media/sound/microphone_input.h"
#include "media/sound/natives/microphone_object.h"
#include "media/sound/natives/sound_glue.h"
#include "media/sound/platform_microphone.h"
#include "natives/events/event_dispatch.h"
#include "natives/events/platform_permission.h"
#include "natives/instance_glue.h"
#include "platform/host/audio/audio_session.h"
#include "player/core/avm/media_class_support.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/current_context_scope.h"
#include "player/core/player/microphone_instances.h"
#include "player/core/player/player_globals.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr int32_t kMicrophonePermissionRefused = 3800;
constexpr int32_t kMicrophoneNullArgument = 2007;
constexpr const char* kSampleData = "sampleData";

MicrophoneInstanceManager* microphonesOf(korvex::ScriptObject* self) {
  PlayerAvmCore* core = playerCoreOf(self);
  CorePlayer* player = core ? core->player() : nullptr;
  return player ? player->microphones.get() : nullptr;
}

MicrophoneObject* asMicrophone(korvex::ScriptObject* object) {
  return dynamic_cast<MicrophoneObject*>(object);
}

void sendActivity(korvex::ScriptObject* object, bool activating) {
  if (MicrophoneObject* m = asMicrophone(object))
    m->dispatchActivityEvent(m->core()->internConstantString("activity"), false, false, activating);
}

void sendUnavailable(korvex::ScriptObject* object) {
  if (MicrophoneObject* m = asMicrophone(object)) {
    korvex::AvmCore* core = m->core();
    m->dispatchStatusEvent(core->internConstantString("status"), false, false,
                           core->internConstantString("Microphone.Unavailable"),
                           core->internConstantString("status"));
  }
}

bool wantsSampleData(korvex::ScriptObject* object) {
  MicrophoneObject* m = asMicrophone(object);
  return m && m->hasListenersFor(m->core()->internConstantString(kSampleData), false);
}

// The samples as floats of s / 32768, in the ByteArray's own byte order, at position 0.
void sendSampleData(korvex::ScriptObject* object, const std::vector<int16_t>& samples, int32_t position) {
  MicrophoneObject* m = asMicrophone(object);
  if (!m) return;
  if (!m->sampleBytes) {
    auto* toplevel = static_cast<PlayerToplevel*>(m->toplevel());
    korvex::ClassClosure* cls = toplevel->builtinClass(scripts_core_ids::kClass_ByteArray);
    if (!cls) return;
    m->sampleBytes = static_cast<korvex::ByteArrayObject*>(cls->newInstance());
  }
  korvex::ByteArrayObject* bytes = m->sampleBytes.get();
  korvex::ByteArray& array = bytes->array();
  array.setLength(0);
  array.setPosition(0);
  for (int16_t s : samples) array.writeFloat(float(s) * (1.0f / 32768.0f));
  array.setPosition(0);
  m->dispatchSampleDataEvent(m->core()->internConstantString(kSampleData), false, false, bytes, position);
}

void sendUnknownCodec(korvex::ScriptObject* object) {
  if (MicrophoneObject* m = asMicrophone(object)) {
    korvex::AvmCore* core = m->core();
    m->dispatchErrorEvent(core->internConstantString("error"), false, false,
                          core->internConstantString("The codec string was unknown."), 0);
  }
}

const bool eventsInstalled = [] {
  MicrophoneScriptEvents events;
  events.activity = &sendActivity;
  events.unavailable = &sendUnavailable;
  events.wantsSampleData = &wantsSampleData;
  events.sampleData = &sendSampleData;
  events.unknownCodec = &sendUnknownCodec;
  setMicrophoneScriptEvents(events);
  return true;
}();

}  // namespace

korvex::ScriptObject* createMicrophoneObjectInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<MicrophoneObject>(classObject);
}

PlayerMicrophone* MicrophoneObject::instance() {
  MicrophoneInstanceManager* mics = legacy.get() ? microphonesOf(this) : nullptr;
  return mics ? mics->findInstance(objectAtom(legacy.get())) : nullptr;
}

void MicrophoneObject::onListenerAdded(korvex::String* type) {
  if (type != core()->internConstantString(kSampleData)) return;
  if (PlayerMicrophone* m = instance(); m && m->engine()) m->engine()->updateThread(false);
}

void MicrophoneObject::onListenerRemoved(korvex::String* type) {
  onListenerAdded(type);
}

bool MicrophoneObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  EventDispatcherObject::gcTrace(gc, cursor);
  legacy.trace(gc);
  sampleBytes.trace(gc);
  return false;
}

namespace {

// The main player's Microphone class: the player's microphone instances.
class PlayerMicrophoneClassImpl final : public MicrophoneClassImpl {
 public:
  using MicrophoneClassImpl::MicrophoneClassImpl;

  bool isSupported() override { return true; }

  // The instance's events go to the new Microphone from now on.
  korvex::ScriptObject* microphoneByIndex(int32_t index, bool enhanced) override {
    CorePlayer* player = playerCoreOf(owner_)->player();
    ScriptPlayer* root = player ? player->rootMovie() : nullptr;
    if (enhanced && (!root || root->apiCompatibilityIndex() <= 20)) return nullptr;
    if (player && player->globals)
      if (EnhancedMicrophoneManager* e = getEnhancedMicrophoneManager(player->globals->host()))
        e->setEnhanced(enhanced, &player->globals->host());
    MicrophoneInstanceManager* mics = player ? player->microphones.get() : nullptr;
    if (!mics) return nullptr;
    auto* toplevel = static_cast<PlayerToplevel*>(owner_->toplevel());
    ScriptAtom legacy = kNullValue;
    {
      CurrentContextScope scope(player, toplevel->currentSecurityContextOrThrow());
      legacy = mics->getMicrophone(index);
    }
    PlayerMicrophone* instance = mics->findInstance(legacy);
    return instance ? newDeviceObject<MicrophoneObject>(toplevel, scripts_platform_ids::kClass_Microphone,
                                                        legacy, instance)
                    : nullptr;
  }

  korvex::ArrayObject* names() override {
    MicrophoneInstanceManager* mics = microphonesOf(owner_);
    return mics ? namesFromLegacyList(owner_, mics->names()) : nullptr;
  }

  // The platform's permission service; without one "granted" while the platform lets the application
  // record, else "denied".
  korvex::String* permissionStatus() override {
    if (korvex::String* status = platformPermissionStatus(owner_, kMicrophonePermission)) return status;
    return owner_->core()->internConstantString(
        host::AudioSession::shared().recordPermissionGranted() ? "granted" : "denied");
  }
};

}  // namespace

std::unique_ptr<MicrophoneClassImpl> createMicrophoneClassImpl(korvex::ClassClosure* owner) {
  return std::make_unique<PlayerMicrophoneClassImpl>(owner);
}

MicrophoneClassImpl* microphoneSupport(korvex::ClassClosure* microphoneClass) {
  return static_cast<PlayerToplevel*>(microphoneClass->toplevel())->microphoneClassImpl(microphoneClass);
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::CorePlayer;
using coreplayer::MicrophoneClass;
using coreplayer::MicrophoneInstanceManager;
using coreplayer::MicrophoneObject;
using coreplayer::PlatformMicrophone;
using coreplayer::PlayerMicrophone;

namespace {

// "granted" while the platform lets the application record, else "denied".
bool permissionGranted() {
  return host::AudioSession::shared().recordPermissionGranted();
}

void guard(korvex::ScriptObject* self) {
  if (permissionGranted()) return;
  auto* core = static_cast<coreplayer::PlayerAvmCore*>(self->core());
  core->throwErrorWithArgs(static_cast<coreplayer::PlayerToplevel*>(self->toplevel())
                               ->platformClass(scripts_platform_ids::kClass_PermissionError),
                           coreplayer::kMicrophonePermissionRefused,
                           {core->internStringLatin1("Microphone")});
}

PlatformMicrophone* engineOf(MicrophoneObject* self) {
  PlayerMicrophone* m = self->instance();
  return m ? m->engine() : nullptr;
}

// A guarded getter's engine, null when unbound.
PlatformMicrophone* guardedEngine(MicrophoneObject* self) {
  guard(self);
  return engineOf(self);
}

korvex::String* utf8(korvex::ScriptObject* self, const std::string& text) {
  return self->core()->newStringUTF8Cstr(text.c_str());
}

}  // namespace

MicrophoneObject* Microphone_static_getMicrophone(MicrophoneClass* self, int32_t index) {
  coreplayer::MicrophoneClassImpl* support = coreplayer::microphoneSupport(self);
  return support ? static_cast<MicrophoneObject*>(support->microphoneByIndex(index, false)) : nullptr;
}

MicrophoneObject* Microphone_static_getEnhancedMicrophone(MicrophoneClass* self, int32_t index) {
  coreplayer::MicrophoneClassImpl* support = coreplayer::microphoneSupport(self);
  return support ? static_cast<MicrophoneObject*>(support->microphoneByIndex(index, true)) : nullptr;
}

korvex::ArrayObject* Microphone_static_get_names(MicrophoneClass* self) {
  coreplayer::MicrophoneClassImpl* support = coreplayer::microphoneSupport(self);
  return support ? support->names() : nullptr;
}

bool Microphone_static_get_isSupported(MicrophoneClass* self) {
  coreplayer::MicrophoneClassImpl* support = coreplayer::microphoneSupport(self);
  return support && support->isSupported();
}

korvex::String* Microphone_static_get_permissionStatus(MicrophoneClass* self) {
  coreplayer::MicrophoneClassImpl* support = coreplayer::microphoneSupport(self);
  return support ? support->permissionStatus() : self->core()->internConstantString("denied");
}

coreplayer::PermissionManagerObject* Microphone_static_private_get_permissionManager(MicrophoneClass*) {
  return nullptr;
}

double Microphone_get_gain(MicrophoneObject* self) {
  PlatformMicrophone* e = guardedEngine(self);
  return e ? e->gain() : 0;
}
void Microphone_set_gain(MicrophoneObject* self, double gain) {
  if (PlatformMicrophone* e = guardedEngine(self)) e->setGain(gain);
}
int32_t Microphone_get_rate(MicrophoneObject* self) {
  PlatformMicrophone* e = guardedEngine(self);
  return e ? e->rate() : 0;
}
void Microphone_set_rate(MicrophoneObject* self, int32_t rate) {
  if (PlatformMicrophone* e = guardedEngine(self)) e->setRate(rate);
}
korvex::String* Microphone_get_codec(MicrophoneObject* self) {
  PlatformMicrophone* e = guardedEngine(self);
  return e ? utf8(self, e->codec()) : nullptr;
}
void Microphone_set_codec(MicrophoneObject* self, korvex::String* codec) {
  guard(self);
  if (!codec) self->toplevel()->throwTypeErrorWithName(coreplayer::kMicrophoneNullArgument, "codecString");
  if (PlayerMicrophone* m = self->instance()) m->setCodec(korvex::StringUtf8Buffer(codec).c_str());
}
int32_t Microphone_get_framesPerPacket(MicrophoneObject* self) {
  PlatformMicrophone* e = guardedEngine(self);
  return e ? e->framesPerPacket() : 0;
}
void Microphone_set_framesPerPacket(MicrophoneObject* self, int32_t frames) {
  if (PlatformMicrophone* e = guardedEngine(self)) e->setFramesPerPacket(frames);
}
int32_t Microphone_get_encodeQuality(MicrophoneObject* self) {
  PlatformMicrophone* e = guardedEngine(self);
  return e ? e->encodeQuality() : 0;
}
void Microphone_set_encodeQuality(MicrophoneObject* self, int32_t quality) {
  if (PlatformMicrophone* e = guardedEngine(self)) e->setEncodeQuality(quality);
}
int32_t Microphone_get_noiseSuppressionLevel(MicrophoneObject* self) {
  PlatformMicrophone* e = guardedEngine(self);
  return e ? e->noiseSuppressionLevel() : 0;
}
void Microphone_set_noiseSuppressionLevel(MicrophoneObject* self, int32_t level) {
  if (PlatformMicrophone* e = guardedEngine(self)) e->setNoiseSuppressionLevel(level);
}
bool Microphone_get_enableVAD(MicrophoneObject* self) {
  PlatformMicrophone* e = guardedEngine(self);
  return e && e->enableVAD();
}
void Microphone_set_enableVAD(MicrophoneObject* self, bool enable) {
  if (PlatformMicrophone* e = guardedEngine(self)) e->setEnableVAD(enable ? 1 : 0);
}
void Microphone_setSilenceLevel(MicrophoneObject* self, double silenceLevel, int32_t timeout) {
  if (PlatformMicrophone* e = engineOf(self)) e->setSilenceLevel(silenceLevel, timeout);
}
void Microphone_setUseEchoSuppression(MicrophoneObject* self, bool useEchoSuppression) {
  if (PlatformMicrophone* e = guardedEngine(self)) e->setUseEchoSuppression(useEchoSuppression, true);
}
double Microphone_get_activityLevel(MicrophoneObject* self) {
  guard(self);
  PlayerMicrophone* m = self->instance();
  return m ? m->activityLevel() : 0;
}
int32_t Microphone_get_index(MicrophoneObject* self) {
  PlatformMicrophone* e = guardedEngine(self);
  return e ? e->index() : 0;
}
bool Microphone_get_muted(MicrophoneObject* self) {
  PlayerMicrophone* m = self->instance();
  return m && m->muted();
}
korvex::String* Microphone_get_name(MicrophoneObject* self) {
  PlatformMicrophone* e = engineOf(self);
  if (!e || !e->globals()) return nullptr;
  const std::string name = coreplayer::getMicrophoneManager(*e->globals())->name(e->index());
  return name.empty() ? nullptr : utf8(self, name);
}
double Microphone_get_silenceLevel(MicrophoneObject* self) {
  PlatformMicrophone* e = guardedEngine(self);
  return e ? e->silenceLevel() : 0;
}
int32_t Microphone_get_silenceTimeout(MicrophoneObject* self) {
  PlatformMicrophone* e = guardedEngine(self);
  return e ? e->silenceTimeout() : 0;
}
bool Microphone_get_useEchoSuppression(MicrophoneObject* self) {
  PlatformMicrophone* e = guardedEngine(self);
  return e && e->useEchoSuppression();
}

// The running code's movie has one microphone loopback: its timeline's audio source.
void Microphone_setLoopBack(MicrophoneObject* self, bool state) {
  guard(self);
  PlayerMicrophone* m = self->instance();
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  coreplayer::ScriptPlayer* movie = m ? toplevel->currentScriptPlayerOrThrow() : nullptr;
  if (!movie) return;
  CorePlayer* player = m->player();
  if (!state) {
    if (movie->audioSource == m) player->attachClipAudio(movie, nullptr);
    m->detachClip(movie);
    return;
  }
  if (movie->audioSource != m) player->attachClipAudio(movie, m);
}

coreplayer::SoundTransformObject* Microphone_get_soundTransform(MicrophoneObject* self) {
  guard(self);
  coreplayer::SoundTransformObject* t = coreplayer::newSoundTransform(self);
  PlayerMicrophone* m = self->instance();
  if (t && m) coreplayer::fromSoundXform(m->soundTransform(), t);
  return t;
}
void Microphone_set_soundTransform(MicrophoneObject* self, coreplayer::SoundTransformObject* sndTransform) {
  guard(self);
  if (!sndTransform)
    self->toplevel()->throwTypeErrorWithName(coreplayer::kMicrophoneNullArgument, "sndTransform");
  if (PlayerMicrophone* m = self->instance()) m->setSoundTransform(coreplayer::toSoundXform(*sndTransform));
}

korvex::ScriptObject* Microphone_get_enhancedOptions(MicrophoneObject* self) {
  guard(self);
  return nullptr;
}
void Microphone_set_enhancedOptions(MicrophoneObject*, korvex::ScriptObject*) {}

// The platform's permission service answers; without one the audio session's permission answers at once.
void Microphone_requestPermission(MicrophoneObject* self) {
  if (coreplayer::requestPlatformPermission(self, coreplayer::kMicrophonePermission, self->permissionWait))
    return;
  self->dispatchPermissionEvent(
      self->core()->internConstantString("permissionStatus"), false, false,
      self->core()->internConstantString(permissionGranted() ? "granted" : "denied"));
}

}  // namespace scripts_platform::natives
