// What the first engine's loads carry through the URL request queue and the loader: the data object a
// variables or XML load answers to (`LegacyLoadTarget`), and the movie-clip loader's record of one load
// (`LoadListenerRecord`), which tells the loader's listeners how the load goes. Both hold their script
// objects for the collector for as long as the request or its load lives. Player thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "legacy/object/script_object.h"
#include "player/core/player/url_request.h"
#include "vm/gc/gc_root.h"

namespace coreplayer {

class CorePlayer;
class ScriptPlayer;
struct ScriptPlayerHandle;

// A LoadVars or XML object that a request loads into or sends from. One holder per object and player: two
// requests for the same object name the same target, so the queue collapses them.
class LegacyLoadTarget final : public UrlTargetObject, public QZgc::GCRoot {
 public:
  // The holder of `object` (made on first use); null without an object.
  static std::shared_ptr<LegacyLoadTarget> of(CorePlayer* player, ScriptObject* object);
  ~LegacyLoadTarget() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  bool isDataObject() const override { return true; }
  ScriptObject* object() const { return object_; }

 private:
  LegacyLoadTarget(CorePlayer* player, ScriptObject* object);
  CorePlayer* player_;
  ScriptObject* object_;
};

// A movie-clip loader's record of one load: the target path (or the level), the loader whose listeners
// hear the events, and whether the load has started or completed.
class LoadListenerRecord final : public UrlLoadListener, public QZgc::GCRoot {
 public:
  explicit LoadListenerRecord(QZgc::GC* gc) : QZgc::GCRoot(gc, true) {}
  ~LoadListenerRecord() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  void release() override { delete this; }

  void setLoader(ScriptObject* loader) { loader_ = loader; }
  ScriptObject* loader() const { return loader_; }

  uint16_t state = 0;  // bit 0 started, bit 1 completed
  std::string targetPath;
  int32_t level = 0;
  static constexpr uint16_t kStarted = 1;
  static constexpr uint16_t kCompleted = 2;

 private:
  ScriptObject* loader_ = nullptr;
};

// A movie-clip loader's events, broadcast to the loader's listeners inside the loader's security context
// with the target clip (the movie's root clip) first: onLoadStart (the record is marked started),
// onLoadProgress (bytes loaded and total, -1 read as 0), onLoadComplete (the HTTP status) and onLoadError
// ("LoadNeverCompleted" after a start, else "URLNotFound", and the status). Nothing without a live target or
// loader.
enum class LoaderEvent { kStart, kComplete, kProgress, kError };
void fireLoaderEvent(CorePlayer* player, LoadListenerRecord* record, ScriptPlayer* movie, LoaderEvent event,
                     int32_t status);
// After onLoadComplete the movie's record waits for the next frame pass, which broadcasts "onLoadInit" with
// the clip to the loader (when both still live) and frees the record. The player's queue
// (`CorePlayer::loadInits`, made on first use) frees what is left when the player goes.
class LoadInitQueue {
 public:
  LoadInitQueue() = default;
  ~LoadInitQueue();
  LoadInitQueue(const LoadInitQueue&) = delete;
  LoadInitQueue& operator=(const LoadInitQueue&) = delete;
  // Takes the record.
  void add(LoadListenerRecord* record, ScriptPlayer* movie);
  void run(CorePlayer* player);

 private:
  struct Entry {
    LoadListenerRecord* record;
    ScriptPlayerHandle* movie;
  };
  std::vector<Entry> entries_;
};
void queueLoadInit(CorePlayer* player, LoadListenerRecord* record, ScriptPlayer* movie);
// The record's last event, which takes the record: onLoadComplete with the status for a whole load of a
// movie that the server did not answer with 404 (the record then waits for onLoadInit), else onLoadError.
void endLoadListenerRecord(CorePlayer* player, LoadListenerRecord* record, ScriptPlayer* movie, bool whole,
                           int32_t status);

// The movie of its own that carries a data load for a LoadVars or XML object (no level shows it), held for
// the collector while the load runs. Once the load begins, the player's load host knows the object as the
// movie's, so the load's end reaches the object's onData; a load that never ended forgets the object.
class DataLoadMovie final : public QZgc::GCRoot {
 public:
  DataLoadMovie(CorePlayer* player, std::shared_ptr<UrlTargetObject> target, const std::string& url);
  ~DataLoadMovie() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  ScriptPlayer* movie() const { return movie_; }
  // Registers the object with the load host for the movie.
  void begin();

 private:
  CorePlayer* player_;
  std::shared_ptr<UrlTargetObject> target_;
  ScriptPlayer* movie_;
};

// The bytes of a sound that a legacy Sound loads from a URL reach the Sound natives' tag collection as they
// arrive (phase 2 a streamed chunk, 3 the whole file, 4 the end of a streamed file, without bytes): the
// natives install it (`setLegacySoundTags`); the player's load host runs it.
using LegacySoundTags = void (*)(CorePlayer* player, ScriptObject* sound, const uint8_t* data, int64_t length,
                                 int32_t phase);
void setLegacySoundTags(LegacySoundTags collect);
void collectLegacySoundTags(CorePlayer* player, ScriptObject* sound, const uint8_t* data, int64_t length,
                            int32_t phase);

// Calls the object's method `name` with one argument (undefined for none), runs an entered script body to
// its end and gives the player its after-call step when a body ran. False when no body ran.
bool callLegacyMethod(CorePlayer* player, ScriptObject* object, const char* name, ScriptAtom argument);

}  // namespace coreplayer
