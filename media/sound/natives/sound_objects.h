// The native halves of Sound and SoundChannel. A `SoundObject` holds the sound's data (SoundLoadBuffer,
// whose descriptor the mixer reads) and its counters; a `SoundChannelObject` owns one mixer channel while it
// plays and keeps its last position after the channel is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/sound/sound_load_buffer.h"
#include "natives/events/event_dispatcher_object.h"
#include "player/movie/swf/sound_info.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"

namespace korvex {
class ByteArrayObject;
}

namespace coreplayer {

class CSoundChannel;
struct CharacterDef;
class ScriptPlayer;
class SoundLoadStream;
class SoundMix;
class SoundMixer;

// The native half of SoundTransform: volume and the four gains as the script sets them (1 is full). Header
// only, so that the platform library's generic glue makes it in any executable.
class SoundTransformObject : public korvex::ScriptObject {
 public:
  SoundTransformObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}
  double volume = 1;
  double leftToLeft = 1;
  double leftToRight = 0;
  double rightToRight = 1;
  double rightToLeft = 0;
};

// What a run may record of the script's sounds (the launcher's sound record): a channel started over a sound,
// stopped by the script, or played to its end. Notes come on the main thread.
struct SoundNote {
  enum class Kind { kStart, kStop, kEnd };
  Kind kind = Kind::kStart;
  std::string sound;  // the sound's script class ("bgSound")
  double fromMs = 0;  // kStart: the start position in milliseconds
};
// One observer for the process; an empty function removes it.
void setSoundNoteObserver(std::function<void(const SoundNote&)> observer);

// A transform's percentages for the mixer, and back.
SoundXform toSoundXform(const SoundTransformObject& t);
void fromSoundXform(const SoundXform& x, SoundTransformObject* t);
// A new SoundTransform made through its class (null when the platform library lacks it).
SoundTransformObject* newSoundTransform(korvex::ScriptObject* self);

class SoundObject : public EventDispatcherObject {
 public:
  SoundObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  ~SoundObject() override;

  // The data, made on first use over the mixer lock of the player's platform globals.
  SoundLoadBuffer& data();
  bool hasData() const { return data_ && data_->descriptor.data; }
  // Fed by "sampleData" listeners (code 16).
  bool isScriptFed() const { return data_ && data_->descriptor.codec() == 16; }
  // No data and a "sampleData" listener: the sound becomes script-fed (true); false when it cannot.
  bool becomeScriptFed();
  // "Invalid sound.": ArgumentError 2068 when there is neither a load nor data.
  void checkPlayable();
  // Stops every channel that plays the sound's own data (its buffer is going away).
  void stopChannels();
  // A library sound's descriptor points at its definition's data where the movie's buffer lies now.
  void followLibraryData();
  // The definition of a library sound (its movie stops the sound's channels before it goes); null else.
  const CharacterDef* librarySound = nullptr;

  uint32_t bytesLoaded = 0;
  uint32_t bytesTotal = 0;
  bool fromUrl = false;
  // The URL load while it runs, and the URL it reports (the one finally fetched).
  SoundLoadStream* loadStream = nullptr;
  std::string url;
  // The security context of the data (its URL's; the creating code's for a library sound), and whether a
  // redirect took the load to another domain.
  QZgc::GCMember<QZgc::GCObject> urlContext;
  bool redirectInaccessible = false;
  // The security context and the movie of the code that made the sound: its channels count as that
  // content's (SoundMixer.stopAll, a Loader's unloadAndStop).
  QZgc::GCMember<QZgc::GCObject> creatorContext;
  QZgc::GCMember<ScriptPlayer> creatorMovie;
  // Whether code of `caller` may not see the data's URL (it then sees only its page domain).
  bool isUrlInaccessibleTo(QZgc::GCObject* caller) const;
  QZgc::RCMember<korvex::ByteArrayObject> sampleData;

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  std::unique_ptr<SoundLoadBuffer> data_;
  // The process's mixer, kept from when the data was made: destructors run when the core may be going, and
  // after the platform globals (which own the mixer) at shutdown.
  SoundMix* mix_ = nullptr;
  std::weak_ptr<SoundMix> mixAlive_;
};

class SoundChannelObject : public EventDispatcherObject {
 public:
  SoundChannelObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  // What stop does, without the mixer lock.
  ~SoundChannelObject() override;

  // Starts a channel over the sound's data from startTime milliseconds; false when the mixer refuses it.
  bool start(SoundObject* sound, int32_t loops, double startTimeMs);
  void stop();
  // The transform given to the channel (its own copy, under the mixer lock) while it plays.
  void setTransform(const SoundXform& x);
  // `transform`, refreshed from the channel's own.
  const SoundXform& currentTransform();
  double position();
  // The mixer's channel played to its end (main thread): the object lets it go and dispatches
  // "soundComplete".
  void complete(CSoundChannel* channel);
  // Asks the sound's "sampleData" listeners for frames while the channel's ring has room (main thread). An
  // answer that is no whole number of frames, or longer than 65536 bytes, is RangeError 2004 (reported as
  // uncaught, as a listener's own exception is); an answer under 2048 frames is the last.
  void pumpSampleData(CSoundChannel* channel);
  // The peak range of one side as a fraction (0 without a channel); asks the channel to measure peaks.
  double peak(bool right);
  // The sound this channel was started over (null before start).
  SoundObject* sound() const { return sound_; }

  SoundXform transform;
  double lastPosition = 0;

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  void detach();
  QZgc::RCMember<SoundObject> sound_;
  CSoundChannel* channel_ = nullptr;  // one reference while playing
  bool counted_ = false;              // the object counts a reference to itself while playing
  SoundMixer* mixer_ = nullptr;       // the player's mixer that admitted it
  // Expired once the platform globals are gone: then the mixer and its adapter went with them.
  std::weak_ptr<SoundMix> mixAlive_;
};

}  // namespace coreplayer
