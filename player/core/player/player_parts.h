// The neighbours of the core player whose own subsystems are built later (timers, settings, media devices,
// shared objects, the debugger, the script VM core, the display list, the first script engine, telemetry),
// each seen through the few operations the core player calls on it. `PlayerParts` makes them while the player
// is constructed; its defaults are inert stand-ins. A subsystem that lands replaces its stand-in by deriving
// its real object from the interface here (or by changing the member's type), and the platform player hands
// the factory in through the platform globals. Nothing here is collected: every part is owned by the player
// (`std::unique_ptr`) and destroyed in the teardown's order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "diag/telemetry/telemetry_config.h"
#include "diag/telemetry/telemetry_transport.h"
#include "net/platform/certificate_services.h"
#include "net/platform/datagram_transport.h"
#include "net/platform/listening_transport.h"

class Telemetry;

namespace diag {
class TelemetrySampler;
}
namespace QZgc {
class GC;
class GCObject;
class RCObject;
}  // namespace QZgc
namespace korvex {
class AvmCore;
class ClassClosure;
class WorkerIsolate;
class Toplevel;
class ScriptObject;
}  // namespace korvex
namespace host {
class CTFileManager;
}

namespace coreplayer {

class BitmapCache;
struct CharacterDef;
class CameraClassImpl;
class CameraInstance;
class ConsoleMessageHost;
class CorePlayer;
class CursorManager;
class ClipAudioSource;
class ClipboardPeer;
class FileDialogs;
class FileReferenceManager;
class FileWorkerHost;
class CSoundChannel;
class DisplayListPart;
class ScriptPlayer;
class ScriptObject;
class ScriptThread;
class ScriptVm;
class NodeTextField;
class PlatformCapabilities;
class PlatformFontService;
class FontEngine;
class MicrophoneClassImpl;
class SObject;
struct URLRequest;

class PlayerPart {
 public:
  virtual ~PlayerPart() = default;
};

// The external interface's callback registry as the core player sees it (legacy/xml makes it on first
// use): a movie whose content goes takes the callbacks it registered with it.
class ExternalCallbackRegistry : public PlayerPart {
 public:
  virtual void movieUnloaded(ScriptPlayer* movie) {}
};

// Interval timers of the player: those faster than the frame rate between frames, the due ones in a frame.
class IntervalManager : public PlayerPart {
 public:
  virtual void fireFastTimers() {}
  virtual void fireDueTimers() {}
  // The player's quit and reset: every timer goes.
  virtual void removeAll() {}
};
// The player settings manager (settings_manager.h).
class SettingsManager;
// The player's camera instances, stepped every idle step; true when a picture was delivered.
class CameraManager : public PlayerPart {
 public:
  virtual bool poll() { return false; }
  virtual void reset() {}
  // The instance of one of the player's legacy Camera objects; null for any other value.
  virtual CameraInstance* findCamera(uintptr_t value) { return nullptr; }
};
// The player's microphones (microphone_instances.h).
class MicrophoneInstanceManager;
class SharedObjectList : public PlayerPart {
 public:
  // Writes the shared objects out; the frame pass passes reason 2.
  virtual void flush(int reason) {}
  // The root player's list closes when the player is cleared.
  virtual void close() {}
  // The collector is about to sweep: entries whose script object or owner will be collected are released.
  virtual void releaseUnreachable(QZgc::GC* gc) {}
  // The collector is about to free an object: entries whose script object or owner it is are released.
  virtual void releaseFor(void* object) {}
};
class NetMonitor : public PlayerPart {};
// The game-input manager: its frame update publishes and retires controllers and applies their values.
class GameInput : public PlayerPart {
 public:
  virtual void poll() {}
};
class NetworkDetector : public PlayerPart {};
// The sorted map of touch point states.
class TouchPointMap : public PlayerPart {};
// Gradient colour ramps of the renderer, shared by equal gradients and counted by use (player_support.cpp).
// The colour records that hold a ramp share the table with the player: the collector may finalise their nodes
// after the player has gone.
class GradientRampCache;
class GradientRampTable : public PlayerPart {
 public:
  GradientRampTable();
  ~GradientRampTable() override;
  GradientRampCache& ramps() { return *ramps_; }
  const std::shared_ptr<GradientRampCache>& shared() const { return ramps_; }

 private:
  std::shared_ptr<GradientRampCache> ramps_;
};
// The signed library cache, made with its name. The stand-in holds nothing: its size is 0 and a trim
// does nothing.
class AssetCache : public PlayerPart {
 public:
  explicit AssetCache(std::string name) : name(std::move(name)) {}
  // The bytes the cache holds, as it accounts them.
  virtual int32_t currentSize() { return 0; }
  // Brings the cache within its size limit (purging it when it is larger).
  virtual void trimToLimit() {}
  const std::string name;
};
// The scope of the current and the code movie (strict_mode.h).
class StrictModeManager;
class ShaderJobManager : public PlayerPart {
 public:
  virtual void poll() {}
  virtual void shutdown() {}
};
// The media components (video streams and the like), polled every idle step.
class MediaComponents : public PlayerPart {
 public:
  virtual void idle() {}
  // Pauses (false) or resumes (true) every NetStream of every NetConnection and the timelines' embedded
  // videos.
  virtual void setPaused(bool resume) {}
};
// Device-font glyphs, stamped with the tick time and purged of glyphs unused since a time. (Decoded bitmaps
// are accounted by the bitmap cache, media/codecs/bitmap_cache.h.)
class DeviceGlyphCache : public PlayerPart {
 public:
  virtual void stamp(int32_t time) {}
  virtual void purge(int32_t oldest) {}
};

// The networking neighbours as the idle step and the frame pass see them.
class NetworkServices : public PlayerPart {
 public:
  virtual void xmlSocketsIdle() {}
  // The NetConnection transport, the NetConnections themselves and their remoting responses.
  virtual void pollTransport() {}
  virtual bool hasNetConnections() { return false; }
  virtual void serviceNetConnections() {}
  // Every NetConnection of the player closes (its teardown).
  virtual void closeNetConnections() {}
  virtual void processRemotingResponses() {}
  virtual void localConnectionsIdle() {}
  virtual void pollFileReferences() {}
  // Completions of finished URL streams, the queued URL requests, the policy-file queue.
  virtual void processUrlCompletions() {}
  virtual void processUrlRequests() {}
  virtual void processPolicyFiles() {}
  // A request joins the player's URL request queue (owned from here on); false when it was dropped.
  virtual bool queueUrlRequest(URLRequest* request);
};

// The player's NetConnections (net/rtmp/connection/), made by the first legacy NetConnection connect; the
// network part forwards the idle step's NetConnection work to it.
class NetConnectionLayer : public PlayerPart {
 public:
  virtual bool empty() { return true; }
  virtual void service() {}
  virtual void pollTransport() {}
  virtual void closeAll() {}
  // The network changed (the network monitor's connections listener, inside the player).
  virtual void networkChanged() {}
  // The frame pass, after the frame's scripts: each remoting connection posts the calls of the frame.
  virtual void flushRemoting() {}
  // Every stream of every connection is suspended (the application left the foreground) or resumed.
  virtual void suspendStreams() {}
  virtual void unsuspendStreams() {}
};

// The player's local connections (net/localconnection/), made by the first connect or send; the network
// part runs their idle work, the player's teardown closes them.
class LocalConnectionLayer : public PlayerPart {
 public:
  virtual void idle() {}
  virtual void closeAll() {}
};

// The first script engine's XML socket connects that wait for their time-outs (natives/net/
// legacy_xml_socket.h): made by the first connect, swept in the network idle work while it holds any.
class XmlSocketConnects : public PlayerPart {
 public:
  virtual bool empty() const { return true; }
  virtual void sweep() {}
};

// The frame stream of a timeline as the sound synchronisation reads it.
struct StreamSyncState {
  bool active = false;  // the stream sound exists, plays, is not stopped and has not ended
  bool exempt = false;  // the timeline's movie is exempt from sound synchronisation
  int32_t length = 0;   // the stream record's announced length
  int32_t samplesPerBlock = 0;
  int32_t rateCode = 0;      // 0 5.5 kHz ... 3 44 kHz
  int32_t currentFrame = 0;  // the movie frame the playback position has reached
  bool finished = false;
};
// The sound mixer of the platform globals.
class SoundMixer {
 public:
  virtual ~SoundMixer() = default;
  // The sample rate of the mixer's output.
  virtual int32_t outputRate() { return 44100; }
  virtual void setTickTime(double ms) {}
  virtual bool hasStreamingActivity() { return false; }
  virtual void updateChannels(CorePlayer* player) {}
  virtual void updateStreams() {}
  virtual void collectFinished() {}
  // The player's sounds stop and go on with its pause and resume.
  virtual void pausePlayer(CorePlayer* player) {}
  virtual void resumePlayer(CorePlayer* player) {}
  // False when the timeline has no frame stream.
  virtual bool streamState(ScriptThread* t, StreamSyncState* out) { return false; }
  // Stops every channel that plays the sound character.
  virtual void stopCharacter(const CharacterDef* sound) {}
  // Starts a channel (the mixer keeps its own reference; false: refused); one channel leaves the mixer; the
  // player's per-frame sound work (pending channels, the idle close).
  virtual bool startChannel(CSoundChannel* channel, int32_t contentVersion) { return false; }
  virtual void stopChannel(CSoundChannel* channel) {}
  virtual void stopPlayer(CorePlayer* player) {}
  virtual void idle(CorePlayer* player) {}
  // The timeline goes away: channels whose transform its display chain gave follow the root movie's.
  virtual void timelineGone(ScriptThread* t) {}
  // The application goes to the background with its sound playing (its "audio" background mode), and comes
  // back; leaveBackground answers whether the mixer was in the background.
  virtual void enterBackground() {}
  virtual bool leaveBackground() { return false; }
  // The loaded movie is unloaded and stopped: every sound of it stops, and with a context every sound that
  // content of that context started.
  virtual void stopMovie(ScriptPlayer* movie, const QZgc::GCObject* context) {}
  // Whether a playing sound's security context is one that `refused` answers true for.
  virtual bool playsContextWhere(const std::function<bool(const QZgc::GCObject*)>& refused) { return false; }
};
// The script-actions worker; its thread starts at construction when the platform globals enable it.
class ActionsWorker : public PlayerPart {
 public:
  virtual void startThread() {}
  // The worker runs actions while the main thread waits.
  virtual bool busy() const { return false; }
  // Main thread: the player's queued actions run on the worker; returns when the worker hands back.
  virtual void runOnWorker(int32_t value) {}
  // The running script waits until the main thread resumes it with the tag; the resume value.
  virtual bool waitForResume(int32_t tag) { return true; }
  // Main thread: gives control back to a suspended worker.
  virtual void resume(int32_t value, int32_t tag) {}
  virtual bool isWorkerThread() const { return false; }
};
class DragManager : public PlayerPart {};
class NativeMenuPeer;
class NativeMenuItemPeer;
class NativeMenuItemBinding;
class PlayerDisplayList;
class PlatformStageServices;
class StageView;
// The View of a display list. It lives with the event natives, whose definition replaces the core's weak
// one (which answers none) whenever they are linked.
std::unique_ptr<StageView> createStageView(CorePlayer* player, PlayerDisplayList* displayList);
// The platform's native window of a player showing `view`: a collected object of the player's collector,
// which the caller roots before the collector can run again. It lives with the platform's view layer,
// whose definition replaces the core's weak one (which makes none and lets the view go) whenever it is
// linked.
QZgc::RCObject* createNativeWindow(CorePlayer* player, std::unique_ptr<StageView> view,
                                   int32_t windowParameter);

class ComponentFactory : public PlayerPart {
 public:
  // The generic factory, for a player that was given none.
  static ComponentFactory& generic();
  // The platform objects, in the order of the factory's operations.
  // createNativeWindow's window for `view` (makeView's), handed `windowParameter` (the factory's own).
  virtual QZgc::RCObject* makeWindow(CorePlayer* player, std::unique_ptr<StageView> view,
                                     int32_t windowParameter);
  // createStageView's View.
  virtual std::unique_ptr<StageView> makeView(CorePlayer* player, PlayerDisplayList* displayList);
  // The stage services of a window (stage_services.h), made in the collector of the toplevel's core; the
  // orientation services of a player, made in the player's collector.
  virtual PlatformStageServices* makeStageServices(DisplayListPart* window, korvex::Toplevel* toplevel);
  virtual PlatformStageServices* makeOrientationServices(CorePlayer* player);
  // The support of a toplevel's script Camera class object (media_class_support.h); by default the main
  // player's.
  virtual std::unique_ptr<CameraClassImpl> makeCameraPeer(korvex::ClassClosure* owner);
  // The platform clipboard of a script Clipboard (clipboard_peer.h); by default createClipboardPeer's.
  virtual std::unique_ptr<ClipboardPeer> makeClipboardPeer(korvex::ScriptObject* clipboard, int32_t kind);
  // The platform's answers behind a toplevel's script Capabilities class (platform_capabilities.h); by
  // default createPlatformCapabilities's.
  virtual std::unique_ptr<PlatformCapabilities> makeCapabilities(korvex::ClassClosure* owner);
  // The implementations behind a script X509Certificate and X500DistinguishedName (certificate_services.h);
  // by default this platform's, which know no certificate.
  virtual std::unique_ptr<X509CertificateImpl> makeCertificatePeer(CorePlayer* player);
  virtual std::unique_ptr<X500DistinguishedNameImpl> makeDistinguishedName(CorePlayer* player);
  // The support of a toplevel's script Microphone class object (media_class_support.h).
  virtual std::unique_ptr<MicrophoneClassImpl> makeMicrophonePeer(korvex::ClassClosure* owner);
  // The cursor manager behind a toplevel's script Mouse class (cursor_manager.h); by default
  // createCursorManager's.
  virtual std::unique_ptr<CursorManager> makeCursorManager(korvex::ClassClosure* owner);
  // The platform's UDP socket behind a script datagram socket (datagram_transport.h); none by default.
  virtual std::unique_ptr<DatagramTransport> makeDatagramSocketPeer(CorePlayer* player) { return nullptr; }
  virtual std::unique_ptr<DragManager> makeDragManager(CorePlayer* player) { return nullptr; }
  // The platform's native menu and menu item (native_menu_peer.h); by default the inert ones.
  virtual std::shared_ptr<NativeMenuPeer> makeNativeMenu(CorePlayer* player);
  virtual std::shared_ptr<NativeMenuItemPeer> makeNativeMenuItem(
      CorePlayer* player, std::unique_ptr<NativeMenuItemBinding> binding, uint8_t flags);
  // The platform's listening socket behind a script server socket (listening_transport.h); none by default.
  virtual std::unique_ptr<ListeningTransport> makeListeningTransport(CorePlayer* player) { return nullptr; }
  // The player's file-reference manager (file_reference_manager.h); by default the plain one.
  virtual std::unique_ptr<FileReferenceManager> makeFileReferenceManager(CorePlayer* player,
                                                                         FileDialogs* dialogs,
                                                                         FileWorkerHost* workers);

  // The word handed to every window the factory makes.
  int32_t windowParameter = 0;
};

// The debugger agent, shared by the players of one tree (counted; the root player makes it).
class DebuggerAgent {
 public:
  virtual ~DebuggerAgent();
  // The number the agent gives a debugger that registers.
  virtual int32_t registerDebugger(CorePlayer* player) { return 0; }
  // A movie's debugger tag enables the agent with the movie's password digest; a different stored digest is
  // replaced. The digest is compared in constant time, kept only here and wiped when replaced.
  virtual void enable(const char* passwordDigest);
  bool enabled() const { return enabled_; }
  bool passwordMatches(const char* passwordDigest) const;
  // A DebugID tag (or a debug-information identifier) arrived for a movie.
  virtual void debugIdArrived(ScriptPlayer* movie) {}
  void addRef() { count_.fetch_add(1, std::memory_order_acq_rel); }
  void release() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 protected:
  // The stored text, for the one message that carries it to the connected tool.
  const std::string& password() const { return password_; }

 private:
  std::atomic<int32_t> count_{1};
  bool enabled_ = false;
  std::string password_;
};

// The embedded debugger of the player: connection, per-tick poll, suspension state.
class PlayerDebugger : public PlayerPart {
 public:
  // Records the player and registers with the agent; the agent's answer is kept.
  virtual void setup(CorePlayer* player, DebuggerAgent* agent) {
    if (agent) registration = agent->registerDebugger(player);
  }
  virtual void poll() {}
  // At the end of every player frame, before the poll.
  virtual void endOfFrame() {}
  // A line of script trace output, for a connected debugging tool.
  virtual void reportTrace(const char* text) {}
  // A load whose URL could not be opened.
  virtual void urlFailed(const char* url) {}
  virtual void shutdown() {}
  virtual void dropMovieRecords(ScriptPlayer* movie) {}
  // Execution is suspended at a breakpoint or step.
  virtual bool isSuspended() const { return false; }
  // A connected debugger follows the display list: it is told of the sprite, loaded-movie host, root and
  // edit-text nodes that leave it.
  virtual bool isActive() const { return false; }
  virtual void nodeRemoved(SObject* node) {}
  // A legacy movie's debug information beside it (the movie's load waits while it is awaited) and the end
  // of a movie's own load.
  virtual void requestDebugInfo(ScriptPlayer* movie, const std::string& url) {}
  virtual bool holdsMovie(ScriptPlayer* movie) const { return false; }
  virtual void movieComplete(ScriptPlayer* movie) {}
  // A movie of the player is being destroyed.
  virtual void movieDestroyed(ScriptPlayer* movie) {}
  // Legacy content as a connected tool follows it: a new script object (listed whether or not a tool is
  // connected), the destruction of one that was listed (also from inside the sweep), a property store, and
  // a fault of the legacy engine (1 call depth limit, 3 prototype chain too long).
  virtual void legacyObjectCreated(ScriptObject* object) {}
  virtual void legacyObjectDestroyed(ScriptObject* object) {}
  virtual void legacyPropertyStored(ScriptObject* object, uintptr_t name, uintptr_t value,
                                    uint32_t attributes) {}
  virtual void legacyFault(int32_t kind) {}
  // The player waits at a break: one pass over what the tool sent; false once the wait must end (no tool).
  virtual bool serviceBreak() { return false; }
  // The wait at a break ended.
  virtual void breakEnded() {}
  int32_t registration = 0;
};

// The player's script VM core, as the entry guard and the teardown see it.
class DisplayListPart;
class PlayerVm : public PlayerPart {
 public:
  // What the movies' script tags ask of the core; null until the core loads script blocks.
  virtual ScriptVm* scriptVm() { return nullptr; }
  // The core's entry scope, opened by every entry into the player after the collector's.
  virtual void enterScope() {}
  virtual void leaveScope() {}
  virtual void prepareForShutdown() {}
  // A debugger is attached to the core.
  virtual bool debuggerAttached() const { return false; }
  // A script is running on the core (the quit check then only answers whether a quit is pending).
  virtual bool insideScript() const { return false; }
  // The core's script sampler, while it runs, takes the sample that is due (the render walk asks per child).
  virtual void samplerCheck() {}
  // The core's telemetry sampler, or null.
  virtual diag::TelemetrySampler* telemetrySampler() { return nullptr; }
  // The frame's script work: "enterFrame" for a display list's stage, the execute-queued pass, the stage's
  // per-tick updates, the "supportsCursor" answer of the script class Mouse.
  virtual void broadcastEnterFrame(DisplayListPart* list) {}
  // "render" for the listeners of a display list's stage, when scripts asked for it since its last render.
  virtual void broadcastRenderEvent(DisplayListPart* list) {}
  virtual void executeQueued() {}
  virtual void updateStage() {}
  virtual bool supportsCursor() { return false; }
  // The "resize" event of a display list's stage object.
  virtual void stageResized(DisplayListPart* list) {}
  // The display list recomputed its stage's view.
  virtual void stageViewChanged(DisplayListPart* list) {}
  // The throttle event ("pause", "resume" or "throttle" with the frame rate) to the stages.
  virtual void broadcastThrottle(const char* state, double frameRate) {}
  // The script timeout clock stops around modal operations.
  virtual void pauseTimeoutClock() {}
  virtual void resumeTimeoutClock() {}
  // Every isolate of the worker aggregate stops (memory abort).
  virtual void stopWorkers() {}
  // The activation change of the application (or of one stage's window).
  virtual void activationChanged(bool active) {}
  // A text event of a text field ("textInput" of typed text, cancelable; "link" of an event link) at the
  // script object of `node`, its text UTF-8; false when a listener prevented its default.
  virtual bool dispatchTextEvent(SObject* node, const char* type, const std::string& text, bool cancelable) {
    return true;
  }
  // One of the events of a text field ("change", "scroll", "textInteractionModeChange") at the script
  // object of `node`, built only when a listener is there; and whether one listens for `type`.
  virtual void dispatchTextFieldEvent(SObject* node, const char* type) {}
  virtual bool textFieldListens(SObject* node, const char* type) { return false; }
  // The font definition bound to the class of that name in the movie's script domain; null when the class
  // or a font bound to it is missing, or the lookup raised a script error (which is dropped).
  virtual const CharacterDef* fontOfClassName(ScriptPlayer* movie, const char* className) { return nullptr; }
  // The font character of the font the movie's scripts registered under the key ("name style"), from the
  // DefineFont4 table or the other; null when none.
  virtual CharacterDef* registeredFont(ScriptPlayer* movie, const std::string& key, bool define4) {
    return nullptr;
  }
  // The VM core itself, whose call stack and sampler the player's pseudo-frames use (`SamplerFrameScope`);
  // null for a stand-in.
  virtual korvex::AvmCore* scriptCore() { return nullptr; }
};

// The stage that holds the view: its root node, the movies attached to it and the view's render mode.
class DisplayListPart : public PlayerPart {
 public:
  virtual void createRootNode() {}
  virtual void initialise() {}
  virtual void attachMovie(ScriptPlayer* movie) {}
  // Makes the movie the display list's own (its stage's movie).
  virtual void setMovie(ScriptPlayer* movie) {}
  virtual void detachTree() {}
  virtual bool hasView() const { return false; }
  // The view's render mode, and the change that rebuilds its surface.
  virtual uint32_t viewRenderMode() const { return 0; }
  virtual void setViewRenderMode(uint32_t mode) {}
  // The play tick: the canvas provider begins a frame; the view's surface is hidden (its display context in
  // state 1); the view redraws; the canvas provider is a GPU one; the view is resized with a redraw kind.
  virtual void beginFrame() {}
  virtual bool surfaceHidden() const { return false; }
  virtual void redraw() {}
  virtual bool gpuCanvas() const { return false; }
  virtual void resizeView(int kind) {}
  // The view's per-tick input work; the tests that keep a display list out of the button refresh (its
  // surface owner refuses, or it is busy); the view's update of the button under a pointer of a kind
  // (`PointerKind`), and a pointer that left the view (a lifted finger: no node lies under it any more).
  virtual void pollInput() {}
  // While the button is held: the field with the text focus scrolls a drag selection that left it.
  virtual void autoScrollTextFocus() {}
  virtual bool eligibleForButtons() const { return true; }
  virtual void updateButtonPoint(int32_t x, int32_t y, bool pressed, int32_t pointer) {}
  virtual void leaveButtonPoint(int32_t pointer) {}
  // The low-memory cleanup: render caches and the canvas provider's resources.
  virtual void releaseCaches() {}
  // Clearing the player: the view refreshes with its bounds, drops pending input, unloads, the root node
  // loses its children (those the input layer keeps excepted), the list is cleared and reset, and it is
  // set up again for the root movie.
  virtual void refreshView() {}
  virtual void stopPendingInput() {}
  virtual void unloadView() {}
  virtual void removeRootChildren() {}
  virtual void clear() {}
  virtual void reset() {}
  virtual void setupForMovie(ScriptPlayer* movie) {}
};

// The pointers the button tracking tells apart: a finger has its own tracked button from content version 9.
enum PointerKind : int32_t { kPointerMouse = 0, kPointerTouch = 1 };

// The per-pointer state of the mouse, touch and gesture dispatch; clearing the player forgets it, and a node
// that goes leaves it.
class PointerInput : public PlayerPart {
 public:
  virtual void clearPointerState() {}
  virtual void forgetNode(SObject* node) {}
};

// A first-engine object held by the player (the placeholder object, the two accessor objects). The
// accessors carry the player's current and second security contexts in two slots.
class LegacyObject : public PlayerPart {
 public:
  virtual void setSecurityContext(int slot, QZgc::GCObject* context) {}
  virtual void reset() {}
};
// What the core player needs of the first script engine before that engine exists.
class LegacyEngine : public PlayerPart {
 public:
  virtual std::unique_ptr<LegacyObject> createObject() { return std::make_unique<LegacyObject>(); }
  // mode 0 reads, mode 1 writes the current action context's value.
  virtual std::unique_ptr<LegacyObject> createAccessor(int mode) { return std::make_unique<LegacyObject>(); }
  // The "$version" variable of the root movie's script object.
  virtual void setVersionVariable(ScriptPlayer* root, const char* text) {}
};

// Services of the security layer used by the core player's own decisions. The security contexts of its
// table are collected objects the core holds opaquely (`SecurityContext`, complete only in the security
// layer). The stand-in has no table: it answers no context, and the core keeps its own records.
class SecurityContext;
class UrlSecurityContext;
class SecurityServices : public PlayerPart {
 public:
  // One of the security layer's storage privileges (application, trusted local, and the like).
  virtual bool hasStoragePrivilege(QZgc::GCObject* context) { return false; }

  // The context a movie of its URL and version runs in, found or made in the table (local request 1 for
  // local-with-file content, 2 for local-with-network); null when none may be shared with it, or without a
  // table.
  virtual SecurityContext* findOrCreateMovieContext(ScriptPlayer* movie, int32_t localRequest, bool isAS3) {
    return nullptr;
  }
  // The context of a resource (an image, a sound) loaded from `url` for content of `version`: the
  // context of that URL when one exists, else a new resource context, whose access the player's resource
  // check (policy files) decides. Null without a table.
  virtual SecurityContext* resourceContextForUrl(const std::string& url, int32_t version) { return nullptr; }
  // The context as the collected object movies and script objects hold.
  virtual QZgc::GCObject* objectOf(SecurityContext* context) { return nullptr; }
  virtual SecurityContext* contextOf(QZgc::GCObject* object) { return nullptr; }
  // What admission asks of a context.
  virtual bool isScriptVmContext(SecurityContext* context) { return false; }
  virtual int32_t contextVersion(SecurityContext* context) { return 0; }
  // Content above version 6 (and the settings manager's) compares exact domains.
  virtual bool usesExactDomain(SecurityContext* context) { return false; }
  virtual int32_t sandboxType(SecurityContext* context) { return 0; }
  // Contexts made from now on get no higher sandbox type than `type` (a script worker's granted one).
  virtual void limitSandbox(int32_t type) {}
  // Domain kinds: 0 exact, 2 the domain compared for a Loader's own domain.
  virtual bool sameDomain(SecurityContext* a, SecurityContext* b, int kind) { return a == b; }
  // The URL checks' view of a context (its sandbox, URLs, policy and domain access); null without a table.
  virtual std::shared_ptr<UrlSecurityContext> urlContext(SecurityContext* context) { return nullptr; }
  // The movie goes away: no context answers it any more.
  virtual void forgetMovie(ScriptPlayer* movie) {}
  // Once per frame: the policy-file loads that wait to start.
  virtual void servicePolicyFiles() {}
  // Where the player's diagnostic messages go (the console of the policy log); null: nowhere.
  virtual ConsoleMessageHost* console() { return nullptr; }
};

// Makes every part; the defaults make the stand-ins (or nothing, for parts that start empty).
class PlayerParts {
 public:
  virtual ~PlayerParts() = default;
  // The text object of a new edit-text node: made by the factory a text system installed (the classic text
  // library's `installClassicText`), none while no text system is linked in.
  using TextFieldFactory = NodeTextField* (*)(CorePlayer* p, SObject* node);
  NodeTextField* textField(CorePlayer* p, SObject* node) {
    return textFields ? textFields(p, node) : nullptr;
  }
  TextFieldFactory textFields = nullptr;
  // The frame's device-glyph part: made by the factory a text renderer installed, none without one.
  using GlyphCacheFactory = std::unique_ptr<DeviceGlyphCache> (*)(CorePlayer* p);
  GlyphCacheFactory glyphCaches = nullptr;
  // The platform's font service for static text in device fonts: the one a text system installed (it stays
  // the installer's); null keeps the player's default, which accepts no font.
  PlatformFontService* fontService = nullptr;
  // The text engine's process-wide font manager, which DefineFont4 fonts draw their glyphs through: made
  // on first use by the factory a text engine installed (it stays the installer's); none without one.
  using FontEngineFactory = FontEngine* (*)(CorePlayer* p);
  FontEngineFactory fontEngines = nullptr;
  virtual std::unique_ptr<TouchPointMap> touchPoints(CorePlayer* p) {
    return std::make_unique<TouchPointMap>();
  }
  virtual std::unique_ptr<host::CTFileManager> fileManager(CorePlayer* p);
  // The stage host of view sizing (`PlayerDisplayList`), without a view until the platform gives one.
  virtual std::unique_ptr<DisplayListPart> mainDisplayList(CorePlayer* p);
  virtual std::unique_ptr<GradientRampTable> gradientRamps(CorePlayer* p) {
    return std::make_unique<GradientRampTable>();
  }
  virtual std::unique_ptr<MicrophoneInstanceManager> microphones(CorePlayer* p);
  // The cameras: the manager the camera natives registered when they are linked in
  // (`registerCameraManagers`), else a stand-in without any.
  using CameraManagerFactory = std::unique_ptr<CameraManager> (*)(CorePlayer* p);
  virtual std::unique_ptr<CameraManager> cameras(CorePlayer* p);
  static void registerCameraManagers(CameraManagerFactory factory);
  // The shared-object list: the one the local-storage natives installed (`installSharedObjects`), else
  // a stand-in that keeps nothing.
  using SharedObjectListFactory = std::unique_ptr<SharedObjectList> (*)(CorePlayer* p);
  virtual std::unique_ptr<SharedObjectList> sharedObjects(CorePlayer* p) {
    return sharedObjectLists ? sharedObjectLists(p) : std::make_unique<SharedObjectList>();
  }
  SharedObjectListFactory sharedObjectLists = nullptr;
  // The settings manager, with the debugger keys when the player configuration's debugging switch is on.
  virtual std::unique_ptr<SettingsManager> settings(CorePlayer* p);
  virtual std::unique_ptr<NetMonitor> netMonitor(CorePlayer* p) { return std::make_unique<NetMonitor>(); }
  // The game-input manager the game-input services registered when they are linked
  // (`registerGameInputManagers`), else a stand-in without devices.
  using GameInputFactory = std::unique_ptr<GameInput> (*)(CorePlayer* p);
  virtual std::unique_ptr<GameInput> gameInput(CorePlayer* p);
  static void registerGameInputManagers(GameInputFactory factory);
  // The player's script VM core, made when a movie first needs script (debuggerEnabled as the movie asks);
  // null when the player has none (no VM linked in, or its libraries could not be loaded).
  virtual std::unique_ptr<PlayerVm> vmCore(CorePlayer* p, bool debuggerEnabled) { return nullptr; }
  // The VM core of a script worker's player: a core of its own that runs `isolate` in the isolate's
  // aggregate; null when the player has none.
  virtual std::unique_ptr<PlayerVm> workerVmCore(CorePlayer* p, bool debuggerEnabled,
                                                 korvex::WorkerIsolate* isolate) {
    return nullptr;
  }
  virtual std::unique_ptr<PlayerDebugger> debugger(CorePlayer* p) {
    return std::make_unique<PlayerDebugger>();
  }
  // A new agent with one reference, for a root player.
  virtual DebuggerAgent* debuggerAgent(CorePlayer* p) { return new DebuggerAgent(); }
  // The script-actions worker (`DoActionsManager`, its debugger hooks inert).
  virtual std::unique_ptr<ActionsWorker> actionsWorker(CorePlayer* p);
  virtual std::unique_ptr<StrictModeManager> strictMode(CorePlayer* p);
  virtual std::unique_ptr<LegacyEngine> legacyEngine(CorePlayer* p) {
    return std::make_unique<LegacyEngine>();
  }
  virtual std::unique_ptr<AssetCache> assetCache(CorePlayer* p, const char* name) {
    return std::make_unique<AssetCache>(name);
  }
  // The player's timer registry (`IntervalMgr`).
  virtual std::unique_ptr<IntervalManager> intervals(CorePlayer* p);
  virtual std::unique_ptr<SecurityServices> security(CorePlayer* p) {
    return std::make_unique<SecurityServices>();
  }
  // Telemetry: the settings (the bundle's telemetry file; off unless it names a host) and the three objects
  // made when they name one: the connection, the session over it and the player's own metrics.
  virtual diag::TelemetrySettings telemetrySettings(CorePlayer* p, host::CTFileManager& files);
  virtual std::unique_ptr<diag::TelemetryTransport> telemetryTransport(CorePlayer* p,
                                                                       const diag::TelemetrySettings& s) {
    return nullptr;
  }
  virtual std::unique_ptr<::Telemetry> telemetry(CorePlayer* p, diag::TelemetryTransport* transport);
  // The player's metrics hash the settings' password and wipe its text.
  virtual std::unique_ptr<diag::TelemetryPlayerMetrics> playerTelemetry(CorePlayer* p, ::Telemetry* telemetry,
                                                                        diag::TelemetrySettings& s) {
    return nullptr;
  }
  // The runtime's user-interface text under `name` (the editing menu's words); empty when it has none.
  virtual std::string runtimeString(CorePlayer* p, const std::string& name) { return {}; }
  // The URL request queue runs through the player's navigation (player_navigation.h).
  virtual std::unique_ptr<NetworkServices> network(CorePlayer* p);
  virtual std::unique_ptr<MediaComponents> mediaComponents(CorePlayer* p) {
    return std::make_unique<MediaComponents>();
  }
  // The bitmap cache (media/codecs/bitmap_cache.h).
  virtual std::unique_ptr<BitmapCache> bitmapCache(CorePlayer* p);

  // A timeline's advance by one frame in the frame pass (`ScriptThread::advanceFrame`: a skipped advance, the
  // enter-frame clip event, the next frame or the loop to the first).
  virtual void advanceTimeline(ScriptThread* t);
  // Operations of the frame pass whose owners come later: the finished sounds' callbacks and events, the
  // text fields bound to changed variables, the event-handler masks of the timelines' script objects, and
  // the "onLoadInit" notices of the movies that just loaded. The frame re-check of the pointer is the
  // player's own: a mouse event of kind 2 at the pointer position in the display list that holds the
  // pointer.
  // The asynchronous messages of the player, delivered within a budget of milliseconds.
  virtual void drainAsyncMessages(CorePlayer* p, int32_t budgetMs);
  virtual void soundCompletions(CorePlayer* p) {}
  virtual void updateChangedVariables(CorePlayer* p);
  virtual void recheckPointer(CorePlayer* p, int32_t x, int32_t y);
  virtual void recomputeHandlerMasks(CorePlayer* p) {}
  virtual void notifyLoadedMovies(CorePlayer* p);
  // The script-actions worker's hand-over: a trusted path for the security context table.
  virtual void addTrustedPath(CorePlayer* p, const char* path) {}
  // The movie operations of unloading: clearing a movie's content and unloading it from its level.
  virtual void clearMovie(ScriptPlayer* movie);
  virtual void unloadMovie(ScriptPlayer* movie);
  // The player's channels leave the platform sound mixer; the timelines' stream sounds stop.
  // The defaults ask the platform globals' mixer (player_sound.cpp).
  virtual void removeSounds(CorePlayer* p);
  virtual void stopStreamSounds(CorePlayer* p);
};

}  // namespace coreplayer
