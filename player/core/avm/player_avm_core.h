// PlayerAvmCore: the player's script VM core, one per CorePlayer (held in the player's `avmCore`). Beyond the
// VM core it keeps the player's table of constant strings, the platform script library (parsed into a
// domain of its own at construction), the stack-overflow guard, the console that turns VM output into
// trace lines, the compatibility flags by content version and the script-timeout watchdog of the root
// player: a thread that interrupts a script running past its deadline.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "player/core/avm/player_constant_strings.h"
#include "player/core/avm/script_hooks.h"
#include "player/core/player/player_parts.h"
#include "player/movie/timeline/frame_scripts.h"
#include "player/movie/timeline/script_vm.h"
#include "vm/core/avm_core.h"
#include "vm/core/compatibility_flags.h"
#include "vm/core/guarded_list.h"
#include "vm/core/print_writer.h"
#include "vm/lib/fixed_heap_ref.h"
#include "vm/lib/worker_isolate.h"

namespace korvex {
class ClassClosure;
class Domain;
class DomainEnv;
class Exception;
class MethodEnv;
class PoolObject;
class ScriptObject;
class String;
class Toplevel;
class Traits;
struct BuiltinLibrary;
}  // namespace korvex
namespace diag {
class VmDebuggerHost;
}

namespace coreplayer {

class ApplicationSecurity;
struct LegacyMovieLinks;
class CorePlayer;
class MovieScript;
class NodeWindow;
class PlayerAvmCore;
class PlayerCodeContext;
class PlayerToplevel;
class QueuedScript;
class SObject;
class StageListeners;
class SymbolClassTable;

// The script libraries a core boots: the builtin library (none: the core runs no script code and loads no
// script blocks) and the platform library (none: the generated one). For a platform library whose class
// indices are not the platform's own, classIndexMap holds pairs {platform class index, index in that
// library} ended by {-1, -1}.
struct ScriptLibraries {
  const korvex::BuiltinLibrary* builtins = nullptr;
  const korvex::BuiltinLibrary* platform = nullptr;
  const int32_t (*classIndexMap)[2] = nullptr;
};

// The VM's flags of a content version, and the player's own 64-bit mask of behaviour changes (player code
// tests these bits by number; bit 14 enables the "allComplete" broadcast without a debugger).
struct PlayerCompatibilityFlags {
  korvex::CompatibilityFlags vm;
  uint64_t playerMask = 0;
  bool has(int bit) const { return bit >= 0 && bit < 64 && (playerMask >> bit & 1) != 0; }
};

// Collects VM output byte by byte; a line feed hands the collected line (without it) to the core's
// trace-line output and starts a new one.
class ConsoleStream : public korvex::OutputStream {
 public:
  explicit ConsoleStream(PlayerAvmCore* core) : core_(core) {}
  using OutputStream::write;
  void write(const char* chars, size_t length) override;
  const std::string& pending() const { return line_; }

 private:
  PlayerAvmCore* core_;
  std::string line_;
};

// Under AddressSanitizer every local of a frame sits between red zones, which makes the frames that report a
// stack overflow several times larger, and ThreadSanitizer's frames are about twice as large: the room kept
// for them grows by this factor.
#if defined(__SANITIZE_ADDRESS__)
#define PLAYER_AVM_ASAN 1
#elif defined(__SANITIZE_THREAD__)
#define PLAYER_AVM_TSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLAYER_AVM_ASAN 1
#elif __has_feature(thread_sanitizer)
#define PLAYER_AVM_TSAN 1
#endif
#endif
#if defined(PLAYER_AVM_ASAN)
inline constexpr uintptr_t kStackMarginScale = 4;
#elif defined(PLAYER_AVM_TSAN)
inline constexpr uintptr_t kStackMarginScale = 2;
#else
inline constexpr uintptr_t kStackMarginScale = 1;
#endif

class PlayerAvmCore : public korvex::AvmCore, public PlayerVm, public ScriptVm, public FrameScriptQueue {
 public:
  // The script-timeout default when the player has no limit of its own.
  static constexpr int32_t kDefaultScriptTimeoutMs = 15000;
  // The watchdog looks at the deadline once a second, and at a sooner deadline when one is armed.
  static constexpr int32_t kWatchdogPassMs = 1000;
  static constexpr uintptr_t kStackMargin = 32768 * kStackMarginScale;
  // Runs inside the player's entry (its collector entered): boots the builtin library when one is given
  // and loads the platform library. A root player's core makes the aggregate of the player family, whose
  // primordial isolate it runs, and starts the watchdog. A worker's core (`workerIsolate` given) joins that
  // isolate's aggregate instead: it is bound to the isolate before its libraries boot, so the classes it
  // makes see their worker.
  PlayerAvmCore(CorePlayer* player, bool debuggerEnabled, const ScriptLibraries& libraries = {},
                korvex::WorkerIsolate* workerIsolate = nullptr);
  ~PlayerAvmCore() override;
  // A player started for debugging gets the script machine's debugger, before any library loads.
  korvex::Debugger* createDebugger(uint32_t options) override;
  // What the script machine's debugger asks of this core (which movie runs a code context, the limits of
  // script the tool runs).
  std::unique_ptr<diag::VmDebuggerHost> makeVmDebuggerHost();
  // A value of the older script world that is no object (a number, a string or name, a boolean, null) as
  // this machine's value; undefined for anything else.
  korvex::Atom fromLegacyPrimitive(uintptr_t value);
  PlayerAvmCore(const PlayerAvmCore&) = delete;
  PlayerAvmCore& operator=(const PlayerAvmCore&) = delete;

  CorePlayer* player() const { return player_; }
  bool debuggerEnabled() const { return debuggerEnabled_; }

  // Entry index (0 to 572) of the constant-string table; callers pass constants, so no range check.
  korvex::String* constantString(int32_t index) const { return constantStrings_[index]; }

  // The platform library: parsed once by the constructor into its own domain.
  void loadPlatformLibrary();
  korvex::PoolObject* platformPool() const { return platformPool_; }
  korvex::Domain* platformDomain() const { return platformDomain_; }
  // The platform library's domain environment under the core's toplevel, which the domains of that
  // toplevel's movies sit on (null before it is loaded); each further toplevel has its own
  // (`PlayerToplevel::platformDomainEnv`).
  korvex::DomainEnv* platformDomainEnv() const { return platformDomainEnv_; }

  // ---- console
  korvex::PrintWriter& console() { return consoleWriter_; }
  const ConsoleStream& consoleStream() const { return consoleStream_; }
  // One finished console line; the player's log receives it.
  virtual void traceLine(const std::string& line);

  // ---- compatibility flags
  static PlayerCompatibilityFlags newCompatibilityFlags(int32_t level);

  // ---- stack guard
  // The base (lowest address) of the player thread's stack; the normal limit lies kStackMargin above it.
  void initStackLimit();
  void setStackBase(uintptr_t base);
  uintptr_t stackBase() const { return stackBase_; }
  uintptr_t normalStackLimit() const { return normalLimit_; }
  int32_t overflowCount() const { return overflowCount_; }
  // Throws StackOverflowError 1023; after more than three overflows without recovery it cannot be caught.
  [[noreturn]] void handleStackOverflow(korvex::Toplevel* toplevel);
  // Called as frames unwind: back at or above the normal limit the overflow count is reset.
  void checkStackRecovery(int32_t kind);
  void checkStackRecoveryAt(uintptr_t position, int32_t kind);

  // ---- workers
  // The aggregate of the player family's isolates (made by the root player's core, which runs the
  // primordial isolate); null for a core outside every aggregate.
  korvex::Aggregate* aggregate() const { return aggregate_.get(); }

  // ---- script timeout
  bool watchdogRunning() const { return watchdog_.joinable(); }
  // Arms the deadline at now + the player's script time limit (the outermost script entry does this) and
  // drops a timeout interrupt the watchdog posted after an earlier script had already returned.
  void armScriptTimeout();
  // The deadline of script the debugging tool runs (a getter it reads): limitMs on the real clock, which
  // the tool waits by also in a run on the virtual clock.
  void armToolCallTimeout(int32_t limitMs);
  void disarmScriptTimeout();
  // Serves a timeout interrupt: the first expiry throws the catchable 1502 and grants the time again;
  // the next, or a termination (kind 2), throws the uncatchable 1503.
  [[noreturn]] void handleScriptTimeout(korvex::Toplevel* toplevel, int32_t kind);
  [[noreturn]] void raiseFatalTimeout(korvex::Toplevel* toplevel);
  void pauseScriptTimeout();
  void resumeScriptTimeout();
  // One watchdog pass: true when the deadline has passed and the interrupt was requested.
  bool watchdogCheck();
  // A switch that turns the script timeout off (the watchdog then never interrupts).
  void setScriptTimeoutSuppressed(bool on) { timeoutSuppressed_.store(on); }
  bool scriptTimeoutSuppressed() const { return timeoutSuppressed_.load(); }
  bool fatalTimeoutRaised() const { return fatalTimeoutRaised_; }
  struct TimeoutState {
    uint32_t deadline;
    uint32_t pauseStart;
    bool armed;
    bool paused;
    bool warned;
    bool realClock = false;
  };
  TimeoutState timeoutState();
  // Puts a state taken by timeoutState back (what script run in between armed is forgotten, a timeout
  // interrupt it left pending dropped).
  void restoreTimeoutState(const TimeoutState& state);

  // ---- the VM core's host operations
  int32_t defaultApiVersion() override;
  // The player's timer jitter (its administrator's setting, unless the root movie's domain is exempt).
  int32_t clockJitterMicros() override;
  // An instance of the error's builtin class, constructed with (message, id), once the builtin library's
  // classes exist; the message text itself before that.
  korvex::Atom createErrorObject(int32_t errorClass, korvex::String* message, int32_t id) override;
  void interrupt() override;
  void stackOverflow() override;
  uintptr_t stackBoundary() override { return stackBase_; }
  void setStackBoundary(uintptr_t base) override { setStackBase(base); }
  void enterOutermostTry() override;
  // Before the sweep: the hooks' teardown of the unmarked legacy-movie objects, then the core's own.
  void presweep() override;

  // ---- the player's view of its core
  bool debuggerAttached() const override { return debugger() != nullptr; }
  bool insideScript() const override { return exceptionFrame != nullptr; }
  void samplerCheck() override;
  diag::TelemetrySampler* telemetrySampler() override;
  // The VM shuts down: its telemetry sampler stops.
  void prepareForShutdown() override;
  void pauseTimeoutClock() override { pauseScriptTimeout(); }
  void resumeTimeoutClock() override { resumeScriptTimeout(); }
  ScriptVm* scriptVm() override { return this; }
  korvex::AvmCore* scriptCore() override { return this; }

  // ---- the platform natives' side (script_hooks.h); the core's inert hooks until one is installed
  ScriptHooks* scriptHooks() const { return hooks_; }
  void setScriptHooks(ScriptHooks* hooks) { hooks_ = hooks ? hooks : &inertHooks_; }

  // ---- toplevels and movies (player_script_blocks.cpp)
  korvex::Toplevel* createToplevel(korvex::PoolEnv* poolEnv) override;
  // The core's toplevel: the one the builtin library was booted under, which the first security domain
  // whose movie runs script takes as its own.
  PlayerToplevel* toplevel() const { return toplevel_; }
  // The toplevel that runs the movie's script: one per security domain (the exact domain of the root
  // movie's security context), made when the domain's first movie needs it, with its own builtin and
  // platform classes and global objects. The root movie gets a domain environment of its own over that
  // toplevel's platform library on first use. Null for a movie without script VM content or root movie.
  PlayerToplevel* toplevelForMovie(ScriptPlayer* movie);
  // The Stage object of a window: made through the Stage class's own creation procedure for the window's
  // root node, under a method frame carrying the code context; the node holds it as its script object and
  // it answers for the window through that node. The first one made is the core's `stage`.
  korvex::ScriptObject* createStage(PlayerToplevel* toplevel, PlayerCodeContext* codeContext,
                                    NodeWindow* window);
  korvex::ScriptObject* stage() const { return stage_; }
  korvex::DomainEnv* domainEnvOfMovie(ScriptPlayer* movie);
  SymbolClassTable* symbolClassTable(ScriptPlayer* movie, bool create);
  // The index in the loaded platform library of a platform class index (-1 when it has none).
  int32_t platformClassIndex(int32_t platformIndex) const;
  // A script's global object, made and its initialiser run on first use (a throw leaves it unmade).
  korvex::ScriptObject* initializedScriptGlobal(korvex::MethodEnv* script);
  std::string securityContextUrl(QZgc::GCObject* context) { return hooks_->urlOf(context); }

  // ---- script blocks and symbol classes (ScriptVm)
  void loadAbcBlock(const uint8_t* block, int32_t length, ScriptPlayer* root, bool queue) override;
  void loadDependentLibraries(ScriptPlayer* root) override;
  bool bindSymbolClass(ScriptPlayer* root, const char* className, CharacterDef* character) override;
  void runQueuedScripts(ScriptPlayer*) override { executeQueuedScripts(); }
  void executeQueuedScripts();
  bool hasQueuedScripts() const { return queuedHead_ != nullptr; }

  // ---- error messages, uncaught errors and trace (player_uncaught.cpp)
  // "Error #<code>", with ": " and the player's (else the VM's) text while a debugger is attached.
  korvex::String* getErrorMessage(int32_t code) override;
  int32_t languageIndex() override;
  // The message with "%1".."%8" replaced by the arguments (only while a debugger is attached: otherwise the
  // message holds no text).
  korvex::String* formatErrorMessageWithArgs(int32_t code, std::initializer_list<korvex::String*> args = {});
  // Constructs errorClass with (message, code) and throws it.
  [[noreturn]] void throwErrorWithArgs(korvex::ClassClosure* errorClass, int32_t code,
                                       std::initializer_list<korvex::String*> args = {});
  void reportUncaughtException(korvex::Exception* e, QZgc::GCObject* securityContext,
                               korvex::Toplevel* toplevel, ScriptPlayer* movie);
  void reportUncaughtExceptionFrom(korvex::Exception* e, korvex::ScriptObject* dispatcher);
  void reportUncaughtExceptionInContext(korvex::Exception* e, QZgc::GCObject* securityContext,
                                        korvex::Toplevel* toplevel);
  void reportUncaughtExceptionForNode(korvex::Exception* e, QZgc::GCObject* securityContext,
                                      korvex::Toplevel* toplevel, ScriptPlayer* movie);
  void trace(korvex::String* text);
  // A trace line for a connected debugging tool only (the caller wrote it to the console).
  void traceToDebugger(korvex::String* text);
  // Uncaught errors and traces also go to the player's script-error display: only with a debugger, not
  // for a worker's core, and not when the configuration suppresses the debugger's exception dialogs.
  bool showsScriptErrors();
  bool verifyErrorSeen() const { return verifyErrorSeen_; }
  void incrementUncaughtErrorListeners() { uncaughtErrorListeners_++; }
  void decrementUncaughtErrorListeners() {
    if (uncaughtErrorListeners_ > 0) uncaughtErrorListeners_--;
  }
  bool hasUncaughtErrorListeners() const { return uncaughtErrorListeners_ > 0; }
  // The application object's first start-up flag (an uncaught VerifyError then leaves the player open).
  void setApplicationFirstStartup(bool on) { applicationFirstStartup_ = on; }

  // ---- the application's policy (application_security.h; player_application_security.cpp)
  // The shell's policy object (not owned; null: none, and every permission is refused).
  void installApplicationSecurity(ApplicationSecurity* security) { applicationSecurity_ = security; }
  ApplicationSecurity* applicationSecurity() const { return applicationSecurity_; }
  // Checks the capability for the calling code (the security context of the running code context) and
  // throws the policy's SecurityError when it is refused.
  void checkPermission(korvex::String* name);
  void checkPermission(const char* name) { checkPermission(internStringLatin1(name)); }
  // Null without a policy, for URLs that are not application URLs, and when resolution fails.
  korvex::String* resolveAppURL(korvex::String* url, korvex::String* base);
  korvex::String* canonicalAppURL(korvex::String* url);

  // ---- event broadcasts (player_broadcasts.cpp)
  // The listener registries of one stage window; made on first use for a stage object.
  StageListeners* stageListeners(korvex::ScriptObject* stage);
  // A one-byte collected object that lives exactly as long as this core: objects that outlive the core
  // (sockets, streams) hold a weak reference to it and dispatch nothing once it is gone.
  void* livenessToken() const { return livenessToken_; }
  korvex::WeakRefList<korvex::ScriptObject>& throttleListeners() { return throttleListeners_; }
  korvex::WeakRefList<korvex::ScriptObject>& activateListeners() { return activateListeners_; }
  korvex::WeakRefList<korvex::ScriptObject>& deactivateListeners() { return deactivateListeners_; }
  // The live NetMonitor objects of the player, each told of every NetStream made after it.
  korvex::WeakRefList<korvex::ScriptObject>& netMonitors() { return netMonitors_; }
  void broadcastStageEvent(korvex::ScriptObject* dispatcher, korvex::String* type);
  void broadcastResize(korvex::ScriptObject* stage);
  void broadcastRender(StageListeners* window);
  void broadcastFullScreen(korvex::ScriptObject* stage, bool fullScreen, bool interactive);
  void broadcastFrameLabels(korvex::ScriptObject* stage);
  // The frame pass's "enterFrame" for a display list: the broadcast for the stage object its root node holds
  // (nothing while it holds none).
  void broadcastEnterFrame(DisplayListPart* list) override;
  void broadcastRenderEvent(DisplayListPart* list) override;
  void stageViewChanged(DisplayListPart* list) override;
  // The idle pass's stage work: each stage sends the availability events its new listeners wait for.
  void updateStage() override;
  void broadcastEnterFrame(korvex::ScriptObject* stage);
  void broadcastFrameConstructed(korvex::ScriptObject* stage);
  void broadcastExitFrame(korvex::ScriptObject* stage);
  void broadcastActivate(bool active);
  void dispatchActivateTo(korvex::ScriptObject* dispatcher, bool active);
  void broadcastThrottle(korvex::String* state, double frameRate);
  // The player's lifecycle asks for the throttle broadcast and tells of activation changes.
  void broadcastThrottle(const char* state, double frameRate) override {
    broadcastThrottle(newStringUTF8Cstr(state), frameRate);
  }
  void activationChanged(bool active) override { broadcastActivate(active); }
  bool dispatchTextEvent(SObject* node, const char* type, const std::string& text, bool cancelable) override {
    return hooks_->dispatchTextEvent(
        node, internStringLatin1(type),
        newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size())),
        cancelable);
  }
  void dispatchTextFieldEvent(SObject* node, const char* type) override {
    hooks_->dispatchTextFieldEvent(node, type);
  }
  bool textFieldListens(SObject* node, const char* type) override {
    return hooks_->textFieldListens(node, type);
  }
  const CharacterDef* fontOfClassName(ScriptPlayer* movie, const char* className) override;
  CharacterDef* registeredFont(ScriptPlayer* movie, const std::string& key, bool define4) override;
  void broadcastAllComplete(korvex::ScriptObject* target);
  void addAllCompleteListener(korvex::ScriptObject* dispatcher);
  korvex::ScriptObject* currentEventTarget() const { return currentEventTarget_; }
  void setCurrentEventTarget(korvex::ScriptObject* object) { currentEventTarget_ = object; }

  // ---- timeline script objects and the execute-queued pass (player_execute_queued.cpp)
  void queueForConstruction(SObject* node) override;
  void forgetCharacter(CharacterDef* character) override;
  // The movie's toplevel reads the value; an error is reported as uncaught (no security context).
  QZgc::RCObject* decodePlacementMetadata(ScriptPlayer* root, const uint8_t* data, int32_t length) override;
  // A placed child: queued only when its parent's script object exists.
  void queueChildForConstruction(SObject* child);
  void queueForFrameScript(SObject* node);
  // A node whose script object has a script for the frame its timeline entered is queued for it.
  void frameEntered(SObject* node) override;
  // The frame pass runs it after the enter-frame broadcast and the timers.
  void executeQueued() override;
  void constructTimelineObject(SObject* node, korvex::GCList<SObject>* readyRoots);
  korvex::ScriptObject* createScriptObjectForNode(SObject* node, bool dispatchAdded);
  // The script object of a legacy movie's node: an instance of `cls` (the AVM1Movie class) made through the
  // class's create-and-initialise path while the node awaits it, in the given code context. The slot is
  // emptied on both exits; a script error goes on to the caller.
  korvex::ScriptObject* createLegacyMovieObject(korvex::ClassClosure* cls, SObject* node,
                                                PlayerCodeContext* context);
  SObject* nodeUnderConstruction() const { return nodeUnderConstruction_; }
  // The node's name as an interned script string, whichever form holds it: a script's string or the
  // timeline's interned name. Null when the node has no name.
  korvex::String* nameOfNode(SObject* node);
  // The display node of a display object that script constructed (the character null: the movie's
  // script-made sprite definition); null when it cannot be placed.
  SObject* createNodeForScriptObject(korvex::ScriptObject* object, CharacterDef* character, SObject* parent);
  const korvex::GCList<SObject>& readyRootsOfLastPass() const { return lastReadyRoots_; }
  // A root node whose script object was made outside the pass (a legacy movie's stand-in): the next pass
  // tells its movie's Loader, as it does for the roots it constructs.
  void queueReadyRoot(SObject* root) {
    if (root && pendingReadyRoots_.indexOf(root) < 0) pendingReadyRoots_.add(root);
  }

  // ---- the list of live legacy-movie display objects (its links are the objects' own)
  // The head is kept hidden from the collector's scan of the core (the list holds no object alive).
  LegacyMovieLinks* legacyMovies() const {
    return reinterpret_cast<LegacyMovieLinks*>(legacyMovies_ ^ kHiddenBit);
  }
  void linkLegacyMovie(LegacyMovieLinks* movie);
  void unlinkLegacyMovie(LegacyMovieLinks* movie);

 private:
  class InertHooks : public ScriptHooks {};
  MovieScript* movieScript(ScriptPlayer* root, bool create);
  // The toplevel of the root movie's security domain, made when the domain has none yet.
  PlayerToplevel* toplevelOfDomain(ScriptPlayer* root);
  // A further toplevel: the builtin library booted again and the platform library's scripts under it.
  PlayerToplevel* createDomainToplevel();
  // The platform library's scripts get their environments under the toplevel, and its classes are reached
  // by index through a class table over its entry script.
  void attachPlatformLibrary(PlayerToplevel* toplevel);
  void constructPending(korvex::GCList<SObject>& list, int32_t mode, korvex::GCList<SObject>* readyRoots);
  void dispatchTo(korvex::ScriptObject* dispatcher, const BroadcastEvent& event);
  void dispatchEach(korvex::GCList<korvex::ScriptObject>& listeners, const BroadcastEvent& event);
  void broadcastFrameEvent(korvex::ScriptObject* stage, int32_t list, int32_t typeIndex);
  korvex::ClassClosure* defaultClassOfKind(PlayerToplevel* toplevel, int32_t kind);

 private:
  uint32_t nowMs();
  // The clock the armed deadline is on (under the timeout lock).
  uint32_t timeoutNow();
  void armTimeout(int32_t limitMs, bool realClock);
  [[noreturn]] void throwError(int32_t id, bool uncatchable);
  void watchdogMain();
  void stopWatchdog();
  // Ends the main program's isolate, stops every worker and joins their threads.
  void endWorkers();

  // The core's own fields hold collected pointers, so the root must cover the whole object before the first
  // of them allocates (a collection may run at any allocation): the first member widens it.
  struct WholeObjectRoot {
    explicit WholeObjectRoot(PlayerAvmCore* core) { core->GCRoot::set(core, sizeof(PlayerAvmCore)); }
  };
  WholeObjectRoot wholeObjectRoot_{this};
  CorePlayer* player_;
  bool debuggerEnabled_;
  std::unique_ptr<korvex::Debugger> ownDebugger_;
  bool fatalTimeoutRaised_ = false;
  korvex::Domain* platformDomain_ = nullptr;
  korvex::PoolObject* platformPool_ = nullptr;
  korvex::String* constantStrings_[kPlayerConstantStringCount] = {};
  void* livenessToken_ = nullptr;  // held by the core's whole-object root

  uintptr_t stackBase_ = 0;
  uintptr_t normalLimit_ = 0;
  int32_t overflowHandlerDepth_ = 0;
  int32_t overflowCount_ = 0;

  ConsoleStream consoleStream_{this};
  korvex::PrintWriter consoleWriter_{this, &consoleStream_};

  std::recursive_mutex timeoutLock_;
  std::condition_variable_any timeoutWake_;
  bool stopRequested_ = false;
  uint32_t timeoutDeadline_ = 0;
  uint32_t pauseStart_ = 0;
  bool timeoutArmed_ = false;
  bool timeoutPaused_ = false;
  bool timeoutWarned_ = false;
  bool timeoutOnRealClock_ = false;
  std::atomic<bool> timeoutSuppressed_{false};
  std::thread watchdog_;

  korvex::FixedHeapRef<korvex::Aggregate> aggregate_;
  // The root player's core made the aggregate and ends it; a worker's core only belongs to it.
  bool ownsAggregate_ = false;

  ScriptLibraries libraries_;
  InertHooks inertHooks_;
  ScriptHooks* hooks_ = &inertHooks_;
  PlayerToplevel* toplevel_ = nullptr;
  // Set once a security domain took the core's toplevel: the next domain gets a toplevel of its own.
  bool toplevelTaken_ = false;
  korvex::DomainEnv* platformDomainEnv_ = nullptr;
  int32_t platformClassCount_ = 0;
  korvex::GCList<MovieScript> movieScripts_;
  QueuedScript* queuedHead_ = nullptr;
  QueuedScript* queuedTail_ = nullptr;
  int32_t uncaughtNesting_ = 0;
  int32_t uncaughtErrorListeners_ = 0;
  bool verifyErrorSeen_ = false;
  bool applicationFirstStartup_ = false;
  ApplicationSecurity* applicationSecurity_ = nullptr;
  int32_t languageIndex_ = -1;

  korvex::WeakRefList<korvex::ScriptObject> throttleListeners_;
  korvex::WeakRefList<korvex::ScriptObject> activateListeners_;
  korvex::WeakRefList<korvex::ScriptObject> deactivateListeners_;
  korvex::WeakRefList<korvex::ScriptObject> allCompleteListeners_;
  korvex::WeakRefList<korvex::ScriptObject> netMonitors_;
  korvex::GCList<StageListeners> stages_;
  korvex::ScriptObject* currentEventTarget_ = nullptr;
  bool throttleLastState_ = true;
  bool renderBroadcastActive_ = false;

  korvex::GCList<SObject> pendingTimelineNodes_;
  korvex::GCList<SObject> pendingActionNodes_;
  korvex::GCList<SObject> lastReadyRoots_;
  korvex::GCList<SObject> pendingReadyRoots_;
  // Made at set-up when the player's telemetry allows the sampler (and no allocation traces).
  std::unique_ptr<diag::TelemetrySampler> telemetrySampler_;
  SObject* nodeUnderConstruction_ = nullptr;
  korvex::ScriptObject* stage_ = nullptr;
  static constexpr uintptr_t kHiddenBit = uintptr_t{1} << 63;
  uintptr_t legacyMovies_ = kHiddenBit;
};

// The links of a legacy-movie display object on its core's list. The core's destruction takes every one off
// the list and marks it closing, so an object that outlives its core never reaches back to it.
struct LegacyMovieLinks {
  LegacyMovieLinks* nextMovie = nullptr;
  LegacyMovieLinks* previousMovie = nullptr;
  bool listed = false;
  bool coreClosing = false;
};

// Runs player work under the script timeout: outside any script it arms the deadline, and its end disarms
// it again, so the watchdog never interrupts the player while no script of this scope runs.
class ScriptTimeoutScope {
 public:
  explicit ScriptTimeoutScope(PlayerAvmCore* core) : core_(core), armedByScope_(!core->insideScript()) {
    if (armedByScope_) core_->armScriptTimeout();
  }
  ~ScriptTimeoutScope() {
    if (armedByScope_) core_->disarmScriptTimeout();
  }
  ScriptTimeoutScope(const ScriptTimeoutScope&) = delete;
  ScriptTimeoutScope& operator=(const ScriptTimeoutScope&) = delete;

 private:
  PlayerAvmCore* core_;
  bool armedByScope_;
};

}  // namespace coreplayer
