// The sound channel, the one record of a playing sound, and the decoder face it offers the stream feeder. A
// channel is made for one event sound or one timeline stream, filled in by the timeline code (sound_tags.cpp,
// timeline_sounds.cpp) and handed to the player's mixer (`MovieHost::addSoundChannel`), which starts it,
// holds its own reference and pulls stream blocks through the refill callback. Preparing, rendering and the
// play position are the sound system's (media/sound/sound_channel.cpp); the mixer's lock guards the list
// fields and the flags that both threads read.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "player/movie/swf/sound_decompressor.h"
#include "player/movie/swf/sound_info.h"
#include "vm/gc/gc_root.h"

namespace QZgc {
class GC;
class GCObject;
}  // namespace QZgc

namespace coreplayer {

class LegacySoundState;
class MovieHost;
class ScriptPlayer;
class ScriptThread;
class SoundMix;
struct CharacterDef;
struct StreamSoundState;

// The decoder of a channel (the sound system's). Blocks are valid only during the call.
class SoundDecoder {
 public:
  virtual ~SoundDecoder() = default;
  // The next stream block; resync after a jump in the timeline; streamingMovie when the root movie is a
  // streaming sound.
  virtual void takeBlock(const uint8_t* data, int32_t length, bool resync, bool streamingMovie) = 0;
  // Drops the next count decoded samples (the MP3 latency).
  virtual void skipSamples(int32_t count) = 0;
};

// Reference counted (from the fixed-size allocator); an exact root of the collected values it holds, so
// that it may outlive the timeline code that made it while the mixer plays it.
class CSoundChannel final : public QZgc::GCRoot {
 public:
  using Refill = int32_t (*)(ScriptThread* timeline);

  // A new channel with one reference, made for the player with the security context.
  static CSoundChannel* create(QZgc::GC* gc, MovieHost* player, QZgc::GCObject* securityContext);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  void retain() { refCount_.fetch_add(1, std::memory_order_relaxed); }
  void release();
  // Playback ends; the channel leaves its decoder and callback behind.
  void stop();

  MovieHost* player = nullptr;
  // The context of the content that started the sound (stopAll and the unload's matching ask it), and the
  // context of the sound's data, whose spectrum code of other contexts may not read (the timeline's sounds:
  // the same; a script sound's: its URL's).
  QZgc::GCObject* securityContext = nullptr;
  QZgc::GCObject* spectrumContext = nullptr;
  // A script sound's: the movie whose code made the Sound (its unload stops the channel).
  ScriptPlayer* ownerMovie = nullptr;
  ScriptThread* timeline = nullptr;
  // The timeline whose display chain gives the sound's transform (the starter, then its player's root movie
  // once the starter goes away; null for script channels), and that chain's transform as the main thread
  // last took it (media/sound: `refreshChainXform`), which the device's passes read under the mixer lock.
  ScriptThread* transformSource = nullptr;
  SoundXform chainXform;
  // An event sound's definition, or a stream's descriptor.
  CharacterDef* sound = nullptr;
  // A script sound's library definition: the channel plays a copy of its descriptor, whose data lies in the
  // movie's buffer and follows it when the buffer moves, as an event sound's does.
  const CharacterDef* librarySound = nullptr;
  StreamSoundState* stream = nullptr;
  // A script start: the script sound object's handle and sound state (collected, opaque here).
  QZgc::GCObject* scriptHandle = nullptr;
  // Started by a script SoundChannel: the pass counts its played samples and a loop can restart them.
  bool scriptChannel = false;
  // The script sound's own descriptor while its data still arrives (read and written under the mixer lock).
  SoundDescriptor* liveDescriptor = nullptr;
  // A legacy Sound's position record: an event sound's pass stores the decode position in it (44.1 kHz
  // samples), which the Sound's position reads, also once the channel is gone.
  LegacySoundState* soundState = nullptr;
  SoundInfo info;
  bool hasInfo = false;
  int64_t startOffset = 0;  // in 44100-sample units
  int32_t loops = 0;
  Refill refill = nullptr;
  ScriptThread* refillTimeline = nullptr;
  // The stream block being played: its sample count, the MP3 seek samples, whether it is MP3 framed.
  int32_t blockSamples = 0;
  int32_t seekSamples = 0;
  bool mp3Framed = false;
  SoundDecoder* decoder = nullptr;  // the sound system's, null until it made one
  int64_t decodePosition = 0;       // the next frame to decode, at the sound's own rate
  bool stopped = false;

  // ---- mixing (the sound system's; see media/sound/sound_channel.cpp)
  static constexpr int kMixBuffers = 8;
  // Makes the decoder, sets the play range; false when the sound cannot play (media/sound).
  bool prepare(SoundMix* mix);
  // Renders one pass of the mixer's buffer index into out (device format; null: advances unheard).
  void render(SoundMix* mix, int index, uint8_t* out);
  // A script channel's part of a pass: `remaining` frames from p (null: unheard), counted as it decodes.
  void renderScript(int index, uint8_t* p, int32_t& remaining);
  // The mixer's buffer index started playing at `timeMs`.
  void bufferPlayed(int index, int32_t timeMs);
  // The timeline frame a stream channel's sound has reached.
  int32_t currentFrame(int32_t nowMs) const;
  bool isFed() const { return refill != nullptr; }
  bool syncStop() const { return hasInfo && (info.syncFlags & SoundInfo::kSyncStop); }
  bool noMultiple() const { return hasInfo && (info.syncFlags & SoundInfo::kSyncNoMultiple); }
  void setSoundXform(const SoundXform& transform);
  // Takes chainXform from the transform source's display chain (main thread, under the mixer lock).
  void refreshChainXform();

  SoundMix* mixer = nullptr;      // while in the mixer's list (under its lock)
  CSoundChannel* next = nullptr;  // the mixer's list, then the player's completed list
  std::atomic<bool> removed{false};
  std::atomic<bool> pending{false};  // started before the sound's data header arrived
  std::atomic<bool> completed{false};
  SoundDescriptor descriptor;  // what the decoder reads: the definition's data, or the current block
  std::unique_ptr<SoundDecompressor> decompressor;
  std::unique_ptr<SoundXform> ownXform;
  SoundEnvelope envelope;
  int32_t inPoint = 0;  // 44.1 kHz samples
  int32_t outPoint = 0x7FFFFFFF;
  int32_t contentVersion = 0;
  int32_t perBufferSamples[kMixBuffers] = {};
  int32_t playPosition = 0;  // 44.1 kHz samples played
  int32_t lastBufferSamples = 0;
  int32_t lastPlayTime = 0;
  int32_t startTime = 0;
  int32_t segmentRemaining = 0;
  int32_t pendingSeek = 0;
  bool segmentRestart = false;
  bool fadeIn = true;
  bool gap = false;
  bool starved = false;
  bool starvedPlayed = false;
  int32_t envelopePosition = 0;
  int32_t endPosition = 0;
  bool haveLastFrame = false;
  uint8_t lastFrame[4] = {};
  bool peakRequested = false;
  int32_t leftPeakRange = 0;
  int32_t rightPeakRange = 0;

 private:
  CSoundChannel(QZgc::GC* gc, MovieHost* player, QZgc::GCObject* securityContext);
  ~CSoundChannel() override = default;
  std::atomic<int32_t> refCount_{1};
  std::unique_ptr<SoundDecoder> ownDecoder_;  // the block feed a stream channel makes for itself
};

// The stream-sound transforms of a timeline's display chain: its own and those of the sprites, loaded movies
// and root above it, up to the node its movie is placed under (main thread: it walks the display list).
SoundXform displayChainSoundXform(const ScriptThread* timeline);

}  // namespace coreplayer
