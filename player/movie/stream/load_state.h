// MovieLoad: the consumer of the URL stream that delivers one movie. The network and file layers hand it the
// response headers, the content length, each chunk and the end of the stream; it sniffs the content, routes
// movie bytes to the movie's stream reader (ScriptPlayer::pushStreamData), gathers images and sounds and
// wraps them into synthesised movies, holds data back while a permission check is pending, checks after
// every delivery what the new bytes make possible (a waiting seek, the debug-information request, the first
// frame of the root movie, the legacy "load" event), and finishes the load when the stream ends.
//
// What the load needs of the Loader objects, the events, the security contexts, the debugger and the core
// player's start-up sequence comes through `LoadHost`, whose operations have neutral defaults.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/movie/stream/sniff.h"

namespace coreplayer {

class ScriptPlayer;
class StreamingMp3Converter;

// Load error numbers that reach scripts.
enum LoadError : int32_t {
  kErrorUrlNotFound = 2035,
  kErrorLoadNeverCompleted = 2036,
  kErrorUnknownType = 2124,
  kErrorAttachment = 2190,
};

// Player message written when a movie served as an attachment is refused without a Loader.
constexpr int kMessageAttachmentRefused = 100;

class LoadHost {
 public:
  virtual ~LoadHost() = default;

  // The player.
  virtual uint32_t contentVersion() const { return 0; }
  virtual bool isShuttingDown() const { return false; }
  virtual void startPendingLevelLoads() {}
  virtual double currentTimeMillis() { return 0; }
  // The player's code-page switch: text without a byte-order mark is converted from the system code page
  // (variables text after splitting it into pairs). Null leaves the text as it is.
  virtual std::optional<std::string> convertFromCodePage(const std::string& text, bool forVariables) {
    return std::nullopt;
  }

  // The movie's Loader, when a script-VM Loader loads it.
  virtual bool hasLoader(ScriptPlayer* movie) { return false; }
  virtual double loaderDeblocking(ScriptPlayer* movie) { return 0; }
  // The loader records the total and its LoaderInfo dispatches "progress".
  virtual void loaderBytesTotal(ScriptPlayer* movie, int32_t total) {}
  // The loader's LoaderInfo dispatches "open".
  virtual void loaderOpen(ScriptPlayer* movie) {}
  // Progress of the load: through the loader, else through the LoaderInfo of the movie's display root.
  virtual void reportProgress(ScriptPlayer* movie, int32_t loaded, int32_t total) {}
  // An error event with the error number and its text argument, dispatched on the loader.
  virtual void loaderError(ScriptPlayer* movie, int32_t error, const std::string& text) {}
  virtual void loaderForgetContent(ScriptPlayer* movie) {}
  virtual void loaderComplete(ScriptPlayer* movie) {}
  // The Loader's code-import check: true when it refused the movie (it closed the loader and reported).
  virtual bool refuseCodeImport(ScriptPlayer* movie) { return false; }
  // The legacy data target's "_bytesTotal".
  virtual void setBytesTotalProperty(ScriptPlayer* movie, int32_t total) {}
  // The security context of a loaded image (or of undecided content), from the URL.
  virtual void assignImageSecurityContext(ScriptPlayer* movie) {}
  // The security-domain mode of the load (2: bytes loaded from memory by a Loader).
  virtual int32_t securityDomainMode(ScriptPlayer* movie) { return 0; }
  // The legacy sound or image object of the movie receives loaded media: kind 2 a streaming-sound chunk,
  // kind 3 a loaded image or sound. False when the object stopped the load.
  virtual bool legacyMedia(ScriptPlayer* movie, int kind, const uint8_t* data, int32_t length) {
    return true;
  }

  // First frame and debugging.
  // The timeline shows frame `frame`, running its tags; non-zero when it cannot be shown yet. By default the
  // movie's own timeline does it.
  virtual int32_t seekFrame(ScriptPlayer* movie, int32_t frame);
  virtual void gotoFrameAndStop(ScriptPlayer* movie, int32_t frame);
  virtual bool firstFrameShown() const { return false; }
  // The first frame is ready: the player's start-up sequence (first-frame flag, one-frame mode for a root
  // movie of one frame, refresh, start, layout, debugger, queued scripts, application object, hook).
  virtual void showFirstFrame(ScriptPlayer* movie) {}
  // The movie's window is laid out again.
  virtual void resizeView(ScriptPlayer* movie) {}
  // A movie loaded as a child whose first frame is handled like the root's.
  virtual bool isAssetPathLoad(ScriptPlayer* movie) { return false; }
  virtual bool debuggerHolds(ScriptPlayer* movie) { return false; }
  // 2 undecided, 1 script VM, 0 legacy interpreter.
  virtual int32_t debuggerKind() const { return 2; }
  virtual void setDebuggerKind(int32_t kind) {}
  virtual bool isSettingsManagerPage(const std::string& url) { return false; }
  // Queues the debug-information request for the movie's legacy root object.
  virtual void queueDebugInfoRequest(ScriptPlayer* movie, const std::string& url) {}
  // A movie shown inside a classic text field is given its size in pixels.
  virtual void setTextFieldImageSize(ScriptPlayer* movie, int32_t width, int32_t height) {}

  // Completion.
  virtual bool playsToEndOnCompletion(ScriptPlayer* movie) { return false; }
  virtual void playToEnd(ScriptPlayer* movie) {}
  // The movie's legacy script object: "soundComplete" for a sound holder, else its onLoad(success).
  virtual void callOnLoad(ScriptPlayer* movie, bool success) {}
  virtual void rootContentLoaded(ScriptPlayer* movie, bool success) {}
  // A script-VM movie without a loader: its LoaderInfo gets "complete" or error 2036.
  virtual void loaderInfoDone(ScriptPlayer* movie, bool success) {}
  virtual void debuggerMovieComplete(ScriptPlayer* movie) {}
  // A legacy data load's text: to the target object's onData (null: undefined), or into the variables of
  // its clip or level (only on success).
  virtual void deliverOnData(ScriptPlayer* movie, const std::string* text) {}
  virtual void applyVariables(ScriptPlayer* movie, const std::string& text, bool decoded) {}
};

// The legacy target of a data load.
enum class LegacyTarget { kNone, kObject, kVariables };

class MovieLoad {
 public:
  // The movie's content starts undecided; `target` makes it a legacy data load.
  MovieLoad(ScriptPlayer* movie, LoadHost* host, LegacyTarget target = LegacyTarget::kNone);
  ~MovieLoad();
  MovieLoad(const MovieLoad&) = delete;
  MovieLoad& operator=(const MovieLoad&) = delete;

  // Stream operations, in the order the URL layer calls them.
  void setResponseHeaders(ResponseHeaders headers);
  void responseStarted();
  void setContentLength(int32_t length);
  void receiveData(const uint8_t* data, int32_t length, bool deferredLoads = false);
  void endOfContent();
  // Once the stream ended (after endOfContent): whether what arrived is the whole content. Data and a sound
  // streamed into frames have no declared length of their own: theirs is whole unless the load failed; a
  // movie's is whole when it is healthy and its declared length arrived.
  bool arrivedWhole() const;
  void streamDone(bool success, uint32_t version);
  // The permission check of the URL layer: data is held from `holdData` until `releaseHeldData`.
  void holdData(int32_t mode);
  void releaseHeldData(bool allowed);

  bool isAttachment() const { return headersMarkAttachment(headers_); }
  bool violatesNosniff() const { return headersViolateNosniff(headers_); }

  // After each delivery: a waiting seek, the debug scan, the first frame or the legacy load event.
  void updateLoadState();
  // The state update of a movie whose load has ended while a hold kept it back (the debugger's wait for its
  // debug information): the debug tags were scanned, and nothing the load set on the movie is reset.
  static void updateAfterHold(ScriptPlayer* movie, LoadHost* host);
  void scanDebugTags();
  void requestDebugInfo();
  // Wraps a whole image (types 1-5) or MP3 file (type 0) into a movie and loads it; false when no movie
  // could be made.
  bool synthesizeMediaMovie(const uint8_t* data, int32_t length, int32_t type);
  void convertStreamingMp3(const uint8_t* data, int32_t length);
  // Loaded text as UTF-8, by its byte-order mark.
  std::string decodeLoadedText(bool forVariables);

  int64_t totalReceived() const { return totalReceived_; }
  int32_t expectedLength() const { return expectedLength_; }
  const std::vector<uint8_t>& sniffBuffer() const { return sniff_; }
  int32_t holdMode() const { return holdMode_; }
  bool loadFailed() const { return loadFailed_; }
  bool loadedCompletely() const { return loadedCompletely_; }
  bool loadEventDone() const { return loadEventDone_; }
  bool debugScanPending() const { return debugScanPending_; }
  double debugTagTime() const { return debugTagTime_; }
  // A data load's movie object is finished with once its text went to the target.
  bool finished() const { return finished_; }
  const StreamingMp3Converter* streamConverter() const { return converter_.get(); }

 private:
  void reportProgress();
  void appendSniff(const uint8_t* data, int32_t length);
  void pushSniffAsMovie();
  bool soundLoad() const;
  uint32_t sniffVersion() const;

  ScriptPlayer* movie_;
  LoadHost* host_;
  LegacyTarget target_;
  ResponseHeaders headers_;
  int64_t totalReceived_ = 0;
  int32_t expectedLength_ = -1;
  std::vector<uint8_t> sniff_;
  bool sniffStarted_ = false;
  int32_t holdMode_ = 0;
  std::vector<uint8_t> held_;
  bool completionPending_ = false;
  bool responseStarted_ = false;
  bool loadFailed_ = false;
  bool loadedCompletely_ = false;
  bool loadEventDone_ = false;
  bool debugScanPending_ = true;
  int32_t debugScanPosition_ = 0;
  double debugTagTime_ = 0;
  bool finished_ = false;
  std::unique_ptr<StreamingMp3Converter> converter_;
};

// The debug-information URL of a movie URL: ".swf" (exactly, before the query or the end) becomes ".swd";
// otherwise ".swd" is inserted before the query or appended. The query is kept.
std::string debugInfoUrl(const std::string& url);

}  // namespace coreplayer
