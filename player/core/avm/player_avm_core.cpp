#include "player/core/avm/player_avm_core.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "diag/telemetry/player/player_telemetry.h"
#include "diag/telemetry/sampler/telemetry_memory_sampler.h"
#include "diag/telemetry/sampler/telemetry_sampler.h"
#include "platform/host/clock.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/player_worker_isolate.h"
#include "player/core/player/core_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/call_stack.h"
#include "vm/core/domain.h"
#include "vm/core/domain_env.h"
#include "vm/core/exceptions.h"
#include "vm/core/pool_object.h"
#include "vm/core/sampler.h"
#include "vm/exec/abc_parser.h"
#include "vm/exec/builtin_bootstrap.h"
#include "vm/exec/class_table.h"
#include "vm/exec/library_initializer.h"
#include "vm/exec/pool_env.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

[[noreturn]] void fatalStop(const char* what) {
  std::fprintf(stderr, "player: %s\n", what);
  std::abort();
}

// The VM's error ids of the player core.
constexpr int32_t kStackOverflowError = 1023;
constexpr int32_t kScriptTimeoutWarning = 1502;
constexpr int32_t kScriptTimeoutFatal = 1503;

}  // namespace

// ---- console

void ConsoleStream::write(const char* chars, size_t length) {
  for (size_t i = 0; i < length; i++) {
    if (chars[i] != '\n') {
      line_.push_back(chars[i]);
      continue;
    }
    std::string line;
    line.swap(line_);
    core_->traceLine(line);
  }
}

void PlayerAvmCore::traceLine(const std::string& line) {
  player_->writeLog(line);
}

// ---- construction

PlayerAvmCore::PlayerAvmCore(CorePlayer* player, bool debuggerEnabled, const ScriptLibraries& libraries,
                             korvex::WorkerIsolate* workerIsolate)
    : AvmCore(player->gc, 0),
      player_(player),
      debuggerEnabled_(debuggerEnabled),
      libraries_(libraries),
      movieScripts_(player->gc),
      throttleListeners_(player->gc),
      activateListeners_(player->gc),
      deactivateListeners_(player->gc),
      allCompleteListeners_(player->gc, 128),
      netMonitors_(player->gc, 128),
      stages_(player->gc),
      pendingTimelineNodes_(player->gc),
      pendingActionNodes_(player->gc),
      lastReadyRoots_(player->gc),
      pendingReadyRoots_(player->gc) {
  telemetry = player->telemetryObject();
  livenessToken_ = player->gc->alloc(1, 0);
  for (int32_t i = 0; i < kPlayerConstantStringCount; i++) {
    korvex::String* s = internConstantString(kPlayerConstantStringTexts[i]);
    s->incrementRef();
    constantStrings_[i] = s;
  }
  initStackLimit();
  if (workerIsolate) {
    aggregate_.set(workerIsolate->aggregate());
    aggregate_->bindCore(this, workerIsolate);
  }
  if (libraries_.builtins) {
    setupBuiltins(*libraries_.builtins, 0);
    toplevel_ = static_cast<PlayerToplevel*>(initToplevel(nullptr));
  }
  loadPlatformLibrary();
  if (player->isRootPlayer() && !workerIsolate) {
    // The main program is the primordial isolate of a new aggregate, running from the start.
    ownsAggregate_ = true;
    aggregate_.set(newPlayerAggregate());
    if (korvex::WorkerIsolate* primordial = aggregate_->newIsolate(nullptr)) {
      aggregate_->bindCore(this, primordial);
      static_cast<PlayerWorkerIsolate*>(primordial)->bindPlayer(player);
      aggregate_->setState(primordial, korvex::kIsolateRunning);
    }
    watchdog_ = std::thread([this] { watchdogMain(); });
    pthread_setname_np(watchdog_.native_handle(), "ScriptTimeout");
  }
  auto* playerTelemetry = dynamic_cast<diag::PlayerTelemetry*>(player->playerTelemetryObject());
  if (playerTelemetry &&
      (playerTelemetry->scriptObjectAllocationTraces() || playerTelemetry->allGCAllocationTraces()))
    telemetrySampler_ = std::make_unique<diag::TelemetryMemorySampler>(this);
  else if (playerTelemetry && playerTelemetry->samplerEnabled())
    telemetrySampler_ = std::make_unique<diag::TelemetrySampler>(this);
}

diag::TelemetrySampler* PlayerAvmCore::telemetrySampler() {
  return telemetrySampler_.get();
}

void PlayerAvmCore::prepareForShutdown() {
  if (telemetrySampler_) telemetrySampler_->stop();
}

int32_t PlayerAvmCore::clockJitterMicros() {
  return player_ ? player_->timerJitterMicros() : AvmCore::clockJitterMicros();
}

PlayerAvmCore::~PlayerAvmCore() {
  telemetrySampler_.reset();
  stopWatchdog();
  endWorkers();
  // Every weak reference to the token reads null from here on, before anything of the core goes.
  if (livenessToken_) gc()->clearWeakRef(livenessToken_);
  livenessToken_ = nullptr;
  for (int32_t i = kPlayerConstantStringCount - 1; i >= 0; i--) {
    if (constantStrings_[i]) constantStrings_[i]->decrementRef();
    constantStrings_[i] = nullptr;
  }
  platformPool_ = nullptr;
  platformDomain_ = nullptr;
  toplevel_ = nullptr;
  queuedHead_ = queuedTail_ = nullptr;
  currentEventTarget_ = nullptr;
  nodeUnderConstruction_ = nullptr;
  stage_ = nullptr;
  while (LegacyMovieLinks* movie = legacyMovies()) {
    movie->coreClosing = true;
    unlinkLegacyMovie(movie);
  }
  for (auto* list : {&throttleListeners_, &activateListeners_, &deactivateListeners_, &allCompleteListeners_,
                     &netMonitors_})
    list->destroy();
  stages_.destroy();
  movieScripts_.destroy();
  pendingTimelineNodes_.destroy();
  pendingActionNodes_.destroy();
  lastReadyRoots_.destroy();
  pendingReadyRoots_.destroy();
  if (ownDebugger_ && debugger() == ownDebugger_.get()) setDebugger(nullptr);
  ownDebugger_.reset();
}

void PlayerAvmCore::loadPlatformLibrary() {
  // The platform's classes are built on the builtin library's: a core without it has no script at all.
  if (!libraries_.builtins) return;
  korvex::CallStackNode frame(this, internConstantString("[platformlib.abc]"));
  platformDomain_ = korvex::Domain::create(this, builtinDomain());
  korvex::DomainDefinitions definitions(platformDomain_);
  static const korvex::BuiltinLibrary generated = {
      &scripts_platform::record,          scripts_platform::nativeMethods,   scripts_platform::classManifest,
      scripts_platform_ids::kMethodCount, scripts_platform_ids::kClassCount, nullptr};
  const korvex::BuiltinLibrary& library = libraries_.platform ? *libraries_.platform : generated;
  korvex::LibraryInitializer init(this, library.packageNames, library.record, library.methodCount,
                                  library.classCount);
  init.bindClassTable(library.classes);
  init.bindMethodTable(library.methods);
  platformPool_ = init.parseLibrary(&definitions);
  platformClassCount_ = library.classCount;
  if (!toplevel_) return;
  attachPlatformLibrary(toplevel_);
  platformDomainEnv_ = toplevel_->platformDomainEnv();
}

void PlayerAvmCore::attachPlatformLibrary(PlayerToplevel* toplevel) {
  korvex::DomainEnv* env =
      korvex::DomainEnv::create(this, platformDomain_, korvex::builtinDomainEnv(toplevel));
  env->setToplevel(toplevel);
  toplevel->setPlatformDomainEnv(env);
  if (platformPool_->scriptCount() == 0) return;
  korvex::PoolEnv* poolEnv = korvex::PoolEnv::create(platformPool_, nullptr, env);
  korvex::MethodEnv* entry = korvex::prepareScripts(this, toplevel, poolEnv);
  toplevel->setPlatformClasses(korvex::ClassTable::create(entry, platformClassCount_));
}

PlayerToplevel* PlayerAvmCore::createDomainToplevel() {
  korvex::CallStackNode frame(this, internConstantString("[builtins]"));
  auto* toplevel = static_cast<PlayerToplevel*>(initToplevel(nullptr));
  if (platformPool_) attachPlatformLibrary(toplevel);
  return toplevel;
}

int32_t PlayerAvmCore::platformClassIndex(int32_t platformIndex) const {
  if (!libraries_.classIndexMap) return platformIndex;
  for (const int32_t(*p)[2] = libraries_.classIndexMap; (*p)[0] >= 0; p++)
    if ((*p)[0] == platformIndex) return (*p)[1];
  return -1;
}

korvex::Atom PlayerAvmCore::createErrorObject(int32_t errorClass, korvex::String* message, int32_t id) {
  korvex::ClassClosure* cls =
      toplevel_ ? toplevel_->builtinClass(korvex::Toplevel::errorClassIndex(errorClass)) : nullptr;
  if (!cls) return AvmCore::createErrorObject(errorClass, message, id);
  korvex::Atom argv[3] = {cls->toAtom(), message ? message->toAtom() : korvex::kNullStringAtom,
                          intToAtom(id)};
  return cls->construct(2, argv);
}

int32_t PlayerAvmCore::defaultApiVersion() {
  // The builtin library's names are versioned for the library API.
  return libraries_.builtins ? korvex::kBuiltinApiVersion : 0;
}

// ---- compatibility flags

PlayerCompatibilityFlags PlayerAvmCore::newCompatibilityFlags(int32_t level) {
  PlayerCompatibilityFlags f{korvex::CompatibilityFlags(level < 0 ? 0u : uint32_t(level)), 0};
  static constexpr uint64_t kMasks[] = {
      0,              // 0
      0,              // 1
      0x3f,           // 2
      0x7f,           // 3
      0x7ffff,        // 4
      0x7ffffff,      // 5
      0x1ffffffff,    // 6
      0x1fffffffff,   // 7
      0x7fffffffff,   // 8
      0xffffffffff,   // 9
      0x3ffffffffff,  // 10
      0x7ffffffffff,  // 11
      0x7ffffffffff,  // 12
  };
  if (level < 0)
    f.playerMask = 0;
  else if (level <= 12)
    f.playerMask = kMasks[level];
  else if (level <= 16)
    f.playerMask = 0xfffffffffff;
  else if (level <= 28)
    f.playerMask = 0x1fffffffffff;
  else
    f.playerMask = 0x3fffffffffff;
  return f;
}

// ---- stack guard

void PlayerAvmCore::initStackLimit() {
  setStackBase(threadStackLimit(0));
}

void PlayerAvmCore::setStackBase(uintptr_t base) {
  stackBase_ = base;
  normalLimit_ = base + kStackMargin;
  setStackLimit(normalLimit_);
}

void PlayerAvmCore::stackOverflow() {
  handleStackOverflow(nullptr);
}

void PlayerAvmCore::handleStackOverflow(korvex::Toplevel* toplevel) {
  // An overflow inside the handler itself has no room left to report anything.
  if (overflowHandlerDepth_ > 0) fatalStop("stack overflow while reporting a stack overflow");
  overflowCount_++;
  // The error is made in room below the normal limit, or below this frame when a check under an already
  // lowered limit found the overflow (a script that caught the error and recursed again before the stack
  // recovered), scaled as the margin is: instrumented frames are larger.
  volatile char here = 0;
  const uintptr_t from = std::min(reinterpret_cast<uintptr_t>(&here), normalLimit_);
  // (The error is constructed as its class, whose constructors run as script: half the margin.)
  const uintptr_t room = 16384 * kStackMarginScale;
  setStackLimit(from > room ? from - room : 0);
  overflowHandlerDepth_++;
  korvex::String* message = formatErrorMessage(kStackOverflowError);
  // The platform library's StackOverflowError, of the toplevel given or else the core's; a core without the
  // platform library makes the plain Error.
  auto* own = dynamic_cast<PlayerToplevel*>(toplevel);
  if (!own) own = toplevel_;
  korvex::ClassClosure* overflowClass = own ? own->platformClass(kStackOverflowErrorClass) : nullptr;
  korvex::Atom error;
  if (overflowClass) {
    korvex::Atom argv[3] = {overflowClass->toAtom(), message ? message->toAtom() : korvex::kNullStringAtom,
                            intToAtom(kStackOverflowError)};
    error = overflowClass->construct(2, argv);
  } else {
    error = createErrorObject(korvex::kErrorClass, message, kStackOverflowError);
  }
  korvex::Exception* e = korvex::Exception::create(this, error);
  overflowHandlerDepth_--;
  setStackLimit(normalLimit_ - 5120);
  if (overflowCount_ > 3) e->setFlags(e->flags() | korvex::Exception::kTerminationFlag);
  throwException(e);
}

void PlayerAvmCore::checkStackRecovery(int32_t kind) {
  volatile char here = 0;
  checkStackRecoveryAt(reinterpret_cast<uintptr_t>(&here), kind);
}

void PlayerAvmCore::checkStackRecoveryAt(uintptr_t position, int32_t kind) {
  if (overflowCount_ < 1) return;
  if (position >= normalLimit_) {
    overflowCount_ = 0;
    setStackLimit(normalLimit_);
    return;
  }
  if (kind != 3 && kind != 4 && (overflowCount_ > 3 || position + 8192 < normalLimit_))
    fatalStop("the stack did not recover from an overflow");
}

// ---- script timeout

uint32_t PlayerAvmCore::nowMs() {
  return static_cast<uint32_t>(player_->currentTimeMs());
}

void PlayerAvmCore::throwError(int32_t id, bool uncatchable) {
  korvex::String* message = formatErrorMessage(id);
  korvex::Exception* e = korvex::Exception::create(this, createErrorObject(korvex::kErrorClass, message, id));
  if (uncatchable) e->setFlags(e->flags() | korvex::Exception::kTerminationFlag);
  throwException(e);
}

void PlayerAvmCore::enterOutermostTry() {
  armScriptTimeout();
}

void PlayerAvmCore::linkLegacyMovie(LegacyMovieLinks* movie) {
  LegacyMovieLinks* head = legacyMovies();
  movie->nextMovie = head;
  movie->previousMovie = nullptr;
  if (head) head->previousMovie = movie;
  movie->listed = true;
  legacyMovies_ = reinterpret_cast<uintptr_t>(movie) ^ kHiddenBit;
}

void PlayerAvmCore::unlinkLegacyMovie(LegacyMovieLinks* movie) {
  if (!movie->listed) return;
  if (movie->previousMovie)
    movie->previousMovie->nextMovie = movie->nextMovie;
  else
    legacyMovies_ = reinterpret_cast<uintptr_t>(movie->nextMovie) ^ kHiddenBit;
  if (movie->nextMovie) movie->nextMovie->previousMovie = movie->previousMovie;
  movie->nextMovie = movie->previousMovie = nullptr;
  movie->listed = false;
}

void PlayerAvmCore::presweep() {
  hooks_->tearDownLegacyMovies(this, player_ && player_->isClosing());
  AvmCore::presweep();
}

void PlayerAvmCore::armScriptTimeout() {
  int32_t limit = player_->scriptTimeLimit();
  if (limit < 1) limit = kDefaultScriptTimeoutMs;
  const uint32_t deadline = nowMs() + static_cast<uint32_t>(limit);
  // Entries that follow one another within a millisecond find the state this arm would leave already
  // there: nothing is written, so the lock is not taken. Only the thread inside the player writes these
  // fields (under the lock, for the watchdog, which only reads them), so this thread reads them without it.
  // A watchdog pass that runs meanwhile sees the same state as it would after the arm; a timeout it posted
  // before is still found here and dropped on the locked way.
  if (timeoutArmed_ && !timeoutPaused_ && !timeoutWarned_ && !timeoutOnRealClock_ &&
      timeoutDeadline_ == deadline && interruptReason() != korvex::kScriptTimeout)
    return;
  armTimeout(limit, false);
}

void PlayerAvmCore::armToolCallTimeout(int32_t limitMs) {
  armTimeout(limitMs < 1 ? kDefaultScriptTimeoutMs : limitMs, true);
}

void PlayerAvmCore::armTimeout(int32_t limit, bool realClock) {
  std::lock_guard<std::recursive_mutex> lock(timeoutLock_);
  timeoutOnRealClock_ = realClock;
  timeoutDeadline_ = timeoutNow() + static_cast<uint32_t>(limit);
  timeoutArmed_ = true;
  timeoutPaused_ = false;
  timeoutWarned_ = false;
  if (interruptReason() == korvex::kScriptTimeout) clearInterrupt();
  // A limit shorter than the watchdog's pass (the debugger's getters) would be served up to a pass late.
  if (limit < kWatchdogPassMs) timeoutWake_.notify_all();
}

uint32_t PlayerAvmCore::timeoutNow() {
  if (timeoutOnRealClock_) return static_cast<uint32_t>(host::realMonotonicNanos() / 1000000);
  return nowMs();
}

void PlayerAvmCore::disarmScriptTimeout() {
  std::lock_guard<std::recursive_mutex> lock(timeoutLock_);
  timeoutArmed_ = false;
}

void PlayerAvmCore::interrupt() {
  int32_t reason = raisedInterruptReason();
  handleScriptTimeout(nullptr, reason == korvex::kTermination ? 2 : 1);
}

void PlayerAvmCore::handleScriptTimeout(korvex::Toplevel* toplevel, int32_t kind) {
  {
    std::lock_guard<std::recursive_mutex> lock(timeoutLock_);
    timeoutArmed_ = false;
  }
  if (kind == 2) raiseFatalTimeout(toplevel);
  if (timeoutWarned_) throwError(kScriptTimeoutFatal, true);
  timeoutWarned_ = true;
  {
    std::lock_guard<std::recursive_mutex> lock(timeoutLock_);
    timeoutDeadline_ = timeoutNow() + static_cast<uint32_t>(player_->scriptTimeLimit());
    timeoutArmed_ = true;
    timeoutPaused_ = false;
  }
  throwError(kScriptTimeoutWarning, false);
}

void PlayerAvmCore::raiseFatalTimeout(korvex::Toplevel*) {
  fatalTimeoutRaised_ = true;
  throwError(kScriptTimeoutFatal, true);
}

void PlayerAvmCore::pauseScriptTimeout() {
  std::lock_guard<std::recursive_mutex> lock(timeoutLock_);
  if (timeoutPaused_) return;
  pauseStart_ = timeoutNow();
  timeoutPaused_ = true;
}

void PlayerAvmCore::resumeScriptTimeout() {
  std::lock_guard<std::recursive_mutex> lock(timeoutLock_);
  if (!timeoutPaused_) return;
  uint32_t now = timeoutNow();
  if (timeoutArmed_ && static_cast<int32_t>(now - pauseStart_) > 0) timeoutDeadline_ += now - pauseStart_;
  timeoutPaused_ = false;
}

PlayerAvmCore::TimeoutState PlayerAvmCore::timeoutState() {
  std::lock_guard<std::recursive_mutex> lock(timeoutLock_);
  return {timeoutDeadline_, pauseStart_, timeoutArmed_, timeoutPaused_, timeoutWarned_, timeoutOnRealClock_};
}

void PlayerAvmCore::restoreTimeoutState(const TimeoutState& state) {
  std::lock_guard<std::recursive_mutex> lock(timeoutLock_);
  timeoutDeadline_ = state.deadline;
  pauseStart_ = state.pauseStart;
  timeoutArmed_ = state.armed;
  timeoutPaused_ = state.paused;
  timeoutWarned_ = state.warned;
  timeoutOnRealClock_ = state.realClock;
  if (interruptReason() == korvex::kScriptTimeout) clearInterrupt();
}

bool PlayerAvmCore::watchdogCheck() {
  std::lock_guard<std::recursive_mutex> lock(timeoutLock_);
  if (!timeoutArmed_ || timeoutPaused_ || timeoutSuppressed_.load()) return false;
  // The clock wraps after 2^32 ms: the deadline has passed when the difference is positive.
  if (static_cast<int32_t>(timeoutNow() - timeoutDeadline_) <= 0) return false;
  if (sampler && sampler->isActive()) return false;
  raiseInterrupt(korvex::kScriptTimeout);
  return true;
}

void PlayerAvmCore::samplerCheck() {
  if (sampler && sampler->isActive()) sampler->sampleCheck();
}

void PlayerAvmCore::watchdogMain() {
  std::unique_lock<std::recursive_mutex> lock(timeoutLock_);
  while (!stopRequested_) {
    watchdogCheck();
    // The next pass: in a second, or at an armed deadline that comes sooner.
    int32_t wait = kWatchdogPassMs;
    if (timeoutArmed_ && !timeoutPaused_) {
      const int32_t left = static_cast<int32_t>(timeoutDeadline_ - timeoutNow());
      if (left < wait) wait = left < 1 ? 1 : left + 1;
    }
    const uint32_t deadline = timeoutDeadline_;
    if (timeoutWake_.wait_for(lock, std::chrono::milliseconds(wait),
                              [this, deadline] { return stopRequested_ || timeoutDeadline_ != deadline; }) &&
        stopRequested_)
      break;
  }
}

void PlayerAvmCore::endWorkers() {
  if (!aggregate_) return;
  if (!ownsAggregate_) {
    // A worker's body lets its isolate go before the core ends; the aggregate stays with the root.
    if (korvex::WorkerIsolate* own = workerIsolate()) aggregate_->unbindCore(own);
    aggregate_.clear();
    return;
  }
  // The main program ends first; then every worker is stopped and its thread joined.
  if (korvex::WorkerIsolate* primordial = workerIsolate()) {
    static_cast<PlayerWorkerIsolate*>(primordial)->unbindPlayer();
    aggregate_->unbindCore(primordial);
    aggregate_->finishIsolate(primordial);
  }
  aggregate_->requestShutdown();
  aggregate_->waitForAll();
  aggregate_.clear();
}

void PlayerAvmCore::stopWatchdog() {
  if (!watchdog_.joinable()) return;
  {
    std::lock_guard<std::recursive_mutex> lock(timeoutLock_);
    stopRequested_ = true;
  }
  timeoutWake_.notify_all();
  watchdog_.join();
}

}  // namespace coreplayer
