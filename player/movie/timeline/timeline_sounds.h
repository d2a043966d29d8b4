// The sound channel as the timelines drive it, and the decoder face it offers the stream feeder. A channel
// is made for one event sound or one timeline stream, filled in by the timeline code (sound_tags.cpp,
// timeline_sounds.cpp) and handed to the player's mixer (`MovieHost::addSoundChannel`), which starts it,
// holds its own reference and pulls stream blocks through the refill callback. Mixing, decoding and output
// are the sound system's.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/movie/swf/sound_info.h"
#include "vm/gc/gc_root.h"

namespace QZgc {
class GC;
class GCObject;
}  // namespace QZgc

namespace coreplayer {

class MovieHost;
class ScriptThread;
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
  QZgc::GCObject* securityContext = nullptr;
  ScriptThread* timeline = nullptr;
  // An event sound's definition, or a stream's descriptor.
  CharacterDef* sound = nullptr;
  StreamSoundState* stream = nullptr;
  // A script start: the script sound object's handle and sound state (collected, opaque here).
  QZgc::GCObject* scriptHandle = nullptr;
  void* soundState = nullptr;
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
  int64_t decodePosition = 0;
  bool stopped = false;

 private:
  CSoundChannel(QZgc::GC* gc, MovieHost* player, QZgc::GCObject* securityContext);
  ~CSoundChannel() override = default;
  std::atomic<int32_t> refCount_{1};
};

}  // namespace coreplayer
