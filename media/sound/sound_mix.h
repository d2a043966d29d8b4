// SoundMix: the one sound mixer of the process. It keeps the list of playing channels in start order,
// renders them on demand into a ring of fixed-size output buffers in the device's sample format, and hands
// each filled buffer to the device, whose half (open, close, submit, session category) is the set of virtual
// operations a device subclass implements (audio_queue_sound_mix.h).
//
// Threads: the main thread starts, stops and sweeps channels; the device's thread fills buffers. The mixer
// lock guards the channel list and every channel's list fields; mixBuffer always runs under it.
// startPendingChannels runs on the main thread without it, and only the main thread changes the list's
// membership (start and sweep), so its walk never meets a list that a sweep is changing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/host/threads/critical_section.h"
#include "player/movie/swf/sound_info.h"
#include "player/movie/timeline/timeline_sounds.h"

namespace coreplayer {

class MovieHost;
class ScriptPlayer;

struct MixBuffer {
  int32_t state = 0;  // 0 free, 1 filled and not yet submitted
  uint8_t* data = nullptr;
  int32_t length = 0;
  int32_t index = 0;
  int32_t takenBytes = 0;  // written by the device at submission
  int32_t deviceWord = 0;
};

class SoundMix {
 public:
  static constexpr int kMaxBuffers = 8;
  static constexpr int kMaxChannels = 32;
  static constexpr int kSnapshotFrames = 512;
  static constexpr int kAccumulatorSamples = 1024;

  // `lock` is the mixer lock (the platform globals' sound lock); null makes the mixer its own.
  explicit SoundMix(host::CriticalSection* lock = nullptr);
  virtual ~SoundMix();
  SoundMix(const SoundMix&) = delete;
  SoundMix& operator=(const SoundMix&) = delete;

  // ---- the device's half
  virtual void setSpeakerphone(int32_t value) { speakerphone_ = value; }
  virtual int32_t speakerphone() const { return speakerphone_; }
  virtual bool mayCloseWhenIdle() const { return true; }
  virtual void applyPlaybackMode() {}
  virtual bool deviceOpen(uint32_t* format) = 0;
  virtual void deviceClose() = 0;
  virtual void queryFormat(uint32_t* format, int32_t* bufferCount, int32_t* bufferBytes) = 0;
  virtual void deviceShutdown() {}
  virtual bool isOpen() const = 0;
  virtual void bufferPrepared(MixBuffer* buffer) {}
  virtual void bufferWillFill(MixBuffer* buffer) {}
  virtual void submitBuffer(MixBuffer* buffer) = 0;

  // ---- the mixer
  void init();
  // Admits and starts a channel of content of that version; false when refused or it cannot play.
  bool startChannel(CSoundChannel* channel, int32_t contentVersion);
  // The device asks for buffer index, under the mixer lock.
  void fillBuffer(int index, bool silent);
  void openDevice();
  void closeDevice();
  void closeIfIdle();
  void closeIfOnlyOwner(MovieHost* player);
  void resumeWithFade(MovieHost* player);
  void sweepChannels();
  void startPendingChannels(MovieHost* player);
  // Main thread, in the player's sound step: each timeline channel of the player takes its transform
  // source's display-chain transform again, under the lock (the device never walks display nodes).
  void refreshChainTransforms(MovieHost* player);
  // A timeline goes away (called with the lock held): channels whose transform it gives follow their
  // player's root movie instead, or none when it was that root movie.
  void retargetDisplayObject(const ScriptThread* timeline);
  void shutdown();

  // Stops: each matching channel is marked removed under the lock, then the list is swept.
  void stopChannel(CSoundChannel* channel);
  void stopSound(const CharacterDef* sound);
  void stopPlayerSounds(MovieHost* player);
  void stopSoundData(const void* data);
  // With a name, only the sounds whose definition is exported under it (ASCII case ignored).
  void stopStartedBy(const ScriptThread* starter, const char* name = nullptr);
  // A loaded movie is unloaded: the channels its timelines started or give the transform of, those its
  // code's Sounds play, and, with a context (the movie's own: bytes loaded into a movie share their
  // loader's, which names no one movie), every channel started by content of that context.
  void stopMatching(const ScriptPlayer* movie, const QZgc::GCObject* context = nullptr);
  void removeAllChannels();
  bool isSoundPlaying(const CharacterDef* sound);
  // Under the lock: whether a live channel's security context is one that `refused` answers true for.
  bool playsContextWhere(const std::function<bool(const QZgc::GCObject*)>& refused);
  // Under the lock: whether a fed channel of the player (null: of any player) plays.
  bool hasFedChannels(MovieHost* player);

  // Script channels that played to their end: with a hook installed (the sound natives'), a sweep keeps
  // them and runCompletions hands each to the hook, on the main thread; a channel the hook does not take
  // (false: a legacy engine's sound) goes to its player's completed list as without a hook.
  using CompletionHook = bool (*)(CSoundChannel* channel);
  void setCompletionHook(CompletionHook hook) { completionHook_ = hook; }
  // Script-fed channels (code 16) are offered to the feed hook first, each time, so that their listeners
  // refill the ring on the main thread.
  void setFeedHook(CompletionHook hook) { feedHook_ = hook; }
  void runCompletions();

  void setPlaybackMode(int32_t mode);
  int32_t playbackMode() const { return playbackMode_; }

  // The application runs in the background with its sound (main thread, inside the player's entry): the
  // mark, and the channel work of the player's frame step done at once (finished channels swept and
  // handed to their completions), since frames may come seldom there. leaveBackground clears the mark and
  // answers whether it was set.
  void enterBackground();
  bool leaveBackground() { return background_.exchange(false); }
  bool inBackground() const { return background_; }

  // ---- buffers (the device's side)
  void allocateBuffers();
  void freeBuffers();
  void prepareBuffer(int index);
  void releaseBuffer(int index);
  bool isBufferFree(int index) const;
  void bufferSubmitted(int index, int32_t delayMs);
  uint8_t* takeScratch();

  // ---- what the channels and the tests read
  host::CriticalSection& lock() { return *lock_; }
  uint32_t formatFlags() const { return formatFlags_; }
  int32_t bufferFrames44() const { return bufferFrames44_; }
  int32_t bufferFrames() const { return bufferFrames_; }
  int32_t bufferBytes() const { return bufferBytes_; }
  int32_t bufferCount() const { return bufferCount_; }
  int32_t idleBuffers() const { return idleBuffers_; }
  const MixBuffer& buffer(int index) const { return bufferInfo_[index]; }
  const int16_t* snapshot() const { return snapshot_; }
  // Copies, under the lock, the latest pass's snapshot and the spectrum contexts of the channels it mixed
  // (null past the last). A channel's leaving clears both, so no context outlives the channel that holds it.
  void copySnapshot(int16_t (&samples)[2 * kSnapshotFrames], QZgc::GCObject* (&contexts)[kMaxChannels]);
  bool snapshotEnabled() const { return snapshotEnabled_; }
  CSoundChannel* channels() const { return channels_; }
  // Milliseconds of the clock the play times count in.
  static int32_t nowMs();

 protected:
  // Appends a prepared channel to the list, with the mixer's reference (startChannel's last step).
  void linkChannel(CSoundChannel* channel);
  // The next pass hands out scratch buffers from the first again.
  void resetScratch() { scratchInUse_ = 0; }
  int32_t bufferCount_ = 0;
  int32_t speakerphone_ = 0;
  uint32_t formatFlags_ = 0;

 private:
  void mixBuffer(int index);
  template <typename Match>
  void stopWhere(Match match);
  void notifyFirstPlayer(bool active);
  // Zeroes the snapshot and its contexts (under the lock).
  void clearSnapshot();

  std::unique_ptr<host::PlatformCriticalSection> ownLock_;
  host::CriticalSection* lock_;
  CSoundChannel* channels_ = nullptr;
  std::atomic<int32_t> idleBuffers_{0};  // written by the device's passes, read by the idle close
  int32_t bufferFrames44_ = 0;
  bool openRequested_ = false;
  int32_t bufferFrames_ = 0;
  int32_t bufferBytes_ = 0;
  uint8_t* buffers_[kMaxBuffers] = {};
  int32_t scratchBytes_ = 0;
  int32_t scratchInUse_ = 0;
  uint8_t* scratch_[kMaxChannels] = {};
  int32_t accumulator_[kAccumulatorSamples] = {};
  std::atomic<bool> snapshotEnabled_{false};
  int16_t snapshot_[2 * kSnapshotFrames] = {};
  QZgc::GCObject* snapshotContexts_[kMaxChannels] = {};
  bool listDirty_ = false;
  MixBuffer bufferInfo_[kMaxBuffers];
  int32_t playbackMode_ = 0;
  std::atomic<bool> background_{false};
  int32_t playTimes_[kMaxBuffers] = {};
  CompletionHook completionHook_ = nullptr;
  CompletionHook feedHook_ = nullptr;
  std::vector<CSoundChannel*> completedChannels_;  // main thread only, each with the mixer's reference
};

}  // namespace coreplayer
