// CorePlayer: the player. One object per node of a player tree owns the movies, the display lists, the frame
// clock's state, the first script engine's constant names, the security contexts and the services scripts
// reach through it. It is abstract: the platform player derives from it and is the only class instantiated.
//
// The whole object is a conservative root of its collector (first base), so collected objects it points to
// stay alive without further bookkeeping; it listens to the heap's memory status (second base); it is the
// movies' host (`MovieHost`) and the owner of its UTF-16 texts (`String16Owner`). Every entry from the
// platform runs through `enter` (the entry guard): close test, entry record, deferred-free scope, collector
// guard and the VM core's entry scope. Construction runs inside its own entry; `closeProtected` destroys the
// player from inside one.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "diag/telemetry.h"
#include "media/codecs/image_host.h"
#include "media/video/decode/video_host.h"
#include "platform/host/threads/critical_section.h"
#include "platform/host/threads/safe_thread.h"
#include "player/core/net/url_variables.h"
#include "player/core/player/async_messages.h"
#include "player/core/player/cross_thread_call.h"
#include "player/core/player/device_permissions.h"
#include "player/core/player/key_codes.h"
#include "player/core/player/legacy_security_context.h"
#include "player/core/player/player_globals.h"
#include "player/core/player/player_parts.h"
#include "player/core/player/player_service_list.h"
#include "player/core/player/running_average.h"
#include "player/core/util/hash_table.h"
#include "player/core/util/scoped_lock.h"
#include "player/core/util/vexil_string16.h"
#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "player/movie/timeline/action_list.h"
#include "player/movie/timeline/movie_host.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/page_heap.h"

namespace QZgc {
class GC;
class GCCallback;
class GCObject;
class GCWeakRef;
}  // namespace QZgc

namespace coreplayer {

class ActionList;
class TimelineStreamAudioPlayer;
class FileDialogs;
class FileReferenceManager;
class FileWorkerHost;
class ActionScriptStack;
class ButtonHost;
class LegacyBridge;
class ScriptObject;
struct Capabilities;
struct DeviceDescription;
struct NativeCallInfo;
using NativeHandler = void (*)(NativeCallInfo& call);
class LegacyHost;
class LoadHost;
class NodeHost;
class Device3D;
class ScriptPlayer;
class SObject;
class UrlSecurityContext;
class Window;
class WorkerThread;
struct GestureEventData;
struct GradientRecord;
struct TouchEventData;
struct URLRequest;
class LoadServices;
class LoadInitQueue;

// A script object as the cross-domain decision sees it.
struct AccessedObject {
  bool hasTimeline = false;
  bool timelineHasMovie = false;
  int32_t movieVersion = 0;
  bool isMainTimeline = false;  // the object's timeline is its movie's main timeline
  const UrlSecurityContext* context = nullptr;
};

// First-engine values: the low three bits are the tag; names (interned strings) carry tag 5.
constexpr uintptr_t kLegacyNameTag = 5;
inline ScriptAtom nameAtom(StringRep16* s) {
  return reinterpret_cast<uintptr_t>(s) | kLegacyNameTag;
}
inline StringRep16* nameOfAtom(ScriptAtom a) {
  return reinterpret_cast<StringRep16*>(a & ~uintptr_t{7});
}

// Render modes of the application descriptor.
enum RenderMode : uint32_t { kRenderAuto = 0, kRenderCpu = 1, kRenderGpu = 2, kRenderDirect = 3 };

// The application descriptor as the player reads it: the text of the first element with the local name
// inside "initialWindow", or directly inside the descriptor's root element (default namespace); nothing when
// there is no such element.
class ApplicationDescriptor {
 public:
  virtual ~ApplicationDescriptor() = default;
  virtual std::optional<std::string> initialWindowElement(const char* localName) const = 0;
  virtual std::optional<std::string> applicationElement(const char* localName) const { return std::nullopt; }
  // The API version that the descriptor's namespace selects (its namespace version index): natives compare
  // it with fixed numbers to keep the behaviour older applications were written for. The built-in default
  // descriptor's namespace (2.7) selects 13.
  virtual int32_t namespaceVersionIndex() const { return kDefaultNamespaceVersionIndex; }
  static constexpr int32_t kDefaultNamespaceVersionIndex = 13;
};

// The first engine's constant names, in member order.
enum ConstantName : int32_t {
  kNameEmpty,
  kNameNull,
  kNameUndefined,
  kNameBoolean,
  kNameString,
  kNameObject,
  kNameMovieclip,
  kNameFunction,
  kNameNumber,
  kNameFalse,
  kNameTrue,
  kNameCallee,
  kNameCaller,
  kNamePrototype,
  kNameThis,
  kNameSuper,
  kNameObjectClass,
  kNameConstructor,
  kNameProto,
  kNameArguments,
  kNameConstructorInternal,
  kNameFunctionClass,
  kNameResolve,
  kNameLength,
  kNameScroll,
  kNameVersion,
  kNameGlobal,
  kNameParent,
  kNameHitArea,
  kNameRoot,
  kNameMaxscroll,
  kNameListeners,
  kNameDeleteStream,
  kNameCloseStream,
  kConstantNameCount
};
extern const char* const kConstantNameTexts[kConstantNameCount];
constexpr int kEventNameCount = 26;
extern const char* const kEventNameTexts[kEventNameCount];

class CorePlayer;

// A registered listener of the player: told at every idle step.
class PlayerEventListener {
 public:
  virtual ~PlayerEventListener() = default;
  virtual void idle(CorePlayer* player) {}
  // A platform event of kind 5, 6, 7, 8, 10, 11 or 12 (7 the application resigns active, 8 it becomes
  // active).
  virtual void platformEvent(CorePlayer* player, int32_t kind) {}
  // A movie parameter or URL text carried a "clicktag" value.
  virtual void clickTag(CorePlayer* player, const char* text) {}
};

class CorePlayer : public QZgc::GCRoot,
                   public QZgc::OOMListener,
                   public MovieHost,
                   public String16Owner,
                   public ClickTagNotifier,
                   public ActionContextHost,
                   public ImageHost,
                   public VideoHost {
 public:
  CorePlayer(const CorePlayer&) = delete;
  CorePlayer& operator=(const CorePlayer&) = delete;

  // ---- virtual operations (in slot order; others come with later parts of the player)
  ~CorePlayer() override;
  // The collector heap's memory status moved (0 low, 3 aborting).
  virtual void memoryStatusChanged(int32_t oldStatus, int32_t newStatus);
  // Kind 1 logs the frame statistics line.
  virtual void reportStatistics(int32_t kind);
  // Releases everything the player owns, in a fixed order; runs once.
  virtual void teardown();
  // Deletes the player.
  virtual void destroy() { delete this; }
  virtual bool keepPlayingWhileHidden() { return true; }
  virtual bool mayRunInBackground() { return true; }
  virtual bool debuggerKeepsView(void* view) { return false; }
  virtual void submitRequest(const char* text1, const char* text2, bool flag);
  virtual int32_t handleDeferredRequest(const char* text1, const char* text2, bool flag) { return 1; }
  virtual bool requestDepthAndStencil(bool wanted) { return wanted; }
  // Whether a 3D back buffer may ask for depth and stencil as `enable` says: false when the application
  // descriptor names a depthAndStencil value (render mode "direct") and it differs.
  bool depthAndStencilAllowed(bool enable);
  // The platform's 3D device for the Stage3D of slot `index` of `view` (opaque here: the natives' View), in
  // a Stage3D render mode for a profile; null when the platform makes none. `*retry` is set when the view
  // is not ready yet and the creation step should ask again on the next tick. The caller owns the device.
  virtual Device3D* createStage3DDevice(void* view, int32_t renderMode, int32_t profile, int32_t index,
                                        bool* retry) {
    return nullptr;
  }
  // The platform's millisecond clock.
  virtual int32_t currentTimeMs();
  // The application descriptor, or null while it is not available.
  virtual const ApplicationDescriptor* applicationDescriptor() = 0;
  // The application descriptor's namespace version index (the default descriptor's without one).
  int32_t descriptorNamespaceIndex() {
    const ApplicationDescriptor* descriptor = applicationDescriptor();
    return descriptor ? descriptor->namespaceVersionIndex()
                      : ApplicationDescriptor::kDefaultNamespaceVersionIndex;
  }
  // Secure sockets exist for applications whose descriptor's namespace index is above 50.
  bool tlsAvailable() { return descriptorNamespaceIndex() > 50; }
  // The platform's answer whether a movie of the context may keep data of another domain.
  virtual bool askStoragePermission(QZgc::GCObject* context) { return false; }
  // Wakes the main thread so that it drains the asynchronous messages (any thread).
  virtual void wakeMainThread() {}
  // A script worker's player, made on the worker's thread (which then owns it): a new player of this
  // player's family with a collector of its own (`gc`, which the caller deletes after the player). Null
  // when this platform makes none. Reads only what does not change after construction.
  virtual CorePlayer* createWorkerPlayer() { return nullptr; }
  // A command for the platform ("FSCommand:quit" and the like).
  virtual void platformCommand(const char* command) {}
  // The platform hears of a load into a level.
  virtual void platformLevelLoad(int32_t level) {}
  // navigateToURL's page, opened outside the player (the URL, and the request's variables to append): by
  // default the URL alone through the platform's opener; false when it was not opened.
  virtual bool navigateToURL(const std::string& url, const std::string& variables);
  // A script's fscommand as the host command "FSCommand:<name>" with its arguments; true when the host took
  // it. No host command is known here.
  virtual bool handleFSCommand(const char* command, const char* arguments) { return false; }
  // Multitouch's answers: by default the pointer dispatcher's.
  virtual int32_t maxTouchPoints();
  virtual std::vector<const char*> supportedGestures();

  // Builds a platform player; a player that its first entry finds closing (an aborting heap) is destroyed
  // at once and the answer is null.
  template <class Player, typename... Args>
  static Player* make(Args&&... args) {
    auto* player = new Player(std::forward<Args>(args)...);
    if (!player->isCloseRequested()) return player;
    player->closeProtected();
    return nullptr;
  }

  // ---- the entry guard
  // Runs `work` as an entry into the player; false when the entry did not run it (a close was requested,
  // which destroys the player, an abort is pending, or a fatal unwind ended it). After a false answer the
  // player may be gone.
  template <typename Work>
  bool enter(Work&& work);
  // The refusing form, for platform callbacks that may arrive while the player is running (a native
  // control's delegate called from inside a script's call): a thread already inside an entry is refused and
  // nothing runs (false); otherwise as `enter`.
  template <typename Work>
  bool enterUnlessInside(Work&& work);
  bool isCloseRequested() const;
  // Destroys the player inside an entry of its own; nothing of the player may be touched afterwards.
  void closeProtected();
  void requestClose() { closeRequested = true; }

  // ---- asynchronous messages (async_messages.cpp)
  // Appends a stamped message to the queue; any thread.
  void postAsyncMessage(NetworkASyncMessageImpl* message);
  // Drains unless a play tick runs.
  void processAsyncMessages(int32_t budgetMs);
  void drainAsyncMessages(int32_t budgetMs);
  // Drops the messages this player can no longer deliver.
  void purgeAsyncMessages();
  // The player leaves the live list, and once this returns no request thread is posting to it or will.
  void stopTakingPosts();
  // The destructor's last word on the queue: what other players' requests left in it is released (the
  // player no longer takes posts by then).
  void releaseQueuedMessages();
  void requestQuit(bool flag);

  // ---- the play tick (play_tick.cpp)
  void doPlayTick(bool honourTimer);
  bool prepareTick();
  bool doIdle(bool honourTimer);
  bool playFrame();
  void renderTick();
  void updateAutoQuality();
  void startFrameClock();
  // The first frame of the root movie (or of a load shown like it) is ready: the start-up sequence (the
  // first-frame flag, one-frame mode, the view's refresh, `start`, the layout, the queued scripts, the
  // platform's hook). `start` sets `playing`, records the start time and starts the frame clock.
  void showFirstFrame(ScriptPlayer* movie);
  void start();
  // The platform's hook once the first frame is shown.
  virtual void firstFrameShownHook(ScriptPlayer* movie) {}
  void advanceFrameClock();
  void adaptRenderRate();
  void runSoundCompletions();
  // A finished channel whose script handle no script engine's hook took keeps its reference on the
  // finished-sound list (in order), which runSoundCompletions empties: a legacy Sound object hears
  // "onSoundComplete". takeFinishedSound gives the oldest (its reference the caller's), null when none.
  void queueCompletedChannel(CSoundChannel* channel) override;
  CSoundChannel* takeFinishedSound();
  void callIdleListeners();

  // ---- render quality (render_quality.cpp)
  // Sets the level and flags of a quality name (ASCII case ignored) and has the main display list
  // recompute its view; a name outside the table changes nothing. False for such a name.
  bool setQualityByName(const char* name);
  // "LOW", "MEDIUM", "HIGH", "BEST", "8X8" or "16X16" by level and best flag; null outside 0..4.
  const char* qualityName() const;
  // "_highquality": 2 for level 2 with best, 1 for level 2 without, 0 otherwise.
  int32_t highQuality() const;
  // A numeric built-in clip property (indexes 0-3, 6-10, 16; others are ignored) set on a display node
  // (clip_number_properties.cpp). The value is a script number already converted; NaN positions and
  // alphas count as 0.
  void setClipNumberPropertyByIndex(SObject* node, int32_t index, double value);
  // The numeric built-in properties read from a node (clip_number_properties.cpp): pixels, percentages,
  // degrees in -180..180; 0 for indexes 22-25 and 1 for any other index without a node rule.
  double getClipNumberProperty(SObject* node, int32_t index);
  // ---- built-in clip properties as script values (clip_property_values.cpp)
  // 1 and the value; false and undefined past index 21 or for a clip without movie or node.
  bool getClipProperty(ScriptObject* clip, int32_t index, ScriptAtom* out);
  // Converts the value by the property's kind and stores it; read-only properties ignore it.
  void setClipProperty(ScriptObject* clip, int32_t index, ScriptAtom value);
  // NaN and a missing node change nothing.
  void setClipNumberProperty(SObject* node, int32_t index, double value);
  // Running code of version 8 or later, or a root movie of version 8 or later.
  bool usesFloatMatrices() const override;
  // The current security context may reach the root movie's (the security layer answers; it may by default).
  virtual bool currentContextReachesRoot() { return true; }
  // Seconds of sound buffered ahead ("_soundbuftime").
  int32_t soundBufferTime = 5;
  // ---- the first engine's global object and the capabilities (global_object.cpp)
  // The root security context's global object; with `build`, built first when missing.
  ScriptObject* getGlobalObject(bool build);
  // Bootstrap natives, NaN and Infinity, the core classes; "_global" is gone and nothing enumerates after.
  bool buildGlobalObject();
  void installCoreClasses(ScriptObject* global);
  // The capabilities record of this player and device, and the query string built from it.
  Capabilities capabilitiesRecord();
  void buildCapabilitiesString();
  // The platform's description of the device for this content; by default the selected device's profile
  // (platform/host/ui/capability_profile.h).
  virtual DeviceDescription describeDevice();
  // Writes the platform's values into a capabilities object, after the record's.
  void setPlatformCapabilities(ScriptObject* capabilities);
  // A resize notice: the capabilities' screen resolution becomes the view's size in device pixels (nothing
  // while the global object is not built).
  void updateScreenResolution(int32_t width, int32_t height);
  std::string capabilitiesString;
  bool buildingGlobal = false;
  // ---- services to the first engine's natives (legacy_services.cpp)
  // The legacy trace: the text as one line of the trace output, and ".trace" to an active telemetry session.
  void legacyTrace(const char* text);
  // The target of a movie-clip load as an absolute path: level names stay (and clear 0x40 in flags), "/"
  // becomes "_level0" (or the slash path of a movie above level 0), a path resolved from the calling clip
  // the slash path of the clip it names; false (null) for a path that resolves to nothing. Without flags the
  // path stays as it is.
  bool resolveLevelPath(std::string* path, ScriptThread* clip, uint32_t* flags);
  // The player's side of a debugger break: the request flag, the wait (at once without a debugger) and the
  // check after a script call that asked for it.
  void afterScriptCall(bool flag);
  void requestBreak();
  void clearBreak(bool flag);
  void waitForDebugger();
  // Ends the wait at a break (the tool's continue and step commands).
  void resumeFromBreak();
  // The platform's part of finding the debugging tool: the host the user names (none: no host), and a
  // connection accepted on a local address and port (its descriptor, or -1). None without a platform.
  virtual std::optional<std::string> promptForDebuggerHost() { return std::nullopt; }
  virtual int32_t acceptDebuggerConnection(const std::string& address, int32_t port) { return -1; }
  // A debugging tool's exit command: whether the player runs an application that could be ended, and the
  // request to end it, which the platform player may refuse (false). Neither without a platform.
  virtual bool hasApplicationObject() { return false; }
  virtual bool exitApplication(int32_t code) { return false; }
  bool breakRequested = false;
  CrossThreadCall debuggerBridge;
  // ---- the first engine's property stores (player_hosts.cpp)
  // Some object has a property named like a clip-event handler.
  bool handlerPropertiesNoted = false;
  // A store cut a prototype chain after 256 objects.
  bool prototypeOverflow = false;
  // A text field is bound under the variable text (a name or a full variable path): the variable joins the
  // changed-variable table for the next refresh. False when none is bound to it.
  bool markBoundVariableChanged(const char* variable);
  // The full variable path of a clip's property: the clip's slash target path ("_level0" before a leading
  // "/"), ":" and the name; empty when the clip has no timeline.
  std::string clipVariablePath(ScriptObject* clip, const char* name);
  // The same for a timeline.
  std::string timelineVariablePath(ScriptThread* timeline, const char* name);
  // The frame's refresh of the fields bound to the variables stored into since the last one.
  void refreshChangedVariables();
  // The clip's properties forget their recorded variable paths, which leave the changed-variable table.
  void forgetVariablePaths(ScriptObject* clip);
  // ---- what the security layer answers for the built-in clip properties (without it nothing is trusted,
  // no URL is hidden, and only a context itself has access result 1)
  virtual bool isTrustedByDomain(QZgc::GCObject* context) { return false; }
  virtual int32_t accessResult(QZgc::GCObject* from, QZgc::GCObject* to) { return from == to ? 1 : 0; }
  // The movie's record asks to hide its URL from movies of other domains.
  virtual bool hidesUrl(ScriptPlayer* movie) { return false; }
  // ---- stage coordinates and clip operations (stage_coordinates.cpp)
  // Twips of the node's space to stage twips, or to view pixels with toView; and back.
  void localToStage(SObject* node, SPOINT* point, bool toView);
  void stageToLocal(SObject* node, SPOINT* point, bool fromView);
  // The node's bounds in stage twips, or in view pixels with `pixels`.
  void nodeBoundsOnStage(SObject* node, SRECT* out, bool pixels);
  // Whether the shapes of the node's subtree cover a stage point (twips), tested from the root in device
  // units as the pointer's tests are; false for a node outside a window.
  bool shapeHitOnStage(SObject* node, SPOINT point);
  // The node-to-stage matrix (to the view with toView): each node's surface layout (a scroll rectangle's
  // scroll), the node's own unless `ownLayout` is off, then its matrix; false when the walk stopped outside
  // a window.
  bool stageMatrix(SObject* node, bool toView, MATRIX* out, bool ownLayout = true);
  // A copy of the clip at the depth of its parent; null for a depth above 2130706428 or a movie's root clip.
  SObject* duplicateClip(ScriptThread* clip, ScriptAtom name, int32_t depth, ScriptAtom initObject);
  // The clip leaves its parent; a movie's root clip stays.
  void removeClip(ScriptThread* clip);
  // Loads into a clip (clip_loads.cpp). The clip a target path names from the root movie (its timeline,
  // that of a movie's root clip too), or null.
  ScriptThread* clipOfTargetPath(const std::string& path);
  // The movie that takes a clip's place in its parent: a new movie whose root is a loaded-movie host node
  // at the clip's depth, with its matrix, colour transform, name, clip depth and clip actions. Null for a
  // clip without a parent clip.
  ScriptPlayer* createReplacementPlayer(ScriptThread* clip);
  // The movie a stream load feeds: for a clip path the movie that takes the clip's place, else the level's
  // (made when the level has none). Whether that movie still stands where its load put it (the clip's
  // place, or its level).
  ScriptPlayer* movieLoadTarget(int32_t level, const std::optional<std::string>& path);
  bool movieLoadTargetInPlace(ScriptPlayer* movie, int32_t level, const std::optional<std::string>& path);
  // The queued first-engine actions: the fourth list joins the third, each live entry of the init, load and
  // main lists, in that order, is handed to `runActionBlock` inside an action context of its own, and all
  // four lists are emptied. A pass that starts while one runs does nothing: the running pass takes what is
  // queued meanwhile (action_contexts.cpp).
  void processActions();
  void clearActionLists();
  // The first engine's interpreter runs one queued block inside its context. The player has no interpreter
  // of its own, so the block is consumed without running; a platform player with one overrides this.
  virtual void runActionBlock(const ActionEntry& entry, ActionContext* context) {}
  // Called as a DoAction block is about to be queued: the platform player installs its uncompiled-script
  // alert here, since no queued action runs. None by default.
  void (*beforeActionHook)(CorePlayer* player) = nullptr;
  ActionList* actionList(int i) const { return actionLists_[i]; }
  // The movies queue their actions on the player's lists (and neutralise them there).
  ActionList* playerActionList(int i) override { return i >= 0 && i < 4 ? actionLists_[i] : nullptr; }
  void addEventListener(PlayerEventListener* l) { eventListeners.push_back(l); }
  void removeEventListener(PlayerEventListener* l) { std::erase(eventListeners, l); }
  void addSoundStreamTimeline(ScriptThread* t) { soundStreamTimelines.push_back(t); }
  // The quit check: true while a quit is pending. Outside a script (and outside a timer dispatch, which
  // answers false) the first positive answer sends "FSCommand:quit" to the platform and clears the player.
  bool checkQuit();
  void abortOnDataError() { requestQuit(true); }
  // The root movie's frame interval in milliseconds (1 without a movie).
  double frameInterval() const;
  std::string frameStatisticsLine();

  // ---- access modes and sandbox decisions (access_modes.cpp)
  int32_t allowNetworkingMode() const { return networkingMode; }
  const char* allowNetworkingName() const;
  const char* scriptAccessName() const;
  bool isFullScreenAllowed() const { return allowFullScreen || allowFullScreenInteractive; }
  bool isFullScreenInteractiveAllowed() const { return allowFullScreenInteractive; }
  // May content of the context script or navigate the hosting page (kind 0 script, 1 its own window).
  bool allowPageAccess(const UrlSecurityContext* context, int32_t kind);
  // May content of the legacy security context script the host page: never with networking limited or
  // script access "never"; always with "always"; else only from the domain of a known page.
  bool allowsScriptAccess(QZgc::GCObject* context, int32_t flag);
  // The hosting page's context: kind 0 with the context when the page is known, else kind 1.
  virtual int32_t pageSecurityContext(int32_t flag, std::shared_ptr<UrlSecurityContext>* out) { return 1; }
  // The security layer's local-security notice for a local-with-file movie that asked for the page.
  virtual void showLocalSecurityNotice(const std::string& rootUrl, const char* pageText) {}
  bool isNavigationAllowed(const std::string& url, const UrlSecurityContext* context, bool userStarted);
  std::string privateWindowName(const std::string& windowName);
  bool checkObjectAccess(const AccessedObject* object, int32_t kind);
  // The first-engine version of the running action context; 0 while no first-engine code runs.
  virtual int32_t runningActionVersion() const { return innermostContext ? innermostContext->version : 0; }
  // The player's current security context as the cross-domain decision sees it.
  virtual const UrlSecurityContext* currentAccessContext() const { return nullptr; }
  bool isDeviceFontEnumerationClosed(const UrlSecurityContext* context);
  bool isLocalFileReadClosed(const UrlSecurityContext* context);
  // What only a user's action may do: application and trusted content always, other content while the
  // player handles a user event (`userGesture`).
  bool isUserActionAllowed(const UrlSecurityContext* context) const;
  // Whether legacy movies may not load: the administrator's explicit value when there is one (1 disabled,
  // 2 enabled), else `disableLegacyLoading`, which scripts set.
  bool isLegacyLoadingDisabled() const;
  bool disableLegacyLoading = false;
  // The administrator's timer jitter in microseconds (0 off): what getTimer busy-waits, split at a random
  // point around its clock read. 0 when the root movie's host is exempt; decided once the root movie has
  // its URL, and as for a movie without a host until then.
  int32_t timerJitterMicros();
  // No maker domain is built in, so no root movie is ever treated as maker-hosted.
  bool isRootFromMakerDomain() const { return false; }

  // ---- pause, resume, throttle and lifecycle (lifecycle.cpp)
  void pause();
  void resume();
  void setMediaPaused(bool resumeMedia);
  // Every NetStream of the player's connections stops decoding and keeps its position while the
  // application is in the background, and goes on from there when it comes back.
  void suspendAllStreams();
  void unsuspendAllStreams();
  // The running file workers (the load and save workers of file references), counted on the workers' own
  // threads. A worker that starts while the player is paused asks for a resume; the player's thread carries
  // it out at its next drain of the message queue, which the request wakes, since no worker runs player code.
  // (file_workers.cpp)
  void fileWorkerStarted();
  void fileWorkerEnded();
  int32_t runningFileWorkers() const { return runningFileWorkers_.load(std::memory_order_acquire); }
  void throttle();
  void unthrottle();
  bool isOffscreen() const { return lifecycleState & kOffscreen; }
  void setOffscreen(bool on) { setLifecycleBit(kOffscreen, on); }
  bool isInBackground() const { return lifecycleState & kInBackground; }
  void setInBackground(bool on) { setLifecycleBit(kInBackground, on); }
  bool isForcedPause() const { return lifecycleState & kForcedPause; }
  void setForcedPause(bool on) { setLifecycleBit(kForcedPause, on); }
  bool isHidden() const { return lifecycleState != 0; }
  void videoActivityChanged(bool started) override;
  void soundActivityChanged(bool started);
  // The player's open sound outputs, as the mixer's notifications count them (the application's "audio"
  // background mode keeps it running while there is one).
  int32_t activeSoundOutputCount();
  void handlePlatformEvent(int32_t kind, void* data);
  // Releases the main display list's render caches and the canvas provider's resources, and purges every
  // purgeable decoded bitmap.
  void lowMemoryCleanup();
  // The cleanup a memory warning left pending, as the tick, the pause and the stop of the frame clock run
  // it: the cleanup, then the platform globals hear that this player has none pending any more.
  void runPendingLowMemoryCleanup();
  bool startFrameTimer(int32_t intervalMs);
  // While a movie plays: starts the frame timer again for the root movie (250 ms while throttled).
  bool restartFrameTimer();
  void stopFrameTimer();
  int32_t scriptTimeLimit();
  void setScriptTimeLimit(int32_t ms);
  void setScriptTimeLimitUncapped(int32_t ms);
  virtual int32_t defaultScriptTimeLimit() const { return 15000; }
  void enterBusy();
  void leaveBusy();
  // The platform's frame timer; on this platform the display link drives frames, so start always agrees.
  virtual bool startPlatformTimer(int32_t intervalMs, int32_t secondArgument) { return true; }
  virtual void stopPlatformTimer() {}
  // A line of the life-events log.
  virtual void writeLifeEvent(const std::string& line) { writeLog(line); }
  // The player's own stop after a memory abort (nothing on this platform).
  virtual void stopAfterMemoryAbort() {}
  // The root movie's name for the life-events log: the URL after its last '/', else "Unknown".
  std::string movieNameForLog() const;

  // ---- view sizing (view_sizing.cpp)
  // Stores the full-screen source rectangle (pixels), each extent cut to 2880.
  void setFullScreenSourceRect(const SRECT& rect);

  // ---- dragging and point conversion (drag.cpp)
  void startDrag(ScriptThread* timeline, bool lockCenter, bool hasBounds, int32_t left, int32_t top,
                 int32_t right, int32_t bottom);
  void stopDrag();
  void updateDropTarget();
  void dragMove(SPOINT* point);
  // The drag of a node with a 3D transform, or under an ancestor with one: the node follows the pointer on
  // its plane.
  void dragMove3D(SPOINT* point, SObject* node, bool lockCenter);
  // Converts a point into the node's local twips; with fromView it is in view pixels, else stage twips.
  // False, the point left as it was, when it misses the plane of a projected node on the way or the matrix
  // chain cannot be inverted.
  bool globalToLocalPoint(SObject* node, SPOINT* point, bool fromView);
  // The window's drop-target hit test: the topmost visible node under a view point of the dragged node's
  // window (the main window for a detached node); the dragged node is hidden by the caller.
  virtual SObject* dropTargetHit(SObject* dragged, SPOINT viewPoint);
  // Touch drags (touch_drag.cpp): the same with a touch point's own drag. Nothing happens for a touch point
  // that is not tracked; the move is false when it is not tracked or drags nothing.
  void startTouchDrag(int32_t touchId, ScriptThread* timeline, bool lockCenter, bool hasBounds, int32_t left,
                      int32_t top, int32_t right, int32_t bottom);
  void stopTouchDrag(int32_t touchId);
  bool touchDragMove(int32_t touchId, SPOINT* point);

  // ---- pointer input (player_pointer.cpp): a sample in view pixels of the display list (`window`) it was
  // seen in, from the input layer, or the frame pass's re-check (mouse kind 2); true when an event object
  // was dispatched, and `handled` (may be null) whether a listener prevented its default. Nothing while
  // paused.
  bool dispatchMouseEvent(DisplayListPart* window, int32_t kind, int32_t x, int32_t y, int32_t clickCount,
                          bool* handled);
  bool dispatchTouchEvent(DisplayListPart* window, const TouchEventData& data, bool* handled);
  bool dispatchGestureEvent(DisplayListPart* window, const GestureEventData& data, bool* handled);
  // The multitouch input mode (0 none, 1 touch points, 2 gestures) as the platform player keeps it: what
  // Multitouch.inputMode reads and its set-mode operation (false: refused). Without a platform player of its
  // own the mode is the pointer dispatch's.
  virtual int32_t getInputMode() const;
  virtual bool setInputMode(int32_t mode);
  // The input capability bits (1 touch points, 2 gestures): both with a touch screen, else the kinds the
  // pointer dispatch supports.
  virtual int32_t supportedInputModes();

  // The first engine's broadcast of an event to the listeners of a global object ("Stage" "onResize",
  // "Selection" "onSetFocus"), restricted to one display list when one is given.
  // The platform's cursor: 0 hidden, 1 arrow, 2 button, 3 pan, 4 text.
  virtual void setCursor(int32_t kind) {}
  // Whether the platform's pointer takes a cursor a script chooses (Mouse.cursor): not on this platform.
  virtual bool supportsCursor() const { return false; }
  // Mouse.hide and show: while the player defers a hide it is only recorded as pending; otherwise the
  // pending hide goes, the hidden flag follows and the platform shows or hides its pointer.
  void setPointerVisible(bool show);
  virtual bool defersPointerHide() const { return false; }
  virtual void setPlatformPointerVisible(bool visible) {}
  bool pointerHidden = false;
  bool pointerHidePending = false;
  // The cursor a script chose (Mouse.cursor, where the platform keeps a cursor), in the kinds above; -1 while
  // the player chooses ("auto").
  int32_t scriptCursor = -1;
  // The keyboard as the platform reports it, answered as this platform's player does: no key is toggled
  // (20 Caps Lock, 144 Num Lock), no physical keyboard (bit 0 alphanumeric, bit 1 keypad), a virtual one.
  virtual bool isKeyToggled(int32_t keyCode) { return false; }
  virtual uint32_t keyboardTypeBits() { return 0; }
  virtual bool hasVirtualKeyboard() { return true; }

  // The legacy event ("Key" "onKeyDown", "Stage" "onResize", ...) told to the listeners of the named object
  // of the global object, once legacy code built one; a node argument is its clip's object, or null.
  virtual void broadcastLegacyEvent(const char* object, const char* event, int argc, SObject* const* args,
                                    DisplayListPart* window);

  // The application becomes active or inactive: the VM core is told and the main display list's focus is
  // saved and cleared.
  void setApplicationActive(bool active);

  // ---- names
  ScriptAtom internName(const char* text);
  ScriptAtom internString(StringRep16* text);
  ScriptAtom constantName(ConstantName n) const { return constantNames[n]; }
  int32_t nameCount() const { return nameCount_; }
  int32_t deletedNameCount() const { return nameDeleted_; }
  int32_t nameCapacity() const { return nameCapacity_; }
  // The 1-based position of a built-in property name ("_x" 1 ... "_ymouse" 22), 0 for any other text.
  int32_t propertyIndex(const char* name) const;

  // ---- small services
  void setPlatformVersion(ScriptPlayer* root);
  // "IOS " and the runtime version as four comma-separated numbers.
  static std::string platformVersionText();
  uint32_t renderMode();
  void setRenderMode(uint32_t mode);
  // The GPU ran out of memory or lost its drawable: the first report (once per player) logs it and asks the
  // player to close at its next entry; later ones do nothing.
  void notifyGPUOutOfMemory();
  // The GPU surfaces were made again after a context loss, or go away: the surfaces that live on the GPU
  // outside the display context hear of it (none exist yet, so there is nobody to tell).
  void gpuSurfacesChanged() {}
  void gpuSurfacesReleased() {}
  // `thread` is one of the player's registered platform threads (those started with `threads` as their
  // list); null, the main thread's answer of `TSafeThread::current`, never is.
  bool isRegisteredThread(const host::TSafeThread* thread) const {
    return thread && threads.contains(thread);
  }
  // The root player's application name (the descriptor's "name" element); nothing for a child player,
  // without a descriptor or without the element.
  std::optional<std::string> applicationName();
  bool allowForeignStorage();
  void setupTelemetry();
  void setupDebuggerAgent();
  void setCurrentSecurityContext(QZgc::GCObject* context);
  void setSecondSecurityContext(QZgc::GCObject* context);
  void setComponentFactory(std::unique_ptr<ComponentFactory> factory);
  DragManager* dragManager();
  host::CTFileManager* fileManager() const { return fileManager_.get(); }
  void unloadMovies();
  // The movie's timers stop (it is cleared or leaves its level).
  void removeTimersOf(ScriptPlayer* movie);
  // Every sound of the movie stops (a Loader's unloadAndStop); with ownContext (the movie's security context
  // is its own, not its loader's as for loaded bytes), also every sound that content of that context started.
  void stopMovieSounds(ScriptPlayer* movie, bool ownContext);
  // Audio sources of clips (player_sound.cpp): a legacy object's (a net stream's sound, or a microphone of
  // the player's table; null for any other), and the clip's source replaced (null detaches): the current one
  // is let go first, the new one started, and a clip whose source was replaced or removed gets a new audio
  // stream record at the mixer's output rate.
  ClipAudioSource* audioSourceOf(ScriptObject* object);
  void attachClipAudio(ScriptThread* clip, ClipAudioSource* source);
  // How the stream library finds the audio source of a legacy net stream object (kind 16).
  using StreamAudioSourceFinder = ClipAudioSource* (*)(ScriptObject* stream);
  static void setStreamAudioSourceFinder(StreamAudioSourceFinder finder);
  // Clearing and stopping (player_clear.cpp).
  void clearPlayer(bool resetSecurity);
  void stopPlaying();
  void flushSharedObjects();
  // Levels (player_clear.cpp). Levels above kMaxOpenLevel are the player's own: loading into one needs the
  // caller's permission, else the answer is null.
  static constexpr int32_t kMaxOpenLevel = 2130706428;
  // The movie of a level (the root movie is level 0), null when there is none.
  ScriptPlayer* findLayer(int32_t level) const;
  // The movie of a level, created right after the root movie or reused (reset for the new movie unless
  // `keep`); loading into level 0 without `keep` clears the player first when the root movie has content.
  ScriptPlayer* loadIntoLevel(DisplayListPart* displayList, int32_t level, bool keep, bool permitted);
  // The movie a stream load into `level` feeds: an auxiliary player of that layer, else the level's movie,
  // made on the main display list when the level has none (an open level only).
  ScriptPlayer* levelLoadTarget(int32_t level);
  // Level 0 clears the player; another level's movie leaves the chain and is unloaded; unknown levels are
  // ignored.
  void removeLayer(int32_t level);
  // "instance" and the next counter value, for an unnamed placed node.
  std::string nextInstanceName();
  // The target text of a timeline, '.' or '/' separated; flags bit 0 ends the walk also at a node with
  // placement flag 7. Empty without a timeline.
  std::string getTargetPath(ScriptThread* timeline, char separator, uint32_t flags);
  // The text of a node's name; false when the name is not a string (the path then shows "?").
  virtual bool nodeNameText(const SObject* node, std::string* out);
  // 0 while the player shuts down, else the root movie's SWF version.
  int32_t contentVersion() const override;
  // What the image code asks of the player (image_host.h). The size check keeps every decoder to
  // bitmapSizeAllowed; a halt comes from corrupt image data and stops the frame step.
  int32_t checkImageSize(int32_t width, int32_t height) override;
  void halt() override;
  BitmapCache* imageCache() override { return bitmapCache.get(); }
  int processorCount() override;
  // What the display-video decoders ask of the player (video_host.h).
  bool isGpuRendering() override;
  // The software-only count: suspendGpu(false) raises it, suspendGpu(true) lowers it while it is positive.
  // While it is not zero the windows draw in software, also into a GPU display context's stage surface.
  void suspendGpu(bool enable);
  int32_t softwareOnlyCount() const { return softwareOnly_; }
  bool stageSize(int32_t* width, int32_t* height) override;
  host::CriticalSection& globalCriticalSection() override;
  host::BackgroundThreadManager* backgroundWorkers() override;
  bool halted = false;
  bool isRootPlayer() const { return rootPlayer == this; }
  ::Telemetry* telemetryObject() const { return telemetry_.get(); }
  // The player's own telemetry metrics, null without a session.
  diag::TelemetryPlayerMetrics* playerTelemetryObject() const { return playerTelemetry_.get(); }
  NodeHost* nodeHost() const { return nodeHost_.get(); }
  // What buttons ask of the player (player_hosts.h), and a button showing a state (through the
  // placement for legacy buttons; nothing for a clip acting as a button or an unchanged state without
  // force).
  ButtonHost* buttonHost() const { return buttonHost_.get(); }
  void setButtonState(SObject* node, int32_t state, bool force);
  // The player's one bridge to the first script engine, over the player as its host (player_hosts.h).
  LegacyBridge* legacyBridge() const { return legacyBridge_.get(); }

  // ---- support operations (player_support.cpp)
  // The shared ramp of a gradient with one more use (null without a ramp table), and the release of a use.
  const uint32_t* acquireGradientRamp(const GradientRecord& gradient, int interpolation, uint8_t spreadCode);
  void releaseGradientRamp(const uint32_t* ramp);
  // The root movie's frame rectangle in stage pixels (twips / 20, truncated): the stage that planes behind
  // the display list are fitted to. False until the root movie's header has been read.
  bool movieRect(SRECT* out) const;
  // The render hold that the render and bitmap code consult: flag 0 adds one, any other takes one away
  // (never below 0).
  void changeRenderHold(int32_t flag);
  // True unless both URLs are equal once percent-decoded (version-10 rules), without one trailing "/" and
  // without an explicit default port (":80" for "http:", ":443" for "https:").
  static bool urlsDiffer(const char* a, const char* b);
  // The platform's own permission for the camera (0) or the microphone (1). No device access is ever
  // granted behind the operating system's back: a platform without the devices answers false.
  virtual bool platformDeviceAccess(int32_t device) { return false; }
  // The platform's permission service for a device resource (device_permissions.h): the status as a
  // constant-string index, or -1 where the platform has no service (the media natives then answer from the
  // devices' own settings); a request whose `answered` gets the status once on the player's thread (also
  // during the call), or null without a service.
  virtual int32_t devicePermissionStatus(int32_t type) { return -1; }
  virtual std::unique_ptr<DevicePermissionWait> requestDevicePermission(
      int32_t type, std::function<void(int32_t status)> answered) {
    return nullptr;
  }

  // ---- the heap's memory-status listener
  void onMemoryStatus(QZgc::MemoryStatus oldStatus, QZgc::MemoryStatus newStatus) override {
    memoryStatusChanged(oldStatus, newStatus);
  }

  // ---- MovieHost
  ScriptPlayer* rootMovie() const override { return rootMovie_; }
  // The timelines' placement records build the player's display list (player_hosts.h).
  TagSink* tagSink() override { return tagSink_ ? tagSink_.get() : MovieHost::tagSink(); }
  ::Telemetry* telemetry() override { return telemetry_.get(); }
  // The font manager of the parts' text engine (none without one).
  void* fontManager() override;
  bool isClosing() const override { return shuttingDown || quitRequested; }
  // A stopped player starts no timeline stream.
  bool playerStarted() const override { return playing; }
  double soundBufferSeconds() const override { return soundBufferTime; }
  void stopCharacterSounds(const CharacterDef* sound) override {
    if (globals && globals->soundMixer) globals->soundMixer->stopCharacter(sound);
  }
  // Sound (player_sound.cpp): channels go to the platform globals' mixer, which is made for the first one.
  bool addSoundChannel(CSoundChannel* channel, int32_t version) override;
  std::unique_ptr<TimelineStreamAudio> createStreamAudio(const ScriptThread* timeline) override;
  // The timelines' stream audio players take the display chains' and the global sound transform anew.
  void refreshStreamAudioTransforms();
  // The stream audio players that take the timeline's chain transform take none from now on.
  void forgetStreamAudioTimeline(const ScriptThread* timeline);
  void registerStreamTimeline(ScriptThread* t) override;
  void stopStreamSound(ScriptThread* t) override;
  SoundXform soundTransform() const override { return globalSoundXform; }
  bool soundPaused() const override { return soundPaused_.load(std::memory_order_acquire); }
  bool soundMuted() const override { return soundMuted_.load(std::memory_order_acquire); }
  std::unique_ptr<SoundDecompressor> createSoundDecompressor(uint32_t format) override;
  // The platform player's decoder for a format code (none on this platform).
  virtual std::unique_ptr<SoundDecompressor> platformSoundDecompressor(uint32_t format) { return nullptr; }
  // Binds the display decoder of an embedded video stream's codec to its placed node; the platform player
  // has the decoders (none here).
  virtual void createEmbeddedVideo(SObject* node) {}
  void noteSoundActive(bool active) override;
  host::CriticalSection* soundDataLock() override;
  double currentTimeMillis() override { return currentTimeMs(); }
  void registerTimeline(ScriptThread* t) override;
  void unregisterTimeline(ScriptThread* t) override;
  size_t timelineCount() const { return timelineSlots_.size(); }
  // Every timeline's legacy script object, traced through its timeline (movie_clip_object.h).
  MovieClipScriptObject* createLegacyObject(ScriptThread* t) override;
  // A placed clip's node leaves its parent's node (stage_coordinates.cpp).
  void removeChildNode(ScriptThread* parent, ScriptThread* child, bool exact) override;
  // What a clip that another node replaces keeps (clip_loads.cpp).
  bool describeChildNode(ScriptThread* child, ClipSnapshot* out) override;
  void traceLegacyObject(QZgc::GC* collector, MovieClipScriptObject* object) override;
  void clearLegacyObject(MovieClipScriptObject* object) override;
  // The display list the timelines place into (player_hosts.h).
  PlacementHost* placement() override { return placementHost_.get(); }
  // The VM core is made on first use through the parts (with the debugger switch on, as for a movie's
  // first script); a core that could not be made is not asked for again, and the player plays on without.
  ScriptVm* ensureScriptVm() override;
  // The control tags (ScriptLimits, EnableDebugger2, DebugID).
  // The one call-depth limit: event propagation and the first engine's calls both count against it.
  void setMaxRecursionDepth(int32_t depth) override;
  void setScriptTimeout(int32_t milliseconds) override { setScriptTimeLimit(milliseconds); }
  int32_t debuggerEnablingKind() const override { return debuggerKind; }
  void setDebuggerEnablingKind(int32_t kind) override { debuggerKind = kind; }
  bool debuggerAvailable() const override { return debuggerAgent != nullptr; }
  bool debuggerEnabled() const override { return debuggerAgent && debuggerAgent->enabled(); }
  void enableDebugger(const char* passwordDigest) override {
    if (debuggerAgent) debuggerAgent->enable(passwordDigest);
  }
  void debugIdArrived(ScriptPlayer* movie) override {
    if (debuggerAgent) debuggerAgent->debugIdArrived(movie);
  }
  // onClipEvent actions (clip_action_hooks.cpp): the placement's record into the timeline, the records an
  // event selects queued on the action lists, and an input event sent to every timeline (with bit 0 of
  // `update`, queued actions run and one play tick follows at once); true when a timeline queued a handler.
  void loadClipActions(ScriptThread* t, const PlaceInfo& info) override;
  bool runClipActions(ScriptThread* t, uint32_t event, uint8_t key, bool useFourthList,
                      ActionList* list) override;
  virtual bool broadcastClipEvent(uint32_t event, uint32_t update);
  // What the movie loads ask of the player (player_hosts.h).
  LoadHost* loadHost() const { return loadHost_.get(); }

  // ---- action contexts and the security contexts of queued code (action_contexts.cpp)
  // A timeline's queued code runs under its root movie's context; a context that defers to the root runs
  // under the root movie's when that is of version 7 or later and of the same domain (outside single-context
  // mode).
  QZgc::GCObject* legacySecurityContext(ScriptThread* t) override;
  QZgc::GCObject* effectiveSecurityContext(QZgc::GCObject* context) override;
  uint8_t securityContextFlag(QZgc::GCObject* context) override;
  // The movie's entries of the four lists and of every running context are neutralised, the contexts'
  // timelines that are the movie cleared, and its security record forgotten.
  void forgetMovie(ScriptPlayer* movie) override;
  bool legacyActionsRunning() const override { return contextNesting > 0; }
  CharacterDef* findRegisteredFont(ScriptPlayer* movie, const std::string& name, bool define4) override {
    return avmCore ? avmCore->registeredFont(movie, name, define4) : nullptr;
  }
  int32_t stackTop(int stack) override;
  int32_t reserveStackSlots(int stack, uint32_t count) override;
  void releaseStackSlots(int stack, int32_t top) override;
  ScriptAtom* stackSlot(int stack, int32_t index) override;
  QZgc::GCObject* createScopeObject() override;
  void outermostContextEnded() override;
  LegacySecurityContexts securityRecords;
  bool singleContextMode = false;
  // ---- movies' security contexts and imports (movie_security.cpp, movie_imports.cpp)
  // A movie's context is its record (above); the version, exact-domain use and domain comparison are the
  // record's. An import URL is classified for the movie's URL; the auxiliary players are the layer list. The
  // cross-domain check of an import is answered on the player's queue: the same domain allows, any other is
  // refused (a cross-domain policy would be needed, and there is no network layer to fetch one).
  QZgc::GCObject* movieSecurityContext(ScriptPlayer* movie) override;
  // The URL checks' view of a movie's context: the security layer's context admission gave it, else the
  // classification of the movie's URL (or of `url` when it is given) alone.
  std::shared_ptr<UrlSecurityContext> movieUrlContext(ScriptPlayer* movie, const std::string* url = nullptr);
  // The two movies' contexts share the exact domain (or the superdomain without `exact`).
  bool sameMovieDomain(ScriptPlayer* a, ScriptPlayer* b, bool exact);
  // The player's trust test for a request of the movie's code: its context is the application sandbox's or
  // trusted (exempt from the administrator's restrictions). No permission flag of the player grants it
  // here: this player keeps none.
  bool passesTrustTest(ScriptPlayer* movie);
  // The player's diagnostic reporter: console message `id` of type `category` (console_messages.h), to the
  // error report and a connected debugger as the security layer's console routes it; nowhere without one.
  void reportDiagnostic(int32_t category, int32_t id);
  // Admission: the movie's script-VM switch and its security context from the security layer's table
  // (movie_admission.cpp).
  bool admitMovie(ScriptPlayer* movie) override;
  SecurityServices* securityServices() const { return security_.get(); }
  // The objects polled once per frame and told of pause and resume (player_service_list.h).
  PlayerServiceList& services() { return services_; }
  int32_t securityContextVersion(QZgc::GCObject* context) override;
  bool usesExactDomains(QZgc::GCObject* context) override;
  bool sameSecurityDomain(QZgc::GCObject* a, QZgc::GCObject* b) override;
  int32_t checkNavigateUrlScheme(ScriptPlayer* movie, const std::string& url, int purpose) override;
  ScriptPlayer* findAuxiliaryPlayerByUrl(ScriptPlayer* contextOf, const std::string& url) override;
  ScriptPlayer* findAuxiliaryPlayerByLayer(int32_t layer) override;
  void queueImportCheck(ImportCheck* check) override;
  // The exporter of an import becomes a new auxiliary player at the next layer (above the open levels),
  // loaded through the load road with the target "_level" and that layer; its layer, or -1 when no load
  // could be made. Without the network layer only local files and files under the application root load
  // (local_file_load.h); an "app:" path that leaves the root is refused.
  int32_t loadImportMovie(const std::string& url, const std::string& baseUrl, ScriptPlayer* contextOf,
                          ScriptPlayer* requester) override;
  // A refused request's security error or event, with the requesting root URL and the URL it asked for: a
  // cross-domain import the check refused, a URL the scheme check refused with a violation. The script
  // engines raise it; a player without them reports nothing.
  virtual void reportSecurityError(const std::string& rootUrl, const std::string& url) {}
  // The application root path that "app:" URLs name files under; empty when there is none.
  std::string applicationRootPath;
  // The layer the next auxiliary player takes.
  int32_t nextAuxiliaryLayer = kMaxOpenLevel + 1;
  // A new auxiliary player at `layer` for a load of `url` with the request flags (0x1000 an event sound,
  // 0x800 a streaming sound): the layer list holds it until it is removed.
  ScriptPlayer* createAuxiliaryPlayer(int32_t layer, const std::string& url, uint32_t requestFlags);
  // The auxiliary player at `layer` leaves the layer list and is unloaded; nothing when there is none.
  void removeAuxiliaryPlayer(int32_t layer);

  // ---- ClickTagNotifier: the player's event listeners are told, in order.
  void notifyClickTag(const char* text) override;

  // ---- String16Owner
  QZgc::GC* collector() override { return gc; }
  StringRep16* emptyString16() override { return emptyText; }
  StringRep16* internString16(StringRep16* s) override;

  // ---- members (in declaration order; the Parts of the player that fill them come later)
  PlatformGlobalsPtr globals = nullptr;
  QZgc::GC* gc = nullptr;
  CorePlayer* rootPlayer = nullptr;
  std::unique_ptr<PlayerVm> avmCore;
  std::unique_ptr<ComponentFactory> componentFactory;
  std::unique_ptr<PlayerDebugger> debugger;
  DebuggerAgent* debuggerAgent = nullptr;  // counted
  // Which kind of movie may enable the debugger: 2 undecided, 0 legacy content, 1 script-VM content.
  int32_t debuggerKind = 2;
  int32_t maxRecursionDepth = 0;
  std::unique_ptr<GradientRampTable> gradientRampTable;
  std::unique_ptr<DisplayListPart> mainDisplayList;
  std::vector<DisplayListPart*> displayLists;  // main first
  ScriptPlayer* layerMovies = nullptr;
  std::unique_ptr<IntervalManager> intervals;
  std::unique_ptr<ShaderJobManager> shaderJobs;
  // The background thread of File's asynchronous operations (storage/files), made on first use.
  std::unique_ptr<PlayerPart> fileJobs;
  // The player's shared work queue for asynchronous work: made, bound to this player, at the first call
  // after none or after the last one stopped (an idle queue stops itself), so the caller always gets a live
  // one. Kept by its request id, since the registry deletes a stopped queue. Player's thread.
  WorkerThread* sharedWorkQueue();
  // The idle wait of the next shared queue this player makes (tests shorten it).
  uint32_t sharedWorkQueueIdleWaitMs = 10000;
  // The external interface's callback registry (legacy/xml/external_interface.h), made on first use.
  std::unique_ptr<ExternalCallbackRegistry> externalInterfaceRegistry;
  EditTextTable editTextTable{15, StringHashTable::kOwnsKeys};
  std::unique_ptr<StringHashTable> changedVariables;
  PlatformCriticalSection soundLock;
  PlatformCriticalSection secondLock;
  int32_t frameQuality = 1;
  int32_t framesSinceQualityChange = 1000;
  bool autoQuality = false;
  bool bestQuality = false;
  bool linearQuality = false;
  // The three mouse buttons (primary, secondary, middle); this platform's pointer has the primary one only.
  bool mouseButtonDown = false;
  bool rightButtonDown = false;
  bool middleButtonDown = false;
  bool anyMouseButtonDown() const { return mouseButtonDown || rightButtonDown || middleButtonDown; }
  URLRequest* urlRequestsHead = nullptr;
  URLRequest* urlRequestsTail = nullptr;
  URLRequest* urlRequestCurrent = nullptr;
  // The shell's choice of loader for the loads the request queue starts (a legacy movie's loadMovie,
  // LoadVars, XML and MovieClipLoader); none: such loads find no loader. Not owned.
  LoadServices* streamLoadServices = nullptr;
  // The movie-clip loads that completed and wait for their onLoadInit (legacy_loads.h).
  std::unique_ptr<LoadInitQueue> loadInits;
  std::unique_ptr<LegacyObject> placeholderObject;
  int32_t busyCount = 0;
  uint16_t callDepth = 0;
  int32_t playStepDepth = 0;
  PlatformCriticalSection asyncLock;
  MessageQueue asyncMessages;  // guarded by asyncLock
  QZgc::GCObject* currentSecurityContext = nullptr;
  QZgc::GCObject* secondSecurityContext = nullptr;
  bool deferredRequestPending = false;
  char* deferredRequestText1 = nullptr;  // owned (system allocator)
  char* deferredRequestText2 = nullptr;
  bool deferredRequestFlag = false;
  std::unique_ptr<TouchPointMap> touchPoints;
  std::unique_ptr<PointerInput> pointerInput;  // the player's pointer dispatch (player_pointer.h)
  std::unique_ptr<StringHashTable> propertyNames;
  uint32_t lifecycleState = 0;
  bool paused = false;
  // Copies of the paused and sound-muted flags for other threads (the sound device's, the file workers).
  std::atomic<bool> soundPaused_{false};
  std::atomic<bool> soundMuted_{false};
  std::atomic<int32_t> runningFileWorkers_{0};
  std::atomic<bool> resumeFromPauseRequested_{false};
  // SoundMixer.soundTransform.
  SoundXform globalSoundXform;
  // The timelines' stream audio players (made and destroyed on whichever thread plays a stream's audio).
  friend class TimelineStreamAudioPlayer;
  host::TMutex streamAudioLock_;
  std::vector<TimelineStreamAudioPlayer*> streamAudioPlayers_;
  bool throttled = false;
  bool shuttingDown = false;
  // Stopped after a fatal error: no event is dispatched any more.
  bool aborted = false;
  void setAborted(bool on) { aborted = on; }
  // Compatibility switch, off by default: an asynchronous error whose thrown value is no object (a string, a
  // number) stops the player as older players did, instead of being reported as an uncaught error.
  bool abortOnNonObjectAsyncError = false;
  std::unique_ptr<SettingsManager> settings;
  std::unique_ptr<CameraManager> cameras;
  std::unique_ptr<MicrophoneInstanceManager> microphones;
  std::unique_ptr<SharedObjectList> sharedObjects;
  uint16_t callDepthLimit = 256;
  bool quitRequested = false;
  bool quitHandled = false;
  bool inTimerDispatch = false;  // the interval timers are being dispatched
  bool clearing = false;         // clearPlayer runs
  int32_t instanceCounter = 0;   // automatic instance names
  ScriptPlayer* versionMovie = nullptr;
  ScriptPlayer* strictModeMovie = nullptr;
  std::unique_ptr<StrictModeManager> strictMode;
  // The cached script-version index of the running code (-1 not computed); the strict-mode scope's exit
  // forgets it.
  int32_t scriptVersionIndex = -1;
  // The strict-mode scope does not look for the movie holding the running code.
  bool codeMovieLookupDisabled = false;
  // Collections the player's collector has finished sweeping.
  int32_t collectionCount = 0;
  int32_t renderHoldCount = 0;
  std::unique_ptr<LegacyObject> readAccessor;
  std::unique_ptr<LegacyObject> writeAccessor;
  std::unique_ptr<AssetCache> assetCache;
  std::unique_ptr<AssetCache> assetCache2;
  StringRep16* emptyText = nullptr;
  ScriptAtom constantNames[kConstantNameCount] = {};
  ScriptAtom booleanNames[2] = {};
  ScriptAtom eventNames[kEventNameCount] = {};
  std::unique_ptr<NetworkDetector> networkDetector;
  std::unique_ptr<GameInput> gameInput;
  int32_t maxSwfVersion = 78;
  std::vector<std::string> pathList;
  std::unique_ptr<NetMonitor> netMonitor;
  uint32_t renderModeValue = kRenderAuto;
  bool renderModeKnown = false;
  int32_t videoActivity = 0;
  int32_t soundActivity = 0;
  bool closed = false;
  bool closeRequested = false;
  bool gpuOutOfMemoryNotified = false;
  bool limitFrameRate = true;
  bool depthAndStencilResult = false;
  bool depthAndStencilKnown = false;
  // The descriptor's depthAndStencil value in render mode "direct", when it names one.
  std::optional<bool> descriptorDepthAndStencil;
  int32_t creationTime = 0;
  // The play tick's state.
  int32_t statsStartTime = 0;
  int32_t renderStartTime = 0;
  int32_t framesPlayed = 0;
  int32_t framesSkipped = 0;
  uint64_t peakHeapBytes = 0;
  int32_t lastHeapSampleTime = 0;
  int32_t lastStatsReportTime = 0;
  int32_t renderMsTotal = 0;
  int32_t scriptMsTotal = 0;
  int32_t slowFrames = 0;
  int32_t fastFrames = 0;
  int32_t qualitySamples = 0;
  double frameClock = 0;
  double nextFrameDue = 0;
  int32_t tickTime = 0;
  int32_t framesToPlay = 0;
  RunningAverage frameIntervals;
  RunningAverage scriptTimes;
  RunningAverage renderTimes;
  int32_t lastFrameTime = 0;
  int32_t lastRenderTime = 0;
  int16_t frameDivisor = 8;
  int32_t renderSkipInterval = 0;
  int32_t nextAdaptCheck = 0;
  ScriptThread* soundSyncThread = nullptr;
  bool playing = false;
  bool frameClockStarted = false;
  // The first frame was shown (set once); the one-frame switch of the configuration and the mode it gives a
  // root movie of one frame; the clock time of `start`.
  bool firstFrameShown = false;
  bool oneFrameSwitch = false;
  bool oneFrameMode = false;
  int32_t startTime = 0;
  int32_t pointerState = -1;
  bool inBlockingNetworkCall = false;
  bool lowMemoryCleanupPending = false;
  bool handlerMasksStale = false;
  int32_t soundSyncRing[5] = {};
  int32_t soundSyncIndex = 0;
  SPOINT pointerPosition{0, 0};
  DisplayListPart* pointerDisplayList = nullptr;
  // Mouse input as the View gates and marks it: the input switch and the modal overlay (either drops a
  // move or a press), the pressed flag of an accepted press (a release needs it), the user-gesture flag
  // (set only while a release, a double click or a key is handled), the platform's button-down byte (set
  // when press handling ends, cleared when release or double-click handling ends), and the pan of zoomed
  // content by a press on nothing with its origin in view pixels.
  bool inputEnabled = true;
  bool modalOverlay = false;
  bool mousePressed = false;
  bool userGesture = false;
  // The end (platform milliseconds) of the window in which script may read the clipboard, opened by a paste
  // key for its dispatch; -1 when closed.
  int64_t clipboardAccessUntil = -1;
  static constexpr int32_t kClipboardWindowMs = 15000;
  bool buttonDownByte = false;
  bool panning = false;
  SPOINT panOrigin{0, 0};
  // The platform allows a mouse lock (in full screen only).
  bool mouseLockAllowed = false;
  bool updateAfterEventRequested = false;
  // Text without a byte-order mark is read and written in the system code page instead of UTF-8
  // (System.useCodePage).
  bool useCodePage = false;
  // The windows outline each region they redraw, in their redraw-region colour (showRedrawRegions).
  bool showRedrawRegions = false;
  // The software-only count (suspendGpu).
  int32_t softwareOnly_ = 0;
  // Turns the outlines on or off, every window's outline colour becoming `color` made opaque.
  void setRedrawRegionOutline(bool on, uint32_t color);
  std::unique_ptr<NetworkServices> network;
  // Made by the first legacy XML socket connect.
  std::unique_ptr<XmlSocketConnects> xmlSocketConnects;
  // Made by the first NetConnection connect.
  std::unique_ptr<NetConnectionLayer> netConnections;
  // Made by the first local-connection connect or send.
  std::unique_ptr<LocalConnectionLayer> localConnections;
  // The file references' manager, made on first use over the platform's dialogs (none are shown here: every
  // browse ends as "cancel"); the network part polls it every idle step.
  FileReferenceManager* fileReferenceManager();
  // What the cores' load and save workers see of the player (file_workers.h); it outlives the manager.
  std::unique_ptr<FileWorkerHost> fileWorkers;
  std::unique_ptr<FileReferenceManager> fileReferences;
  std::unique_ptr<FileDialogs> fileDialogs;
  std::unique_ptr<MediaComponents> mediaComponents;
  std::unique_ptr<BitmapCache> bitmapCache;
  std::unique_ptr<DeviceGlyphCache> glyphCache;
  std::vector<PlayerEventListener*> eventListeners;  // not owned
  // Timelines with a frame stream, for the sound synchronisation (not owning; a timeline leaves when it is
  // destroyed).
  std::vector<ScriptThread*> soundStreamTimelines;
  // Access modes: 0 "all", 1 "internal", 2 "none"; script access 0 (not set, counts as "sameDomain"),
  // 1 "always", 2 "never", 3 "sameDomain".
  int32_t networkingMode = 0;
  int32_t scriptAccessMode = 0;
  bool allowFullScreen = true;
  bool allowFullScreenInteractive = true;
  // Requested window names and their private names, newest first.
  std::vector<std::pair<std::string, std::string>> windowNames;
  // Lifecycle: the frame timer's interval and outstanding starts, the video frame-rate cap, the cached
  // script time limit (0 not computed), the player's platform threads.
  int32_t videoFrameRateCap = 0;
  int32_t frameIntervalMs = 1;
  int32_t frameTimerCount = 0;
  int32_t scriptTimeLimitMs = 0;
  // The debugging tool asked that a long-running script never bring up the script-stuck dialog.
  bool disableScriptStuckDialog = false;
  host::ThreadList threads;
  // The full-screen source rectangle in pixels (empty when unset).
  SRECT fullScreenSourceRect;
  // The mouse drag: the dragged node (kept by the player's root), its anchor in view pixels and the
  // limits of its position in its parent's twips (empty when unbounded).
  SObject* dragNode = nullptr;
  bool dragInProgress = false;
  SPOINT dragAnchor{0, 0};
  SRECT dragBounds;
  // Keyboard: the last key, the keyboard focus (the node, re-read on use), the application-active flag.
  VexilKey lastKey;
  bool applicationActive = true;
  SObject* focusedObject = nullptr;  // cleared by the display list when the node is destroyed
  // The display object whose context menu opens (held: the player's memory is a root).
  QZgc::GCObject* contextMenuOwner = nullptr;
  bool lowerKeyboardRequested = false;
  bool fullScreenKeyboardBlocked = false;
  // Some node asked for a cached surface: the window runs the surface passes.
  bool cachedSurfacesUsed = false;

 protected:
  // `root` null makes the player its own root. Called by the platform player's constructor only.
  CorePlayer(PlatformGlobalsPtr globals, QZgc::GC* gc, CorePlayer* root);

 private:
  std::optional<int32_t> timerJitterMicros_;
  int64_t sharedWorkQueueId_ = 0;
  class NameSweeper;
  friend class NameSweeper;

  static constexpr uint32_t kOffscreen = 1;
  static constexpr uint32_t kInBackground = 2;
  static constexpr uint32_t kForcedPause = 4;
  void setLifecycleBit(uint32_t bit, bool on) {
    lifecycleState = on ? lifecycleState | bit : lifecycleState & ~bit;
  }
  // The activity counter change under the second lock; answers the hint for the platform.
  void changeActivity(int32_t* counter, bool started);

  void construct();
  void createRootMovie();
  void internConstants();
  uint32_t readRenderMode();
  // The name table: the slot of a text (its own, or where it would go), insertion and rehash.
  int32_t findNameSlot(const char16_t* units, uint32_t length, int32_t hash);
  ScriptAtom insertName(StringRep16* s, int32_t slot);
  void rehashNames(int64_t capacity);
  // The names whose strings are unmarked leave the table.
  void sweepNames();
  // Cuts every timeline but `keep` loose from the player: movies are torn down first, and none of them
  // calls the player again when the collector finalizes it later.
  void clearTimelines(ScriptThread* keep);
  // Sound synchronisation of the idle step; true when it decided (with framesToPlay set).
  bool synchroniseToSound(bool* due);
  void correctSoundLateness(const StreamSyncState& stream);
  void refreshButtons();

  ScriptPlayer* rootMovie_ = nullptr;
  ScriptObject* globalObject_ = nullptr;  // kept by the player's conservative root
  // The host of the player's display nodes, attached to its collector for the player's life.
  std::unique_ptr<NodeHost> nodeHost_;
  std::unique_ptr<PlacementHost> placementHost_;
  std::deque<CSoundChannel*> finishedSounds_;
  std::unique_ptr<LoadHost> loadHost_;
  std::unique_ptr<TagSink> tagSink_;
  std::unique_ptr<ButtonHost> buttonHost_;
  std::unique_ptr<ActionsWorker> actionsWorker_;
  std::unique_ptr<DragManager> dragManager_;
  std::unique_ptr<host::CTFileManager> fileManager_;
  std::unique_ptr<host::CTFileManager> fileManager2_;
  std::unique_ptr<LegacyEngine> legacy_;
  std::unique_ptr<LegacyHost> legacyHost_;
  std::unique_ptr<LegacyBridge> legacyBridge_;  // after its host: destroyed first
  PlayerServiceList services_;                  // before the parts that register in it: destroyed after them
  std::unique_ptr<SecurityServices> security_;
  std::unique_ptr<String16Table> strings16_;
  std::unique_ptr<HashTable> hashTable1_;
  std::unique_ptr<HashTable> hashTable2_;
  std::unique_ptr<NameSweeper> gcCallback_;
  ActionList* actionLists_[4] = {};         // collected, kept by the player's root
  StringRep16** nameTableSmall_ = nullptr;  // 100 slots (FixedMalloc)
  uintptr_t* nameTable_ = nullptr;          // 0 empty, 1 deleted, else string | filter bits (FixedMalloc)
  int32_t nameCapacity_ = 0;
  int32_t nameCount_ = 0;
  int32_t nameDeleted_ = 0;
  bool namesDue_ = false;  // from a sweep's presweep until its names are judged
  std::unique_ptr<diag::TelemetryTransport> telemetryTransport_;
  std::unique_ptr<::Telemetry> telemetry_;
  std::unique_ptr<diag::TelemetryPlayerMetrics> playerTelemetry_;
  // Every timeline of the player in the order they were made, not owning: a timeline that is destroyed leaves
  // a null in its slot (so leaving costs the same however many timelines there are), and the slots are packed
  // again once they are mostly empty and no walk over them runs. timelineSlots_ maps each timeline to its
  // slot. A walk over a copy that a handler may change meanwhile (the frame pass, clip events) skips an entry
  // whose slot no longer holds it: a timeline made meanwhile takes a new slot, one destroyed meanwhile left a
  // null.
  std::vector<ScriptThread*> timelines_;
  std::unordered_map<ScriptThread*, size_t> timelineSlots_;
  int32_t timelineWalks_ = 0;
  // While one lives the slots are not packed.
  struct TimelineWalk {
    explicit TimelineWalk(CorePlayer* p) : player(p) { player->timelineWalks_++; }
    ~TimelineWalk() {
      player->timelineWalks_--;
      player->packTimelines();
    }
    CorePlayer* player;
  };
  bool timelineStillAt(size_t slot, ScriptThread* t) const {
    return slot < timelines_.size() && timelines_[slot] == t;
  }
  void packTimelines();
  bool oomListening_ = false;
  bool tornDown_ = false;
  bool vmCoreRefused_ = false;
  bool actionPassRunning_ = false;
  void runActionPass();
  void runListsOnce();
  ActionScriptStack* contextStack(int stack) const;
};

// ---- implementation ----

template <typename Work>
bool CorePlayer::enter(Work&& work) {
  if (isCloseRequested()) {
    closeProtected();
    return false;
  }
  QZgc::GC* collector = gc;
  PlayerVm* vm = avmCore.get();
  return QZgc::runEntry([&] {
    QZgc::GCEnterGuard guard(collector);
    if (vm) vm->enterScope();
    // The work may destroy the player (and its VM core with it).
    struct Leave {
      CorePlayer* player;
      PlayerVm* vm;
      ~Leave() {
        if (vm && PlatformGlobals::isLivePlayer(player)) vm->leaveScope();
      }
    } leave{this, vm};
    work();
  });
}

template <typename Work>
bool CorePlayer::enterUnlessInside(Work&& work) {
  if (QZgc::EnterFrame::current() != nullptr) return false;
  return enter(std::forward<Work>(work));
}

}  // namespace coreplayer
