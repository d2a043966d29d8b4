// ScriptPlayer: one loaded movie. It is the movie's main timeline and, in addition, the consumer of the byte
// stream that delivers it (pushStreamData, stream_reader.cpp), the owner of the movie buffer and of the
// character dictionary (dictionary.cpp, definition_tags.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "media/codecs/jpeg_decoder.h"
#include "player/movie/timeline/array_list.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/movie_debug_tables.h"
#include "player/movie/timeline/script_thread.h"
#include "vm/gc/weak_ref.h"

namespace coreplayer {

struct MovieDecompressor;

// Content kinds set by the content routing.
enum ContentKind : int32_t {
  kContentMovie = 1,
  kContentJpeg = 2,
  kContentEventSound = 4,
  kContentStreamSound = 8,
  kContentPng = 16,
  kContentGif = 32,
  kContentJpegXr = 64,
  kContentTexture = 256,
};

// An image of one of the kinds a Loader shows as a Bitmap.
constexpr bool isImageContent(int32_t kind) {
  return kind == kContentJpeg || kind == kContentPng || kind == kContentGif || kind == kContentJpegXr ||
         kind == kContentTexture;
}

// Memory categories of the buffer's accounting record.
enum MemoryCategory : int32_t { kMemoryMovie = 15, kMemoryImage = 17, kMemorySound = 18 };

constexpr int32_t kAllFramesLoaded = 16000;
constexpr uint32_t kClipEventData = 256;

class ScriptPlayer : public ClipActionThread {
 public:
  static ScriptPlayer* create(QZgc::GC* gc, MovieHost* player);
  ~ScriptPlayer() noexcept(false) override;
  // The movie belongs to `host` and is its own root movie, with the legacy script object the host makes
  // for it; the constructor attaches every movie to the host it is made for.
  void attachToCorePlayer(MovieHost* host);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // The next chunk of the movie's bytes (stream_reader.cpp). `stop` (may be null) is set to 1 when the load
  // was stopped with an error; `checkSubordinate` is 1 from every caller.
  virtual void pushStreamData(const uint8_t* data, int32_t length, uint8_t* stop, bool checkSubordinate);
  void countLoadedFrames();
  bool getFrameSizeInPixels(int32_t* width, int32_t* height) const;
  uint32_t getSwfVersion() const;
  bool hasVersion8Ancestor() const;
  int32_t apiCompatibilityIndex() const { return apiIndexForSwfVersion(getSwfVersion()); }
  static int32_t apiIndexForSwfVersion(uint32_t version);
  // Back to the state before the first byte (stream fields, buffer, dictionary).
  void resetStream();
  // Lifecycle (movie_lifecycle.cpp): back to the state before loading, to load again (script VM movies keep
  // their definitions, which then hold the old buffer); the release of everything, once.
  void reset();
  void teardown();
  // The movie shows in `list` (null: none): its node's subtree moves there and its timeline takes the list's
  // window.
  void attachToDisplayList(NodeWindow* list);
  // At least max(64, count) zeroed 64-bit entries, reallocated only when more are asked for; null (and the
  // player aborted) for counts too large.
  uint64_t* scratchEntries(int64_t count);

  // The dictionary (dictionary.cpp).
  CharacterDef* createCharacter(uint16_t id);
  CharacterDef* findCharacter(uint16_t id) const;
  void retireCharacter(uint16_t id, bool destroy);
  void freeDictionary();
  // The dictionary's own entry for the id, aliases not followed; null when none.
  CharacterDef* ownCharacter(uint16_t id) const;

  // The counted handle of the movie (asset_lookup.cpp), made on first use; the movie holds one reference
  // until its teardown, which clears the handle's movie.
  ScriptPlayerHandle* getHandle();

  // Exports and fonts by name (asset_lookup.cpp). Searches across import tables and parents remember the
  // movies they visited, so a cycle of imports answers none.
  CharacterDef* findExport(const char* name);
  // Font flags: 1 bold, 2 italic, 0x40 the font flag of the key; the DefineFont4 table when define4.
  CharacterDef* findFontByName(const char* name, uint32_t flags, bool define4, bool allowFallback);
  // The export table's entry for the name becomes `def` (an earlier definition of the name loses it).
  void setExport(CharacterDef* def, const char* name);
  // Enters a font under its name and style (the classic or the DefineFont4 table) unless the key is taken.
  void registerFont(CharacterDef* def, const char* name, uint32_t flags, bool define4);
  // The table key of a font: one character 32 + (flags & 3) + (flags & 0x40), then the name.
  static std::string fontKey(const char* name, uint32_t flags);

  // Imports (asset_import.cpp): true when nothing is pending or the import has just been bound; the start
  // of a binding; the binding proper (exporter null when it went away; resolved false when refused).
  bool resolvePendingImport();
  void bindImport(ScriptPlayer* exporter);
  void bindImportedCharacters(ScriptPlayer* exporter, bool resolved);
  bool hasImportedFrom(const ScriptPlayer* exporter) const;

  // The movie buffer: its bytes (null before the header) and the bytes present.
  const uint8_t* bufferData() const { return movieBuffer ? movieBuffer->data : nullptr; }
  SwfDataRef* buffer() const { return movieBuffer; }
  bool isRoot() const { return player && player->rootMovie() == this; }
  bool hasDataTarget() const { return dataTarget; }

  int32_t contentKind = kContentMovie;
  std::string url;  // the request URL
  bool urlConverted = false;
  std::string contentType;  // "Content-Type" of the response, empty when none
  int32_t totalLength = -1;
  int32_t headerCount = 0;
  uint8_t headerBytes[8] = {};
  bool frameHeaderRead = false;
  uint32_t fileAttributes = 0;
  bool headerProcessed = false;
  bool blocked = false;
  int32_t lastLoadedFrame = -1;
  int32_t scanPosition = 0;
  SRECT frameRect{0, 1440, 0, 1440};
  double frameRate = 0;
  double frameInterval = 1.0;
  uint32_t requestFlags = 0;  // 0x08 no start-up variables; 0x800 streaming sound; 0x1000 event sound
  bool dataTarget = false;    // loads data for a legacy target
  bool streamConverter = false;
  bool streamingSound = false;
  // A streamed sound's length in milliseconds so far (the frames its converter cut), 0 for any other movie.
  double soundDuration = 0;
  bool auxiliaryPlayer = false;
  // The legacy Sound object that loads the movie from a URL (the sound movie of its level), seen weakly.
  QZgc::GCMember<QZgc::GCWeakRef> soundObject;
  // Once loaded completely, the movie's timeline runs its tags to its end (an auxiliary player that
  // executes the definitions of an exporter).
  bool playToEndOnCompletion = false;
  bool actionScript3 = false;
  // The movie's identifier from its DebugID tag, which pairs it with its debugging information.
  uint8_t debugId[16] = {};
  // The tables of the movie's first readable JPEGTables tag, shared by its JPEG bitmaps; null until then.
  std::unique_ptr<JpegDecoder> jpegTables;
  // Legacy content's debugging information, breakpoints and stepping state.
  MovieDebugTables debug;
  bool securityContextAS3 = false;  // the movie's security context is marked as script VM content
  // The security context admission recorded for the movie (the security layer's), null until then.
  QZgc::GCMember<QZgc::GCObject> securityContext;
  int64_t expectedContentLength = -1;
  uint32_t swfVersion = 0;
  bool versionAbove6 = false;
  MovieDecompressor* decompressor = nullptr;
  bool sniffArmed = false;
  bool sniffDecided = false;
  int32_t sniffCount = 0;
  int32_t sniffPending = 0;
  int32_t memoryCategory = 0;  // of the buffer's accounting record, 0 before the buffer
  int64_t memorySize = 0;
  int32_t movieListIndex = 0;  // the slot in the core player's indexed movie list
  bool unloading = false;      // the core player's unload path cancels the requests itself
  bool tornDown = false;
  int32_t textAntiAliasMode = 999;  // 999 default, 1 on, 0 off (set by the legacy text natives)
  int32_t textAntiAliasLevel = 4;
  // The anti-aliasing tables its scripts installed (the advanced text renderer's list; opaque here, made on
  // first use by textclassic::advanced::movieCsmTables).
  std::shared_ptr<void> csmSettingsTables;
  uint64_t* scratch = nullptr;
  int64_t scratchCount = 0;
  // The next movie of the player's level chain (after the root movie) or of its layer list.
  QZgc::GCMember<ScriptPlayer> nextLevel;
  // Set by the Loader that loads the movie (null for levels and layers): the node its root node is placed
  // under instead of its window's root, the Loader's security context, and the load's domain mode (0 a URL,
  // 1 the caller's own security domain, 2 bytes), which admission reads.
  QZgc::GCMember<SObject> loaderNode;
  // A Loader's movie never takes a level of its window, even when its Loader has no node to hold it (its
  // root node is then placed under no parent).
  bool loadedByLoader = false;
  QZgc::GCMember<QZgc::GCObject> loaderContext;
  int32_t loaderDomainMode = 0;
  // The Loader loads this ".swf" URL again (admission refuses a movie that cannot be reloaded), and the
  // error admission gave such a movie (0 none), which its Loader reports before it closes the stream.
  bool loaderReloadedSwf = false;
  int32_t loaderRefusal = 0;

  // Exports, imports and fonts. Keys are owned by the tables; a definition's export name points at its key.
  std::unordered_map<std::string, CharacterDef*> exportTable;
  std::vector<ScriptPlayerHandle*> importTable;  // movies imported from, as counted handles
  std::unordered_map<std::string, CharacterDef*> fontTable;
  std::unordered_map<std::string, CharacterDef*> font4Table;
  int32_t pendingImport = -1;  // layer of the movie being imported from
  DataRange importTag;         // the last import tag's body, read again by the binding
  bool importInProgress = false;
  bool loadedCompletely = false;
  bool loadFailed = false;
  double soundDataOutTime = -1;  // when the stream feeder last ran out of data (player clock), -1 never
  ScriptPlayerHandle* handle = nullptr;

  static constexpr int kBuckets = 128;
  CharacterDef* dictionary[kBuckets] = {};
  CharacterDef* retired = nullptr;

 protected:
  explicit ScriptPlayer(MovieHost* player);

 private:
  void pushMovieData(const uint8_t* data, int64_t length);
  void pushData(const uint8_t* data, int64_t length);
  bool acceptHeader();
  bool makeBuffer();
  bool pushBody(const uint8_t* data, int64_t length);
  bool inflateBody(const uint8_t* data, int64_t length);
  bool lzmaBody(const uint8_t* data, int64_t length);
  bool sniffText(const uint8_t* data, int64_t consumed);
  bool processHeader();
  void applyUrlQueryVariables();
  void applyStartupVariables();
  void logRootMovie();
  void setBytesLoaded(int64_t bytes);
  void releaseBuffer();

  CharacterDef* findExportVisiting(const char* name, std::vector<const ScriptPlayer*>& seen);
  CharacterDef* findFontVisiting(const char* name, uint32_t flags, bool define4, bool allowFallback,
                                 std::vector<const ScriptPlayer*>& seen);
  void releaseAssetTables();
  void forgetAssetEntries(const CharacterDef* def);

  SwfDataRef* movieBuffer = nullptr;
};

// The URL without its query, its fragment and the user information of its authority: what may be written to
// logs.
std::string urlForLog(const std::string& url);
// The query of a URL: the text after the first "?" up to "#"; empty when a "#" comes first.
std::string urlQuery(const std::string& url);

}  // namespace coreplayer
