// The platform globals' sound mixer as the core player sees it (`SoundMixer`), over the process's
// `SoundMix`: starting and stopping channels, a timeline's stream position from its channel, the player's
// pause and resume, and the per-frame work.
#pragma once

#include "media/sound/sound_mix.h"
#include "player/core/player/player_parts.h"

namespace coreplayer {

class SoundMixAdapter final : public SoundMixer {
 public:
  explicit SoundMixAdapter(SoundMix* mix) : mix_(mix) {}
  SoundMix* mix() const { return mix_; }

  int32_t outputRate() override {
    return mix_->formatFlags() ? soundformat::sampleRate(mix_->formatFlags()) : 44100;
  }
  void setTickTime(double ms) override {}
  bool hasStreamingActivity() override { return mix_->hasFedChannels(nullptr); }
  void collectFinished() override {
    mix_->sweepChannels();
    mix_->runCompletions();
  }
  void pausePlayer(CorePlayer* player) override;
  void resumePlayer(CorePlayer* player) override;
  bool streamState(ScriptThread* t, StreamSyncState* out) override;
  void stopCharacter(const CharacterDef* sound) override { mix_->stopSound(sound); }
  bool startChannel(CSoundChannel* channel, int32_t contentVersion) override {
    return mix_->startChannel(channel, contentVersion);
  }
  void stopChannel(CSoundChannel* channel) override { mix_->stopChannel(channel); }
  void stopPlayer(CorePlayer* player) override;
  void idle(CorePlayer* player) override;
  void enterBackground() override { mix_->enterBackground(); }
  bool leaveBackground() override { return mix_->leaveBackground(); }
  void stopMovie(ScriptPlayer* movie, const QZgc::GCObject* context) override {
    mix_->stopMatching(movie, context);
  }
  bool playsContextWhere(const std::function<bool(const QZgc::GCObject*)>& refused) override {
    return mix_->playsContextWhere(refused);
  }
  void timelineGone(ScriptThread* t) override {
    host::CriticalSectionLock guard(mix_->lock());
    mix_->retargetDisplayObject(t);
  }

 private:
  SoundMix* mix_;
};

}  // namespace coreplayer
