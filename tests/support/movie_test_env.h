// A collector to make movies in, and a host that records what the movie code asks of its neighbours (aborts,
// log lines, telemetry values, clip events, queued actions, placements). Shared by the movie tests, the
// movie fuzz target and the inspector.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "diag/telemetry.h"
#include "player/movie/timeline/movie_host.h"
#include "player/movie/timeline/script_player.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/page_heap.h"

namespace tarro::testing {

// Telemetry that keeps every value written.
class RecordingTelemetry : public Telemetry {
 public:
  RecordingTelemetry() { active = true; }
  void writeInt64(const char* metric, int64_t value) override { numbers.emplace_back(metric, value); }
  void writeString(const char* metric, const char* text) override { texts.emplace_back(metric, text); }
  void enableDetailedMetrics(const uint8_t* digest) override {
    detailedMetrics.push_back(digest ? std::string(reinterpret_cast<const char*>(digest), 32) : "none");
  }
  std::vector<std::string> detailedMetrics;
  std::vector<std::pair<std::string, int64_t>> numbers;
  std::vector<std::pair<std::string, std::string>> texts;
};

class RecordingHost : public coreplayer::MovieHost, public coreplayer::TagSink {
 public:
  struct Call {
    std::string what;
    int32_t a = 0;
    int32_t b = 0;
  };

  coreplayer::MovieLimits limits() const override { return movieLimits; }
  Telemetry* telemetry() override { return &recorder; }
  coreplayer::TagSink* tagSink() override { return this; }
  void abortPlayer(int flag) override {
    aborts++;
    aborting = true;
  }
  bool isAborting() const override { return aborting; }
  coreplayer::ScriptPlayer* rootMovie() const override { return root; }
  void setMaxRecursionDepth(int32_t depth) override { calls.push_back({"depth", depth}); }
  void setScriptTimeout(int32_t milliseconds) override { calls.push_back({"timeout", milliseconds}); }
  int32_t debuggerEnablingKind() const override { return debuggerKind; }
  void setDebuggerEnablingKind(int32_t kind) override { debuggerKind = kind; }
  bool debuggerAvailable() const override { return debuggerBuild; }
  bool debuggerEnabled() const override { return !debuggerPasswords.empty(); }
  void enableDebugger(const char* passwordDigest) override { debuggerPasswords.push_back(passwordDigest); }
  void debugIdArrived(coreplayer::ScriptPlayer*) override { calls.push_back({"debugId"}); }
  void stopCharacterSounds(const coreplayer::CharacterDef* sound) override {
    calls.push_back({"stopSounds", sound->id});
  }
  coreplayer::ScriptPlayer* containingMovie(const coreplayer::ScriptPlayer*) const override {
    return container;
  }
  bool logEnabled() const override { return logOn; }
  void writeLog(const std::string& line) override { logLines.push_back(line); }
  void writePlayerMessage(int id, const std::string& text) override {
    logLines.push_back("message " + std::to_string(id) + ": " + text);
  }
  void setContentSize(int width, int height) override { contentSize = {width, height}; }
  bool admitMovie(coreplayer::ScriptPlayer*) override { return admit; }
  bool resolvePendingImport(coreplayer::ScriptPlayer*) override { return importResolved; }
  void dispatchClipEvent(coreplayer::ScriptThread*, uint32_t event) override {
    calls.push_back({"event", int32_t(event)});
  }
  void setVariablesFromQuery(coreplayer::ScriptPlayer*, const std::string& query, bool startup) override {
    queries.push_back(query);
  }
  std::string getStartupVariables() override { return startupVariables; }
  void clearStartupVariables() override { startupVariables.clear(); }

  void placeObject(coreplayer::ScriptThread*, coreplayer::PlaceInfo& info) override {
    calls.push_back({"place", info.depth, int32_t(info.flags)});
    placements.push_back(info);
  }
  void modifyObject(coreplayer::ScriptThread*, coreplayer::PlaceInfo& info) override {
    calls.push_back({"modify", info.depth, int32_t(info.flags)});
    placements.push_back(info);
  }
  void setTabIndex(coreplayer::ScriptThread*, int depth, int index) override {
    calls.push_back({"tabIndex", depth, index});
  }
  bool resolveClassCharacter(coreplayer::ScriptThread*, const char* name,
                             coreplayer::CharacterDef** out) override {
    calls.push_back({std::string("class ") + name});
    *out = classCharacter;
    return !classThrows;
  }
  coreplayer::ScriptAtom internName(coreplayer::ScriptThread*, const char* name) override {
    names.push_back(name);
    return static_cast<coreplayer::ScriptAtom>(names.size() * 8 + 1);
  }
  void decodePlacementMetadata(coreplayer::ScriptThread*, coreplayer::PlaceInfo&, int32_t position,
                               int32_t length) override {
    calls.push_back({"metadata", position, length});
  }
  void removeObjectAtDepth(coreplayer::ScriptThread*, int depth) override {
    calls.push_back({"remove", depth});
  }
  void queueAction(coreplayer::ScriptThread*, int32_t position, int32_t length) override {
    calls.push_back({"action", position, length});
  }
  void queueInitAction(coreplayer::ScriptThread*, int32_t position, int32_t length) override {
    calls.push_back({"initAction", position, length});
  }
  void startSound(coreplayer::ScriptThread*, int code) override { calls.push_back({"sound", code}); }
  void defineFont(coreplayer::ScriptThread*, int code) override { calls.push_back({"font", code}); }
  void defineSound(coreplayer::ScriptThread*, int code) override { calls.push_back({"defineSound", code}); }
  void exportAssets(coreplayer::ScriptThread*) override { calls.push_back({"export"}); }
  void importAssets(coreplayer::ScriptThread*, int code) override { calls.push_back({"import", code}); }
  void finishFrame(coreplayer::ScriptThread*, bool seeking) override { calls.push_back({"frame", seeking}); }
  void setPlatformText(coreplayer::Window*) override { calls.push_back({"platformText"}); }
  void* createImage(coreplayer::CharacterDef*) override {
    images++;
    return &images;
  }
  void releaseImage(coreplayer::CharacterDef*, void*) override { images--; }

  // The number of calls named `what`.
  int count(const std::string& what) const {
    int n = 0;
    for (const Call& c : calls) n += c.what == what;
    return n;
  }

  coreplayer::MovieLimits movieLimits;
  RecordingTelemetry recorder;
  coreplayer::ScriptPlayer* root = nullptr;
  coreplayer::ScriptPlayer* container = nullptr;
  bool aborting = false;
  int aborts = 0;
  bool logOn = false;
  bool admit = true;
  int32_t debuggerKind = 2;
  bool debuggerBuild = false;
  std::vector<std::string> debuggerPasswords;
  bool importResolved = true;
  int images = 0;
  std::pair<int, int> contentSize{-1, -1};
  std::string startupVariables;
  std::vector<std::string> logLines;
  std::vector<std::string> queries;
  std::vector<Call> calls;
  // Placement records as delivered (their characters are not to be used afterwards when synthesised).
  std::vector<coreplayer::PlaceInfo> placements;
  std::vector<std::string> names;
  coreplayer::CharacterDef* classCharacter = nullptr;
  bool classThrows = false;
};

// A page heap and one collector entered on this thread, with a root that keeps the movies made in it alive.
class MovieTestEnv {
 public:
  MovieTestEnv() {
    QZgc::initEntryLock();
    if (!QZgc::GCHeap::instance()) {
      QZgc::HeapConfig config;
      config.heapLimit = UINT64_MAX;
      config.heapSoftLimit = 0;
      QZgc::GCHeap::create(config);
      ownsHeap_ = true;
    }
    gc_ = std::make_unique<QZgc::GC>(QZgc::GCHeap::instance(), QZgc::CollectorConfig{});
    guard_ = std::make_unique<QZgc::GCEnterGuard>(gc_.get());
    root_ = std::make_unique<QZgc::GCRoot>(gc_.get(), slots_, sizeof slots_);
  }
  ~MovieTestEnv() {
    for (auto*& movie : slots_) {
      if (movie) delete movie;
      movie = nullptr;
    }
    root_.reset();
    guard_.reset();
    gc_.reset();
    if (ownsHeap_) QZgc::GCHeap::destroy();
  }
  MovieTestEnv(const MovieTestEnv&) = delete;
  MovieTestEnv& operator=(const MovieTestEnv&) = delete;

  // A new movie of `host`; the host's root movie when it has none.
  coreplayer::ScriptPlayer* movie(RecordingHost* host) {
    auto* m = coreplayer::ScriptPlayer::create(gc_.get(), host);
    for (auto*& slot : slots_) {
      if (!slot) {
        slot = m;
        break;
      }
    }
    if (!host->root) host->root = m;
    return m;
  }
  // Deletes a movie made here before its host goes away.
  void destroy(coreplayer::ScriptPlayer* movie) {
    for (auto*& slot : slots_) {
      if (slot == movie) {
        delete movie;
        slot = nullptr;
      }
    }
  }
  QZgc::GC* gc() { return gc_.get(); }

 private:
  bool ownsHeap_ = false;
  std::unique_ptr<QZgc::GC> gc_;
  std::unique_ptr<QZgc::GCEnterGuard> guard_;
  coreplayer::ScriptPlayer* slots_[8] = {};
  std::unique_ptr<QZgc::GCRoot> root_;
};

// Feeds a movie in chunks of the given sizes, cycling through them.
inline void pushInChunks(coreplayer::ScriptPlayer* movie, const std::vector<uint8_t>& bytes,
                         const std::vector<size_t>& sizes) {
  size_t at = 0;
  for (size_t i = 0; at < bytes.size(); i++) {
    size_t n = std::min(bytes.size() - at, std::max<size_t>(1, sizes[i % sizes.size()]));
    movie->pushStreamData(bytes.data() + at, static_cast<int32_t>(n), nullptr, true);
    at += n;
  }
}

}  // namespace tarro::testing
