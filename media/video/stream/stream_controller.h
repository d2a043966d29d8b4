// What decides a stream's playback commands: the controller a stream of a null connection (local files and
// progressive downloads) or of a server connection gets. The method dispatcher makes it on the first call
// and replaces it when the connection's local mode changes. Each command operation receives the whole call
// and answers true when it dealt with the call completely, false when the call must still go to the server.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "legacy/object/script_object.h"

namespace coreplayer {

class CorePlayer;
class LegacyBridge;
class NetStreamCore;
class PlatformVideoOutput;

// The values of a stream call as its controllers read them: the text of a string (empty for any other
// value), an object's property (undefined when it has none), whether a value is a number.
std::string textValue(LegacyBridge& bridge, ScriptAtom value);
ScriptAtom propertyValue(LegacyBridge& bridge, ScriptObject* object, const char* name);
bool isNumberValue(ScriptAtom value);
// Whether the platform's media player plays the URL (its query left out) rather than the stream's reader:
// an HTTP live stream (".m3u8") or a file of the MP4 family (".mov", ".m4v", ".mp4", ".f4v", ".3gp", ".3g2",
// ".m4a"), case ignored.
bool isPlatformMediaUrl(const std::string& url);

class StreamController {
 public:
  StreamController(NetStreamCore& stream, CorePlayer* player) : stream_(stream), player_(player) {}
  virtual ~StreamController() = default;
  StreamController(const StreamController&) = delete;
  StreamController& operator=(const StreamController&) = delete;

  // The call's arguments: the stream object, the command name, the responder, then the command's own.
  virtual bool play2(NativeCallInfo& call) = 0;
  virtual bool play(NativeCallInfo& call) = 0;
  virtual bool seek(NativeCallInfo& call) = 0;
  virtual bool pause(NativeCallInfo& call) = 0;
  virtual bool publish(NativeCallInfo& call) = 0;
  virtual void close(int32_t mode) = 0;
  virtual void reset(bool initialise, bool releaseAll) = 0;
  virtual StreamController* networkController() { return nullptr; }
  virtual StreamController* localController() { return nullptr; }
  virtual void tick() {}
  virtual void transmit(bool on) {}

 protected:
  NetStreamCore& stream_;
  CorePlayer* player_;
};

// A stream of a null connection: a name resolved against the movie's URL plays through the progressive
// reader, after the player's navigation check; a null name (a script stream) plays the bytes the script
// appends. Seek and pause act on the stream here and raise what a server would have answered.
class LocalStreamController final : public StreamController {
 public:
  using StreamController::StreamController;
  bool play2(NativeCallInfo& call) override;
  bool play(NativeCallInfo& call) override;
  bool seek(NativeCallInfo& call) override;
  bool pause(NativeCallInfo& call) override;
  bool publish(NativeCallInfo&) override { return false; }
  void close(int32_t mode) override;
  void reset(bool initialise, bool releaseAll) override;
  StreamController* localController() override { return this; }
  void tick() override;

  // The URL the last play resolved, empty before.
  const std::string& resolvedUrl() const { return resolvedUrl_; }
  // The stream plays through a platform player (decided at play while a platform output is attached).
  bool platformPlayback() const { return platformPlayback_; }
  // The platform player reported its media: onMetaData goes to the client at the next tick.
  void notePlatformMetaData() { metaDataPending_ = true; }
  // The application leaves the foreground (true) or comes back: the platform player of a stream that plays
  // through it pauses or plays on.
  void suspendPlatformPlayback(bool suspended);

 private:
  // The output a platform file plays through: the stream's video texture, else its StageVideo; none while
  // neither is attached.
  std::shared_ptr<PlatformVideoOutput> platformOutput() const;
  // Runs `work` on every attached output, the video texture first.
  void eachPlatformOutput(const std::function<void(PlatformVideoOutput&)>& work) const;
  void startPlatformPlayback(PlatformVideoOutput& output, const std::string& url);
  void stopPlatformPlayback();
  void deliverPlatformMetaData();
  bool metaDataPending_ = false;
  bool platformPlayback_ = false;
  // What every play does first: the loader stops and the pipeline restarts, playing, with at least the
  // local buffer time.
  void restartPipeline();
  bool startPlay(const std::string& name);
  void startDataGeneration();
  std::string resolvedUrl_;
  int32_t seeksThisTick_ = 0;
};

}  // namespace coreplayer
