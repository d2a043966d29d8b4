// Recording fakes of the core player's neighbours: every part the factory makes writes "make <name>" when
// it is made and "delete <name>" when it goes, and the operations the core calls write their own lines, all
// into one shared log, so that a test reads the order of construction and teardown from it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "diag/telemetry.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_parts.h"

namespace tarro::testing {

using EventLog = std::vector<std::string>;

// The index of the first line equal to `line`, or -1.
int indexOf(const EventLog& log, const std::string& line);
// True when every line appears and they appear in the given order.
bool inOrder(const EventLog& log, const std::vector<std::string>& lines);

// A part that records its life in the log.
template <class Base>
class Recorded : public Base {
 public:
  template <typename... Args>
  Recorded(EventLog& log, std::string name, Args&&... args)
      : Base(std::forward<Args>(args)...), log_(log), name_(std::move(name)) {
    log_.push_back("make " + name_);
  }
  ~Recorded() override { log_.push_back("delete " + name_); }

 protected:
  void note(const std::string& what) { log_.push_back(what + " " + name_); }
  EventLog& log_;
  std::string name_;
};

class RecordingDisplayList : public Recorded<coreplayer::DisplayListPart> {
 public:
  using Recorded::Recorded;
  void createRootNode() override { note("rootNode"); }
  void initialise() override { note("initialise"); }
  void attachMovie(coreplayer::ScriptPlayer* movie) override {
    note("attach");
    attached = movie;
  }
  void setMovie(coreplayer::ScriptPlayer* movie) override { note("setMovie"); }
  void detachTree() override { note("detachTree"); }
  void resizeView(int kind) override { note("resize" + std::to_string(kind)); }
  void redraw() override { redraws++; }
  bool hasView() const override { return view; }
  uint32_t viewRenderMode() const override { return mode; }
  void updateButtonPoint(int32_t x, int32_t y, bool, int32_t) override { note("buttonPoint"); }
  void releaseCaches() override { note("releaseCaches"); }
  void setViewRenderMode(uint32_t m) override {
    note("rebuild");
    mode = m;
  }
  coreplayer::ScriptPlayer* attached = nullptr;
  int redraws = 0;
  bool view = true;
  uint32_t mode = 0;
};

class RecordingDebugger : public Recorded<coreplayer::PlayerDebugger> {
 public:
  RecordingDebugger(EventLog& log, std::string name, std::function<void()>* onPoll)
      : Recorded(log, std::move(name)), onPoll_(onPoll) {}
  void poll() override {
    if (*onPoll_) (*onPoll_)();
  }
  void shutdown() override { note("shutdown"); }
  void dropMovieRecords(coreplayer::ScriptPlayer* movie) override { note(movie ? "dropMovie" : "dropAll"); }
  bool isSuspended() const override { return suspended; }
  bool isActive() const override { return active; }
  bool suspended = false;
  bool active = false;

 private:
  std::function<void()>* onPoll_;
};

class RecordingAgent : public coreplayer::DebuggerAgent {
 public:
  RecordingAgent(EventLog& log, int32_t number) : log_(log), number_(number) { log_.push_back("make agent"); }
  ~RecordingAgent() override { log_.push_back("delete agent"); }
  int32_t registerDebugger(coreplayer::CorePlayer*) override { return number_; }

 private:
  EventLog& log_;
  int32_t number_;
};

class RecordingLegacy : public Recorded<coreplayer::LegacyEngine> {
 public:
  RecordingLegacy(EventLog& log, std::string name, std::string* versionText)
      : Recorded(log, std::move(name)), versionText_(versionText) {}
  std::unique_ptr<coreplayer::LegacyObject> createObject() override;
  std::unique_ptr<coreplayer::LegacyObject> createAccessor(int mode) override;
  void setVersionVariable(coreplayer::ScriptPlayer*, const char* text) override { *versionText_ = text; }

 private:
  std::string* versionText_;
};

class RecordingVm : public Recorded<coreplayer::PlayerVm> {
 public:
  using Recorded::Recorded;
  void enterScope() override { depth++; }
  void leaveScope() override { depth--; }
  void prepareForShutdown() override { note("prepareShutdown"); }
  int depth = 0;
};

// The sound mixer: streams by timeline, as the test sets them.
class RecordingMixer : public coreplayer::SoundMixer {
 public:
  bool hasStreamingActivity() override { return streaming; }
  bool streamState(coreplayer::ScriptThread* t, coreplayer::StreamSyncState* out) override {
    auto it = streams.find(t);
    if (it == streams.end()) return false;
    *out = it->second;
    return true;
  }
  void collectFinished() override { collections++; }
  bool streaming = true;
  int collections = 0;
  std::map<coreplayer::ScriptThread*, coreplayer::StreamSyncState> streams;
};

// The factory of recording parts. Movie operations are logged with the movie's URL ("clear <url>",
// "unload <url>") before the default reset runs.
// The telemetry connection the parts make: values go to the log, plain spans, render spans over nodes and
// spans with a text value are kept, and the clock advances by one at each reading.
class RecordingTelemetryConnection : public ::Telemetry {
 public:
  struct NodeSpan {
    std::string metric;
    const void* node;
    TelemetryBounds bounds;
    uint64_t start;
  };
  explicit RecordingTelemetryConnection(EventLog& log) : log_(log) { log_.push_back("make telemetry"); }
  ~RecordingTelemetryConnection() override { log_.push_back("delete telemetry"); }
  uint64_t now() override { return ++clock; }
  void writeInt64(const char* metric, int64_t value) override {
    log_.push_back(std::string("value ") + metric + "=" + std::to_string(value));
  }
  void writeString(const char* metric, const char* text) override {
    log_.push_back(std::string("value ") + metric + "=" + text);
  }
  void writeTime(const char* metric) override { log_.push_back(std::string("time ") + metric); }
  void tick() override { log_.push_back("telemetry tick"); }
  using Telemetry::writeSpan;
  void writeSpan(const char* metric, uint64_t, bool, bool) override { spans.emplace_back(metric); }
  void writeSpan(const char* metric, const void* node, const TelemetryBounds& bounds,
                 uint64_t start) override {
    nodeSpans.push_back({metric, node, bounds, start});
  }
  void writeSpanString(const char* metric, uint64_t, const char* text, bool, bool) override {
    textSpans.emplace_back(metric, text);
  }

  uint64_t clock = 0;
  // The metrics of the plain spans, in the order they closed.
  std::vector<std::string> spans;
  std::vector<NodeSpan> nodeSpans;
  // Spans with a text value, as (metric, text).
  std::vector<std::pair<std::string, std::string>> textSpans;

 private:
  EventLog& log_;
};

class RecordingParts : public coreplayer::PlayerParts {
 public:
  explicit RecordingParts(EventLog& log) : log(log) {}
  std::unique_ptr<coreplayer::TouchPointMap> touchPoints(coreplayer::CorePlayer*) override;
  std::unique_ptr<coreplayer::DisplayListPart> mainDisplayList(coreplayer::CorePlayer*) override;
  std::unique_ptr<coreplayer::GradientRampTable> gradientRamps(coreplayer::CorePlayer*) override;
  std::unique_ptr<coreplayer::MicrophoneInstanceManager> microphones(coreplayer::CorePlayer*) override;
  std::unique_ptr<coreplayer::CameraManager> cameras(coreplayer::CorePlayer*) override;
  std::unique_ptr<coreplayer::SharedObjectList> sharedObjects(coreplayer::CorePlayer*) override;
  std::unique_ptr<coreplayer::SettingsManager> settings(coreplayer::CorePlayer*) override;
  std::unique_ptr<coreplayer::NetMonitor> netMonitor(coreplayer::CorePlayer*) override;
  std::unique_ptr<coreplayer::GameInput> gameInput(coreplayer::CorePlayer*) override;
  std::unique_ptr<coreplayer::PlayerDebugger> debugger(coreplayer::CorePlayer*) override;
  coreplayer::DebuggerAgent* debuggerAgent(coreplayer::CorePlayer*) override;
  std::unique_ptr<coreplayer::ActionsWorker> actionsWorker(coreplayer::CorePlayer*) override;
  std::unique_ptr<coreplayer::StrictModeManager> strictMode(coreplayer::CorePlayer*) override;
  std::unique_ptr<coreplayer::LegacyEngine> legacyEngine(coreplayer::CorePlayer*) override;
  std::unique_ptr<coreplayer::AssetCache> assetCache(coreplayer::CorePlayer*, const char* name) override;
  std::unique_ptr<coreplayer::IntervalManager> intervals(coreplayer::CorePlayer*) override;
  diag::TelemetrySettings telemetrySettings(coreplayer::CorePlayer*, host::CTFileManager&) override {
    return telemetryConfig;
  }
  std::unique_ptr<diag::TelemetryTransport> telemetryTransport(coreplayer::CorePlayer*,
                                                               const diag::TelemetrySettings& s) override;
  std::unique_ptr<::Telemetry> telemetry(coreplayer::CorePlayer*, diag::TelemetryTransport*) override;
  std::unique_ptr<diag::TelemetryPlayerMetrics> playerTelemetry(coreplayer::CorePlayer*, ::Telemetry*,
                                                                diag::TelemetrySettings&) override;
  void advanceTimeline(coreplayer::ScriptThread* t) override {
    log.push_back("advance");
    if (onAdvance) onAdvance(t);
  }
  void soundCompletions(coreplayer::CorePlayer*) override { log.push_back("sounds"); }
  void updateChangedVariables(coreplayer::CorePlayer*) override { log.push_back("variables"); }
  void drainAsyncMessages(coreplayer::CorePlayer*, int32_t budget) override {
    log.push_back("drain " + std::to_string(budget));
  }
  void recheckPointer(coreplayer::CorePlayer*, int32_t x, int32_t y) override {
    log.push_back("recheck " + std::to_string(x) + "," + std::to_string(y));
  }
  void addTrustedPath(coreplayer::CorePlayer*, const char* path) override {
    log.push_back(std::string("trusted ") + path);
  }
  std::unique_ptr<coreplayer::NetworkServices> network(coreplayer::CorePlayer*) override;
  void clearMovie(coreplayer::ScriptPlayer* movie) override;
  void unloadMovie(coreplayer::ScriptPlayer* movie) override;

  EventLog& log;
  // Telemetry is on when a host is set.
  diag::TelemetrySettings telemetryConfig;
  std::string versionText;
  int32_t agentNumber = 7;
  int32_t actionThreadsStarted = 0;
  // Makes the actions worker in place of the recording one when set.
  std::function<std::unique_ptr<coreplayer::ActionsWorker>(coreplayer::CorePlayer*)> makeActionsWorker;
  // The network part answers that NetConnections exist; run while it services them.
  bool netConnections = false;
  std::function<void()> onServiceNetConnections;
  // The URL and target ("" for none) of every request queued on the network part, which drops them.
  std::vector<std::pair<std::string, std::string>> queuedRequests;
  RecordingDisplayList* lastDisplayList = nullptr;
  // Run when the due timers of a frame fire, and at the debugger's per-tick poll.
  std::function<void()> onDueTimers;
  std::function<void()> onDebuggerPoll;
  // Run when the frame pass advances a timeline.
  std::function<void(coreplayer::ScriptThread*)> onAdvance;
};

}  // namespace tarro::testing
