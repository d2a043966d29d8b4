// The player's microphones: `MicrophoneInstanceManager` hands out one `PlayerMicrophone` per device and per
// "default" flag, each bound to a legacy Microphone object (kind 13) and, once the current script API asks
// for it, to a script Microphone object. Each frame the manager sends the instances' activity, unavailable
// and sample-data events and destroys the instances that became unavailable. The engines stay in the
// process's `MicrophoneManager`; the instances only use them.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "media/sound/microphone_instance.h"
#include "player/core/player/player_parts.h"
#include "player/movie/timeline/movie_host.h"
#include "vm/gc/gc_root.h"

namespace korvex {
class ScriptObject;
}

namespace coreplayer {

class CorePlayer;
class PlatformMicrophone;
class ScriptObject;

// What the current script API's half does for an instance's script object (the microphone natives install
// them); without them an instance sends only the legacy events.
struct MicrophoneScriptEvents {
  // An ActivityEvent "activity".
  void (*activity)(korvex::ScriptObject* object, bool activating) = nullptr;
  // The StatusEvent "status" with the code "Microphone.Unavailable", when the content is above version 11.
  void (*unavailable)(korvex::ScriptObject* object) = nullptr;
  bool (*wantsSampleData)(korvex::ScriptObject* object) = nullptr;
  // A SampleDataEvent of the samples (as floats), at `position`.
  void (*sampleData)(korvex::ScriptObject* object, const std::vector<int16_t>& samples,
                     int32_t position) = nullptr;
  // The ErrorEvent "error" for a codec name the engine does not know.
  void (*unknownCodec)(korvex::ScriptObject* object) = nullptr;
};
void setMicrophoneScriptEvents(const MicrophoneScriptEvents& events);

// One player's use of an engine. A collector root: the legacy and the script object it holds live while it
// does. It is also the audio source a legacy clip attaches (loopback through the clip's timeline).
class PlayerMicrophone final : public MicrophoneInstance, public ClipAudioSource, public QZgc::GCRoot {
 public:
  static constexpr uint8_t kLegacyKind = 13;

  PlayerMicrophone(CorePlayer* player, PlatformMicrophone* engine, ScriptObject* legacy, bool isDefault);
  ~PlayerMicrophone() override;

  CorePlayer* player() const { return player_; }
  ScriptObject* legacyObject() const { return legacy_; }
  bool isDefault() const { return default_; }
  korvex::ScriptObject* scriptObject() const { return script_; }
  // The script object the instance's events go to now (counted; the one before is let go).
  void setScriptObject(korvex::ScriptObject* object);

  bool hasScriptObject() const override { return script_ != nullptr; }
  // -1 when muted, not capturing or without an open device; else the activity in percent of full scale.
  int32_t activityLevel();
  // The engine's codec; an unknown name changes nothing and, with a script object, is reported on it.
  void setCodec(const std::string& name);
  bool hasSampleDataListener() override;

  void attachClip(ScriptThread* clip, bool laterContent) override;
  void detachClip(ScriptThread* clip) override;

  // The player thread's, once a frame.
  void dispatchEvents();
  void dispatchSampleData();

 private:
  CorePlayer* player_;
  ScriptObject* legacy_;
  korvex::ScriptObject* script_ = nullptr;
  bool default_;
  std::vector<ScriptThread*> clips_;  // the legacy clips this instance plays through
};

// The legacy Microphone object's read-only properties, in the order of their method indices.
enum MicrophoneProperty : int32_t {
  kMicrophoneIndex,
  kMicrophoneActivityLevel,
  kMicrophoneName,
  kMicrophoneSilenceLevel,
  kMicrophoneSilenceTimeout,
  kMicrophoneRate,
  kMicrophoneGain,
  kMicrophoneUseEchoSuppression,
  kMicrophoneMuted,
  kMicrophoneCodec,
  kMicrophoneFramesPerPacket,
  kMicrophoneEncodeQuality,
  kMicrophonePropertyCount,
};

class MicrophoneInstanceManager : public PlayerPart {
 public:
  explicit MicrophoneInstanceManager(CorePlayer* player = nullptr);
  ~MicrophoneInstanceManager() override;

  // The legacy object of the device `index` (-1: the default device), made on first use; undefined for an
  // index that names no device.
  ScriptAtom getMicrophone(int32_t index);
  // The device names, the devices enumerated again first; and as a legacy array.
  std::vector<std::string> deviceNames();
  ScriptAtom names();
  // The name of a device (-1: the default one), as a legacy string; undefined for none.
  ScriptAtom nameAtom(int32_t index);
  int32_t defaultIndex();
  void refreshDevices();
  // The instance of one of this player's legacy Microphone objects; null for any other value.
  PlayerMicrophone* findInstance(ScriptAtom value);
  // Every instance sends an empty message and becomes unavailable.
  void cutOffAll();
  // The frame's events, then the unavailable instances go.
  virtual void poll();
  // Every instance goes (the player is cleared).
  virtual void reset();
  // The player's microphone table: the audio source of a microphone's legacy object, null for any other.
  virtual ClipAudioSource* audioSourceOf(ScriptObject* object);

  const std::vector<PlayerMicrophone*>& instances() const { return instances_; }

 private:
  int32_t count();
  CorePlayer* player_;
  std::recursive_mutex lock_;
  std::vector<PlayerMicrophone*> instances_;  // newest first
  int32_t count_ = -1;
  int32_t defaultIndex_ = -1;
};

}  // namespace coreplayer
