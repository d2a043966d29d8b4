#include "player/core/player/sound_mix_adapter.h"

#include "player/core/player/core_player.h"
#include "player/movie/timeline/script_thread.h"

namespace coreplayer {

void SoundMixAdapter::pausePlayer(CorePlayer* player) {
  mix_->closeIfOnlyOwner(player);
}

void SoundMixAdapter::resumePlayer(CorePlayer* player) {
  mix_->resumeWithFade(player);
}

bool SoundMixAdapter::streamState(ScriptThread* t, StreamSyncState* out) {
  const StreamSoundState* s = t ? t->streamSound : nullptr;
  if (!s || !s->channel) return false;
  const CSoundChannel* c = s->channel;
  // The channel's position moves on the device's thread, under the mixer lock.
  host::CriticalSectionLock guard(mix_->lock());
  out->active = c->mixer != nullptr && !c->stopped && !c->removed;
  out->exempt = false;
  out->length = static_cast<int32_t>(s->samplesPerBlock);
  out->samplesPerBlock = static_cast<int32_t>(s->samplesPerBlock);
  out->rateCode = (s->streamFormat >> 2) & 3;
  out->currentFrame = c->currentFrame(SoundMix::nowMs());
  out->finished = s->finished;
  return true;
}

void SoundMixAdapter::stopPlayer(CorePlayer* player) {
  mix_->stopPlayerSounds(player);
}

void SoundMixAdapter::idle(CorePlayer* player) {
  mix_->sweepChannels();
  mix_->startPendingChannels(player);
  mix_->refreshChainTransforms(player);
  mix_->closeIfIdle();
}

}  // namespace coreplayer
