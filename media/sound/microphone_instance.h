// MicrophoneInstance: one player's use of a capture engine — the NetStreams that publish it, the timelines
// that play it back (loopback), its sound transform, and the flags the player's events read. The engine
// delivers each encoded frame to it on the capture thread; the attachments change on the player thread,
// under the instance's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "net/rtmp/rtmp_message.h"
#include "player/movie/swf/sound_info.h"

namespace coreplayer {

class PlatformMicrophone;
class ScriptThread;

// A NetStream's side of publishing a microphone.
class MicrophoneStreamTarget {
 public:
  virtual ~MicrophoneStreamTarget() = default;
  virtual bool publishing() const = 0;
  virtual uint32_t streamId() const = 0;
  // An audio message for the stream's peer.
  virtual void sendAudio(std::unique_ptr<RtmpMessage> message) = 0;
  // The frame time of the last message sent, -1 after an empty one.
  virtual void setLastAudioTime(int32_t ms) = 0;
};

class MicrophoneInstance {
 public:
  explicit MicrophoneInstance(PlatformMicrophone* engine);
  virtual ~MicrophoneInstance();
  MicrophoneInstance(const MicrophoneInstance&) = delete;
  MicrophoneInstance& operator=(const MicrophoneInstance&) = delete;

  PlatformMicrophone* engine() const { return engine_; }
  void attachStream(MicrophoneStreamTarget* stream);
  void detachStream(MicrophoneStreamTarget* stream);
  void attachLoopback(ScriptThread* timeline);
  void detachLoopback(ScriptThread* timeline);
  bool hasLoopback(const ScriptThread* timeline);
  // Every stream and loopback target let go (the instance is going).
  void detachAll();
  // 0 without a stream or when muted, 1 for one stream, 2 for more; plus the same for the loopback targets.
  int32_t demand();
  virtual bool hasSampleDataListener() { return false; }
  virtual bool muted() { return false; }
  // Messages to a script object of the current script API carry the sound-transform trailer.
  virtual bool hasScriptObject() const { return false; }

  // The capture thread's: one encoded frame for the publishing streams and the loopback targets.
  void deliverPacket(std::unique_ptr<RtmpMessage> message, int32_t frameTime);
  // An empty message at the engine's frame time (the microphone was cut off or went silent).
  void sendEmptyPacket();

  void markUnavailable();
  bool unavailable() const { return unavailable_; }
  void setActivityChanged() { activityChanged_ = true; }
  // The flag, cleared.
  bool takeActivityChanged() { return activityChanged_.exchange(false); }
  void setSoundTransform(const SoundXform& transform);
  SoundXform soundTransform();

  MicrophoneInstance* nextOnEngine = nullptr;  // the engine's list (under its instances lock)

 private:
  PlatformMicrophone* engine_;
  std::recursive_mutex lock_;
  SoundXform transform_;
  std::atomic<bool> activityChanged_{false};
  std::atomic<bool> unavailable_{false};
  std::vector<MicrophoneStreamTarget*> streams_;
  std::vector<ScriptThread*> loopbacks_;
};

}  // namespace coreplayer
