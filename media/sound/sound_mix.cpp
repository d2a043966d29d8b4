// The mixer: admission, the channel list and its sweep, the buffer ring, and the summing of one pass.
#include "media/sound/sound_mix.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "media/sound/sound_formats.h"
#include "platform/host/clock.h"
#include "player/core/util/c_string.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/movie_host.h"
#include "player/movie/timeline/script_player.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

constexpr int32_t kIdleCloseFrames44 = 441000;  // ten seconds of 44.1 kHz audio

uint8_t* allocate(int32_t bytes, bool zero) {
  return static_cast<uint8_t*>(QZgc::systemAlloc(static_cast<size_t>(bytes), zero ? 1 : 0));
}

}  // namespace

SoundMix::SoundMix(host::CriticalSection* lock) : lock_(lock) {
  if (!lock_) {
    ownLock_ = host::PlatformCriticalSection::create();
    lock_ = ownLock_.get();
  }
}

SoundMix::~SoundMix() {
  // The device is closed (the subclass's destructor ran): the channels still listed lose the mixer's
  // reference, as a sweep would take it; their script objects may outlive the mixer at shutdown.
  while (CSoundChannel* c = channels_) {
    channels_ = c->next;
    c->next = nullptr;
    c->mixer = nullptr;
    c->release();
  }
  for (CSoundChannel* c : completedChannels_) c->release();
  freeBuffers();
}

int32_t SoundMix::nowMs() {
  return static_cast<int32_t>(static_cast<uint64_t>(host::monotonicNanos() / host::kNanosPerMilli));
}

void SoundMix::init() {
  channels_ = nullptr;
  idleBuffers_ = 0;
  playbackMode_ = 0;
  speakerphone_ = 0;
  snapshotEnabled_ = false;
  listDirty_ = false;
  std::memset(snapshot_, 0, sizeof snapshot_);
  std::fill(std::begin(snapshotContexts_), std::end(snapshotContexts_), nullptr);
  uint32_t format = 0;
  int32_t count = 4;
  int32_t bytes = 4096;
  queryFormat(&format, &count, &bytes);
  formatFlags_ = format;
  bufferCount_ = std::clamp(count, 1, kMaxBuffers);
  bufferFrames44_ = (bytes / soundformat::bytesPerFrame(formatFlags_))
                    << soundformat::rateShift(formatFlags_);
}

// ---- channels

bool SoundMix::startChannel(CSoundChannel* channel, int32_t contentVersion) {
  channel->inPoint = std::max(channel->inPoint, 0);
  channel->outPoint = std::max(channel->outPoint, 0);
  int32_t active = 0;
  int32_t old = 0;
  {
    host::CriticalSectionLock guard(*lock_);
    for (CSoundChannel* c = channels_; c; c = c->next) {
      if (c->removed) continue;
      ++active;
      if (c->contentVersion < 8) ++old;
    }
  }
  if (!((contentVersion > 7 || old < 8) && active < kMaxChannels)) {
    // A refused sync-stop still stops its sound.
    if (!channel->isFed() && channel->syncStop()) stopSound(channel->sound);
    return false;
  }
  if (isOpen()) {
    idleBuffers_ = 0;
  } else {
    openDevice();
    if (!isOpen()) {
      removeAllChannels();
      return false;
    }
  }
  if (channel->scriptHandle) snapshotEnabled_ = true;
  if (!channel->pending && !channel->prepare(this)) return false;
  channel->contentVersion = contentVersion;
  channel->refreshChainXform();  // not linked yet: the device does not read it
  sweepChannels();
  linkChannel(channel);
  if (channel->player) channel->player->noteSoundActive(true);
  return true;
}

void SoundMix::linkChannel(CSoundChannel* channel) {
  host::CriticalSectionLock guard(*lock_);
  channel->retain();
  channel->mixer = this;
  channel->next = nullptr;
  CSoundChannel** tail = &channels_;
  while (*tail) tail = &(*tail)->next;
  *tail = channel;
}

void SoundMix::sweepChannels() {
  // Channels leave the list under the lock and are released after it: a release may destroy a channel,
  // which must not happen while the device thread waits for the lock.
  CSoundChannel* swept = nullptr;
  CSoundChannel** tail = &swept;
  {
    host::CriticalSectionLock guard(*lock_);
    listDirty_ = false;
    for (CSoundChannel** link = &channels_; *link;) {
      CSoundChannel* c = *link;
      if (!c->removed) {
        link = &c->next;
        continue;
      }
      if (c->contentVersion >= 10) {
        for (int32_t& n : c->perBufferSamples) {
          c->playPosition += n;
          n = 0;
        }
        c->lastBufferSamples = 0;
      }
      // The snapshot may hold this channel's sound: it goes with the context that guards it.
      if (c->spectrumContext && std::find(std::begin(snapshotContexts_), std::end(snapshotContexts_),
                                          c->spectrumContext) != std::end(snapshotContexts_)) {
        clearSnapshot();
      }
      *link = c->next;
      c->removed = false;
      c->mixer = nullptr;
      c->next = nullptr;
      *tail = c;
      tail = &c->next;
    }
  }
  const bool open = isOpen();
  while (swept) {
    CSoundChannel* c = swept;
    swept = c->next;
    c->next = nullptr;
    MovieHost* player = c->player;
    if (open && player) player->noteSoundActive(false);
    if (c->completed && c->scriptHandle && completionHook_) {
      completedChannels_.push_back(c);  // runCompletions takes the mixer's reference
    } else if (c->completed && c->scriptHandle && player) {
      player->queueCompletedChannel(c);  // the player's list takes the mixer's reference
    } else {
      c->release();
    }
  }
}

template <typename Match>
void SoundMix::stopWhere(Match match) {
  bool any = false;
  {
    host::CriticalSectionLock guard(*lock_);
    for (CSoundChannel* c = channels_; c; c = c->next) {
      if (!match(c)) continue;
      c->removed = true;
      any = true;
    }
    listDirty_ = listDirty_ || any;
  }
  sweepChannels();
}

void SoundMix::stopChannel(CSoundChannel* channel) {
  stopWhere([channel](CSoundChannel* c) { return c == channel; });
}

void SoundMix::stopSound(const CharacterDef* sound) {
  if (!sound) return;
  stopWhere([sound](CSoundChannel* c) { return c->sound == sound; });
}

void SoundMix::stopPlayerSounds(MovieHost* player) {
  stopWhere([player](CSoundChannel* c) { return c->player == player; });
}

void SoundMix::stopSoundData(const void* data) {
  if (!data) return;
  stopWhere([data](CSoundChannel* c) { return c->descriptor.owner == data; });
}

void SoundMix::stopStartedBy(const ScriptThread* starter, const char* name) {
  stopWhere([starter, name](CSoundChannel* c) {
    if (c->isFed() || c->timeline != starter) return false;
    return !name || (c->sound && equalsNoCase(c->sound->exportName, name));
  });
}

void SoundMix::stopMatching(const ScriptPlayer* movie, const QZgc::GCObject* context) {
  auto of = [movie](const ScriptThread* t) { return t && t->rootMovie.get() == movie; };
  stopWhere([&](CSoundChannel* c) {
    return of(c->timeline) || of(c->transformSource) || (movie && c->ownerMovie == movie) ||
           (context && c->securityContext == context);
  });
}

void SoundMix::removeAllChannels() {
  stopWhere([](CSoundChannel*) { return true; });
}

bool SoundMix::isSoundPlaying(const CharacterDef* sound) {
  host::CriticalSectionLock guard(*lock_);
  for (CSoundChannel* c = channels_; c; c = c->next) {
    if (!c->removed && c->sound == sound) return true;
  }
  return false;
}

bool SoundMix::playsContextWhere(const std::function<bool(const QZgc::GCObject*)>& refused) {
  host::CriticalSectionLock guard(*lock_);
  for (CSoundChannel* c = channels_; c; c = c->next) {
    if (!c->removed && refused(c->securityContext)) return true;
  }
  return false;
}

bool SoundMix::hasFedChannels(MovieHost* player) {
  host::CriticalSectionLock guard(*lock_);
  for (CSoundChannel* c = channels_; c; c = c->next) {
    if (!c->removed && c->isFed() && (!player || c->player == player)) return true;
  }
  return false;
}

void SoundMix::startPendingChannels(MovieHost* player) {
  // Only this thread changes the list's membership, so the walk needs no lock; a failed preparation may
  // have swept, and the walk starts again.
  for (CSoundChannel* c = channels_; c;) {
    if (c->player == player && c->pending && !c->removed && c->sound && c->descriptor.format != 0) {
      if (c->prepare(this)) {
        c->pending = false;
      } else {
        c = channels_;
        continue;
      }
    }
    c = c->next;
  }
}

void SoundMix::refreshChainTransforms(MovieHost* player) {
  host::CriticalSectionLock guard(*lock_);
  for (CSoundChannel* c = channels_; c; c = c->next) {
    if (c->player == player && !c->removed && c->transformSource) c->refreshChainXform();
  }
}

void SoundMix::retargetDisplayObject(const ScriptThread* timeline) {
  for (CSoundChannel* c = channels_; c; c = c->next) {
    if (c->transformSource != timeline) continue;
    ScriptThread* root = c->player ? c->player->rootMovie() : nullptr;
    c->transformSource = root == timeline ? nullptr : root;
    c->refreshChainXform();
  }
}

void SoundMix::runCompletions() {
  if (feedHook_) {
    std::vector<CSoundChannel*> fed;
    {
      host::CriticalSectionLock guard(*lock_);
      for (CSoundChannel* c = channels_; c; c = c->next) {
        if (c->removed || !c->scriptHandle || c->descriptor.codec() != kCodecSampleData) continue;
        c->retain();
        fed.push_back(c);
      }
    }
    // Listeners run without the lock: the device's thread goes on draining the rings meanwhile.
    for (CSoundChannel* c : fed) {
      feedHook_(c);
      c->release();
    }
  }
  std::vector<CSoundChannel*> done;
  done.swap(completedChannels_);
  for (CSoundChannel* c : done) {
    if (!(completionHook_ && completionHook_(c)) && c->player) {
      c->player->queueCompletedChannel(c);  // the player's list takes the mixer's reference
      continue;
    }
    c->release();
  }
}

void SoundMix::setPlaybackMode(int32_t mode) {
  if (mode == playbackMode_) return;
  playbackMode_ = mode;
  applyPlaybackMode();
}

void SoundMix::enterBackground() {
  background_ = true;
  sweepChannels();
  runCompletions();
}

void SoundMix::shutdown() {
  removeAllChannels();
  closeDevice();
  freeBuffers();
  deviceShutdown();
}

// ---- the device

void SoundMix::notifyFirstPlayer(bool active) {
  MovieHost* player = nullptr;
  {
    host::CriticalSectionLock guard(*lock_);
    if (channels_) player = channels_->player;
  }
  if (player) player->noteSoundActive(active);
}

void SoundMix::openDevice() {
  if (isOpen()) return;
  openRequested_ = true;
  idleBuffers_ = 0;
  allocateBuffers();
  std::memset(playTimes_, 0, sizeof playTimes_);
  if (buffers_[0]) {
    if (openRequested_) deviceOpen(&formatFlags_);
  } else {
    closeDevice();
  }
  openRequested_ = false;
  if (isOpen()) notifyFirstPlayer(true);
}

void SoundMix::closeDevice() {
  if (!isOpen()) return;
  notifyFirstPlayer(false);
  deviceClose();
  host::CriticalSectionLock guard(*lock_);
  for (int i = 0; i < bufferCount_; ++i) bufferInfo_[i].state = 0;
  for (CSoundChannel* c = channels_; c; c = c->next) c->lastPlayTime = 0;
}

void SoundMix::closeIfIdle() {
  if (int64_t{idleBuffers_} * bufferFrames44_ > kIdleCloseFrames44 && mayCloseWhenIdle()) closeDevice();
}

void SoundMix::closeIfOnlyOwner(MovieHost* player) {
  if (!isOpen()) return;
  {
    host::CriticalSectionLock guard(*lock_);
    for (CSoundChannel* c = channels_; c; c = c->next) {
      if (c->player != player) return;
    }
  }
  closeDevice();
}

void SoundMix::resumeWithFade(MovieHost* player) {
  if (isOpen()) return;
  {
    host::CriticalSectionLock guard(*lock_);
    for (CSoundChannel* c = channels_; c; c = c->next) {
      if (c->player == player) {
        c->fadeIn = true;
        break;
      }
    }
  }
  openDevice();
}

// ---- buffers

void SoundMix::allocateBuffers() {
  const int32_t frames = bufferFrames44_ >> soundformat::rateShift(formatFlags_);
  if (buffers_[0] && frames == bufferFrames_) return;
  freeBuffers();
  bufferFrames_ = frames;
  bufferBytes_ = frames * soundformat::bytesPerFrame(formatFlags_);
  for (int i = 0; i < bufferCount_; ++i) {
    buffers_[i] = allocate(bufferBytes_, false);
    bufferInfo_[i] = {0, buffers_[i], bufferBytes_, i, 0, 0};
    bufferPrepared(&bufferInfo_[i]);
  }
  scratchBytes_ = bufferFrames44_ * 4;
}

void SoundMix::freeBuffers() {
  for (uint8_t*& b : buffers_) {
    QZgc::systemFree(b);
    b = nullptr;
  }
  for (MixBuffer& info : bufferInfo_) info = {};
  for (uint8_t*& s : scratch_) {
    QZgc::systemFree(s);
    s = nullptr;
  }
  clearSnapshot();
}

void SoundMix::clearSnapshot() {
  std::memset(snapshot_, 0, sizeof snapshot_);
  std::fill(std::begin(snapshotContexts_), std::end(snapshotContexts_), nullptr);
}

void SoundMix::copySnapshot(int16_t (&samples)[2 * kSnapshotFrames],
                            QZgc::GCObject* (&contexts)[kMaxChannels]) {
  host::CriticalSectionLock guard(*lock_);
  std::memcpy(samples, snapshot_, sizeof snapshot_);
  std::copy(std::begin(snapshotContexts_), std::end(snapshotContexts_), contexts);
}

void SoundMix::prepareBuffer(int index) {
  if (index < 0 || index >= kMaxBuffers) return;
  if (!buffers_[index]) buffers_[index] = allocate(bufferBytes_, false);
  bufferInfo_[index] = {0, buffers_[index], bufferBytes_, index, 0, 0};
  bufferPrepared(&bufferInfo_[index]);
  if (bufferCount_ < kMaxBuffers) ++bufferCount_;
}

void SoundMix::releaseBuffer(int index) {
  if (index < 0 || index >= kMaxBuffers || !buffers_[index] || bufferInfo_[index].state == 1) return;
  QZgc::systemFree(buffers_[index]);
  buffers_[index] = nullptr;
  bufferInfo_[index] = {};
  --bufferCount_;
}

bool SoundMix::isBufferFree(int index) const {
  return index >= 0 && index < kMaxBuffers && bufferInfo_[index].state != 1;
}

void SoundMix::bufferSubmitted(int index, int32_t delayMs) {
  if (index < 0 || index >= kMaxBuffers) return;
  bufferInfo_[index].state = 0;
  // 0 means "nothing pending": a play time that lands on 0 is moved by a millisecond.
  int32_t at = nowMs() + std::max(delayMs, 0);
  playTimes_[index] = at == 0 ? 1 : at;
}

uint8_t* SoundMix::takeScratch() {
  if (scratchInUse_ >= kMaxChannels) return nullptr;
  uint8_t*& s = scratch_[scratchInUse_];
  if (!s && scratchBytes_ > 0) s = allocate(scratchBytes_, true);
  ++scratchInUse_;
  return s;
}

// ---- filling and mixing

void SoundMix::fillBuffer(int index, bool silent) {
  if (index < 0 || index >= kMaxBuffers) return;
  if (playTimes_[index] != 0) {
    for (CSoundChannel* c = channels_; c; c = c->next) c->bufferPlayed(index, playTimes_[index]);
    playTimes_[index] = 0;
  }
  MixBuffer* b = &bufferInfo_[index];
  if (!buffers_[index]) return;
  bufferWillFill(b);
  if (silent) {
    std::memset(b->data, soundformat::silenceByte(formatFlags_), static_cast<size_t>(b->length));
  } else {
    mixBuffer(index);
  }
  b->state = 1;
  submitBuffer(b);
}

void SoundMix::mixBuffer(int index) {
  using namespace soundformat;
  const bool wide = sixteenBit(formatFlags_);
  bool silentCandidate = true;
  uint8_t* rendered[kMaxChannels];
  QZgc::GCObject* contexts[kMaxChannels] = {};
  int used = 0;
  int noted = 0;
  for (CSoundChannel* c = channels_; c; c = c->next) {
    if (c->pending) {
      silentCandidate = false;
      continue;
    }
    if (c->removed || (c->player && c->player->soundPaused())) continue;
    silentCandidate = silentCandidate && c->isFed() && c->starved;
    uint8_t* out = nullptr;
    if (scratchInUse_ < kMaxChannels) {
      out = takeScratch();
      if (out) rendered[used++] = out;
      contexts[noted++] = c->spectrumContext;
    }
    c->render(this, index, out);
  }
  idleBuffers_ = silentCandidate ? idleBuffers_.load() + 1 : 0;

  uint8_t* dest = buffers_[index];
  const int32_t samples = bufferFrames_ * soundformat::channels(formatFlags_);
  if (used == 0) {
    std::memset(dest, silenceByte(formatFlags_), static_cast<size_t>(bufferBytes_));
    if (wide && snapshotEnabled_) clearSnapshot();
  } else if (used == 1) {
    std::memcpy(dest, rendered[0], static_cast<size_t>(bufferBytes_));
  } else if (wide) {
    auto* out = reinterpret_cast<int16_t*>(dest);
    for (int32_t start = 0; start < samples; start += kAccumulatorSamples) {
      const int32_t n = std::min(samples - start, kAccumulatorSamples);
      const auto* first = reinterpret_cast<const int16_t*>(rendered[0]) + start;
      for (int32_t i = 0; i < n; ++i) accumulator_[i] = first[i];
      for (int k = 1; k < used; ++k) {
        const auto* s = reinterpret_cast<const int16_t*>(rendered[k]) + start;
        for (int32_t i = 0; i < n; ++i) accumulator_[i] += s[i];
      }
      for (int32_t i = 0; i < n; ++i) {
        out[start + i] = static_cast<int16_t>(std::clamp(accumulator_[i], -32768, 32767));
      }
    }
  } else {
    for (int32_t start = 0; start < samples; start += kAccumulatorSamples) {
      const int32_t n = std::min(samples - start, kAccumulatorSamples);
      for (int32_t i = 0; i < n; ++i) accumulator_[i] = rendered[0][start + i] - 128;
      for (int k = 1; k < used; ++k) {
        for (int32_t i = 0; i < n; ++i) accumulator_[i] += rendered[k][start + i] - 128;
      }
      for (int32_t i = 0; i < n; ++i)
        dest[start + i] = static_cast<uint8_t>(std::clamp(accumulator_[i] + 128, 0, 255));
    }
  }

  if (snapshotEnabled_ && wide && used > 0) {
    std::copy(std::begin(contexts), std::end(contexts), snapshotContexts_);
    const auto* out = reinterpret_cast<const int16_t*>(dest);
    const bool two = stereo(formatFlags_);
    for (int f = 0; f < kSnapshotFrames; ++f) {
      const bool inside = f < bufferFrames_;
      snapshot_[f] = inside ? out[two ? 2 * f : f] : 0;
      snapshot_[kSnapshotFrames + f] = inside ? out[two ? 2 * f + 1 : f] : 0;
    }
  }
  scratchInUse_ = 0;
}

}  // namespace coreplayer
