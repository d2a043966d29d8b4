// ScriptThread: a timeline. It reads its clip's tags from a movie buffer with its own tag parser, keeps the
// current frame and frame count, and executes one tag at a time (`doTag`, tag_execution.cpp). A loaded movie
// (ScriptPlayer) is its own main timeline; a placed clip's timeline points at the movie that defined it.
// ClipActionThread adds the clip's onClipEvent records. All are collected objects.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "player/core/util/sorted_int_map.h"
#include "player/movie/swf/swf_bit_parser.h"
#include "player/movie/timeline/movie_host.h"
#include "player/movie/timeline/script_vm.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"

namespace coreplayer {

class CSoundChannel;
class ScriptObject;
class NodeWindow;
class SObject;

// 0 healthy; the reader's and the timeline's error codes.
enum StreamState : int16_t {
  kStreamHealthy = 0,
  kStreamBadHeader = -1,
  kStreamOutOfMemory = -2,
  kStreamDecompressFailed = -4,
  kStreamRefused = -5,
};

// Results of ScriptThread::doTag.
enum TagResult : int32_t {
  kTagExecuted = 0,
  kTagWaiting = 1,
  kTagEnded = 2,
  kTagCorrupt = -1,
  kTagAborted = -5,
};

// The timeline's stream-sound record (plain memory, made on first use). The block fields are the stream
// descriptor's current block, kept as a file position because the movie buffer may move as it grows.
struct StreamSoundState {
  bool isRoot = false;
  int32_t state = 11;
  int32_t counters[6] = {};
  int32_t readPosition = 0;  // in the movie buffer (a position: the buffer may move as it grows)
  int32_t one = 1;
  int32_t limit = 0x7FFFFFFF;
  CSoundChannel* channel = nullptr;  // one reference, held while the stream plays
  int32_t volumes[5] = {100, 100, 0, 0, 100};
  uint8_t streamFormat = 0;      // the second SoundStreamHead byte
  uint32_t samplesPerFrame = 0;  // 0 for a streaming-sound movie
  uint32_t samplesPerBlock = 0;  // the head's sample count
  int16_t latencySeek = 0;       // MP3 streams
  bool streamingMovie = false;
  bool waiting = false;
  bool finished = false;
  int32_t framesFed = 0;
  int32_t feederPosition = 0;
  int32_t blockPosition = 0;
  int32_t blockLength = 0;
  // Sound definitions and starts the feeder met ahead of the playhead on the device's thread, kept (under
  // the mixer lock) for the main thread, which defines and starts them in order: the tag's code and where
  // its body lies in the movie buffer.
  struct DeferredTag {
    int32_t code = 0;
    int32_t position = 0;
    int32_t end = 0;
  };
  static constexpr int kDeferredTags = 16;
  DeferredTag deferred[kDeferredTags];
  int32_t deferredCount = 0;
};

// Where a stream started at `frame` begins, in 44100-sample units: frame * samples per frame, scaled by the
// stream's rate code (bits 2 and 3 of its format byte); 0 before frame 1.
int64_t streamStartSample(int32_t frame, uint32_t samplesPerFrame, uint8_t streamFormat);

class ScriptThread : public QZgc::GCObject {
 public:
  enum Flags : uint16_t {
    kLoop = 0x0001,
    kPlaying = 0x0002,
    kPlayingToo = 0x0004,
    kNoLoadEvent = 0x0008,
    kEnded = 0x0010,
    kSkipAdvance = 0x0020,
    kSeeking = 0x0040,
    kResyncSound = 0x0080,
    kSoundSeekPending = 0x0100,
    kSuspended = 0x0200,  // also: unloading
    kDeferUnload = 0x1000,
    kOwnsNode = 0x0800,
    kSeekWaits = 0x2000,
  };

  // Allocated in `gc` (zeroed, finalized, exactly traced).
  static ScriptThread* create(QZgc::GC* gc, MovieHost* player);
  ~ScriptThread() noexcept(false) override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  virtual void* clipActions() { return nullptr; }

  void reset();
  void destroy();
  StreamSoundState* getStreamSoundState();
  void stopStreamSound();
  // A stream's audio message (payload with its format byte first) on the timeline's stream audio player,
  // made on first use and made anew for another stream, with what the stream gives besides (its own
  // transform, its AAC configuration); what the player reports for it (0 without one).
  int32_t playStreamAudio(const uint8_t* data, uint32_t length, uint32_t timestamp, uint32_t streamId,
                          const void* stream, const StreamAudioContext& context = {});
  // The timeline's stream audio player goes.
  void stopStreamAudio();
  void setRootMovie(ScriptPlayer* movie, bool createLegacyObject);
  void setWindow(Window* w, bool createLegacyObject);
  void setDisplayNode(SObject* node) { displayNode = node; }

  // Executes the tag at the parser position (tag_execution.cpp).
  int32_t doTag();
  // The placement tags (place_object.cpp): PlaceObject, PlaceObject2/3/4 (form 2, 3, 4), the bitmap
  // placement (85) and SetTabIndex. The parser stands at the tag body.
  void readPlaceObject();
  void readPlaceObject2(int form);
  void readPlaceImage();
  void readSetTabIndex();
  // The legacy duplication of the clip of `source` into `target` at the depth; the new node, or null.
  static SObject* duplicateClip(ScriptThread* target, ScriptThread* source, ScriptAtom initObject,
                                int32_t depth, ScriptAtom name);
  // The legacy attach of a character of the target's movie (a library symbol or the empty script clip) into
  // `target` at the depth, named, with an identity matrix, in place of what stood there; a target node with
  // a clip depth gives the new node the same. The new node, or null.
  static SObject* attachCharacter(ScriptThread* target, CharacterDef* character, int32_t depth,
                                  ScriptAtom name);

  // Script blocks (script_blocks.cpp): the stubs and class bindings of the pending script scan go to the
  // VM; ShowFrame's work; the scene and frame-label tag (86).
  void processDoAbcTags();
  void finishFrame();
  void readSceneAndLabelData();
  // Control and diagnostics tags (control_tags.cpp).
  void readJpegTables();
  void readScriptLimits();
  void readEnableDebugger2();
  void readDebugId();
  void readEnableTelemetry();
  // Timeline sounds (sound_tags.cpp): DefineSound (14) and the internal code 1022 from `p` (the timeline's
  // parser or the feeder's); SoundStreamHead/2 (18, 45); the stream's start at its first SoundStreamBlock.
  void defineSound(SwfBitParser& p, bool internal);
  void readSoundStreamHead();
  void startStreamSound();
  // Event sounds and the stream feeder (timeline_sounds.cpp). startEventSound: with id -1 the id and the
  // sound-start record come from `p` (StartSound), else from a script's Sound object (null for none), with
  // its loop count and start offset in seconds. startSoundByClass: StartSound2 by class name.
  // feedStreamSound: the mixer's refill callback, 1 while data flows or the movie is complete, 0 to wait;
  // it runs on the device's thread, so the sound tags it meets wait for runDeferredSoundTags.
  void startEventSound(SwfBitParser& p, ScriptObject* soundObject, int32_t id, int32_t loops,
                       double offsetSeconds);
  void startSoundByClass(SwfBitParser& p);
  // A channel for a sound definition of this timeline's movie, handed to the player's mixer: its
  // sound-start record read from `info` when given (a tag's or a button's), else the script's loops and
  // offset.
  void startSound(CharacterDef* sound, ScriptObject* soundObject, SwfBitParser* info, int32_t loops,
                  double offsetSeconds);
  int32_t feedStreamSound();
  // The sound tags the feeder deferred, defined and started on the main thread.
  void runDeferredSoundTags();
  void syncStreamSound();
  // Exports and imports (asset_import.cpp): ExportAssets (56); ImportAssets (57) and ImportAssets2 (71).
  void readExportAssets();
  void readImportAssets(int code);
  // The timeline's held actions: one list for each of the player's four action lists, made on first use.
  QZgc::GCMember<ActionList>* getHeldActionLists();
  // Lookups from a timeline (asset_lookup.cpp): its root movie, then its parent movie.
  CharacterDef* findExportForTimeline(const char* name);
  CharacterDef* findFontForTimeline(const char* name, uint32_t flags, bool define4);

  // The timeline and dictionary part of a movie's reset (movie_lifecycle.cpp).
  void clearTimelineState();
  // Removes the placed clip of `child`, or (keep instance) replaces it by an empty clip with the same depth,
  // name and transform.
  static void unloadChild(ScriptThread* parent, ScriptThread* child, bool keepInstance, bool exact);
  // Puts a node in the place of `child`'s (its depth, matrix, colour transform, name, clip depth, clip
  // actions and marks; from version 9 its blend mode, bitmap cache and filters): an empty clip, or with
  // `movie` a loaded movie's host whose root timeline the movie becomes. The placed node, or null.
  static SObject* replaceChild(ScriptThread* parent, ScriptThread* child, ScriptPlayer* movie);

  // Frame control (frame_control.cpp). State codes of doTag, and from seekFrame -2 (no display node could
  // be made) and -3 (no root movie, or a root movie without a player).
  int32_t runToFrame(int32_t target);
  int32_t seekFrame(int32_t frame, bool replay);
  // The frames of a seek once its display node is in place (a backward replay inside the frame merge).
  int32_t runFramesOfSeek(int32_t frame, bool replay);
  void advanceFrame(int32_t step);
  void play(bool rewindAtEnd);
  void stopPlaying();
  void gotoFrameAndStop(int32_t frame);
  void notifyVideoPlayback(bool playing);
  void setVideoDecodersActive(bool active);
  static void skipNextAdvanceTree(SObject* node);
  // The label of a frame (a string in the movie buffer, valid until the next chunk), null when none; the
  // parser position is kept.
  const char* frameLabelAt(int32_t frame);
  // The first frame at or after `from` whose label equals `label`, -1 when none is loaded.
  int32_t findFrameLabel(const char* label, int32_t from, bool caseSensitive);
  // The offset just past the End tag of a tag list in a buffer; 0 (and the player aborted) when damaged.
  int32_t findTagListEnd(const uint8_t* bytes, int32_t length);

  // Clip events (clip_events.cpp): runs the clip's onClipEvent actions, moves a clip used as a button to its
  // state frame and queues the handler call; true when anything was queued or run.
  bool dispatchClipEvent(uint32_t event, uint8_t key = 0, bool stateFlag = false, bool actionFlag = false,
                         ActionList* list = nullptr);
  uint32_t eventMaskOf();
  // Queues a call of the legacy handler method of one clip event for this timeline on `list`, or, when null,
  // on the player's init-action list for initialize and its main list otherwise.
  void queueEventHandler(uint32_t event, ActionList* list);

  // The current label (a string in the movie buffer, valid until the next chunk), null when none.
  const char* currentLabel() const;

  bool seeking() const { return flags & kSeeking; }
  bool playing() const { return flags & kPlaying; }
  // The lock under which the loading state and the stream state change while a stream's feeder may read
  // them on the device's thread (the player's sound data lock; null without one).
  host::CriticalSection* soundReaders() const { return player ? player->soundDataLock() : nullptr; }

  SwfBitParser parser;
  bool destroyed = false;
  // Atomic: a stream's feeder changes the sound synchronisation bits on the device's thread.
  std::atomic<uint16_t> flags{0};
  SObject* displayNode = nullptr;
  MovieHost* player = nullptr;
  int16_t streamState = kStreamHealthy;
  QZgc::GCMember<ScriptPlayer> rootMovie;
  QZgc::GCMember<ScriptPlayer> parentMovie;
  int32_t currentFrame = -1;
  int32_t pendingFrame = 0;
  uint32_t firstTagPosition = 0;
  int32_t bytesLoaded = 0;
  int32_t dataOffset = 0;
  int32_t frameCount = 0;
  int32_t levelNumber = 0;
  int32_t scriptScanPosition = -1;
  uint32_t dispatchedEvents = 0;
  int32_t currentLabelPosition = 0;  // file position of the last FrameLabel's text, 0 none
  Window* window = nullptr;
  // The stream positions of the script tags already handled (values unused); empty until the first one.
  SortedIntMap processedScriptTags{0};
  StreamSoundState* streamSound = nullptr;
  // The stream audio player and the stream it plays (plain memory, freed with the timeline).
  TimelineStreamAudio* streamAudio = nullptr;
  const void* streamAudioStream = nullptr;
  // The clip's audio source (not owned) and its audio stream record (class 900's attach audio). When the clip
  // goes (its node or the timeline itself), the source lets it go and the record goes.
  ClipAudioSource* audioSource = nullptr;
  std::unique_ptr<ClipAudioStream> audioStream;
  void releaseAudioSource();
  // The timeline's legacy script object, made by the host (`MovieHost::createLegacyObject`), which also
  // traces it while the timeline lives (`MovieHost::traceLegacyObject`).
  MovieClipScriptObject* legacyObject = nullptr;
  std::unique_ptr<SceneLabelData> sceneData;  // null when the timeline has no scene
  QZgc::GCMember<ActionList> heldActions[4];

 protected:
  explicit ScriptThread(MovieHost* player);

 private:
  // The two stages of doTag.
  bool definitionStage(int code);
  void controlStage(int code);
};

class ClipActionThread : public ScriptThread {
 public:
  static ClipActionThread* create(QZgc::GC* gc, MovieHost* player);
  ~ClipActionThread() noexcept(false) override;
  void* clipActions() override { return &clipActionList; }

  // The clip's onClipEvent record, null until the player loads one (MovieHost::loadClipActions): plain
  // memory from QZgc::systemAlloc holding a trivially destructible record, freed with the timeline. It
  // points into the movie's data and owns nothing else, so the timeline can free it without the player.
  void* clipActionList = nullptr;

 protected:
  explicit ClipActionThread(MovieHost* player) : ScriptThread(player) {}
};

}  // namespace coreplayer
