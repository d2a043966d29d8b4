// Set-up and teardown of the platform globals, and the process-wide player registry.
#include "platform/host/globals/ct_globals.h"

#include <cstdio>
#include <cstdlib>

#include "platform/host/clock.h"

namespace host {
namespace {

std::mutex& registryLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

SparsePointerList& registry() {
  static SparsePointerList* list = new SparsePointerList;
  return *list;
}

void forwardDeviceKey(void* hooks, const char* line, const char* text, int32_t length) {
  static_cast<VirtualGlobals*>(hooks)->deviceConfigKey(line, text, length);
}

}  // namespace

CTGlobals::CTGlobals(GlobalsOptions options)
    : options_(std::move(options)),
      soundLock_(PlatformCriticalSection::create()),
      mardleLock_(PlatformCriticalSection::create()) {
  if (!soundLock_ || !mardleLock_) {
    std::fprintf(stderr, "fatal: cannot create the locks of the platform globals\n");
    std::abort();
  }
}

CTGlobals::~CTGlobals() {
  {
    CriticalSectionLock hold(mainLock_);
    if (references_ > 0) tearDown();
    references_ = 0;
  }
  // The capture engines stop their threads (which use the enhanced manager and the mixer) first.
  microphoneManager_.reset();
  cameraManager_.reset();
  soundMixer_.reset();
  if (mardle_) {
    CriticalSectionLock hold(*mardleLock_);
    destroyMardle_(mardle_);
    mardle_ = nullptr;
  }
}

void* CTGlobals::mardle(void* (*make)(), void (*destroy)(void*)) {
  CriticalSectionLock hold(*mardleLock_);
  if (!mardle_ && make && destroy) {
    mardle_ = make();
    destroyMardle_ = destroy;
  }
  return mardle_;
}

std::shared_ptr<void> CTGlobals::soundMixer(const std::function<std::shared_ptr<void>()>& make) {
  return madeOnce(soundMixer_, make);
}

std::shared_ptr<void> CTGlobals::textEngine(const std::function<std::shared_ptr<void>()>& make) {
  return madeOnce(textEngine_, make);
}

std::shared_ptr<void> CTGlobals::speakerManager(const std::function<std::shared_ptr<void>()>& make) {
  return madeOnce(speakerManager_, make);
}

std::shared_ptr<void> CTGlobals::microphoneManager(const std::function<std::shared_ptr<void>()>& make) {
  return madeOnce(microphoneManager_, make);
}

std::shared_ptr<void> CTGlobals::cameraManager(const std::function<std::shared_ptr<void>()>& make) {
  return madeOnce(cameraManager_, make);
}

std::shared_ptr<void> CTGlobals::enhancedMicrophoneManager(
    const std::function<std::shared_ptr<void>()>& make) {
  return madeOnce(enhancedMicrophoneManager_, make);
}

std::shared_ptr<void> CTGlobals::madeOnce(std::shared_ptr<void>& slot,
                                          const std::function<std::shared_ptr<void>()>& make) {
  std::lock_guard<std::mutex> guard(soundMixerCreation_);
  if (!slot && make) slot = make();
  return slot;
}

int CTGlobals::referenceCount() const {
  auto& self = const_cast<CTGlobals&>(*this);
  CriticalSectionLock hold(self.mainLock_);
  return references_;
}

void CTGlobals::acquire() {
  CriticalSectionLock hold(mainLock_);
  if (references_ == 0) setUp();
  ++references_;
}

void CTGlobals::release() {
  CriticalSectionLock hold(mainLock_);
  if (references_ == 0) return;
  if (--references_ == 0) tearDown();
}

void CTGlobals::setUp() {
  setUpTime_ = wallMilliseconds();
  settings_ = std::make_unique<PlayerSettings>();
  settings_->heapSoftLimitPages = options_.heapSoftLimitPages;
  settings_->heapHardLimitPages = options_.heapHardLimitPages;
  admin_ = std::make_unique<AdminSettings>();
  outputLock_ = PlatformCriticalSection::create();
  if (!outputLock_) {
    std::fprintf(stderr, "fatal: cannot create the output lock of the platform globals\n");
    std::abort();
  }
  hooks_ = options_.makeVirtualGlobals ? options_.makeVirtualGlobals() : nullptr;
  if (!hooks_) hooks_ = std::make_unique<VirtualGlobals>();

  std::unique_ptr<CTFileManager> files =
      options_.makeFileManager ? options_.makeFileManager() : std::make_unique<CTFileManager>();
  ConfigTarget target;
  target.settings = settings_.get();
  target.admin = admin_.get();
  target.debug = options_.debug;
  target.trace = options_.trace;
  target.deviceKeyHook = &forwardDeviceKey;
  target.hookContext = hooks_.get();
  target.traceOutput = &trace_;
  if (files && !options_.configurationDirectory.empty()) {
    readPlayerConfigFiles(target, *files, options_.configurationDirectory);
    ++configurationReads_;
  }
  configurationDirectory_ = options_.configurationDirectory;
  categoryLogFiles_ =
      options_.makeFileManager ? options_.makeFileManager() : std::make_unique<CTFileManager>();
  setCategoryLogMask(admin_->enableFileLogging);
  setCategoryLogFileManager(categoryLogFiles_.get());
}

void CTGlobals::tearDown() {
  setCategoryLogFileManager(nullptr);
  setCategoryLogMask(0);
  categoryLogFiles_.reset();
  leakFileEnabled_ = settings_->enableLeakFile;
  backgroundThreads_.reset();
  hooks_.reset();
  outputLock_.reset();
  admin_.reset();
  settings_.reset();
  configurationDirectory_.clear();
}

bool CTGlobals::shutdown(const std::function<uint64_t()>& destroyHeap) {
  CriticalSectionLock hold(mainLock_);
  if (references_ != 0) return false;
  // The text engine's state lives in the collector heap's allocator: it goes before the heap.
  {
    std::lock_guard<std::mutex> guard(soundMixerCreation_);
    textEngine_.reset();
  }
  std::unique_ptr<CTFileManager> files =
      options_.makeFileManager ? options_.makeFileManager() : std::make_unique<CTFileManager>();
  return writeLeakReport(*files, leakFileEnabled_, destroyHeap);
}

BackgroundThreadManager* CTGlobals::backgroundThreads() {
  CriticalSectionLock hold(mainLock_);
  if (references_ == 0) return nullptr;
  if (!backgroundThreads_) {
    // DisableMulticoreRenderer keeps rendering on one core: a pool of one processor is a disabled pool.
    backgroundThreads_ =
        std::make_unique<BackgroundThreadManager>(settings_->disableMulticoreRenderer ? 1 : 0);
  }
  return backgroundThreads_.get();
}

void CTGlobals::registerPlayer(void* player) {
  std::lock_guard<std::mutex> guard(registryLock());
  if (!registry().contains(player)) registry().add(player);
}

void CTGlobals::unregisterPlayer(void* player) {
  std::lock_guard<std::mutex> guard(registryLock());
  registry().remove(player);
}

bool CTGlobals::isPlayerRegistered(void* player) {
  std::lock_guard<std::mutex> guard(registryLock());
  return registry().contains(player);
}

size_t CTGlobals::registeredPlayers() {
  std::lock_guard<std::mutex> guard(registryLock());
  return registry().count();
}

void CTGlobals::forEachPlayer(const std::function<void(void*)>& visit) {
  // The visitor must not register or unregister players: the registry lock is held.
  std::lock_guard<std::mutex> guard(registryLock());
  registry().forEach(visit);
}

}  // namespace host
