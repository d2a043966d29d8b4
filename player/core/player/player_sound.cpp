// The player's side of sound: its channels go to the process's mixer (made for the first one), its
// streaming timelines are listed for the frame pass's synchronisation, and its decoders come from the
// platform's hook or the sound system's factory.
#include <algorithm>
#include <utility>

#include "legacy/object/script_object.h"
#include "media/sound/sound_formats.h"
#include "media/sound/sound_mix_globals.h"
#include "media/sound/stream_audio_player.h"
#include "platform/host/threads/critical_section.h"
#include "player/core/player/core_player.h"
#include "player/core/player/microphone_instances.h"
#include "player/core/player/sound_mix_adapter.h"
#include "player/movie/stream/loader_variants.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"

namespace coreplayer {

SoundMixer* PlatformGlobals::ensureSoundMixer() {
  if (!soundMixer) {
    if (!ownSoundMixer_) ownSoundMixer_ = std::make_unique<SoundMixAdapter>(getSoundMix(globals_));
    soundMixer = ownSoundMixer_.get();
  }
  return soundMixer;
}

// A timeline's stream audio on the sound system's stream audio player, listed with the process's speakers.
// Messages may come from any thread (a microphone's loopback comes from its capture thread), so the
// packets' transforms are the display chain's and the player's as the main thread last took them, every
// idle step (none before the first).
class TimelineStreamAudioPlayer final : public TimelineStreamAudio {
 public:
  TimelineStreamAudioPlayer(CorePlayer* owner, const ScriptThread* timeline, SpeakerManager* manager)
      : owner_(owner), timeline_(timeline), player_(manager) {
    player_.setDecoderFactory([owner](uint32_t format) { return owner->createSoundDecompressor(format); });
    host::CriticalSectionLock listed(owner_->streamAudioLock_);
    owner_->streamAudioPlayers_.push_back(this);
  }
  ~TimelineStreamAudioPlayer() override {
    host::CriticalSectionLock listed(owner_->streamAudioLock_);
    std::erase(owner_->streamAudioPlayers_, this);
  }
  int32_t feed(const uint8_t* data, uint32_t length, uint32_t timestamp, uint32_t streamId,
               const StreamAudioContext& stream) override {
    SoundXform chain, global;
    {
      host::CriticalSectionLock taken(lock_);
      chain = chain_;
      global = global_;
    }
    StreamAudioContext context = stream;
    context.chain = &chain;
    context.global = &global;
    return player_.feed(StreamAudioMessage{data, data ? length : 0, timestamp, streamId}, context);
  }
  bool heardTime(int32_t* ms) override { return player_.heardPosition(ms); }
  // The timeline is going: its chain counts no more (a stream's relay may outlive the root it played for).
  void forgetTimeline(const ScriptThread* timeline) {
    if (timeline_ == timeline) timeline_ = nullptr;
  }
  void refreshTransforms() {
    const SoundXform chain = displayChainSoundXform(timeline_);
    const SoundXform global = owner_->soundTransform();
    host::CriticalSectionLock taken(lock_);
    chain_ = chain;
    global_ = global;
  }

 private:
  CorePlayer* owner_;
  const ScriptThread* timeline_;
  StreamAudioPlayer player_;
  host::TMutex lock_;
  SoundXform chain_, global_;
};

std::unique_ptr<TimelineStreamAudio> CorePlayer::createStreamAudio(const ScriptThread* timeline) {
  return std::make_unique<TimelineStreamAudioPlayer>(this, timeline,
                                                     globals ? getSpeakerManager(globals->host()) : nullptr);
}

void CorePlayer::refreshStreamAudioTransforms() {
  host::CriticalSectionLock listed(streamAudioLock_);
  for (TimelineStreamAudioPlayer* p : streamAudioPlayers_) p->refreshTransforms();
}

void CorePlayer::forgetStreamAudioTimeline(const ScriptThread* timeline) {
  host::CriticalSectionLock listed(streamAudioLock_);
  for (TimelineStreamAudioPlayer* p : streamAudioPlayers_) p->forgetTimeline(timeline);
}

bool CorePlayer::addSoundChannel(CSoundChannel* channel, int32_t version) {
  if (!globals || !channel) return false;
  SoundMixer* mixer = globals->ensureSoundMixer();
  return mixer && mixer->startChannel(channel, version);
}

void CorePlayer::registerStreamTimeline(ScriptThread* t) {
  if (std::find(soundStreamTimelines.begin(), soundStreamTimelines.end(), t) == soundStreamTimelines.end()) {
    addSoundStreamTimeline(t);
  }
}

void CorePlayer::stopStreamSound(ScriptThread* t) {
  std::erase(soundStreamTimelines, t);
  // The channel leaves the mixer before the timeline lets it go, so the device no longer pulls its stream.
  if (t && t->streamSound && t->streamSound->channel && globals && globals->soundMixer) {
    globals->soundMixer->stopChannel(t->streamSound->channel);
  }
}

void CorePlayer::stopMovieSounds(ScriptPlayer* movie, bool ownContext) {
  if (movie && globals && globals->soundMixer)
    globals->soundMixer->stopMovie(movie, ownContext ? movie->securityContext.get() : nullptr);
}

namespace {
CorePlayer::StreamAudioSourceFinder streamAudioSources = nullptr;
}  // namespace

void CorePlayer::setStreamAudioSourceFinder(StreamAudioSourceFinder finder) {
  streamAudioSources = finder;
}

ClipAudioSource* CorePlayer::audioSourceOf(ScriptObject* object) {
  if (!object) return nullptr;
  if (object->kind == kLegacyNetStreamKind) return streamAudioSources ? streamAudioSources(object) : nullptr;
  return microphones ? microphones->audioSourceOf(object) : nullptr;
}

void CorePlayer::attachClipAudio(ScriptThread* clip, ClipAudioSource* source) {
  if (!clip) return;
  ClipAudioSource* previous = std::exchange(clip->audioSource, nullptr);
  if (previous) previous->detachClip(clip);
  if (source) {
    clip->audioSource = source;
    source->attachClip(clip, contentVersion() > 7);
  }
  if (previous) {
    SoundMixer* mixer = globals ? globals->soundMixer : nullptr;
    clip->audioStream =
        std::make_unique<ClipAudioStream>(ClipAudioStream{mixer ? mixer->outputRate() : 44100});
  }
}

void PlayerParts::removeSounds(CorePlayer* p) {
  if (p->globals && p->globals->soundMixer) p->globals->soundMixer->stopPlayer(p);
}

void PlayerParts::stopStreamSounds(CorePlayer* p) {
  const std::vector<ScriptThread*> streaming = p->soundStreamTimelines;
  for (ScriptThread* t : streaming) t->stopStreamSound();
}

void CorePlayer::noteSoundActive(bool active) {
  // A player going away hears nothing of its channels' last sweep.
  if (!shuttingDown && !tornDown_) soundActivityChanged(active);
}

host::CriticalSection* CorePlayer::soundDataLock() {
  return globals ? &globals->host().soundLock() : nullptr;
}

std::unique_ptr<SoundDecompressor> CorePlayer::createSoundDecompressor(uint32_t format) {
  std::unique_ptr<SoundDecompressor> decoder = platformSoundDecompressor(format);
  return decoder ? std::move(decoder) : coreplayer::createSoundDecompressor(format);
}

}  // namespace coreplayer
