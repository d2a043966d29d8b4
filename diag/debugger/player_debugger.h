// `PlayerDebugger`, a player's end of the remote debugging conversation: it connects to the debugging tool
// once a movie's debugger tag has set a password in a player started for debugging, greets the tool,
// reports script output, holds the player after every frame that sent something until the tool catches up,
// and hands what the tool sends to the command dispatch. Runs on the player's main thread; bytes go through
// the shared agent's `RemoteDebugger`.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diag/debugger/data_recorder.h"
#include "diag/debugger/debugger_event_queue.h"
#include "diag/debugger/debugger_messages.h"
#include "diag/debugger/legacy/known_objects.h"
#include "diag/debugger/legacy/legacy_object_list.h"
#include "diag/debugger/message_reader.h"
#include "diag/debugger/player_debugger_agent.h"
#include "legacy/object/script_atom.h"
#include "player/core/player/player_parts.h"
#include "player/movie/timeline/movie_debug_tables.h"

namespace coreplayer {
class ScriptObject;
struct PropertyEntry;
struct ScriptPlayerHandle;
}  // namespace coreplayer
namespace korvex {
class AvmCore;
}

namespace diag {

class PlayerVmDebugger;

class PlayerDebugger : public coreplayer::PlayerDebugger, public coreplayer::MovieDebugAgent {
 public:
  // Why the player stopped last.
  enum BreakReason {
    kNoBreak = 0,
    kBreakpoint = 1,
    kWatch = 2,
    kFault = 3,
    kStopRequest = 4,
    kStep = 5,
    kAwaitingMovie = 7
  };
  static constexpr int kConnectAttempts = 4;
  static constexpr int kConnectRetryMs = 10;

  PlayerDebugger();
  ~PlayerDebugger() override;

  // ---- the core player's calls
  void setup(coreplayer::CorePlayer* player, coreplayer::DebuggerAgent* agent) override;
  void poll() override { service(); }
  void shutdown() override { leave(true); }
  // A movie that goes away leaves the registry; null: the player is cleared and every movie leaves.
  void dropMovieRecords(coreplayer::ScriptPlayer* movie) override;
  // Paused or stopped while connected: the player does no frame work.
  bool isSuspended() const override { return isConnected() && paused_; }
  bool isActive() const override { return isConnected(); }

  // The agent's password changed (a movie's debugger tag): connect unless connected.
  void passwordChanged();
  bool connect(bool promptAllowed);
  void connectTo(const std::string& host, int port);
  // Waits for the tool's connection on the address and port (the platform's waiting alert).
  void listenOn(const std::string& address, int port);
  void disconnect(bool failed, bool exitApplication);
  void leave(bool closeTransport);
  bool isConnected() const;
  // A connection was made or is being made (the greeting may still be on its way).
  bool connectionStarted() const { return connected_; }
  bool hasPassword() const { return agent_ && agent_->hasPassword(); }
  // Dispatches every message the tool sent.
  void drainQueue();

  // One pass per player tick, before the frame work: drains the tool's messages; true to skip the frame.
  bool service();
  // After every player frame: a frame that sent something waits for `CommandResumeProcessing`.
  void endOfFrame() override;

  void reportTrace(const char* text) override { reportTrace(std::string_view(text ? text : "")); }
  void reportTrace(std::string_view text);
  void urlFailed(const char* url) override { reportError(kUrlFailed, url ? url : ""); }
  // A script fault: with `break_on_fault` the player stops with reason 3.
  void reportFault();

  // ---- the movie registry (movie_registry.cpp): movies by index, their debug information and scripts
  // Reads a movie's debug-information file (none: the movie registers without one); false for a file whose
  // header is wrong, which changes nothing.
  bool registerDebugInfo(std::span<const uint8_t> bytes, coreplayer::ScriptPlayer* movie);
  void awaitDebugInfo(coreplayer::ScriptPlayer* movie);
  bool isAwaitingDebugInfo(coreplayer::ScriptPlayer* movie) const;
  void debugInfoDone(coreplayer::ScriptPlayer* movie);
  // The movie's own data is complete.
  void movieLoaded(coreplayer::ScriptPlayer* movie);
  // The movie is unloaded: its index stays, empty.
  bool movieUnloaded(coreplayer::ScriptPlayer* movie);
  void movieRemoved(coreplayer::ScriptPlayer* movie);
  void resetMovies();
  bool isRegistered(coreplayer::ScriptPlayer* movie) const;
  // The movie's index in every message, 0xFFFF when it has none.
  uint16_t movieIndex(coreplayer::ScriptPlayer* movie) const;
  coreplayer::ScriptPlayer* movieAt(uint32_t index) const;
  size_t movieListSize() const { return movieList_.size(); }

  void requestDebugInfo(coreplayer::ScriptPlayer* movie, const std::string& url) override;
  // Once connected: every legacy movie of the player that has not registered its debug information loads it.
  void requestMissingDebugInfo();
  bool holdsMovie(coreplayer::ScriptPlayer* movie) const override { return isAwaitingDebugInfo(movie); }
  void movieComplete(coreplayer::ScriptPlayer* movie) override { movieLoaded(movie); }
  void movieDestroyed(coreplayer::ScriptPlayer* movie) override { movieRemoved(movie); }
  // Script files (numbers in the movie's tables) that a newly loaded pool of the movie's code names. A movie
  // the tool knows of reports them at once and stops before the new code runs; another one registers.
  void vmScriptsLoaded(coreplayer::ScriptPlayer* movie, const std::vector<int32_t>& numbers);
  // The script machine's debugger of this player's VM core (none: the player was not started for
  // debugging, or has no VM core yet).
  PlayerVmDebugger* vmDebugger() const;
  bool setVmBreakpoint(coreplayer::ScriptPlayer* movie, int32_t lineKey, int32_t scriptId,
                       int32_t line) override;
  void clearVmBreakpoint(coreplayer::ScriptPlayer* movie, int32_t lineKey, int32_t scriptId,
                         int32_t line) override;

  // ---- breaks (player_debugger_breaks.cpp)
  // The stop at a location: `ReportBreak` and `ReportBreakStack`, then the player waits for the tool. In the
  // wide form the stop's location is the newest frame's wide pair when it has one.
  void reportBreak(coreplayer::ScriptPlayer* movie, uint32_t narrowLocation, uint64_t thisId,
                   std::string_view stackText, const std::vector<coreplayer::DebugStackRecord>& frames);
  // Kinds of `reportError`.
  enum ErrorKind { kRecursionLimit = 1, kPrototypeLimit = 3, kUrlFailed = 4, kScriptException = 5 };
  void reportError(ErrorKind kind, std::string_view text, std::span<const uint8_t> payload = {});
  // Sets a movie's stepping state (0 into, 1 out, 2 over, 3 continue, 4 resume the interrupted step).
  void setStepKind(coreplayer::ScriptPlayer* movie, int32_t kind);
  coreplayer::ScriptPlayer* stoppedMovie() const;
  bool serviceBreak() override;
  void breakEnded() override;

  // ---- what the movies' debug tables ask of the debugger
  int32_t nextFileNumber() override { return nextScriptId_++; }
  int32_t stepMode() const override;
  bool stepping() const override { return stopRequested_; }
  void setStepping(bool on) override { stopRequested_ = on; }
  void setStopReason(int32_t reason) override { breakReason_ = reason; }
  void reportStop(coreplayer::ScriptPlayer* movie, int32_t lineKey, int64_t objectId,
                  const std::string& stackText, const std::vector<coreplayer::DebugStackRecord>& frames,
                  int64_t totalBytes) override;
  void debugInfoIdArrived(coreplayer::ScriptPlayer* movie) override { checkInSync(); }
  void setStopFrames(const coreplayer::DebugFrameView* frames, int32_t currentActionOffset) override {
    stopFrames_ = frames;
    stopOffset_ = currentActionOffset;
  }

  // ---- legacy content values (legacy/legacy_values.cpp)
  // The tool's text as a value of the named type ("string", "number", "boolean", "null"; else undefined).
  coreplayer::ScriptAtom parseValue(std::string_view text, std::string_view typeName);
  // A variable of an object the tool knows, as `ReportVariableRaw` or `ReportVariable`.
  void reportVariable(uint64_t parentId, std::string_view name, coreplayer::ScriptAtom value, uint32_t flags);
  static uint16_t legacyTypeCode(coreplayer::ScriptAtom value);
  bool squelched() const { return squelch_; }
  // A legacy object the tool is told of (`ReportObjectCreated`); with `remember` the tool may name it back.
  // Its id, 0 when nothing was sent.
  uint64_t announceObject(coreplayer::ScriptObject* object, bool remember);
  coreplayer::ScriptObject* knownObject(uint64_t id) const;
  // The greeting's listing of legacy content: the objects known from before (then forgotten), every script
  // object the player made and still has (then known), every clip of the display list, the members of each
  // security domain's global object.
  void listLegacyObjects();
  // A clip the tool is told of by its slash path, with its members; the tool may name it back.
  void placeObject(coreplayer::SObject* node);
  // A clip that leaves the display list: the tool forgets its object.
  void nodeRemoved(coreplayer::SObject* node) override;
  // A known object goes: the tool forgets it (`ReportObjectRemoved`).
  void objectRemoved(coreplayer::ScriptObject* object);
  // Every script object the player makes joins its list (and is announced to a connected tool); a listed
  // object leaves it when destroyed.
  void legacyObjectCreated(coreplayer::ScriptObject* object) override;
  void legacyObjectDestroyed(coreplayer::ScriptObject* object) override;
  const LegacyObjectList& legacyObjects() const { return legacyObjects_; }
  void legacyPropertyStored(coreplayer::ScriptObject* object, uintptr_t name, uintptr_t value,
                            uint32_t attributes) override;
  void legacyFault(int32_t kind) override;
  // The clip whose 22 built-in properties the tool follows (an id it knows, 0 none): every change of one is
  // sent as `ReportProperty` on the next service pass.
  static constexpr int kClipPropertyCount = 22;
  void setFocus(uint64_t id);
  void reportFocusProperties();
  void setFocusProperty(int32_t index, std::string_view valueText, std::string_view typeName);
  // Sets a member of a known object from the tool's text and type name.
  void setLegacyVariable(uint64_t id, std::string_view name, std::string_view valueText,
                         std::string_view typeName);

  // ---- legacy frames and watches (legacy/legacy_frames.cpp, legacy/legacy_objects.cpp)
  // `ReportFrame` of the frame `depth` links out from the innermost frame of the stop being served: its
  // activation object, its named registers and members, "$arguments"; the single word -1 past the chain.
  void writeLegacyFrame(uint32_t depth);
  // The tool's watch of a member of a known object (kind 0 removes it), answered with `ReportWatch` (object
  // id as u16) or `ReportWatchWide`; nothing changes for an object or member that is not found.
  void setLegacyWatch(uint64_t id, std::string_view name, uint16_t kind, uint16_t tag, bool narrowReply);
  // A name of the watch list, compared with the content's case rule.
  bool isWatched(std::string_view name) const;
  // The kind and tag of the watch on a member of the object (0 and 0 when it has none).
  std::pair<uint16_t, uint16_t> findWatch(coreplayer::ScriptObject* object, std::string_view name) const;
  // The legacy interpreter's access (kind bits) to a member holding `value`, through its slot when the
  // caller has it: a connected tool's watch with a bit of the access stops the player with reason 2. The
  // lookups it makes trigger no watch themselves.
  void legacyWatchTriggered(coreplayer::ScriptAtom value, coreplayer::ScriptObject* object,
                            std::string_view name, coreplayer::PropertyEntry* slot, uint16_t accessKind);
  size_t watchCount() const { return watchList_.size(); }
  static constexpr size_t kMaxWatches = 4096;

  // ---- the tool's commands and options
  void handleCommand(std::span<const uint8_t> message);
  // The inspection commands while the script machine's debugger holds the player (vm/vm_commands.cpp);
  // false when it does not, or for another command.
  bool vmCommand(Command id, MessageReader& in);
  // The option's value as text, "undefined" for a name this player does not know.
  std::string getOption(std::string_view name) const;
  // Applies a value; false for an unknown name or a read-only one. Nothing is stored or sent.
  bool applyOption(std::string_view name, std::string_view value);

  // An older control command written as one XML element ("<TOGGLE ID='PLAY'/>"); other text is ignored.
  void handleControlXml(const char* text);
  // The tool's menu: which items apply now and which are checked (all zero until the root movie is in).
  void menuMasks(uint32_t* enabled, uint32_t* selected) const;

  uint32_t playerId() const { return playerId_; }
  int32_t breakReason() const { return breakReason_; }
  bool stopRequested() const { return stopRequested_; }
  bool paused() const { return paused_; }
  DebuggerSocketEventQueue& queue() { return queue_; }

 private:
  bool isRoot() const;
  korvex::AvmCore* scriptCore() const;
  void greet();
  void flush();
  void dispatch(DebuggerSocketEvent& event);
  bool deliveryAllowed() const;
  void setOption(std::string_view name, std::string_view value);
  void controlTimeline(Command id, MessageReader& in);

  // The registry's record of a movie: a counted handle (the movie is gone once the handle's movie is
  // null), the stored file and what the tool is told about the movie.
  struct RegisteredMovie {
    coreplayer::ScriptPlayerHandle* handle = nullptr;
    std::vector<uint8_t> debugInfo;
    std::vector<int32_t> scripts;
    int32_t lineEntries = 0;
    bool infoSent = false;
    coreplayer::ScriptPlayer* movie() const;
  };
  RegisteredMovie* registered(coreplayer::ScriptPlayer* movie);
  RegisteredMovie& ensureRegistered(coreplayer::ScriptPlayer* movie);
  const RegisteredMovie* registered(coreplayer::ScriptPlayer* movie) const;
  bool everyRegisteredMovieComplete() const;
  void addToMovieList(coreplayer::ScriptPlayer* movie);
  void reportScripts(const RegisteredMovie& entry);
  void reportScript(coreplayer::ScriptPlayer* movie, int32_t number, uint32_t index);
  void reportBreakpoints(const RegisteredMovie& entry);
  bool checkInSync();
  void writeSwfInfo(uint16_t index);
  void writeSwfInfoEntry(uint32_t index);
  void writeSwfBytes(uint16_t index);
  void writeSwdBytes(uint16_t index);
  void writeFunctionNames(uint32_t scriptId, int32_t line);
  void setBreakpoint(MessageReader& in);
  void removeBreakpoint(MessageReader& in);
  void writeBreakReasonReply();
  std::string legacyValueText(coreplayer::ScriptAtom value);
  void watchReply(MessageReader& in, bool wide, bool adding);
  uint64_t rememberObject(coreplayer::ScriptObject* object);
  // One variable record (legacy form): parent, name, type, flags and the value's body.
  void writeLegacyVariable(uint64_t parentId, std::string_view name, uint32_t flags,
                           coreplayer::ScriptAtom value);
  void writeLegacyMembers(coreplayer::ScriptObject* object);
  // Every enumerable member (all with `enumerate_override`) as its own variable report.
  void reportMembers(coreplayer::ScriptObject* object);
  coreplayer::SObject* mainWindowRoot() const;
  void getLegacyVariable(MessageReader& in, bool invokeGetters);
  // Content of version 7 and later compares names with case.
  bool caseSensitiveNames() const;
  bool sameLegacyName(const std::string& a, std::string_view b) const;
  coreplayer::PropertyEntry* legacyMember(coreplayer::ScriptObject* object, std::string_view name) const;
  // Where the watch of a member lives: in the object (or the clip's object) it holds, else in its slot.
  std::pair<uint16_t*, uint16_t*> watchRecord(coreplayer::PropertyEntry* slot) const;
  void step(Command id);
  void continueAll();

  std::unique_ptr<KnownObjects> knownObjects_;
  LegacyObjectList legacyObjects_;
  std::vector<std::string> watchList_;
  bool inWatchLookup_ = false;
  const coreplayer::DebugFrameView* stopFrames_ = nullptr;  // the stop's chain while it is served
  int32_t stopOffset_ = -1;
  uint64_t focusObject_ = 0;
  coreplayer::ScriptAtom propertyCache_[kClipPropertyCount] = {};
  std::string propertyText_[kClipPropertyCount];
  std::vector<RegisteredMovie> movies_;
  std::vector<coreplayer::ScriptPlayerHandle*> movieList_;  // retained; null for an unloaded movie
  std::vector<coreplayer::ScriptPlayerHandle*> awaiting_;   // retained
  std::vector<coreplayer::ScriptPlayerHandle*> requested_;  // retained: asked for their file once
  coreplayer::ScriptPlayerHandle* stopped_ = nullptr;       // retained
  // Loads in flight hold it weakly: a load that ends after this debugger is gone touches nothing.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  int32_t nextScriptId_ = 1;
  bool outOfSyncSent_ = false;
  bool connectFailed_ = false;

  struct OwnFlag;
  static const OwnFlag kOwnFlags[7];

  DataRecorder out_;
  coreplayer::CorePlayer* player_ = nullptr;
  PlayerDebuggerAgent* agent_ = nullptr;
  DebuggerSocketEventQueue queue_;
  uint32_t playerId_ = 0;
  bool connected_ = false;
  bool connectAttempted_ = false;
  bool tryConfiguredHost_ = false;
  bool redrawAfterPrompt_ = false;
  bool paused_ = false;
  bool sentSomething_ = false;
  bool squelch_ = true;
  bool stopRequested_ = false;
  int32_t breakReason_ = kNoBreak;
  bool breakOnFault_ = false;
  bool notifyOnFailure_ = false;
  bool enumerateOverride_ = false;
  bool evaluating_ = false;
  bool swfLoadMessages_ = false;
  bool invokeSetters_ = false;
  bool consoleErrors_ = false;
  bool wideLines_ = false;
  uint32_t menuEnabled_ = 0;
  uint32_t menuSelected_ = 0;
};

// The parts a debugging player's debugger is made of: the real agent and debugger in a player started for
// debugging, the inert stand-ins otherwise (so nothing ever connects).
coreplayer::DebuggerAgent* makeDebuggerAgent(coreplayer::CorePlayer* root);
std::unique_ptr<coreplayer::PlayerDebugger> makePlayerDebugger(coreplayer::CorePlayer* player);

}  // namespace diag
