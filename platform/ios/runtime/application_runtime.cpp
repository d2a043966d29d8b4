#include "platform/ios/runtime/application_runtime.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "diag/telemetry/telemetry_stream_socket.h"
#include "natives/events/event_hooks.h"
#include "net/security/network_monitor.h"
#include "net/security/security_services.h"
#include "platform/host/globals/ct_globals.h"
#include "platform/host/log.h"
#include "platform/host/net/network_change_source.h"
#include "platform/host/settings/app_descriptor.h"
#include "platform/host/time_base.h"
#include "platform/ios/app/swf_player.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/player/policy_socket_connection.h"
#include "platform/ios/player/script_socket_connection.h"
#include "platform/ios/runtime/application_security.h"
#include "platform/ios/runtime/root_swf_version.h"
#include "platform/ios/runtime/runtime_security_context.h"
#include "platform/ios/runtime/runtime_strings.h"
#include "platform/services/api_version.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_avm_parts.h"
#include "player/core/net/console_messages.h"
#include "player/core/player/load_movie.h"
#include "player/core/player/movie_url_context.h"
#include "player/core/player/settings_manager.h"
#include "player/movie/timeline/script_player.h"
#include "scripts/core/builtin_library.h"
#include "storage/cache/signed_library_asset_cache.h"
#include "storage/sharedobject/natives/shared_object_natives.h"
#include "tarro_version.h"
#include "text/classic/player_text_fields.h"
#include "text/engine/player/engine_font_manager.h"
#include "vm/core/api_versions.h"
#include "vm/core/call_stack.h"
#include "vm/core/exceptions.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/page_heap.h"

namespace runtime {

namespace {

std::vector<Deleteable*>* gDeleteables = nullptr;
}

Deleteable::Deleteable() {
  if (!gDeleteables) gDeleteables = new std::vector<Deleteable*>();
  gDeleteables->push_back(this);
}

void deleteRegisteredDeleteables() {
  std::vector<Deleteable*>* list = gDeleteables;
  gDeleteables = nullptr;
  if (!list) return;
  for (Deleteable* d : *list) delete d;
  delete list;
}

}  // namespace runtime

namespace ios {

namespace {

// The platform's change source behind the network monitor: it watches on the player's main run loop, and
// each change it reports reaches the monitor's change handler there.
class ShellNetworkMonitor final : public coreplayer::NetworkMonitor {
 public:
  using coreplayer::NetworkMonitor::NetworkMonitor;
  bool start() override {
    auto* player = dynamic_cast<CTPlayer*>(this->player());
    if (!player || source_) return false;
    source_ = host::net::NetworkChangeSource::create();
    host::RunLoop& loop = player->runLoop ? *player->runLoop : host::RunLoop::current();
    if (source_->start(loop, [this] { onNetworkChange(); })) return true;
    source_.reset();
    return false;
  }

 private:
  std::unique_ptr<host::net::NetworkChangeSource> source_;
};

// The policy log's output: the platform's message names, no debugger, the player's error report and log
// directory.
class PolicyLogOutput final : public coreplayer::HostConsoleOutput {
 public:
  using HostConsoleOutput::HostConsoleOutput;
  const char* messageText(int32_t id) const override { return coreplayer::consoleMessageIdentifierName(id); }
  bool isDebuggerConnected() const override { return false; }
  void debuggerTrace(const char*) override {}
};

// The player's parts: the script VM's, booting the builtin library, with the sandbox's file manager, the
// classic text fields, the text engine's font manager and the platform's sockets for telemetry.
class ShellPlayerParts : public coreplayer::PlayerAvmParts {
 public:
  ShellPlayerParts(const coreplayer::ScriptLibraries& libraries, std::string documents)
      : PlayerAvmParts(libraries), documents_(std::move(documents)) {
    textclassic::installClassicText(*this);
    textengine::installFontManager(*this);
    coreplayer::installSharedObjects(*this);
    diag::setTelemetrySocketFactory(&diag::makeTelemetryStreamSocket);
  }
  // The core of a player, and of a script worker's player, with the event natives' hooks installed.
  std::unique_ptr<coreplayer::PlayerVm> vmCore(coreplayer::CorePlayer* p, bool debuggerEnabled) override {
    return withEventHooks(PlayerAvmParts::vmCore(p, debuggerEnabled));
  }
  std::unique_ptr<coreplayer::PlayerVm> workerVmCore(coreplayer::CorePlayer* p, bool debuggerEnabled,
                                                     korvex::WorkerIsolate* isolate) override {
    return withEventHooks(PlayerAvmParts::workerVmCore(p, debuggerEnabled, isolate));
  }
  // The security-context table, with the application's identifier from the active descriptor; its policy
  // log goes to the player's error report and, with "PolicyFileLog", to "policyfiles.txt", and its socket
  // policy files come over the platform's sockets.
  std::unique_ptr<coreplayer::SecurityServices> security(coreplayer::CorePlayer* p) override {
    coreplayer::SecuritySettings settings;
    settings.applicationId = host::CTAppDescriptor::activeDescriptor().appID();
    auto services = std::make_unique<coreplayer::TableSecurityServices>(p, std::move(settings));
    if (p->globals && p->fileManager()) {
      host::CTGlobals& globals = p->globals->host();
      services->setPolicyLog(
          std::make_unique<PolicyLogOutput>(globals.settings(), globals.traceOutput(), *p->fileManager()),
          globals.settings().policyFileLog);
    }
    services->setPolicySocketFactory(&makePolicySocketConnection);
    services->setScriptSocketFactory(&makeScriptSocketConnection);
    return services;
  }
  // The signed library cache under the sandbox home's Library/Caches; its limit from the administrator's
  // settings ("LocalFileReadDisable", "AssetCacheSize").
  std::unique_ptr<coreplayer::AssetCache> assetCache(coreplayer::CorePlayer* p, const char* name) override {
    host::CTGlobals* globals = &p->globals->host();
    return std::make_unique<coreplayer::SignedLibraryAssetCache>(name, p->fileManager(), [globals] {
      coreplayer::SignedLibraryCacheSettings s;
      s.localFileReadDisabled = globals->admin().localFileReadDisable;
      s.assetCacheSizeMiB = globals->settings().assetCacheSizeMB;
      return s;
    });
  }
  // The network monitor over the platform's change source (started by the first "networkChange"
  // listener); its answer for local addresses is false. A change tells the application object of the live
  // runtime whose player this is, then the player's connections.
  std::unique_ptr<coreplayer::NetMonitor> netMonitor(coreplayer::CorePlayer* p) override {
    auto monitor = std::make_unique<ShellNetworkMonitor>(p);
    coreplayer::NetworkMonitor::Listeners listeners;
    listeners.application = [](coreplayer::CorePlayer& player) {
      TARRORuntime* runtime = liveApplicationRuntime();
      if (runtime && runtime->player() == &player && runtime->application())
        runtime->application()->notifyNetworkChange();
    };
    listeners.connections = [](coreplayer::CorePlayer& player) {
      if (player.netConnections) player.netConnections->networkChanged();
    };
    monitor->setListeners(std::move(listeners));
    return monitor;
  }
  // The editing menu's words come from the runtime's resource bundle.
  std::string runtimeString(coreplayer::CorePlayer* p, const std::string& name) override {
    return RuntimeStrings::instance(p).lookup(name);
  }
  std::unique_ptr<host::CTFileManager> fileManager(coreplayer::CorePlayer*) override {
    return documents_.empty() ? std::make_unique<host::CTFileManager>()
                              : std::make_unique<host::CTFileManager>(documents_);
  }

 private:
  static std::unique_ptr<coreplayer::PlayerVm> withEventHooks(std::unique_ptr<coreplayer::PlayerVm> vm) {
    if (auto* core = dynamic_cast<coreplayer::PlayerAvmCore*>(vm.get())) coreplayer::installEventHooks(core);
    return vm;
  }

  std::string documents_;
};

coreplayer::ScriptLibraries shellLibraries() {
  coreplayer::ScriptLibraries libraries;
  libraries.builtins = &scripts_core::builtinLibrary();
  return libraries;
}

// The runtime's static storage and the exit hook's state.
alignas(TARRORuntime) unsigned char gStorage[sizeof(TARRORuntime)];
TARRORuntime* gLive = nullptr;
bool gDestroyed = false;
void (*gHook)() = nullptr;
bool gHookRan = true;
bool gRegistrationPending[2] = {true, true};
int gRegistrations = 0;
std::function<void(TARRORuntime&)>* gLibrariesHook = nullptr;

// The content version whose compatibility level the runtime's own movie has (its texts decode as UTF-8).
constexpr uint32_t kRuntimeMovieSwfVersion = 35;

// A debug launch's debugger keys: a debug host becomes the debugger's machine (neither the local host nor
// hidden); without one the debugger is not shown.
void writeDebuggerLaunchSettings(CTPlayer* player, const std::optional<std::string>& debugHost) {
  coreplayer::SettingsManager* settings = player->settings.get();
  if (!settings) return;
  if (debugHost) {
    settings->setBool("debuggerLocalhost", false);
    settings->setBool("debuggerDontShow", false);
    settings->setString("debuggerMachine", debugHost->c_str());
  } else {
    settings->setBool("debuggerDontShow", true);
  }
  // An application set to wait for the debugger listens on its port instead of connecting out.
  const int port = host::CTAppDescriptor::activeDescriptor().incomingDebugPort();
  if (port != -1) {
    settings->setInt("debuggerPort", port);
    settings->setBool("debuggerListenForConnection", true);
  }
}

// A script error out of the launch: its text and a newline on the console, then its stack trace when the
// core has a debugger; nothing when the debugger was offered it already.
void reportLaunchError(coreplayer::PlayerAvmCore* core, korvex::Exception* exception) {
  if (!core || !exception || (exception->flags() & korvex::Exception::kDebuggerNotified)) return;
  korvex::PrintWriter& console = core->console();
  console.writeString(core->atomToString(exception->value()));
  console.write("\n");
  if (core->debugger() && exception->stackTrace()) {
    console.writeString(exception->stackTrace()->format(core));
    console.writeChar('\n');
  }
}

RuntimeEnvironment& theEnvironment() {
  static RuntimeEnvironment* environment = new RuntimeEnvironment();
  return *environment;
}

void destroyRuntime() {
  if (!gLive) return;
  TARRORuntime* live = gLive;
  live->~TARRORuntime();
  gLive = nullptr;
  gDestroyed = true;
}

void exitHandler() {
  gRegistrationPending[1] = false;
  runShutdownHookOnce();
}

}  // namespace

void setRuntimeEnvironment(RuntimeEnvironment environment) {
  theEnvironment() = std::move(environment);
}

const RuntimeEnvironment& TARRORuntime::environment() const {
  return theEnvironment();
}

TARRORuntime* getApplicationRuntime() {
  if (gLive) return gLive;
  if (gDestroyed) gDestroyed = false;
  gLive = new (gStorage) TARRORuntime();
  gHookRan = false;
  gHook = destroyRuntime;
  if (gRegistrationPending[0] || gRegistrationPending[1]) {
    std::atexit(exitHandler);
    gRegistrations++;
    gRegistrationPending[0] = gRegistrationPending[1] = false;
  }
  return gLive;
}

TARRORuntime* liveApplicationRuntime() {
  return gLive;
}

namespace {

// The device services read the API version of the live application (the newest without one).
const bool apiVersionSourceInstalled = [] {
  coreplayer::setRunningApiVersionSource([] {
    TARRORuntime* runtime = liveApplicationRuntime();
    return runtime ? int32_t(runtime->apiVersion) : coreplayer::kNewestApiVersion;
  });
  return true;
}();

}  // namespace

void runShutdownHookOnce() {
  if (gHookRan) return;
  gHookRan = true;
  if (gHook) gHook();
}

int exitHandlerRegistrations() {
  return gRegistrations;
}

// ---- construction and teardown

TARRORuntime::TARRORuntime()
    : apiVersion(korvex::kApiVersionMax),
      constructionTime_(static_cast<uint64_t>(host::getUtcMilliseconds())) {
  QZgc::initEntryLock();
  QZgc::GCHeap* heap = QZgc::GCHeap::instance();
  if (!heap) return;
  QZgc::runEntry([&] {
    auto gc = std::make_unique<QZgc::GC>(heap, QZgc::CollectorConfig{});
    root_ = new QZgc::GCRoot(gc.get(), this, sizeof *this);
    gc_ = gc.release();
  });
}

TARRORuntime::~TARRORuntime() {
  QZgc::setFixedMallocTeardown();
  QZgc::runEntry([&] {
    // The player closes first; it and its host stay until the last collection and the deletables are done.
    if (swfPlayer_) swfPlayer_->closePlatformPlayer();
    player_ = nullptr;
    avmCore_ = nullptr;
    runtimeMovie_ = nullptr;
    runtimeSecurityContext_.reset();
    contentSecurityContext_.reset();
    if (application_) application_->decrementRef();
    application_ = nullptr;
    delete root_;
    root_ = nullptr;
    if (gc_) {
      QZgc::GCEnterGuard guard(gc_);
      gc_->collect();
    }
    runtime::deleteRegisteredDeleteables();
    if (swfPlayer_) SWFPlayer::destroyInstance();
    swfPlayer_ = nullptr;
    // The player read its settings from the descriptor until it went with its host.
    playerDescriptor_.reset();
    windowClosedHook = nullptr;
    delete gc_;
    gc_ = nullptr;
  });
  // Without a heap there was no entry; the registered objects are plain ones and go all the same.
  runtime::deleteRegisteredDeleteables();
  loadServices_.reset();
  applicationSecurity_.reset();
  ownParts_.reset();
}

// ---- launch

void TARRORuntime::launch(const std::string& applicationDirectory, const std::string& contentDirectory,
                          bool debugFlag, bool debugBuiltin, const std::optional<std::string>& debugHost,
                          intptr_t) {
  CTPlayer* player = nullptr;
  const bool entered = QZgc::runEntry([&] {
    SWFPlayerSetup setup;
    setup.gc = gc_;
    setup.parts = environment().parts;
    if (!setup.parts) {
      ownParts_ = std::make_unique<ShellPlayerParts>(shellLibraries(), environment().documentsDirectory);
      setup.parts = ownParts_.get();
    }
    setup.options.configurationDirectory = environment().configurationDirectory;
    // A debug launch sends trace output to the log file as well (the TraceOutputFileEnable switch).
    setup.options.trace.traceOutput = debugFlag;
    const std::string documents = environment().documentsDirectory;
    if (!documents.empty())
      setup.options.makeFileManager = [documents] {
        return std::make_unique<host::CTFileManager>(documents);
      };
    swfPlayer_ = SWFPlayer::instance(debugFlag, std::move(setup));
    if (swfPlayer_) player = swfPlayer_->player();
  });
  if (!entered || !player) return;
  createPlayer(applicationDirectory, contentDirectory, debugFlag, debugBuiltin, debugHost, player);
}

void TARRORuntime::createPlayer(const std::string& applicationDirectoryText, const std::string&,
                                bool debugFlag, bool debugBuiltin,
                                const std::optional<std::string>& debugHost, CTPlayer* player) {
  debug = debugFlag;
  player_ = player;
  player->enter([&] {
    maxSWFMajorVersion = kDefaultMaxSWFMajorVersion;
    player->applicationRootPath = environment().bundlePath;
    if (gc_) {
      runtimeMovie_ = coreplayer::ScriptPlayer::create(gc_, player);
      runtimeMovie_->attachToCorePlayer(player);
      runtimeMovie_->swfVersion = kRuntimeMovieSwfVersion;
    }
    // Through the player's parts: the shell's own unless the launch environment gives others.
    if (!player->avmCore) player->avmCore = player->globals->parts().vmCore(player, debugFlag);
    avmCore_ = dynamic_cast<coreplayer::PlayerAvmCore*>(player->avmCore.get());
    if (!avmCore_) host::logf(1, "runtime: the script VM core could not be made\n");
    if (avmCore_) {
      coreplayer::installEventHooks(avmCore_);
      applicationSecurity_ = std::make_unique<ApplicationSecurity>(this, avmCore_);
      avmCore_->installApplicationSecurity(applicationSecurity_.get());
    }
    // A root movie already made, but not yet read, starts at the runtime movie's level too.
    if (coreplayer::ScriptPlayer* root = player->rootMovie(); root && root->swfVersion == 0)
      root->swfVersion = kRuntimeMovieSwfVersion;
    const std::string& runtimeHost = environment().runtimeHost;
    runtimeSecurityContext_ = makeRuntimeSecurityContext(
        player, runtimeMovie_, runtimeHost.empty() ? kDefaultRuntimeHost : runtimeHost);
    applicationDirectory = applicationDirectoryText;
    if (!avmCore_) {
      loadRuntimeLibraries(debugFlag, debugBuiltin);
      return;
    }
    korvex::ExceptionFrame frame(avmCore_, korvex::ExceptionFrame::kHandle);
    try {
      loadRuntimeLibraries(debugFlag, debugBuiltin);
      if (debug) writeDebuggerLaunchSettings(player, debugHost);
      frame.endTry();
    } catch (const korvex::ScriptThrow& thrown) {
      frame.beginCatch();
      reportLaunchError(avmCore_, thrown.exception);
    }
  });
}

void TARRORuntime::loadRuntimeLibraries(bool, bool) {
  if (gLibrariesHook && *gLibrariesHook) (*gLibrariesHook)(*this);
}

void setRuntimeLibrariesHook(std::function<void(TARRORuntime&)> hook) {
  if (!gLibrariesHook) gLibrariesHook = new std::function<void(TARRORuntime&)>();
  *gLibrariesHook = std::move(hook);
}

void TARRORuntime::setLoadServices(std::unique_ptr<coreplayer::LoadServices> services) {
  if (player_) player_->setLoadServices(services.get());
  loadServices_ = std::move(services);
}

coreplayer::PlayerToplevel* TARRORuntime::toplevel() const {
  return avmCore_ ? avmCore_->toplevel() : nullptr;
}

// ---- exit requests

void TARRORuntime::exitWithCode(int code) {
  if (!exitListener_) return;
  exitListener_->setExitCode(code);
  exitListener_->setInSystemInitiatedExitSequence(false);
}

void TARRORuntime::cancelExit() {
  if (exitListener_) exitListener_->setInSystemInitiatedExitSequence(false);
}

// ---- the root content's start

void TARRORuntime::initApplicationIdentity(const std::string& applicationID, const std::string& publisherID) {
  if (!application_) {
    application_ = ApplicationObject::create(toplevel());
    if (!application_) return;
    // Counted for the runtime, which is no collected object: the count keeps it out of the reaper's table.
    application_->incrementRef();
  }
  application_->applicationID = applicationID;
  application_->publisherID = publisherID;
  int parts[4] = {0, 0, 0, 0};
  std::sscanf(TARRO_VERSION, "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]);
  application_->runtimeVersion = std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
                                 std::to_string(parts[2]) + "." + std::to_string(parts[3]);
  application_->runtimePatchLevel = parts[3];
  application_->storeFlag = false;
}

std::optional<int> TARRORuntime::readRootSwfVersion(const std::string& url) const {
  return ios::readRootSwfVersion(environment().bundlePath, url);
}

bool TARRORuntime::checkRootSwfVersion(const std::string& url, int descriptorApi) {
  descriptorApiVersion = descriptorApi;
  return ios::checkRootSwfVersion(readRootSwfVersion(url), maxSWFMajorVersion, descriptorApi, &apiVersion);
}

std::shared_ptr<coreplayer::UrlSecurityContext> makeRuntimeSecurityContext(coreplayer::CorePlayer* player,
                                                                           coreplayer::ScriptPlayer* movie,
                                                                           const std::string& host) {
  auto* services =
      player ? dynamic_cast<coreplayer::TableSecurityServices*>(player->securityServices()) : nullptr;
  if (!services) return nullptr;
  coreplayer::UrlResolution url;
  const std::string text = "https://" + host + kRuntimeUrlPath;
  url.set(text.c_str(), nullptr, false);
  coreplayer::SecurityContextTable& table = services->table();
  // A context of its own (never one a movie of the same URL made), for script-VM content.
  coreplayer::SecurityContext* context = table.findOrCreateContext(
      url, kRuntimeContextSwfVersion, true, coreplayer::SecurityContextTable::kLocalWithFile, movie, false,
      nullptr, coreplayer::SecurityContextTable::kSkipExisting);
  if (!context) return nullptr;
  table.assignSandbox(context, coreplayer::kSandboxRuntime);
  if (movie) {
    movie->securityContext = services->objectOf(context);
    movie->securityContextAS3 = true;
  }
  return services->urlContext(context);
}

void TARRORuntime::setPlayerDescriptor(std::unique_ptr<coreplayer::ApplicationDescriptor> descriptor) {
  playerDescriptor_ = std::move(descriptor);
  if (player_) player_->setApplicationDescriptor(playerDescriptor_.get());
}

void TARRORuntime::setRootContentSecurity(const std::string& url) {
  contentSecurityContext_ = std::make_shared<coreplayer::MovieUrlContext>(url);
}

}  // namespace ios
