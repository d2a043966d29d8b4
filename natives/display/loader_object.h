// LoaderObject: the native half of Loader, the container that shows one piece of loaded content and
// dispatches its load's events on its LoaderInfo (`contentLoaderInfo`, made once by the constructor). The
// movie loader reports through the callbacks (`onOpen`, `onBytesTotal`, `onBytesArrived`, `onInit`,
// `onComplete`, `onLoadFailed`, `onSecurityError`, `decodeFinished`); the steps that change the load state
// go through one table (`loadTransition`), so a complete that arrives before init is held and follows it.
// Its instance procedure is display_glue's, so executables without the display natives link.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "natives/display/application_domain_object.h"
#include "natives/display/container_object.h"
#include "natives/display/loader_info_object.h"
#include "vm/gc/gc_member.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

class BitmapObject;
class LoaderStreamClient;
class ScriptPlayer;
struct LoaderMovieLoad;

// The states of a Loader's load.
enum class LoadState : int32_t {
  kIdle = 0,           // construction, complete, failure, security error, unload
  kLoading = 1,        // a load started
  kInitialised = 2,    // init ran, complete awaited
  kCompleteFirst = 3,  // complete arrived before init
  kDecoding = 4,       // an image decodes for the "onLoad" policy
};

// The callbacks that change the state.
enum class LoadCallback : int32_t { kInit, kComplete, kLoadFailed, kSecurityError, kDecodeFinished };

// What a callback does in a state.
enum class LoadAction : int32_t {
  kNothing,
  kInit,              // the init step
  kInitThenComplete,  // the init step, then the held complete
  kComplete,          // "complete" goes out
  kHoldComplete,      // complete waits for init
  kFail,              // "ioError" goes out
  kSecurityError,     // "securityError" goes out
  kAttachThenInit,    // the decoded image is attached, then the init step
};

struct LoadTransition {
  LoadState next;
  LoadAction action;
};

// The one table of the load state machine.
LoadTransition loadTransition(LoadState state, LoadCallback callback);

class LoaderObject : public ContainerObject {
 public:
  LoaderObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  ~LoaderObject() override;

  LoaderInfoObject* contentLoaderInfo() const { return contentLoaderInfo_.get(); }
  DisplayObject* content() const { return static_cast<DisplayObject*>(content_.get()); }

  // ---- the movie loader's reports
  // "open" and "progress" go out under the pseudo-frames "[openEvent]" and "[progressEvent]".
  void onOpen();
  void onBytesTotal(int32_t total);
  void onBytesArrived(int32_t count);
  // The content's root display object, shown as the Loader's child (the previous content unloaded first).
  void onContentReady(DisplayObject* root);
  void onInit();
  void onComplete();
  void onLoadFailed(int32_t errorId);
  void onSecurityError(int32_t errorId, korvex::String* text1, korvex::String* text2);
  // The "onLoad" policy's background decode of the image `content` (a Bitmap) ended: the content is
  // attached and init runs, or, when the pixels did not decode, the load ends in "ioError" 2124.
  void decodeFinished(DisplayObject* content);
  // The background decode started for the "onLoad" policy is cancelled (a new load, an unload, a close, the
  // next content): it decodes nothing more and reports nothing.
  void dropPendingDecode();
  // A load starts: `loadState` loading, the counts cleared, the request's URL kept.
  void beginLoad(korvex::String* requestUrl);
  // What the stream reported last (status -1: none), dispatched once before "complete" or "ioError".
  void captureStream(int32_t status, const std::string& finalUrl, const std::string& headers);
  // Unloads the current content: the LoaderInfo is reset and, when content was shown, "unload" goes out and
  // the content leaves the Loader.
  void unloadContent();
  // The same for a load that starts or attaches its content: what the load already handed the LoaderInfo
  // (its application domain and the context's parameters) survives the reset.
  void unloadForLoad();
  // Where a load's content goes in place of this Loader (the context's requestedContentParent, kept from
  // version 11 on): null for this Loader itself. Cleared when the load ends.
  void setRequestedContentParent(ContainerObject* parent) { requestedParent_ = parent; }
  ContainerObject* requestedContentParent() const { return requestedParent_.get(); }

  // ---- the movie a load feeds (loader_movie.cpp)
  // A new movie for a load from `url` (a byte load: the caller's URL), its root node to be placed under
  // this Loader's node; a movie of an earlier load is abandoned. The LoaderInfo describes the new movie.
  ScriptPlayer* startMovie(const std::string& url, ApplicationDomainObject* domain, bool fromBytes);
  // A byte load's whole feed: the length, the bytes as one chunk, the end and the loading-done call. False
  // when the movie loader refused SWF content because code import is not allowed.
  bool feedBytes(const uint8_t* bytes, uint32_t length);
  // A file promise's feed in its steps: the stream opens ("open"), chunks arrive as the promise is read,
  // and its end announces the bytes received as the length, then the loading-done call. The chunk and the
  // end answer false as `feedBytes` does.
  void openFeed();
  bool feedChunk(const uint8_t* bytes, uint32_t length);
  bool endFeed();
  // The running load reports nothing more, its stream is closed and its movie is let go.
  void abandonMovie();
  // When admission refused the movie for this Loader (a reload the platform cannot do, legacy content while
  // legacy loading is off), the error goes out and the movie is abandoned; false when it was not refused.
  bool endRefusedLoad(ScriptPlayer* movie);
  ScriptPlayer* movie() const { return movie_.get(); }
  // The running movie load, which a URL load's stream client feeds.
  const std::shared_ptr<LoaderMovieLoad>& movieLoad() const { return load_; }
  // The client of the running URL load (null when none): it clears this link when it closes.
  LoaderStreamClient* streamClient = nullptr;
  // Captures the stream's data and closes it, when a stream runs.
  void closeStream();
  // The movie loader's report that the movie's root display object exists: content attach, then init.
  void movieContentReady(ScriptPlayer* movie, DisplayObject* root);

  LoadState loadState() const { return loadState_; }
  int32_t bytesLoaded() const { return bytesLoaded_; }
  int32_t bytesTotal() const { return bytesTotal_; }
  korvex::String* url() const { return url_.get(); }
  bool promiseLoading = false;
  bool policyAllowed = true;
  int32_t imageDecodingPolicy = 0;  // 0 "onDemand", 1 "onLoad"
  bool allowCodeImport = true;
  double deblockingFilter = 0;
  QZgc::RCMember<korvex::ScriptObject> uncaughtErrorEvents;

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  // The steps of a feed, on the load that began it (a handler may start another meanwhile).
  bool feedChunkOf(const std::shared_ptr<LoaderMovieLoad>& running, const uint8_t* bytes, uint32_t length);
  bool endFeedOf(const std::shared_ptr<LoaderMovieLoad>& running, ScriptPlayer* movie);
  void run(LoadCallback callback);
  // Content attach for shown content: the Loader shows it and its LoaderInfo describes the movie again.
  void attachContent(DisplayObject* content);
  // For the "onLoad" policy, the background decode of an image Bitmap's pixels; false when none started.
  bool startImageDecode(ScriptPlayer* movie, BitmapObject* image);
  // An image whose pixels do not decode: its movie's root leaves the Loader and the load ends in 2124.
  void refuseImage(DisplayObject* root);
  void initStep();
  void completeStep();
  void dispatchCapturedStatus();
  void dispatchPlain(const char* type);
  void showContent(DisplayObject* root);
  // The content added to the requested parent through its own addChild; false, with the error's event
  // dispatched, when it stays with this Loader.
  bool placeInRequestedParent(ContainerObject* parent, DisplayObject* root);

  LoadState loadState_ = LoadState::kIdle;
  int32_t httpStatus_ = -1;
  int32_t bytesLoaded_ = 0;
  int32_t bytesTotal_ = 0;
  int32_t failureId_ = 0;
  QZgc::RCMember<korvex::String> failureText1_;
  QZgc::RCMember<korvex::String> failureText2_;
  QZgc::RCMember<korvex::ScriptObject> content_;
  QZgc::RCMember<korvex::ScriptObject> pendingContent_;
  QZgc::RCMember<ContainerObject> requestedParent_;
  QZgc::RCMember<LoaderInfoObject> contentLoaderInfo_;
  QZgc::RCMember<korvex::String> url_;
  std::string finalUrl_;
  std::string responseHeaders_;
  QZgc::GCMember<ScriptPlayer> movie_;
  std::shared_ptr<LoaderMovieLoad> load_;
  // The id of the running "onLoad" decode job (0: none); the job holds this Loader while it runs.
  int64_t pendingDecode_ = 0;
};

class LoaderClass : public korvex::ClassClosure {
 public:
  explicit LoaderClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
  // The URL of every ".swf" load that a Loader of this toplevel started from content version 19 on.
  std::vector<std::string> loadedSwfUrls;
};

}  // namespace coreplayer
