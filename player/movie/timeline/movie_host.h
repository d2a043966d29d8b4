// What the movie objects need of their neighbours, as two small interfaces. `MovieHost` is the core player as
// a movie sees it (abort flag, clock, log, telemetry, start-up variables, content size, the limits of movie
// loading). `TagSink` receives the tags whose handlers live with other parts of the player (placement, action
// lists, sounds, fonts, exports and imports, script blocks, control tags). Every operation has a neutral
// default, so a host overrides only what it provides; the tests observe the calls through fakes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/movie/swf/sound_decompressor.h"
#include "player/movie/swf/sound_info.h"
#include "player/movie/timeline/place_object.h"

class Telemetry;

namespace host {
class CriticalSection;
}  // namespace host

namespace coreplayer {

class ScriptThread;
class ScriptPlayer;
class SObject;
class SwfBitParser;
class Window;
class MovieClipScriptObject;
class CSoundChannel;
struct CharacterDef;

// Limits of movie loading. A header may claim any total length; the buffer grows as bytes arrive and never
// beyond `maxMovieBytes`: a movie that claims more is refused as out of memory.
struct MovieLimits {
  int64_t maxMovieBytes = int64_t{512} << 20;
  // First capacity of a movie buffer (less when the header claims less).
  int64_t initialCapacity = int64_t{64} << 10;
};

// Handlers of tags that other parts of the player execute. The parser stands at the tag body; it is moved to
// the tag's end afterwards whatever the handler read.
}  // namespace coreplayer
namespace QZgc {
class GC;
class GCObject;
}  // namespace QZgc
namespace coreplayer {

class ScriptVm;
class PlacementHost;
class ActionList;
struct ImportCheck;

// The renderer's reader of a placement's filter list, which the player installs in its tag sink: read
// leaves the parser after the list and returns the list (null when it makes none); destroy frees one.
struct FilterListCodec {
  void* (*read)(SwfBitParser& parser) = nullptr;
  void (*destroy)(void* list) = nullptr;
};

class TagSink {
 public:
  virtual ~TagSink() = default;
  // Definition stage.
  virtual void defineFont(ScriptThread* t, int code);   // 10, 13, 48, 62, 73, 75, 91: the font readers
  virtual void defineSound(ScriptThread* t, int code);  // 14, 1022
  // 56, 57 and 71: the default reads them into the movie's tables.
  virtual void exportAssets(ScriptThread* t);
  virtual void importAssets(ScriptThread* t, int code);
  virtual void endOfTimeline(ScriptThread* t) {}  // 0: video characters stop
  // Control stage.
  // Placement records of 4, 26, 70, 94, 85 and clip duplication: a new placement and a move.
  virtual void placeObject(ScriptThread* t, PlaceInfo& info) {}
  virtual void modifyObject(ScriptThread* t, PlaceInfo& info) {}
  virtual void removeObjectAtDepth(ScriptThread* t, int depth) {}
  // The filter list of a placement (the parser at the list): read by the installed codec; without one the
  // list is skipped and none is given.
  virtual void* readFilterList(ScriptThread* t);
  virtual void destroyFilterList(void* list);
  const FilterListCodec* filterListCodec = nullptr;
  // A class of the script VM named by a placement: false when resolving threw (the host reports it as an
  // uncaught error); *character is the class's symbol character, null when it has none.
  virtual bool resolveClassCharacter(ScriptThread* t, const char* className, CharacterDef** character) {
    *character = nullptr;
    return true;
  }
  virtual ScriptAtom internName(ScriptThread* t, const char* name) { return kAtomUndefined; }
  // The player's default name value (bitmap placements of tag 85).
  virtual ScriptAtom defaultName(ScriptThread* t) { return kAtomUndefined; }
  // PlaceObject4 metadata (AMF3 bytes at a file position) decoded into the record.
  virtual void decodePlacementMetadata(ScriptThread* t, PlaceInfo& info, int32_t position, int32_t length) {}
  // The bitmap display state of a bitmap wrapper character, over the bitmap's decoded image; kept in the
  // wrapper's image field with the function that frees it.
  virtual void attachBitmapState(CharacterDef* wrapper, CharacterDef* bitmap) {}
  // Clip duplication: what the source clip shows (false: it has no node), and the state copied to the new
  // node after the placement (filters, scale grid, blend mode, cache settings).
  virtual bool describeClip(ScriptThread* source, ClipSnapshot* out) { return false; }
  virtual void copyClipState(SObject* node, ScriptThread* source) {}
  virtual void setBackgroundColor(Window* w, uint32_t rgb, int priority) {}
  virtual void beforeAction(ScriptThread* t) {}  // the uncompiled-script alert
  virtual void queueAction(ScriptThread* t, int32_t filePosition, int32_t length) {}
  virtual void queueInitAction(ScriptThread* t, int32_t filePosition, int32_t length) {}
  virtual void startSound(ScriptThread* t, int code);       // 15, 89
  virtual void soundStreamHead(ScriptThread* t, int code);  // 18, 45
  virtual void soundStreamBlock(ScriptThread* t);           // 19: starts the stream
  virtual void videoFrameStored(CharacterDef* video, int frame) {}
  // The child of the timeline's node at the depth gets the tab index; no child, nothing.
  virtual void setTabIndex(ScriptThread* t, int depth, int index) {}
  // ShowFrame, after the script blocks went to the VM and the frame count moved: frame scripts (unless
  // seeking), the loader's content of a legacy root.
  virtual void finishFrame(ScriptThread* t, bool seeking) {}
  // Bitmaps: the image object that decodes a bitmap definition, and its release.
  virtual void* createImage(CharacterDef* def) { return nullptr; }
  virtual void releaseImage(CharacterDef* def, void* image) {}
  // DefineEditText without outlines.
  virtual void setPlatformText(Window* w) {}
};

// A timeline's player of stream audio messages (the sound system's own, apart from the mixer).
class TimelineStreamAudio {
 public:
  virtual ~TimelineStreamAudio() = default;
  // One audio message: its payload (the sound format byte first), length, timestamp and stream id, with
  // what the stream gives besides (its own transform, its AAC configuration; the chain and global
  // transforms are the timeline's). What the player reports for it (the ms decoded, else the packet length).
  virtual int32_t feed(const uint8_t* data, uint32_t length, uint32_t timestamp, uint32_t streamId,
                       const StreamAudioContext& stream) = 0;
  // The stream time (ms) of the sound heard now; false while none is.
  virtual bool heardTime(int32_t* ms) { return false; }
};

// The audio source a clip plays through (a net stream's sound; a microphone's once the player has any). A
// clip names at most one (`ScriptThread::audioSource`). The source keeps the clips it plays through, is told
// when one goes (`detachClip`, also from the clip's timeline end) and empties their slots when it goes first.
class ClipAudioSource {
 public:
  virtual ~ClipAudioSource() = default;
  // The source plays through the clip from now on; `laterContent` for content above version 7.
  virtual void attachClip(ScriptThread* clip, bool laterContent) = 0;
  virtual void detachClip(ScriptThread* clip) = 0;
};

// A clip's audio stream record: a new one, at the mixer's output rate, each time the clip's audio source was
// replaced or removed; the record a microphone's sound is handed to when one plays through the clip.
struct ClipAudioStream {
  int32_t sampleRate = 0;
};

class MovieHost {
 public:
  virtual ~MovieHost() = default;
  virtual MovieLimits limits() const { return {}; }
  virtual Telemetry* telemetry() { return nullptr; }
  virtual TagSink* tagSink() { return &defaultSink_; }

  // Abort on damaged movie data: every timeline stops.
  virtual void abortPlayer(int flag) { aborting_ = true; }
  virtual bool isAborting() const { return aborting_; }

  virtual ScriptPlayer* rootMovie() const { return nullptr; }

  // What the control tags set (ScriptLimits, EnableDebugger2, DebugID). The time-out is in milliseconds;
  // the player applies its default, cap and platform setting. The enabling kind says which kind of movie
  // may enable the debugger: 2 undecided, 0 legacy content, 1 script-VM content.
  virtual void setMaxRecursionDepth(int32_t depth) {}
  virtual void setScriptTimeout(int32_t milliseconds) {}
  virtual int32_t debuggerEnablingKind() const { return 2; }
  virtual void setDebuggerEnablingKind(int32_t kind) {}
  virtual bool debuggerAvailable() const { return false; }
  virtual bool debuggerEnabled() const { return false; }
  // The password digest is valid only during the call; the caller wipes its copy afterwards.
  virtual void enableDebugger(const char* passwordDigest) {}
  virtual void debugIdArrived(ScriptPlayer* movie) {}
  // Matrices made for the player are in float form (content from version 8).
  virtual bool usesFloatMatrices() const { return false; }
  // The movie whose display node contains this movie's node (the parent node's timeline's root movie), or
  // null when the movie is not placed under another.
  virtual ScriptPlayer* containingMovie(const ScriptPlayer* movie) const { return nullptr; }
  // Security contexts of queued actions (the core player's collected objects, opaque here): the context of
  // the timeline's legacy object (null without an object, for an invalid one or one without a context); the
  // context that actually runs code queued under `context` (the root movie's when the context defers to a
  // same-domain root of content version above 6, outside single-context mode); the context's flag byte.
  virtual QZgc::GCObject* legacySecurityContext(ScriptThread* t) { return nullptr; }
  virtual QZgc::GCObject* effectiveSecurityContext(QZgc::GCObject* context) { return context; }
  virtual uint8_t securityContextFlag(QZgc::GCObject* context) { return 0; }
  // The player's script VM core, created on first use; null when the player has none.
  virtual ScriptVm* ensureScriptVm() { return nullptr; }
  // The one-time "Uncompiled ActionScript" alert for script blocks that are real bytecode, shown when the
  // player's configuration asks for it.
  void reportUncompiledScript() {
    if (uncompiledAlertShown_ || !uncompiledScriptAlertEnabled()) return;
    uncompiledAlertShown_ = true;
    showUncompiledScriptAlert();
  }
  virtual bool uncompiledScriptAlertEnabled() const { return false; }
  virtual void showUncompiledScriptAlert() {}
  // Movie lifecycle: the movie's asynchronous requests are cancelled; its node leaves the window's main
  // display list at its level; the player stops pointing at a movie that goes away; the player is closing.
  virtual void cancelRequests(ScriptPlayer* movie) {}
  virtual void removeFromMainList(Window* w, SObject* node, int32_t level) {}
  virtual void forgetMovie(ScriptPlayer* movie) {}
  virtual bool isClosing() const { return false; }
  // Unloading a placed clip: the child's node leaves the parent's node (with exact, only when the node at its
  // depth is the child's); with keep instance the host describes the child's node, and the parent's record of
  // the child is made to refer to the node that replaced it.
  virtual void removeChildNode(ScriptThread* parent, ScriptThread* child, bool exact) {}
  virtual bool describeChildNode(ScriptThread* child, ClipSnapshot* out) { return false; }
  virtual void rebindChildRecord(ScriptThread* parent, ScriptThread* child, SObject* node) {}
  virtual void registerTimeline(ScriptThread* t) {}
  virtual void unregisterTimeline(ScriptThread* t) {}
  // The legacy script object of a timeline (its movie's own, or a clip's), kept alive by the timeline: its
  // tracer hands the object to traceLegacyObject while the timeline is attached to the host.
  virtual MovieClipScriptObject* createLegacyObject(ScriptThread* t) { return nullptr; }
  virtual void releaseLegacyObject(MovieClipScriptObject* object) {}
  virtual void traceLegacyObject(QZgc::GC* gc, MovieClipScriptObject* object) {}
  // A movie reset for new content empties its object's properties.
  virtual void clearLegacyObject(MovieClipScriptObject* object) {}
  // The timeline leaves the list of streaming timelines (its channel is stopped and released by the
  // timeline).
  virtual void stopStreamSound(ScriptThread* t) {}

  virtual double currentTimeMillis() { return 0; }
  virtual double processCpuSeconds() { return 0; }
  virtual double heapBytes() { return 0; }
  virtual bool logEnabled() const { return false; }
  virtual void writeLog(const std::string& line) {}
  virtual void writePlayerMessage(int id, const std::string& text) {}

  virtual void setContentSize(int width, int height) {}
  virtual void setFrameRateSetting(uint32_t tenthsPerSecond) {}
  // Set once a root movie of version 8 has been read: morph matrices then blend in float form.
  void markVersion8Content() { version8Content_ = true; }
  bool hasVersion8Content() const { return version8Content_; }
  virtual void convertUrlTexts(ScriptPlayer* movie, bool toUtf8) {}
  // Admission of a movie once its header and first tag are known; false ends the current call.
  virtual bool admitMovie(ScriptPlayer* movie) { return true; }
  // Asked by every tag of the movie's timelines; the default resolves the movie's own pending import.
  virtual bool resolvePendingImport(ScriptPlayer* movie);
  // Imports. How a URL may be used (1: it may be loaded) for the movie's security context and a purpose;
  // the auxiliary player that loads a URL (resolved for the movie's context, compared without regard to
  // case) or has a layer; the load of an exporting movie (base URL empty for none, requester null for none),
  // answering its layer or -1.
  virtual int32_t checkNavigateUrlScheme(ScriptPlayer* movie, const std::string& url, int purpose) {
    return 0;
  }
  virtual ScriptPlayer* findAuxiliaryPlayerByUrl(ScriptPlayer* contextOf, const std::string& url) {
    return nullptr;
  }
  virtual ScriptPlayer* findAuxiliaryPlayerByLayer(int32_t layer) { return nullptr; }
  virtual int32_t loadImportMovie(const std::string& url, const std::string& baseUrl, ScriptPlayer* contextOf,
                                  ScriptPlayer* requester) {
    return -1;
  }
  // The security context of a movie's script object (null when it has none), its content version, whether
  // it uses exact domains, and whether two contexts belong to one security domain.
  virtual QZgc::GCObject* movieSecurityContext(ScriptPlayer* movie) { return nullptr; }
  virtual int32_t securityContextVersion(QZgc::GCObject* context) { return 0; }
  virtual bool usesExactDomains(QZgc::GCObject* context) { return false; }
  virtual bool sameSecurityDomain(QZgc::GCObject* a, QZgc::GCObject* b) { return a == b; }
  // Queues the asynchronous cross-domain check of an import. The host later calls
  // `ImportCheck::complete` once with the answer, or `ImportCheck::cancel`; either frees the request.
  virtual void queueImportCheck(ImportCheck* check);
  // A script VM movie and a legacy movie may not share characters: the 2125 security error on the
  // importer's LoaderInfo, when it has one.
  virtual void reportRuntimeLibraryBoundary(ScriptPlayer* importer, ScriptPlayer* exporter) {}
  // Legacy actions run at this moment (the entry being run stays where it is when actions are held).
  virtual bool legacyActionsRunning() const { return false; }
  // A font that scripts registered with the VM under "name style" (DefineFont4 kind or classic), as its
  // font character; null when none.
  virtual CharacterDef* findRegisteredFont(ScriptPlayer* movie, const std::string& name, bool define4) {
    return nullptr;
  }
  // Timeline sounds: whether the player runs (a stopped player starts no stream); the content version; the
  // sound buffer time in seconds; the mixer, which starts a channel and keeps its own reference (false:
  // refused, or no mixer); the list of streaming timelines, which a timeline joins when its stream starts
  // and leaves through stopStreamSound.
  virtual bool playerStarted() const { return true; }
  virtual int32_t contentVersion() const { return 0; }
  virtual double soundBufferSeconds() const { return 5; }
  virtual bool addSoundChannel(CSoundChannel* channel, int32_t version) { return false; }
  // A new player for a timeline's stream audio; null when the host plays none.
  virtual std::unique_ptr<TimelineStreamAudio> createStreamAudio(const ScriptThread* timeline) {
    return nullptr;
  }
  // What the mixer asks of a channel's player, from the device's thread as well (so the flags are read
  // safely there): the global sound transform, whether the player is paused (its channels keep their
  // place) or sound-muted (they advance in silence), the player's decoder factory (null: none), a finished
  // channel whose script object hears of its end (the player takes the mixer's reference and later releases
  // it), and sound output starting or stopping.
  virtual SoundXform soundTransform() const { return {}; }
  virtual bool soundPaused() const { return false; }
  virtual bool soundMuted() const { return false; }
  virtual std::unique_ptr<SoundDecompressor> createSoundDecompressor(uint32_t format) { return nullptr; }
  virtual void queueCompletedChannel(CSoundChannel* channel);
  virtual void noteSoundActive(bool active) {}
  // The mixer's lock, which a movie's buffer holds while it moves (the device's thread reads event sounds
  // from it); null while the player has no mixer.
  virtual host::CriticalSection* soundDataLock() { return nullptr; }
  // A sound definition goes away: every channel that plays it stops (they refer to it).
  virtual void stopCharacterSounds(const CharacterDef* sound) {}
  virtual void registerStreamTimeline(ScriptThread* t) {}
  // The text engine's process-wide font manager, made on first use; DefineFont4 fonts link to it.
  virtual void* fontManager() { return nullptr; }
  // The import nesting depth, raised while an import tag runs.
  int32_t importNestingDepth = 0;
  virtual bool checkFileAttributesAccess(ScriptPlayer* movie) { return false; }
  virtual bool blocksActionScript3(ScriptThread* t) { return false; }
  virtual void scanDebugTags(ScriptPlayer* movie) {}
  virtual void dispatchClipEvent(ScriptThread* t, uint32_t event) {}
  virtual void setBytesLoadedProperty(ScriptPlayer* movie, int32_t bytes) {}
  virtual void storeDataSecurityContext(ScriptPlayer* movie) {}

  // The display list the timelines place into (null: the player has none, and no node can be placed).
  virtual PlacementHost* placement() { return nullptr; }
  // One of the player's four action lists (0 init actions, 1 load actions, 2 main, 3 fourth), null when none.
  virtual ActionList* playerActionList(int index) { return nullptr; }
  // Legacy engine side of clip events: the handler mask of the timeline's legacy object (with the prototype
  // chain when the player's mode asks for it); loading a placement's onClipEvent records into the timeline
  // (a ClipActionThread: its `clipActionList` then holds the record, in plain memory the timeline frees);
  // running those whose mask holds the event, on `list` or the player's list for the event (the fourth with
  // useFourthList); true when any record matched.
  virtual uint32_t legacyHandlerMask(ScriptThread* t) { return 0; }
  virtual void loadClipActions(ScriptThread* t, const PlaceInfo& info) {}
  virtual bool runClipActions(ScriptThread* t, uint32_t event, uint8_t key, bool useFourthList,
                              ActionList* list) {
    return false;
  }
  // The node that holds the window's keyboard focus.
  virtual SObject* keyFocusNode(Window* w) { return nullptr; }
  // The video decoder of a video node: 1 start, 0 stop; 2 suspend (state saved, then stopped), 3 resume.
  virtual void videoDecoderRequest(SObject* node, int request) {}
  // A script VM image movie's timeline reached its end.
  virtual void timelineFinished(ScriptThread* t) {}

  // Name=value pairs of a query text into the movie's variables (and its parameters object).
  virtual void setVariablesFromQuery(ScriptPlayer* movie, const std::string& query, bool startup) {}
  virtual std::string getStartupVariables() { return {}; }
  virtual void clearStartupVariables() {}

 private:
  TagSink defaultSink_;
  bool version8Content_ = false;
  bool aborting_ = false;
  bool uncompiledAlertShown_ = false;
};

}  // namespace coreplayer
