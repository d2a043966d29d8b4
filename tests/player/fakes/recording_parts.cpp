#include "tests/player/fakes/recording_parts.h"

#include <algorithm>

#include "diag/telemetry.h"
#include "player/core/player/microphone_instances.h"
#include "player/core/player/player_parts.h"
#include "player/core/player/settings_manager.h"
#include "player/core/player/strict_mode.h"
#include "player/core/player/url_request.h"
#include "player/movie/timeline/script_player.h"

namespace tarro::testing {

using namespace coreplayer;

int indexOf(const EventLog& log, const std::string& line) {
  auto it = std::find(log.begin(), log.end(), line);
  return it == log.end() ? -1 : static_cast<int>(it - log.begin());
}

bool inOrder(const EventLog& log, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    auto it = std::find(log.begin() + static_cast<std::ptrdiff_t>(at), log.end(), line);
    if (it == log.end()) return false;
    at = static_cast<size_t>(it - log.begin()) + 1;
  }
  return true;
}

namespace {

class RecordingAccessor : public Recorded<LegacyObject> {
 public:
  using Recorded::Recorded;
  void reset() override { note("reset"); }
};

class RecordingWorker : public Recorded<ActionsWorker> {
 public:
  RecordingWorker(EventLog& log, std::string name, int32_t* started)
      : Recorded(log, std::move(name)), started_(started) {}
  void startThread() override { (*started_)++; }
  void resume(int32_t value, int32_t tag) override {
    log_.push_back("resume " + std::to_string(value) + " " + std::to_string(tag));
  }

 private:
  int32_t* started_;
};

class NullTransport : public diag::TelemetryTransport {
 public:
  void setListener(diag::TelemetryTransportListener*) override {}
  bool connect() override { return true; }
  void close() override {}
  bool isConnected() const override { return true; }
  void send(const uint8_t*, uint32_t) override {}
  void flush() override {}
  uint32_t memoryFootprint() const override { return 0; }
  uint64_t takeSendTime() override { return 0; }
  void tick() override {}
};

class RecordingTransport : public Recorded<NullTransport> {
 public:
  using Recorded::Recorded;
  void attachPlayerMetrics(diag::TelemetryPlayerMetrics* metrics) override {
    note(metrics ? "link" : "unlink");
  }
  void pass() override { note("pass"); }
};

class RecordingPlayerTelemetry : public Recorded<diag::TelemetryPlayerMetrics> {
 public:
  using Recorded::Recorded;
  void connectionEnded() override { note("ended"); }
  void tick() override { note("tick"); }
};

std::string movieName(ScriptPlayer* movie) {
  return movie->url.empty() ? "(root)" : movie->url;
}

}  // namespace

std::unique_ptr<LegacyObject> RecordingLegacy::createObject() {
  return std::make_unique<RecordingAccessor>(log_, "placeholder");
}
std::unique_ptr<LegacyObject> RecordingLegacy::createAccessor(int mode) {
  return std::make_unique<RecordingAccessor>(log_, mode ? "writeAccessor" : "readAccessor");
}

std::unique_ptr<TouchPointMap> RecordingParts::touchPoints(CorePlayer*) {
  return std::make_unique<Recorded<TouchPointMap>>(log, "touchPoints");
}
std::unique_ptr<DisplayListPart> RecordingParts::mainDisplayList(CorePlayer*) {
  auto list = std::make_unique<RecordingDisplayList>(log, "displayList");
  lastDisplayList = list.get();
  return list;
}
std::unique_ptr<GradientRampTable> RecordingParts::gradientRamps(CorePlayer*) {
  return std::make_unique<Recorded<GradientRampTable>>(log, "gradients");
}
std::unique_ptr<MicrophoneInstanceManager> RecordingParts::microphones(CorePlayer* p) {
  return std::make_unique<Recorded<MicrophoneInstanceManager>>(log, "microphones", p);
}
std::unique_ptr<CameraManager> RecordingParts::cameras(CorePlayer*) {
  return std::make_unique<Recorded<CameraManager>>(log, "cameras");
}
namespace {
class RecordingSharedObjects : public Recorded<SharedObjectList> {
 public:
  using Recorded::Recorded;
  void flush(int reason) override { log_.push_back("flush " + std::to_string(reason)); }
};
}  // namespace

std::unique_ptr<SharedObjectList> RecordingParts::sharedObjects(CorePlayer*) {
  return std::make_unique<RecordingSharedObjects>(log, "sharedObjects");
}
std::unique_ptr<SettingsManager> RecordingParts::settings(CorePlayer* p) {
  return std::make_unique<Recorded<SettingsManager>>(log, "settings", p, false);
}
std::unique_ptr<NetMonitor> RecordingParts::netMonitor(CorePlayer*) {
  return std::make_unique<Recorded<NetMonitor>>(log, "netMonitor");
}
std::unique_ptr<GameInput> RecordingParts::gameInput(CorePlayer*) {
  return std::make_unique<Recorded<GameInput>>(log, "gameInput");
}
std::unique_ptr<PlayerDebugger> RecordingParts::debugger(CorePlayer*) {
  return std::make_unique<RecordingDebugger>(log, "debugger", &onDebuggerPoll);
}
DebuggerAgent* RecordingParts::debuggerAgent(CorePlayer*) {
  return new RecordingAgent(log, agentNumber);
}
std::unique_ptr<ActionsWorker> RecordingParts::actionsWorker(CorePlayer* p) {
  if (makeActionsWorker) return makeActionsWorker(p);
  return std::make_unique<RecordingWorker>(log, "actionsWorker", &actionThreadsStarted);
}
std::unique_ptr<StrictModeManager> RecordingParts::strictMode(CorePlayer* p) {
  return std::make_unique<Recorded<StrictModeManager>>(log, "strictMode", p);
}
std::unique_ptr<LegacyEngine> RecordingParts::legacyEngine(CorePlayer*) {
  return std::make_unique<RecordingLegacy>(log, "legacy", &versionText);
}
std::unique_ptr<AssetCache> RecordingParts::assetCache(CorePlayer*, const char* name) {
  return std::make_unique<Recorded<AssetCache>>(log, name, name);
}
namespace {
class RecordingIntervals : public Recorded<IntervalManager> {
 public:
  RecordingIntervals(EventLog& log, std::function<void()>* onDue)
      : Recorded(log, "intervals"), onDue_(onDue) {}
  void fireDueTimers() override {
    log_.push_back("timers");
    if (*onDue_) (*onDue_)();
  }
  void fireFastTimers() override { log_.push_back("fastTimers"); }

 private:
  std::function<void()>* onDue_;
};
}  // namespace

std::unique_ptr<IntervalManager> RecordingParts::intervals(CorePlayer*) {
  return std::make_unique<RecordingIntervals>(log, &onDueTimers);
}
std::unique_ptr<diag::TelemetryTransport> RecordingParts::telemetryTransport(
    CorePlayer*, const diag::TelemetrySettings& s) {
  return std::make_unique<RecordingTransport>(
      log, std::string("transport ") + s.host.c_str() + ":" + std::to_string(s.port));
}
std::unique_ptr<::Telemetry> RecordingParts::telemetry(CorePlayer*, diag::TelemetryTransport*) {
  return std::make_unique<RecordingTelemetryConnection>(log);
}
std::unique_ptr<diag::TelemetryPlayerMetrics> RecordingParts::playerTelemetry(CorePlayer*, ::Telemetry*,
                                                                              diag::TelemetrySettings&) {
  return std::make_unique<RecordingPlayerTelemetry>(log, "playerTelemetry");
}
namespace {
class RecordingNetwork : public Recorded<NetworkServices> {
 public:
  RecordingNetwork(EventLog& log, std::string name, RecordingParts* parts)
      : Recorded(log, std::move(name)), parts_(parts) {}
  bool hasNetConnections() override { return parts_->netConnections; }
  void serviceNetConnections() override {
    log_.push_back("service netConnections");
    if (parts_->onServiceNetConnections) parts_->onServiceNetConnections();
  }
  void closeNetConnections() override { log_.push_back("close netConnections"); }
  void processRemotingResponses() override { log_.push_back("remoting"); }
  void processUrlCompletions() override { log_.push_back("completions"); }
  void processUrlRequests() override { log_.push_back("urls"); }
  void processPolicyFiles() override { log_.push_back("policies"); }
  bool queueUrlRequest(URLRequest* request) override {
    if (request) parts_->queuedRequests.emplace_back(request->url.value_or(""), request->target.value_or(""));
    return NetworkServices::queueUrlRequest(request);
  }

 private:
  RecordingParts* parts_;
};
}  // namespace

std::unique_ptr<NetworkServices> RecordingParts::network(CorePlayer*) {
  return std::make_unique<RecordingNetwork>(log, "network", this);
}

void RecordingParts::clearMovie(ScriptPlayer* movie) {
  log.push_back("clear " + movieName(movie));
  PlayerParts::clearMovie(movie);
}
void RecordingParts::unloadMovie(ScriptPlayer* movie) {
  log.push_back("unload " + movieName(movie));
  PlayerParts::unloadMovie(movie);
}

}  // namespace tarro::testing
