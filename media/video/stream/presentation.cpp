// Decoder selection and frame presentation: how a stream chooses, opens and configures its decoder, and
// updateFrame, the step of every display frame on the main thread that applies the decoder's reports, starts
// the clock, fetches the frame due now for the attached display and posts the frame-related status events.
// Status events are posted with no pipeline lock held.
#include <strings.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "diag/telemetry.h"
#include "media/sound/sound_formats.h"
#include "media/video/decode/audio_decoder_component.h"
#include "media/video/stream/net_stream_core.h"
#include "media/video/stream/stream_controller.h"
#include "media/video/stream/stream_video_source.h"
#include "net/url/url_resolution.h"
#include "platform/host/globals/admin_settings.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

using VexilVideo::DecodedFrame;
using VexilVideo::MediaSample;

namespace {

// The codec-table lock the stream's engines share, and the engine's audio decoding component, whose
// decoders are the player's.
class StreamMediaOwner final : public VexilVideo::MediaOwner {
 public:
  explicit StreamMediaOwner(CorePlayer* player) : player_(player) {}
  host::CriticalSection& codecTableLock() override {
    static host::TMutex lock;
    return lock.section;
  }
  VexilVideo::MediaComponent* createAudioComponent() override {
    CorePlayer* player = player_;
    return new VexilVideo::AudioDecoderComponent([player](uint32_t code) {
      return player ? player->createSoundDecompressor(code) : createSoundDecompressor(code);
    });
  }

 private:
  CorePlayer* player_;
};

}  // namespace

VexilVideo::MediaOwner& NetStreamCore::mediaOwner() {
  if (!mediaOwner_) mediaOwner_ = std::make_unique<StreamMediaOwner>(player_);
  return *mediaOwner_;
}

void StreamDecoderEvents::setState(int32_t value) {
  state.store(value);
  if (value == 1 || value == 2) core_.wakeFeeder();
}

void StreamDecoderEvents::clear() {
  drained = false;
  sizeReported = false;
  audioFormatChanged = false;
  failed = false;
  failureCode = 0;
  releaseFrame = false;
  replay = false;
  firstFrame = false;
}

// ---- opening

void NetStreamCore::openDecoder() {
  const char* status = nullptr;
  bool failed = false;
  {
    host::CriticalSectionLock decoding(decoderLock);
    host::CriticalSectionLock direct(directQueue.lock);
    host::CriticalSectionLock buffered(playbackBuffer.lock);
    openPending = false;
    if (!replayCache.holdsSamples()) {
      if (!readyToOpen()) {
        openPending = true;
        return;
      }
      configuration.audio = AudioDescription();
      prepareFormats();
    }
    publishFormats();
    if (!hasVideoCodec() && !hasAudioFormat()) {
      noMedia = true;
      status = "NetStream.Play.Stop";
    } else {
      noMedia = false;
      if (decoder) {
        if (heldFrame.holdsPicture()) decoder->releaseFrame(&heldFrame);
        heldFrame = DecodedFrame();
        decoder->release();
        decoder = nullptr;
      }
      events.clear();
      configuration.mode = 2;
      configuration.sink = &events;
      configuration.provider = surfaceProvider = &surfaces;
      if (!displays.empty()) renderStatePending = true;
      MediaDecoder* made =
          decoderFactory ? decoderFactory(*this) : new EngineDecoder(&mediaOwner(), &events, &surfaces);
      capabilities = DecoderCapabilities();
      if (!made || !made->open(surfaceProvider, &capabilities) ||
          !decoderSupports(capabilities, configuration)) {
        if (made) made->release();
        made = new NullDecoder();
        made->open(surfaceProvider, &capabilities);
      }
      decoder = made;
      // Audio the decoder takes only as PCM goes through the converter; audio that cannot be converted
      // is disabled below.
      bool configured = prepareConverter(configuredAudioByte);
      if (configured) {
        const DecoderConfiguration seen = decoderConfiguration(configuration);
        configured = decoder->configure(seen, seen.audio);
      }
      if (!configured && hasAudioFormat() && hasVideoCodec()) {
        // The player has no decoder of the stream's sound format: the video plays, the audio is disabled as
        // when the mixer refuses the stream's channel.
        disableAudio();
        convertAudio = false;
        audioConverter.reset();
        configured = decoder->configure(configuration, configuration.audio);
      }
      if (!configured) {
        failed = true;
      } else {
        requestResync(-1);
        if (hasAudioFormat() && currentAacConfiguration) {
          currentAacConfiguration->addRef();
          pendingSamples.push_back(currentAacConfiguration);
        }
        if (hasVideoCodec()) {
          lastFrameTime = -1;
          for (MediaSample* saved : {currentAvcConfiguration, lastKeyframe}) {
            if (!saved) continue;
            saved->addRef();
            pendingSamples.push_back(saved);
          }
          firstFramePending = true;
        }
        if (replayCache.holdsSamples()) replayCache.replayInto(pendingSamples);
        decoder->setLatency(configuration.latency);
      }
    }
  }
  if (status) postStatus(status);
  if (failed) failPlayback();
}

void NetStreamCore::failPlayback() {
  {
    host::CriticalSectionLock decoding(decoderLock);
    if (decoder) {
      if (heldFrame.holdsPicture()) decoder->releaseFrame(&heldFrame);
      heldFrame = DecodedFrame();
      decoder->release();
      decoder = nullptr;
    }
  }
  {
    host::CriticalSectionLock direct(directQueue.lock);
    directQueue.directMode = false;
    directQueue.clear();
  }
  stopDirectPath();
  postStatus("NetStream.Play.Failed");
  postStatus("NetStream.Play.Stop");
}

void NetStreamCore::releaseHeldFrame() {
  host::CriticalSectionLock decoding(decoderLock);
  if (decoder && heldFrame.holdsPicture()) decoder->releaseFrame(&heldFrame);
  heldFrame = DecodedFrame();
}

void NetStreamCore::dropDecoder() {
  stopFeeder();
  stopAudio();
  releaseHeldFrame();
  host::CriticalSectionLock decoding(decoderLock);
  if (decoder) decoder->release();
  decoder = nullptr;
}

// ---- frames

bool NetStreamCore::presentFrame(const DecodedFrame& frame) {
  // The picture is kept even without a display, so one attached later shows it at once.
  if (!videoSource_) videoSource_ = new StreamVideoSource();
  SObject* display = shownDisplay();
  if (!videoSource_->show(frame)) return !display;
  if (display) display->setDirty(SObject::kChanged);
  return true;
}

std::optional<std::string> NetStreamCore::codecDescription() {
  host::CriticalSectionLock decoding(decoderLock);
  std::string text;
  if (!decoder || !decoder->codecDescription(&text)) return std::nullopt;
  return text;
}

bool NetStreamCore::rootFromCodecTelemetryDomain() const {
  if (!player_ || !player_->globals || !player_->rootMovie()) return false;
  const std::string& domain = player_->globals->host().admin().videoCodecTelemetryDomain;
  UrlResolution root;
  root.set(player_->rootMovie()->url.c_str(), nullptr, false);
  std::string host = root.serverHost.c_str();
  if (host.empty()) host = root.host.c_str();
  // The domain itself or a host under it; a host that merely ends with the same letters is another domain.
  if (domain.empty() || host.size() < domain.size() ||
      strcasecmp(host.c_str() + host.size() - domain.size(), domain.c_str()) != 0)
    return false;
  return host.size() == domain.size() || host[host.size() - domain.size() - 1] == '.';
}

void NetStreamCore::postRenderState(SObject*, bool accelerated) {
  ::Telemetry* telemetry = player_ ? player_->telemetryObject() : nullptr;
  if (telemetry && rootFromCodecTelemetryDomain())
    if (const std::optional<std::string> codec = codecDescription())
      reportMetric(telemetry, ".rend.video.codec", codec->c_str());
  reportMetric(telemetry, ".rend.video.hwrender", int64_t(accelerated));
}

void NetStreamCore::postDimensionChange(uint32_t width, uint32_t height) {
  renderStatePending = true;
  lastFrameTime = -1;
  {
    host::CriticalSectionLock decoding(decoderLock);
    configuration.width = width;
    configuration.height = height;
  }
  videoWidth = width;
  videoHeight = height;
  postStatus("NetStream.Video.DimensionChange");
}

bool NetStreamCore::fetchFrame(int32_t time) {
  DecodedFrame frame;
  bool got;
  {
    host::CriticalSectionLock decoding(decoderLock);
    if (!decoder) return false;
    if (playbackBuffer.bufferTime() != 0 && playbackBuffer.buffering && !sourceEnded() && !firstFramePending)
      return false;
    if (directQueue.directMode && !hasAudioFormat()) time = 2147483646;
    if (resyncPending.load() && resyncTime.load() == -1) return false;
    got = decoder->fetchFrame(time, &frame, firstFramePending);
  }
  if (!got) return false;
  if (seeking && frame.time >= seekTarget) {
    completePending = true;
    seeking = false;
  }
  if (!frame.holdsPicture()) {
    host::CriticalSectionLock decoding(decoderLock);
    if (decoder) decoder->releaseFrame(&frame);
    return false;
  }
  frameChanged = true;
  lastFrameTime = int32_t(frame.time);
  firstFramePending = false;
  const bool shown = presentFrame(frame);
  {
    // The picture is the display's copy now; the frame goes back at once, since a software decoder decodes
    // its next picture only once it has the last one back.
    host::CriticalSectionLock decoding(decoderLock);
    if (decoder) decoder->releaseFrame(&frame);
    if (!shown) return false;
    heldFrame = frame;
    heldFrame.yuvImage = nullptr;
    heldFrame.image = nullptr;
    heldFrame.directTarget = nullptr;
  }
  decodedFrames++;
  frameRateMeter.countFrame(now(), qosReportEnabled());
  currentFps = frameRateMeter.fps();
  renderedVideo.push(0, uint32_t(frame.time), 9);
  if (frame.width && frame.height &&
      (uint32_t(frame.width) != configuration.width || uint32_t(frame.height) != configuration.height))
    postDimensionChange(uint32_t(frame.width), uint32_t(frame.height));
  return true;
}

// ---- the frame update

bool NetStreamCore::updateFrame() {
  if (!connection_) return false;
  const MainThreadScope mainThread(*this);
  if (QZgc::GC* gc = player_ ? player_->collector() : nullptr)
    memoryInUse_.store(double(gc->policy().pagesOwned()) * 4096);
  releaseDetachedChannels(false);
  postPendingEvents();
  if (controller && controller->networkController()) controller->tick();
  if (state.load() != kPlaying) return false;
  const int32_t fedUpTo = std::max(lastAudioTimeFed.load(), lastVideoTimeFed.load());
  if (!resyncPending.load()) {
    const int32_t playhead = playbackBuffer.currentTime();
    streamTime = std::max(streamTime.load(), std::min(playhead, fedUpTo) / 1000.0);
  }
  // A decoder that dropped its queue wants the cached samples again.
  if (events.replay.exchange(false) && decoder) {
    host::CriticalSectionLock decoding(decoderLock);
    host::CriticalSectionLock direct(directQueue.lock);
    host::CriticalSectionLock buffered(playbackBuffer.lock);
    replayCache.trimBefore(streamTimeMs());
    const auto& video = replayCache.video();
    const bool sameCodec =
        video.empty() ? !hasVideoCodec() : uint32_t(video.front()->codecId) == configuration.videoCodec;
    if (replayCache.holdsSamples() && (sameCodec || (video.empty() && hasVideoCodec()))) {
      const int64_t first = replayCache.firstTime();
      requestResync(int32_t(first));
      if (currentAacConfiguration) {
        currentAacConfiguration->addRef();
        pendingSamples.push_back(currentAacConfiguration);
      }
      decoder->flushTo(int32_t(first));
      replayCache.replayInto(pendingSamples);
    } else {
      replayCache.clear();
    }
  }
  if (events.failed.exchange(false)) {
    failPlayback();
    return false;
  }
  if (openPending || rebuildNeeded) {
    stopFeeder();
    if (rebuildNeeded && decoder && !dynamic_cast<NullDecoder*>(decoder)) {
      if (!endOfInputSent) {
        decoder->endOfInput();
        endOfInputSent = true;
      }
      if (!events.drained.load()) return false;
    }
    {
      host::CriticalSectionLock direct(directQueue.lock);
      host::CriticalSectionLock buffered(playbackBuffer.lock);
      if (!readyToOpen()) return false;
    }
    if (rebuildNeeded) {
      dropDecoder();
      replayCache.clear();
      rebuildNeeded = false;
      endOfInputSent = false;
      requestResync(-1);
    }
    openDecoder();
    if (openPending || !decoder) return false;
    startFeeder();
  }
  if (noMedia) {
    host::CriticalSectionLock direct(directQueue.lock);
    host::CriticalSectionLock buffered(playbackBuffer.lock);
    const bool media = directQueue.directMode ? !directQueue.empty(0) || !directQueue.empty(1)
                                              : !playbackBuffer.empty(0) || !playbackBuffer.empty(1);
    if (media) {
      rebuildNeeded = true;
      host::CriticalSectionLock decoding(decoderLock);
      configuration.videoCodec = kNoFormat;
      configuration.audioFormat = kNoFormat;
      publishFormats();
    }
    if (!(firstFramePending && hasVideoCodec())) return false;
  }
  if (!decoder) return false;
  TelemetrySpanScope span(".network.decode", player_ ? player_->telemetryObject() : nullptr);
  if (options & kOptionReplayCache) {
    host::CriticalSectionLock direct(directQueue.lock);
    host::CriticalSectionLock buffered(playbackBuffer.lock);
    replayCache.trimBefore(streamTimeMs());
  }
  if (events.audioFormatChanged.exchange(false)) requestResync(streamTimeMs());
  // Clock start.
  PlaybackBuffer& b = playbackBuffer;
  if (b.bufferTime() != 0 && !b.channel.present && !resyncPending.load() && hasAudioFormat() &&
      !b.lockedEmpty(PlaybackBuffer::kAudio))
    requestResync(std::max(lastAudioTimePulled.load(), lastFrameTime.load()));
  if (resyncPending.load() && resyncTime.load() >= 0) {
    wakeFeeder();
    const int32_t at = resyncTime.load();
    // A stream that runs on (neither paused nor suspended) plays its sound without a buffer on the relay,
    // which goes once the stream has one.
    if (!paused && !suspended) prepareDirectPath();
    if (paused || suspended) {
      streamTime = at / 1000.0;
    } else if (directQueue.directMode) {
      streamTime = at / 1000.0;
      resyncPending.store(false);
    } else {
      streamTime = at / 1000.0;
      if (events.clockEnabled.load() && (sourceEnded() || !b.buffering)) {
        b.checkFull(nullptr);
        if (!hasAudioFormat()) {
          stopAudio();
        } else {
          startAudio();
        }
        b.startWallClock(now(), at);
        resyncPending.store(false);
      }
    }
  }
  if (!resyncPending.load()) streamTime = b.currentTime() / 1000.0;
  // Buffering while playing: the clock waits at the stream time.
  if (b.bufferTime() != 0 && b.buffering && !resyncPending.load() && !gapFillPending) {
    stopAudio();
    requestResync(streamTimeMs());
  }
  VexilVideo::MediaStatistics stats;
  decoder->getStatistics(&stats);
  droppedFrames = stats.dropped;
  // The input is consumed: the video shown up to the last video time fed (and the audio played out when a
  // channel plays it: a track that outlasts the video is heard to its end), or the audio pulled up to the
  // last audio time fed with no pull for a second or the pulls a second ahead. At the end the stream stops;
  // otherwise the feeder is woken.
  const int32_t videoFed = lastVideoTimeFed.load();
  const int32_t audioFed = lastAudioTimeFed.load();
  const int32_t pulled = lastAudioTimePulled.load();
  const bool videoConsumed = hasVideoCodec() && videoFed >= 0 && streamTimeMs() >= videoFed &&
                             (!b.channel.present || audioPlayedOut.load());
  const bool audioConsumed =
      hasAudioFormat() && audioFed >= 0 && pulled >= audioFed &&
      (int64_t(now()) - int64_t(lastPullAt.load()) >= 1001 || pulled - streamTimeMs() > 1000);
  if (videoConsumed || audioConsumed) {
    if (events.drained.load()) {
      // An ended source is full at once: buffering again would post Empty and Full at every flush.
      if (b.lockedBufferLength(true) <= 1 && !sourceEnded()) b.startBuffering();
      streamTime = std::max(streamTime.load(), fedUpTo / 1000.0);
      stopAudio();
    } else {
      wakeFeeder();
    }
  }
  if (events.releaseFrame.exchange(false)) {
    releaseHeldFrame();
    firstFramePending = true;
  }
  const bool fetched = fetchFrame(streamTimeMs());
  if (!fetched) {
    frameRateMeter.update(now());
    currentFps = frameRateMeter.fps();
  }
  // The display hears how the frames are drawn after an attach, a decoder open or a size change.
  if (std::exchange(renderStatePending, false)) {
    const uint32_t mode = events.renderMode.load();
    if (SObject* node = shownDisplay()) postRenderState(node, mode == 2 || mode == 3);
  }
  if (completePending) {
    completePending = false;
    const std::string target = std::to_string(seekTarget);
    if (stepMark) {
      postStatus("NetStream.Step.Complete", "Step Complete" + target);
    } else {
      postStatus("NetStream.Seek.Complete", "Seek Complete " + target);
    }
    stepMark = false;
    seekTarget = -1;
  }
  return fetched;
}

// ---- displays

SObject* NetStreamCore::shownDisplay() {
  // Displays whose node let go are forgotten; the next one left is fed.
  for (auto it = displays.begin(); it != displays.end();) {
    if ((*it)->node()) {
      ++it;
      continue;
    }
    (*it)->dropStream();
    it = displays.erase(it);
  }
  if (displays.empty()) return nullptr;
  StreamDisplay* first = displays.front();
  if (!first->shows) {
    first->shows = true;
    first->node()->setDirty(SObject::kChanged);
  }
  return first->node();
}

void NetStreamCore::attachDisplay(SObject* node, bool replace) {
  if (!node) return;
  if (replace) {
    for (StreamDisplay* d : displays) {
      if (SObject* n = d->node(); n && n->videoSource() == d) {
        n->setVideoSource(nullptr);
        n->setDirty(SObject::kChanged);
      }
      d->dropStream();
    }
    displays.clear();
  }
  shownDisplay();
  for (StreamDisplay* d : displays)
    if (d->node() == node) return;
  if (!videoSource_) videoSource_ = new StreamVideoSource();
  auto* display = new StreamDisplay(node, videoSource_);
  node->setVideoSource(display);
  displays.push_back(display);
  // The picture held so far shows at once.
  shownDisplay();
  renderStatePending = true;
}

void NetStreamCore::detachDisplay(SObject* node) {
  shownDisplay();
  auto it =
      std::find_if(displays.begin(), displays.end(), [&](StreamDisplay* d) { return d->node() == node; });
  if (it == displays.end()) return;
  StreamDisplay* display = *it;
  const bool first = it == displays.begin();
  displays.erase(it);
  if (node->videoSource() == display) {
    node->setVideoSource(nullptr);
    node->setDirty(SObject::kChanged);
  }
  display->dropStream();
  if (first && decoder) decoder->detachDisplays();
  shownDisplay();
}

void NetStreamCore::rebuildDecoder() {
  dropDecoder();
  openPending = true;
  host::CriticalSectionLock direct(directQueue.lock);
  host::CriticalSectionLock buffered(playbackBuffer.lock);
  PlaybackBuffer& b = playbackBuffer;
  if (!(options & kOptionReplayCache)) {
    // The new decoder starts at a keyframe.
    while (RtmpMessage* v = b.head(PlaybackBuffer::kVideo)) {
      if (v->length() && (v->payload()[0] >> 4) == 1) break;
      b.pop(PlaybackBuffer::kVideo);
    }
  }
  RtmpMessage* a = b.head(PlaybackBuffer::kAudio);
  RtmpMessage* v = b.head(PlaybackBuffer::kVideo);
  if (hasAudioFormat() && a && v) v->setTimestamp(a->timestamp());
}

void NetStreamCore::contextRebuilt() {
  if ((decoder && events.renderMode.load() != 1 && configuration.mode != 1) || surfaces.used()) {
    rebuildDecoder();
    surfaces.reset();
  }
}

void NetStreamCore::suspend() {
  if (!(options & kOptionPauseReleasesDecoder) || paused || suspended || !connection_) return;
  const MainThreadScope mainThread(*this);
  stopAudio();
  {
    host::CriticalSectionLock decoding(decoderLock);
    if (decoder) decoder->startPaused(streamTimeMs());
  }
  suspended = true;
  if (!resyncPending.load()) requestResync(streamTimeMs());
  if (StreamController* local = controller ? controller->localController() : nullptr)
    static_cast<LocalStreamController*>(local)->suspendPlatformPlayback(true);
}

void NetStreamCore::resume() {
  if (!(options & kOptionPauseReleasesDecoder) || !suspended || !connection_) return;
  const MainThreadScope mainThread(*this);
  {
    host::CriticalSectionLock decoding(decoderLock);
    if (decoder) decoder->resume();
  }
  suspended = false;
  wakeFeeder();
  if (StreamController* local = controller ? controller->localController() : nullptr)
    static_cast<LocalStreamController*>(local)->suspendPlatformPlayback(false);
}

const BitmapBits* NetStreamCore::displayedPicture() const {
  return videoSource_ && videoSource_->ready() ? &videoSource_->picture() : nullptr;
}

}  // namespace coreplayer
