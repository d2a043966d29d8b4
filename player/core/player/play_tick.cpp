// The play tick: the gate before a frame, the idle step that decides whether a frame is due, the frame pass,
// the render step with its adaptive skipping and timing statistics, the automatic quality rule, and the
// frame clock, which keeps its phase when a tick comes late. Times are the platform's millisecond clock,
// compared modulo 2^31 so that its wrap never stops frames or rendering.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "legacy/object/script_object.h"
#include "media/codecs/bitmap_cache.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"
#include "player/core/player/microphone_instances.h"
#include "player/core/player/sampler_frame.h"
#include "player/core/player/settings_manager.h"
#include "player/movie/timeline/action_list.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/timeline_sounds.h"

namespace coreplayer {

namespace {

constexpr uint32_t kSampleCap = 30000;
constexpr double kShortestFrameInterval = 16.666666666666668;

// Lowers the tick depth when the tick ends, unless the tick destroyed the player.
struct TickDepthScope {
  explicit TickDepthScope(CorePlayer* p) : player(p) { player->playStepDepth++; }
  ~TickDepthScope() {
    if (PlatformGlobals::isLivePlayer(player)) player->playStepDepth--;
  }
  CorePlayer* player;
};

}  // namespace

double CorePlayer::frameInterval() const {
  return rootMovie_ ? rootMovie_->frameInterval : 1.0;
}

void CorePlayer::doPlayTick(bool honourTimer) {
  if (isCloseRequested()) {
    closeProtected();
    return;
  }
  enter([&] {
    if (checkQuit()) return;
    if (telemetry_) {
      TelemetrySpanScope span(".tlm.doplay", telemetry_.get());
      if (telemetryTransport_) telemetryTransport_->pass();
      telemetry_->tick();
      if (playerTelemetry_) playerTelemetry_->tick();
    }
    ::Telemetry* t = telemetry_.get();
    if (t && t->active && t->spanDepth.load(std::memory_order_relaxed) == 0) t->writeTime(".enter");
    TelemetrySpanScope exitSpan(".exit", t, true);
    TickDepthScope depth(this);
    bool play = keepPlayingWhileHidden() || (maxSwfVersion >= 32 && mayRunInBackground()) ||
                !mainDisplayList || !mainDisplayList->hasView() || !mainDisplayList->surfaceHidden();
    if (!play) return;
    mainDisplayList->beginFrame();
    if (!prepareTick()) return;
    bool due = doIdle(honourTimer);
    if (due) playFrame();
    renderTick();
    if (due) updateAutoQuality();
  });
}

bool CorePlayer::prepareTick() {
  // Entered and left at once: a sample due now is attributed to the frame's start.
  { SamplerFrameScope frame(avmCore.get(), "[enter-frame]"); }
  // A player halted by corrupt image data runs no scripts and draws nothing more.
  if (halted || paused || busyCount > 0 || inBlockingNetworkCall) return false;
  globals->parts().drainAsyncMessages(this, static_cast<int32_t>(frameInterval() * 0.33));
  globals->purgeAsyncRequests(this);
  if (!playing) return false;
  // While first-engine code runs (a tick started from a clip event), the tick only idles.
  if (callDepth != 0) {
    if (!paused) doIdle(true);
    return false;
  }
  runPendingLowMemoryCleanup();
  return true;
}

void CorePlayer::callIdleListeners() {
  // A listener may remove itself (or another) while told.
  std::vector<PlayerEventListener*> listeners = eventListeners;
  for (PlayerEventListener* l : listeners) {
    if (std::find(eventListeners.begin(), eventListeners.end(), l) != eventListeners.end()) l->idle(this);
  }
}

void CorePlayer::clearActionLists() {
  for (ActionList* list : actionLists_) {
    if (list) list->clear();
  }
}

bool CorePlayer::doIdle(bool honourTimer) {
  if (checkQuit()) return false;
  PlayerParts& parts = globals->parts();
  if (network) network->xmlSocketsIdle();
  callIdleListeners();
  if (globals->actionsWorkerThreaded) {
    if (deferredRequestPending) {
      deferredRequestPending = false;
      if (handleDeferredRequest(deferredRequestText1, deferredRequestText2, deferredRequestFlag) == 2) {
        parts.addTrustedPath(this, deferredRequestText1);
      }
      QZgc::systemFree(deferredRequestText1);
      QZgc::systemFree(deferredRequestText2);
      deferredRequestText1 = deferredRequestText2 = nullptr;
      if (actionsWorker_) actionsWorker_->resume(0, 2);
    }
    if (actionsWorker_ && actionsWorker_->busy()) return false;
  }
  // A debugging tool that holds the player (paused after a frame that told it something) holds the frames
  // whether or not the actions worker runs, and is still served, so that its resume reaches the player; a
  // script machine without a debugger of its own is not held.
  if ((!avmCore || avmCore->debuggerAttached()) && debugger && debugger->isSuspended()) {
    debugger->poll();
    return false;
  }
  tickTime = currentTimeMs();
  framesToPlay = paused ? 0 : 1;
  soundSyncThread = nullptr;
  SoundMixer* mixer = globals->soundMixer;
  if (mixer) {
    mixer->setTickTime(tickTime);
    mixer->idle(this);
  }
  refreshStreamAudioTransforms();
  // However the idle step ends from here on, the actions it queued are processed (content above 5).
  struct FinishActions {
    CorePlayer* player;
    ~FinishActions() {
      if (player->contentVersion() > 5) player->processActions();
    }
  } finish{this};
  if (cameras) cameras->poll();
  if (shaderJobs) shaderJobs->poll();
  if (microphones) microphones->poll();
  if (settings) settings->poll();
  if (network) network->pollTransport();
  if (mediaComponents) mediaComponents->idle();
  if (network) {
    if (network->hasNetConnections()) {
      TelemetrySpanScope span(".network", telemetry_.get());
      SamplerFrameScope frame(avmCore.get(), "[tincan]");
      network->serviceNetConnections();
    }
    {
      TelemetrySpanScope span(".network.localconnection.idle", telemetry_.get());
      network->localConnectionsIdle();
    }
    network->pollFileReferences();
  }
  for (DisplayListPart* list : displayLists) {
    if (list->hasView()) list->pollInput();
  }
  // While the button is held, a drag selection that left its field scrolls the field.
  if (mouseButtonDown)
    for (DisplayListPart* list : displayLists) list->autoScrollTextFocus();
  if (isRootPlayer() && avmCore) avmCore->updateStage();
  bool due = false;
  if (synchroniseToSound(&due)) return due;
  if (!honourTimer || clockAtOrAfter(tickTime, std::llrint(nextFrameDue))) return true;
  if (intervals) intervals->fireFastTimers();
  runSoundCompletions();
  return false;
}

bool CorePlayer::synchroniseToSound(bool* due) {
  SoundMixer* mixer = globals->soundMixer;
  if (!mixer || paused || !globals->soundSynchronisation || !mixer->hasStreamingActivity()) return false;
  mixer->updateChannels(this);
  mixer->updateStreams();
  for (ScriptThread* t : soundStreamTimelines) {
    StreamSyncState stream;
    if (!mixer->streamState(t, &stream) || !stream.active || stream.exempt || stream.length == 0) continue;
    framesToPlay = stream.currentFrame - t->currentFrame;
    if (contentVersion() > 5) correctSoundLateness(stream);
    soundSyncThread = t;
    *due = framesToPlay > 0;
    return true;
  }
  return false;
}

void CorePlayer::correctSoundLateness(const StreamSyncState& stream) {
  soundSyncRing[soundSyncIndex] = clockDifference(tickTime, std::llrint(nextFrameDue));
  // A tick ahead of the clock counts negative.
  if (soundSyncRing[soundSyncIndex] >= (1 << 30)) {
    soundSyncRing[soundSyncIndex] =
        static_cast<int32_t>(int64_t{soundSyncRing[soundSyncIndex]} - (int64_t{1} << 31));
  }
  soundSyncIndex = (soundSyncIndex + 1) % 5;
  int32_t max = 0;
  int32_t sum = 0;
  for (int32_t late : soundSyncRing) {
    max = std::max(max, late);
    sum += late;
  }
  int32_t steady = sum - max;
  if (static_cast<uint32_t>(steady - 44) < 3956u) {
    static constexpr int kRateShift[4] = {3, 2, 1, 0};
    // The block's duration in milliseconds at 44.1 kHz, computed wide: the sample count is the movie's.
    int64_t block =
        (int64_t{std::max(stream.samplesPerBlock, 0)} << kRateShift[stream.rateCode & 3]) * 10 / 441;
    if (block != 0) {
      double interval = frameInterval();
      int32_t late =
          static_cast<int32_t>(interval) + steady / 4 + static_cast<int32_t>(std::lrint(interval * 0.5));
      framesToPlay += static_cast<int32_t>(late / block);
    }
  } else if (max > 0) {
    for (int32_t& late : soundSyncRing) late = 0;
  }
}

void CorePlayer::advanceFrameClock() {
  double interval = std::max(frameInterval(), kShortestFrameInterval);
  frameClock += interval * framesToPlay;
  double now = tickTime;
  // More than two intervals off: keep the grid's phase, drop (or add) whole intervals.
  if (now > frameClock + 2 * interval || now < frameClock - 2 * interval) {
    double r = std::fmod(frameClock - now, interval);
    if (r < 0) r += interval;
    frameClock = now + r;
  }
  nextFrameDue = frameClock;
}

bool CorePlayer::playFrame() {
  PlayerParts& parts = globals->parts();
  if (rootMovie_) reportMetric(telemetry_.get(), ".swf.frame", rootMovie_->currentFrame);
  adaptRenderRate();
  lastFrameTime = tickTime;
  advanceFrameClock();
  if (bitmapCache) bitmapCache->nextFrame();
  if (glyphCache) {
    glyphCache->stamp(tickTime);
    glyphCache->purge(tickTime > 30000 ? tickTime - 30000 : 0);
  }
  int32_t n = framesToPlay;
  if (n >= 2) framesSkipped += n - 1;
  framesPlayed += n;
  SoundMixer* mixer = globals->soundMixer;
  while (n > 0) {
    framesToPlay = n - 1;
    {
      TelemetrySpanScope span(".swftags", telemetry_.get());
      // A timeline made during the pass waits for the next frame; one destroyed meanwhile is skipped.
      const std::vector<ScriptThread*> all = timelines_;
      TimelineWalk walk(this);
      for (size_t slot = 0; slot < all.size(); slot++) {
        ScriptThread* t = all[slot];
        if (!t || !timelineStillAt(slot, t)) continue;
        // A timeline whose playing stream sound paces it advances only once the sound has reached its frame.
        StreamSyncState stream;
        if (t != soundSyncThread && mixer && mixer->streamState(t, &stream) && stream.active &&
            !stream.exempt) {
          if (stream.length == 0) continue;
          if (stream.currentFrame < t->currentFrame && !stream.finished) continue;
        }
        parts.advanceTimeline(t);
      }
    }
    if (handlerMasksStale) {
      handlerMasksStale = false;
      parts.recomputeHandlerMasks(this);
    }
    if (gameInput) gameInput->poll();
    if (avmCore) {
      for (DisplayListPart* list : displayLists) avmCore->broadcastEnterFrame(list);
    }
    if (intervals) intervals->fireDueTimers();
    // A quit raised by a timer ends the pass here.
    if (checkQuit()) return true;
    runSoundCompletions();
    processActions();
    if (avmCore) avmCore->executeQueued();
    parts.notifyLoadedMovies(this);
    n = framesToPlay;
  }
  if (sharedObjects) sharedObjects->flush(2);
  if (network) {
    network->processRemotingResponses();
    {
      TelemetrySpanScope span(".network.processurls", telemetry_.get());
      network->processUrlCompletions();
    }
    network->processUrlRequests();
    network->processPolicyFiles();
  }
  if (security_) security_->servicePolicyFiles();
  services_.pollServices();
  parts.updateChangedVariables(this);
  refreshButtons();
  return true;
}

void CorePlayer::refreshButtons() {
  for (DisplayListPart* list : displayLists) {
    if (!list->hasView() || !list->eligibleForButtons()) continue;
    TelemetrySpanScope span(".player.buttons", telemetry_.get());
    bool present = pointerState >= 0;
    if (avmCore && !avmCore->supportsCursor()) present = pointerState == 1;
    if (!mouseButtonDown && present && list == pointerDisplayList) {
      {
        TelemetrySpanScope point(".buttonpoint", telemetry_.get());
        list->updateButtonPoint(pointerPosition.x, pointerPosition.y, mouseButtonDown, kPointerMouse);
      }
      globals->parts().recheckPointer(this, pointerPosition.x, pointerPosition.y);
    }
  }
}

void CorePlayer::runSoundCompletions() {
  TelemetrySpanScope span(".player.soundcompletioncallback", telemetry_.get());
  // What the stream feeders met on the device's thread is defined and started here first.
  const std::vector<ScriptThread*> streaming = soundStreamTimelines;
  for (ScriptThread* t : streaming) t->runDeferredSoundTags();
  if (SoundMixer* mixer = globals->soundMixer) mixer->collectFinished();
  globals->parts().soundCompletions(this);
  // A legacy Sound whose sound ended hears "onSoundComplete" without arguments.
  while (CSoundChannel* c = takeFinishedSound()) {
    auto* handle = dynamic_cast<ScriptObjectHandle*>(c->scriptHandle);
    ScriptObject* sound = handle ? handle->object() : nullptr;
    LegacyBridge* bridge = legacyBridge();
    if (bridge && sound && !sound->isDestroyed() && sound->kind == kObjectSound) {
      ActionScriptStack& stack = bridge->actionStack();
      const size_t depth = stack.depth();
      if (bridge->callMethodByName(sound, "onSoundComplete", 0, kCallPlain)) processActions();
      if (stack.depth() > depth) stack.pop();
      stack.truncate(depth);
    }
    c->release();
  }
  // A sound movie whose Sound was collected goes with it: its timeline and sounds stop, and it is unloaded.
  for (ScriptPlayer* movie = layerMovies; movie;) {
    ScriptPlayer* next = movie->nextLevel.get();
    if (movie->soundObject && !movie->soundObject->get()) {
      movie->stopPlaying();
      if (SoundMixer* mixer = globals->soundMixer) mixer->stopMovie(movie, nullptr);
      removeAuxiliaryPlayer(movie->levelNumber);
    }
    movie = next;
  }
}

void CorePlayer::queueCompletedChannel(CSoundChannel* channel) {
  finishedSounds_.push_back(channel);
}

CSoundChannel* CorePlayer::takeFinishedSound() {
  if (finishedSounds_.empty()) return nullptr;
  CSoundChannel* c = finishedSounds_.front();
  finishedSounds_.pop_front();
  return c;
}

void CorePlayer::renderTick() {
  renderStartTime = currentTimeMs();
  int32_t sinceRender = clockDifference(renderStartTime, lastRenderTime);
  // The clock went back: no render, no skip, no statistics.
  if (!clockAtOrAfter(renderStartTime, lastRenderTime)) return;
  if (sinceRender < renderSkipInterval) {
    framesSkipped++;
  } else {
    lastRenderTime = renderStartTime;
    for (DisplayListPart* list : displayLists) {
      if (!list->hasView()) continue;
      // The "render" event goes out inside the redraw, before its render pass.
      list->redraw();
    }
    renderTimes.add(static_cast<uint32_t>(clockDifference(currentTimeMs(), renderStartTime)), kSampleCap);
  }
  scriptTimes.add(static_cast<uint32_t>(clockDifference(renderStartTime, tickTime)), kSampleCap);
  if (globals->host().admin().enableFileLogging == 0) return;

  int32_t now = currentTimeMs();
  if (statsStartTime == 0) statsStartTime = now;
  renderMsTotal += clockDifference(now, renderStartTime);
  scriptMsTotal += clockDifference(renderStartTime, tickTime);
  if (clockDifference(tickTime, lastHeapSampleTime) > 1000) {
    if (QZgc::GCHeap* heap = QZgc::GCHeap::instance()) {
      peakHeapBytes = std::max<uint64_t>(peakHeapBytes, heap->pageCounts().heapSizePages() * 4096);
    }
    lastHeapSampleTime = tickTime;
  }
  if (clockDifference(tickTime, lastStatsReportTime) > 10000) {
    reportStatistics(2);
    lastStatsReportTime = tickTime;
  }
}

void CorePlayer::reportStatistics(int32_t kind) {
  if (kind == 1) writeLog(frameStatisticsLine());
}

std::string CorePlayer::frameStatisticsLine() {
  int32_t width = 0;
  int32_t height = 0;
  if (rootMovie_) rootMovie_->getFrameSizeInPixels(&width, &height);
  int32_t elapsed = clockDifference(tickTime, statsStartTime);
  double average = elapsed > 0 ? std::floor((framesPlayed * 1000.0 / elapsed + 0.005) * 100) / 100 : 0;
  // Queries and fragments of the URL may carry credentials: the log gets the URL without them.
  std::string url = rootMovie_ ? urlForLog(rootMovie_->url) : std::string();
  char line[512];
  std::snprintf(
      line, sizeof line,
      "ver=%d,mode=%s,vm=%d,w=%d,h=%d,expfps=%f,avgfps=%f,time=%d,frames=%d,skips=%d,heap=%d,script=%d,"
      "render=%d,url=\"",
      contentVersion(), mainDisplayList && mainDisplayList->gpuCanvas() ? "gpu" : "cpu",
      rootMovie_ && rootMovie_->actionScript3 ? 3 : 2, width, height,
      rootMovie_ ? rootMovie_->frameRate : 0.0, average, elapsed, framesPlayed, framesSkipped,
      static_cast<int32_t>(peakHeapBytes / 1024), scriptMsTotal, renderMsTotal);
  return std::string(line) + url + "\"\r\n";
}

void CorePlayer::adaptRenderRate() {
  const host::PlayerSettings& s = globals->host().settings();
  if (!s.adaptRateEnable) {
    renderSkipInterval = 0;
    return;
  }
  frameIntervals.add(static_cast<uint32_t>(clockDifference(tickTime, lastFrameTime)), kSampleCap);
  if (framesToPlay >= 2) {
    renderSkipInterval = 0;
    frameDivisor = 8;
    return;
  }
  if (clockAtOrAfter(nextAdaptCheck, tickTime)) return;
  nextAdaptCheck = clockPlus(tickTime, 500);
  const int32_t meanInterval = static_cast<int32_t>(frameIntervals.total >> 3);
  const int32_t target = std::max(s.adaptRateMax, static_cast<int32_t>(std::lrint(frameInterval())));
  if (renderSkipInterval == 0 && meanInterval <= s.adaptRateTrigger) return;
  // Eight frames' script time S and render time R; each frame rendered fewer saves one mean render r.
  const int32_t S = std::max(static_cast<int32_t>(scriptTimes.total & ~7u), 8);
  const int32_t R = static_cast<int32_t>(renderTimes.total & ~7u);
  const int32_t r = static_cast<int32_t>(renderTimes.total / 8);
  int32_t n = 8;
  int32_t h = 0;
  int32_t m = 0;
  int32_t l = 0;
  for (;;) {
    m = S + R + h;
    l = m / n;
    if (l >= s.adaptRateMinRender || n == 1) break;
    if ((S + 7 * r + h) / 8 < target) break;
    n--;
    h -= r;
  }
  if (h < 0 && 2 * meanInterval < static_cast<int32_t>(frameIntervals.total & ~7u) - m) {
    renderSkipInterval = l;
  } else if (frameDivisor < n) {
    renderSkipInterval = n == 8 ? 0 : l;
  }
  frameDivisor = static_cast<int16_t>(n);
}

void CorePlayer::updateAutoQuality() {
  if (autoQuality) {
    int32_t spent = clockDifference(currentTimeMs(), tickTime);
    double interval = frameInterval();
    if (spent > interval || framesToPlay > 1) {
      slowFrames++;
    } else if (spent < static_cast<int32_t>(std::lrint(interval * 0.25))) {
      fastFrames++;
    }
    int32_t c = qualitySamples++;
    if (c > 3 && framesSinceQualityChange > 10) {
      int32_t quality = frameQuality;
      if (frameQuality == 2 && c + 1 < 3 * slowFrames) {
        quality = 0;
      } else if (frameQuality != 2 && c + 1 < 3 * fastFrames) {
        quality = 1;
      }
      if (quality != frameQuality) {
        frameQuality = quality;
        framesSinceQualityChange = 0;
        for (DisplayListPart* list : displayLists) list->resizeView(2);
      }
    }
    framesSinceQualityChange++;
  }
  if (debugger) {
    debugger->endOfFrame();
    debugger->poll();
  }
}

void CorePlayer::startFrameClock() {
  if (frameClockStarted || !restartFrameTimer()) return;
  frameClockStarted = true;
  tickTime = currentTimeMs();
  frameClock = nextFrameDue = tickTime;
  lastRenderTime = currentTimeMs();
  lastFrameTime = static_cast<int32_t>(std::lrint(frameClock));
  nextAdaptCheck = clockPlus(lastFrameTime, 500);
  frameDivisor = 8;
  renderSkipInterval = 0;
  framesToPlay = 1;
  advanceFrameClock();
  framesToPlay = 0;
  ::Telemetry* t = telemetry_.get();
  if (!t || !t->active || !rootMovie_) return;
  t->writeTime(".swf.start");
  reportMetric(t, ".swf.name", movieNameForLog().c_str());
  reportMetric(t, ".swf.rate", std::llrint(frameInterval() * 1000));
  reportMetric(t, ".swf.vm", rootMovie_->actionScript3 ? 3 : 2);
  int32_t width = 0;
  int32_t height = 0;
  rootMovie_->getFrameSizeInPixels(&width, &height);
  reportMetric(t, ".swf.width", width);
  reportMetric(t, ".swf.height", height);
  reportMetric(t, ".swf.playerversion", contentVersion());
  reportMetric(t, ".swf.displayname", applicationName().value_or("").c_str());
}

void CorePlayer::showFirstFrame(ScriptPlayer* movie) {
  firstFrameShown = true;
  if (movie == rootMovie_ && movie->frameCount == 1 && oneFrameSwitch) oneFrameMode = true;
  if (mainDisplayList) mainDisplayList->refreshView();
  start();
  if (mainDisplayList) mainDisplayList->resizeView(2);
  if (avmCore) avmCore->executeQueued();
  firstFrameShownHook(movie);
}

void CorePlayer::start() {
  playing = true;
  // A load shown like the root movie starts the running player again: its start time stays.
  if (!frameClockStarted) startTime = currentTimeMs();
  startFrameClock();
}

}  // namespace coreplayer
