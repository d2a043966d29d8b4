// The sound objects' lifecycles and the channel's part: a channel is made over a copy of the sound's
// descriptor (the sound's data is complete when play is allowed to start one: a load into bytes or PCM, or a
// library sound), admitted by the player's mixer, and given up under the mixer lock.
#include "media/sound/natives/sound_objects.h"

#include <algorithm>
#include <cmath>

#include "media/sound/natives/sound_glue.h"
#include "media/sound/natives/sound_load_stream.h"
#include "media/sound/sample_data_decompressor.h"
#include "media/sound/sound_mix.h"
#include "media/sound/sound_mix_globals.h"
#include "natives/events/event_dispatch.h"
#include "natives/instance_glue.h"
#include "net/security/security_context.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/timeline_sounds.h"
#include "scripts_core/scripts_core_ids.h"
#include "vm/core/exceptions.h"
#include "vm/core/traits.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr int32_t kInvalidSound = 2068;

constexpr int32_t kBadSampleData = 2004;
constexpr uint32_t kMaxAnswerBytes = 65536;
constexpr uint32_t kFullAnswerBytes = 16384;  // 2048 frames

// A legacy engine's sound object is the handle of its channels too: only a SoundChannel's are taken here.
bool onSoundComplete(CSoundChannel* channel) {
  auto* object = dynamic_cast<SoundChannelObject*>(channel->scriptHandle);
  if (object) object->complete(channel);
  return object != nullptr;
}

bool onSoundFeed(CSoundChannel* channel) {
  auto* object = dynamic_cast<SoundChannelObject*>(channel->scriptHandle);
  if (object) object->pumpSampleData(channel);
  return object != nullptr;
}

std::function<void(const SoundNote&)>& soundNoteObserver() {
  static std::function<void(const SoundNote&)> observer;
  return observer;
}

void noteSound(SoundNote::Kind kind, SoundObject* sound, double fromMs = 0) {
  const std::function<void(const SoundNote&)>& observer = soundNoteObserver();
  if (!observer || !sound) return;
  SoundNote note;
  note.kind = kind;
  korvex::StringUtf8Buffer name(sound->traits()->name());
  note.sound.assign(name.c_str(), size_t(name.length()));
  note.fromMs = fromMs;
  observer(note);
}

}  // namespace

void setSoundNoteObserver(std::function<void(const SoundNote&)> observer) {
  soundNoteObserver() = std::move(observer);
}

korvex::ScriptObject* createSoundObjectInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<SoundObject>(classObject);
}

korvex::ScriptObject* createSoundChannelObjectInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<SoundChannelObject>(classObject);
}

SoundObject::SoundObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {
  // Until a URL load says otherwise, the data is the creating code's.
  if (PlayerCodeContext* code = currentCodeContext(core())) {
    creatorContext = code->securityContext();
    urlContext = code->securityContext();
    creatorMovie = code->movie();
  }
}

SoundObject::~SoundObject() {
  if (loadStream) loadStream->cancel();
  // A channel may still play the data (its object dies in the same collection): it leaves the mixer first.
  // At shutdown the mixer may be gone already, and its channels with it.
  if (!mixAlive_.expired()) stopChannels();
}

SoundLoadBuffer& SoundObject::data() {
  if (!data_) {
    CorePlayer* player = playerCoreOf(this)->player();
    std::shared_ptr<SoundMix> mix =
        player && player->globals ? sharedSoundMix(player->globals->host()) : nullptr;
    mix_ = mix.get();
    mixAlive_ = mix;
    data_ = std::make_unique<SoundLoadBuffer>(mix_ ? &mix_->lock() : nullptr);
  }
  return *data_;
}

void SoundObject::stopChannels() {
  if (mix_ && data_) mix_->stopSoundData(data_.get());
}

// No channel reads this descriptor (each plays a copy, which follows the buffer itself), so no lock is held.
void SoundObject::followLibraryData() {
  if (!librarySound || !data_ || !data_->descriptor.data) return;
  if (const uint8_t* now = librarySound->dataPointer()) data_->descriptor.data = now;
}

void SoundObject::checkPlayable() {
  if (!loadStream && !hasData() && !isScriptFed()) toplevel()->throwArgumentError(kInvalidSound);
}

bool SoundObject::becomeScriptFed() {
  if (hasData() || isScriptFed() || !hasListenersFor(core()->internConstantString("sampleData"), false)) {
    return false;
  }
  auto* toplevel = static_cast<PlayerToplevel*>(this->toplevel());
  korvex::ClassClosure* cls = toplevel->builtinClass(scripts_core_ids::kClass_ByteArray);
  if (!cls) return false;
  auto* bytes = static_cast<korvex::ByteArrayObject*>(cls->newInstance());
  bytes->array().setEndian(korvex::DataIOBase::kBigEndian);
  sampleData = bytes;
  SoundLoadBuffer& d = data();
  host::CriticalSectionLock guard(mix_->lock());
  d.descriptor.format = 0x10F;
  d.descriptor.data = nullptr;
  d.descriptor.sampleCount = SoundLoadBuffer::kUnknownSamples;
  d.descriptor.ranDry = true;
  d.descriptor.dataComplete = true;
  return true;
}

bool SoundObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  EventDispatcherObject::gcTrace(gc, cursor);
  sampleData.trace(gc);
  urlContext.trace(gc);
  creatorContext.trace(gc);
  creatorMovie.trace(gc);
  return false;
}

bool SoundObject::isUrlInaccessibleTo(QZgc::GCObject* caller) const {
  if (!caller || !urlContext.get()) return true;
  if (caller == urlContext.get() || !redirectInaccessible) return false;
  return SecurityContext::getAccessResult(SecurityContext::from(caller),
                                          SecurityContext::from(urlContext.get())) != 1;
}

SoundChannelObject::SoundChannelObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

SoundChannelObject::~SoundChannelObject() {
  // Only the collector's teardown destroys a playing object (it holds a count of itself): the count goes
  // with it.
  counted_ = false;
  detach();
}

bool SoundChannelObject::start(SoundObject* sound, int32_t loops, double startTimeMs) {
  CorePlayer* player = playerCoreOf(this)->player();
  if (!player || (!sound->hasData() && !sound->isScriptFed())) return false;
  sound_ = sound;
  sound->followLibraryData();
  CSoundChannel* c = CSoundChannel::create(player->gc, player, sound->creatorContext.get());
  c->spectrumContext = sound->urlContext.get();
  c->ownerMovie = sound->creatorMovie.get();
  c->descriptor = sound->data().descriptor;
  c->librarySound = sound->librarySound;
  // A library sound's data is its movie's; data of the sound's own is found by stopChannelsOf through it.
  if (!c->descriptor.owner) c->descriptor.owner = &sound->data();
  c->loops = loops;
  const double start =
      std::clamp(static_cast<double>(static_cast<int64_t>(startTimeMs)) * 44.1, 0.0, 2147483647.0);
  c->inPoint = static_cast<int32_t>(start);
  c->startOffset = c->inPoint;
  if (!transform.isIdentity()) c->setSoundXform(transform);
  if (sound->isScriptFed()) c->decompressor = std::make_unique<SampleDataDecompressor>();
  c->scriptChannel = true;
  if (!c->descriptor.dataComplete) c->liveDescriptor = &sound->data().descriptor;
  // Completion finds this object through the handle. The channel's root marks it for the collector, and a
  // count of its own keeps it from the zero-count reaper while it plays: the script often drops the channel
  // that play returned.
  c->scriptHandle = this;
  channel_ = c;
  incrementRef();
  counted_ = true;
  mixer_ = player->globals ? player->globals->ensureSoundMixer() : nullptr;
  if (player->globals) {
    std::shared_ptr<SoundMix> mix = sharedSoundMix(player->globals->host());
    mixAlive_ = mix;
    mix->setCompletionHook(&onSoundComplete);
    mix->setFeedHook(&onSoundFeed);
  }
  if (player->addSoundChannel(c, player->contentVersion())) {
    noteSound(SoundNote::Kind::kStart, sound, startTimeMs);
    return true;
  }
  detach();
  return false;
}

void SoundChannelObject::detach() {
  if (!channel_) return;
  CSoundChannel* c = channel_;
  channel_ = nullptr;
  if (auto* fed = dynamic_cast<SampleDataDecompressor*>(c->decompressor.get())) fed->end();
  c->stop();
  // At shutdown the mixer (and its adapter) may be gone before this object: the mixer released its own
  // reference to the channel then, and only this object's is left.
  if (mixer_ && c->mixer && !mixAlive_.expired()) mixer_->stopChannel(c);
  c->scriptHandle = nullptr;  // out of the mixer's list: the device no longer reads it
  c->release();
  if (counted_) {
    counted_ = false;
    decrementRef();
  }
}

void SoundChannelObject::stop() {
  position();
  if (channel_) noteSound(SoundNote::Kind::kStop, sound_.get());
  detach();
  sound_ = nullptr;
}

void SoundChannelObject::complete(CSoundChannel* channel) {
  if (channel != channel_) return;
  position();
  noteSound(SoundNote::Kind::kEnd, sound_.get());
  detach();
  dispatchSimpleEvent(this, core()->internConstantString("soundComplete"), false, false);
}

void SoundChannelObject::pumpSampleData(CSoundChannel* channel) {
  SoundObject* sound = sound_.get();
  auto* ring =
      channel == channel_ ? dynamic_cast<SampleDataDecompressor*>(channel->decompressor.get()) : nullptr;
  if (!ring || !sound || !sound->sampleData) return;
  PlayerAvmCore* core = playerCoreOf(this);
  korvex::String* type = core->internConstantString("sampleData");
  const SoundMix& mix = *getSoundMix(core->player()->globals->host());
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kReportUncaught);
  try {
    while (!ring->ended() && ring->availableFrames() < ring->capacity() - ring->maxEventFrames()) {
      korvex::ByteArrayObject* bytes = sound->sampleData.get();
      korvex::ByteArray& array = bytes->array();
      array.setPosition(0);
      sound->dispatchSampleDataEvent(type, false, false, bytes, ring->eventPosition());
      if (sound_.get() != sound || channel_ != channel) break;  // stopped by a listener
      const uint32_t written = array.position();
      if (written % 8 != 0 || array.length() > kMaxAnswerBytes) {
        ring->end();
        toplevel()->throwRangeError(kBadSampleData);
      }
      if (written == 0) {
        ring->end();
        break;
      }
      ring->fill(array.bytes(), static_cast<int32_t>(written), !array.littleEndian(),
                 mix.bufferCount() * mix.bufferFrames44());
      sound->data().descriptor.ranDry = false;
      if (written < kFullAnswerBytes) {
        ring->end();
        break;
      }
    }
    frame.endTry();
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    core->reportUncaughtExceptionFrom(thrown.exception, sound);
  }
}

SoundXform toSoundXform(const SoundTransformObject& t) {
  auto percent = [](double v) {
    return static_cast<int32_t>(std::clamp(std::round(v * 100), -2147483648.0, 2147483647.0));
  };
  SoundXform x;
  x.volume = percent(t.volume);
  x.leftToLeft = percent(t.leftToLeft);
  x.leftToRight = percent(t.leftToRight);
  x.rightToRight = percent(t.rightToRight);
  x.rightToLeft = percent(t.rightToLeft);
  return x;
}

void fromSoundXform(const SoundXform& x, SoundTransformObject* t) {
  t->volume = x.volume / 100.0;
  t->leftToLeft = x.leftToLeft / 100.0;
  t->leftToRight = x.leftToRight / 100.0;
  t->rightToRight = x.rightToRight / 100.0;
  t->rightToLeft = x.rightToLeft / 100.0;
}

void SoundChannelObject::setTransform(const SoundXform& x) {
  transform = x;
  if (!channel_) return;
  CorePlayer* player = playerCoreOf(this)->player();
  if (player && player->globals) {
    host::CriticalSectionLock guard(getSoundMix(player->globals->host())->lock());
    channel_->setSoundXform(x);
  } else {
    channel_->setSoundXform(x);
  }
}

const SoundXform& SoundChannelObject::currentTransform() {
  if (channel_ && channel_->ownXform) transform = *channel_->ownXform;
  return transform;
}

double SoundChannelObject::position() {
  if (channel_) lastPosition = (static_cast<double>(channel_->playPosition) + channel_->inPoint) / 44.1;
  return lastPosition;
}

double SoundChannelObject::peak(bool right) {
  if (!channel_) return 0;
  channel_->peakRequested = true;
  return (right ? channel_->rightPeakRange : channel_->leftPeakRange) / 65536.0;
}

bool SoundChannelObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  EventDispatcherObject::gcTrace(gc, cursor);
  sound_.trace(gc);
  return false;
}

}  // namespace coreplayer
