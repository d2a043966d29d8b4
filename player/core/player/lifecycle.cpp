// Pause, resume and throttle, the platform's lifecycle bits, the sound and video activity counters, the
// platform events, the memory-status notice and the low-memory cleanup, the frame timer, the script time
// limit and the busy bracket around modal operations. When to pause is the platform player's decision; this
// file is what pausing and the rest do to the player.
#include <algorithm>

#include "media/codecs/bitmap_cache.h"
#include "player/core/player/core_player.h"
#include "player/core/player/gpu_stage_renderer.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/timeline/script_player.h"
#include "vm/gc/gc.h"

namespace coreplayer {

namespace {

constexpr int32_t kThrottleIntervalMs = 250;
constexpr int32_t kThrottleFrameRate = 4;
constexpr int32_t kTimerSecondArgument = 400;
constexpr int32_t kScriptTimeLimitCapMs = 60000;
constexpr int32_t kVideoFrameRateCapMs = 20;

}  // namespace

std::string CorePlayer::movieNameForLog() const {
  return movieFileNameOf(rootMovie_ ? rootMovie_->url.c_str() : nullptr).c_str();
}

void CorePlayer::pause() {
  if (avmCore) avmCore->broadcastThrottle("pause", 0);
  runPendingLowMemoryCleanup();
  if (globals->soundMixer) globals->soundMixer->pausePlayer(this);
  stopFrameTimer();
  writeLifeEvent("Player paused [" + movieNameForLog() + "]\r\n");
  threads.markAllForSuspend();
  services_.pauseServices();
  paused = true;
  soundPaused_.store(true, std::memory_order_release);
}

void CorePlayer::resume() {
  if (!paused) return;
  paused = false;
  soundPaused_.store(false, std::memory_order_release);
  restartFrameTimer();
  if (globals->soundMixer) globals->soundMixer->resumePlayer(this);
  writeLifeEvent("Player resumed [" + movieNameForLog() + "]\r\n");
  if (avmCore) avmCore->broadcastThrottle("resume", rootMovie_ ? rootMovie_->frameRate : 0);
  threads.resumeAll();
  services_.resumeServices();
}

void CorePlayer::setMediaPaused(bool resumeMedia) {
  if (mediaComponents) mediaComponents->setPaused(resumeMedia);
}

void CorePlayer::suspendAllStreams() {
  if (netConnections) netConnections->suspendStreams();
}

void CorePlayer::unsuspendAllStreams() {
  if (netConnections) netConnections->unsuspendStreams();
}

void CorePlayer::throttle() {
  if (throttled) return;
  if (avmCore) avmCore->broadcastThrottle("throttle", kThrottleFrameRate);
  throttled = true;
  // The count of outstanding starts stays: this only swaps the running timer's interval.
  stopPlatformTimer();
  startPlatformTimer(kThrottleIntervalMs, kTimerSecondArgument);
}

void CorePlayer::unthrottle() {
  if (!throttled) return;
  throttled = false;
  stopPlatformTimer();
  startPlatformTimer(frameIntervalMs, kTimerSecondArgument);
  if (avmCore) avmCore->broadcastThrottle("resume", rootMovie_ ? rootMovie_->frameRate : 0);
}

void CorePlayer::changeActivity(int32_t* counter, bool started) {
  {
    CriticalSectionLock guard(secondLock);
    if (started)
      ++*counter;
    else if (*counter > 0)
      --*counter;
  }
  globals->updateActivityState();
}

void CorePlayer::videoActivityChanged(bool started) {
  // The teardown clears the count itself.
  if (tornDown_) return;
  changeActivity(&videoActivity, started);
  if (videoActivity > 0) {
    // Video keeps slow movies at no less than 50 frames per second of timer ticks.
    if (static_cast<int32_t>(frameInterval()) <= kVideoFrameRateCapMs) return;
    videoFrameRateCap = kVideoFrameRateCapMs;
  } else {
    if (videoFrameRateCap == 0) return;
    videoFrameRateCap = 0;
  }
  stopFrameTimer();
  restartFrameTimer();
}

void CorePlayer::soundActivityChanged(bool started) {
  if (started) {
    unthrottle();
  } else if (soundActivity <= 1 && isHidden() && !throttled) {
    throttle();
  }
  changeActivity(&soundActivity, started);
}

int32_t CorePlayer::activeSoundOutputCount() {
  CriticalSectionLock guard(secondLock);
  return soundActivity;
}

void CorePlayer::handlePlatformEvent(int32_t kind, void*) {
  switch (kind) {
    case 3:
    case 4:
      // Sound muted and unmuted: channels go on rendering, in silence.
      soundMuted_.store(kind == 3, std::memory_order_release);
      return;
    case 5:
    case 6:
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
      break;
    default:
      return;
  }
  // A listener may remove itself (or another) while it is told: walk a copy, skipping those that left.
  const std::vector<PlayerEventListener*> listeners = eventListeners;
  for (PlayerEventListener* l : listeners)
    if (std::find(eventListeners.begin(), eventListeners.end(), l) != eventListeners.end())
      l->platformEvent(this, kind);
}

void CorePlayer::memoryStatusChanged(int32_t, int32_t newStatus) {
  if (shuttingDown || !gc) return;
  if (newStatus == QZgc::kMemoryFreeRequest) {
    if (!gc->isBusy() && bitmapCache) bitmapCache->purgeOlderThan(BitmapCache::kEverything);
    if (playing && !paused) lowMemoryCleanupPending = true;
  } else if (newStatus == QZgc::kMemoryAborting) {
    globals->memoryAbort.store(true);
    quitRequested = true;
    if (avmCore) avmCore->stopWorkers();
    stopAfterMemoryAbort();
  }
}

void CorePlayer::lowMemoryCleanup() {
  if (mainDisplayList) mainDisplayList->releaseCaches();
  // The GPU renderer's shapes, paths and textures go too; frames drawn later rebuild them.
  if (auto* list = dynamic_cast<PlayerDisplayList*>(mainDisplayList.get()))
    if (GpuStageRenderer* gpu = list->gpuStageRenderer()) gpu->dropCaches();
  if (bitmapCache) bitmapCache->purgeOlderThan(BitmapCache::kEverything);
}

void CorePlayer::runPendingLowMemoryCleanup() {
  if (!lowMemoryCleanupPending) return;
  lowMemoryCleanup();
  // The flag goes first: the platform globals look for players that still have a cleanup pending.
  lowMemoryCleanupPending = false;
  globals->lowMemoryCleanupDone(this);
}

bool CorePlayer::startFrameTimer(int32_t intervalMs) {
  const int32_t interval = std::max(intervalMs, 1);
  reportMetric(telemetry_.get(), ".starttimer", int64_t{interval});
  frameIntervalMs = interval;
  lastRenderTime = 0;
  frameClock = nextFrameDue = 0;
  bool started = true;
  if (frameTimerCount <= 0) {
    started = startPlatformTimer(interval, kTimerSecondArgument);
    if (started) frameTimerCount++;
  }
  frameClock = nextFrameDue = static_cast<double>(currentTimeMs());
  return started;
}

bool CorePlayer::restartFrameTimer() {
  if (!playing) return false;
  int32_t interval = throttled ? kThrottleIntervalMs : static_cast<int32_t>(frameInterval());
  if (interval < 1) interval = 100;
  return startFrameTimer(interval);
}

void CorePlayer::stopFrameTimer() {
  if (frameTimerCount <= 0) return;
  stopPlatformTimer();
  frameTimerCount--;
}

namespace {

int32_t limitFrom(int32_t value, int32_t fallback, int32_t configured, bool cap) {
  if (cap) value = std::min(value, kScriptTimeLimitCapMs);
  if (value <= 0) value = fallback;
  if (configured > 0) value = configured;
  return value;
}

}  // namespace

int32_t CorePlayer::scriptTimeLimit() {
  if (scriptTimeLimitMs != 0) return scriptTimeLimitMs;
  const int32_t fallback = defaultScriptTimeLimit();
  scriptTimeLimitMs = limitFrom(fallback, fallback, globals->host().admin().scriptStuckTimeoutMs, true);
  return scriptTimeLimitMs;
}

void CorePlayer::setScriptTimeLimit(int32_t ms) {
  scriptTimeLimitMs =
      limitFrom(ms, defaultScriptTimeLimit(), globals->host().admin().scriptStuckTimeoutMs, true);
}

void CorePlayer::setScriptTimeLimitUncapped(int32_t ms) {
  scriptTimeLimitMs =
      limitFrom(ms, defaultScriptTimeLimit(), globals->host().admin().scriptStuckTimeoutMs, false);
}

void CorePlayer::enterBusy() {
  if (busyCount == 0 && avmCore) {
    avmCore->pauseTimeoutClock();
    stopFrameTimer();
  }
  busyCount++;
}

void CorePlayer::leaveBusy() {
  if (busyCount <= 0) return;
  if (--busyCount == 0 && avmCore) {
    restartFrameTimer();
    avmCore->resumeTimeoutClock();
  }
}

}  // namespace coreplayer
