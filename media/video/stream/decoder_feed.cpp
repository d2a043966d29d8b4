// The feeder: the NetStreamDataFeeder thread of a playing stream, which decides where playback starts, takes
// audio and video tags from the playback buffer or the direct queue in timestamp order, notices format
// changes, wraps each tag in a sample and submits it to the decoder, and tells the decoder when the input
// has ended. Also the formats prepared before the decoder opens and the test that enough is buffered.
#include <algorithm>
#include <chrono>
#include <thread>

#include "media/video/file/progressive_media_reader.h"
#include "media/video/stream/net_stream_core.h"
#include "player/core/player/core_player.h"

namespace coreplayer {

using VexilVideo::MediaSample;

namespace {

constexpr uint32_t kFeederWaitMs = 15;
// On the virtual clock, while the decoder is busy or the last pass changed something, the feeder looks
// again this soon.
constexpr uint32_t kFeederPollMs = 1;
constexpr int64_t kThreadsAwaitNanos = 1000000000;
constexpr uint32_t kFeederStopStepMs = 100;
constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

int32_t frameClassOf(const RtmpMessage& t) {
  if (isAvcSequenceHeader(t) || isAvcEndOfSequence(t) || isAacSequenceHeader(t)) return kClassConfiguration;
  if (!isVideoTag(t)) return kClassOther;
  switch (videoFrameType(t)) {
    case 1:
      return kClassKeyframe;
    case 2:
      return kClassInter;
    case 3:
      return kClassDisposable;
    default:
      return kClassOther;
  }
}

void feederEntry(void* core) {
  auto* self = static_cast<NetStreamCore*>(core);
  // Time waits for the feeder on the virtual clock: it looks again at once; on the real clock at its pace.
  const uint32_t poll = host::VirtualClock::enabled() ? kFeederPollMs : kFeederWaitMs;
  while (self->feederRunning.load(std::memory_order_acquire)) {
    bool decoderDone;
    bool changed;
    {
      std::unique_lock<std::recursive_mutex> gate(self->feederGate, std::try_to_lock);
      if (!gate.owns_lock()) {
        self->feederCondition.wait(poll);
        continue;
      }
      // The work is done once a pass changed nothing while the decoder had nothing left to decode: a
      // decoder still busy may take more afterwards.
      decoderDone = self->decoderQuiescent();
      changed = self->feedPass();
    }
    if (changed || !decoderDone) {
      self->feederCondition.wait(poll);
      continue;
    }
    if (!self->feederWork.settle()) continue;
    // On the virtual clock every change that gives the feeder work wakes it.
    self->feederCondition.wait(host::VirtualClock::enabled() ? host::PlatformCondition::kWaitForever
                                                             : kFeederWaitMs);
  }
  self->feederWork.finish();
}

}  // namespace

StreamSample* makeStreamSample(const RtmpMessage& tag) {
  auto* s = new StreamSample();
  const bool audio = isAudioTag(tag);
  s->kind =
      audio ? (tag.length() ? MediaSample::kKindAudio : MediaSample::kKindAudioGap) : MediaSample::kKindVideo;
  s->time = tag.timestamp();
  s->size = tag.length();
  s->payload.assign(tag.payload(), tag.payload() + tag.length());
  s->frameClass = frameClassOf(tag);
  if (tag.length()) {
    if (audio) {
      s->codecId = tag.payload()[0] & 0xF0;
    } else {
      s->codecId = tag.payload()[0] & 0x0F;
      s->frameType = videoFrameType(tag);
      if (s->codecId == 7) s->compositionTime = VexilVideo::avcCompositionOffset(tag.payload(), tag.length());
    }
  }
  return s;
}

StreamSample* makeMarkerSample(int32_t kind, int64_t time) {
  auto* s = new StreamSample();
  s->kind = kind;
  s->time = time;
  s->frameClass = kind == MediaSample::kKindAudioGap ? kClassOther : kClassConfiguration;
  return s;
}

// ---- the thread

void NetStreamCore::startFeeder() {
  if (feederRunning.load()) return;
  feederThread.stop(kFeederStopStepMs);
  feederRunning.store(true, std::memory_order_release);
  feederWork.start();
  if (!feederThread.start(&feederEntry, this, 0, "NetStreamDataFeeder")) {
    feederRunning.store(false);
    feederWork.finish();
  }
}

void NetStreamCore::stopFeeder() {
  feederRunning.store(false, std::memory_order_release);
  feederCondition.signal();
  // The loop looks at the flag at each signal; the core is never freed while the thread runs.
  while (!feederThread.stop(kFeederStopStepMs)) feederCondition.signal();
  feederWork.finish();
}

void NetStreamCore::wakeFeeder() {
  feederWork.wake();
  feederCondition.signal();
}

NetStreamCore::MainThreadScope::MainThreadScope(NetStreamCore& core) : core_(core) {
  core_.awaitThreads();
  core_.feederGate.lock();
}

NetStreamCore::MainThreadScope::~MainThreadScope() {
  core_.feederGate.unlock();
  // The feeder looks again after what the main thread took from the pipeline and gave it.
  core_.wakeFeeder();
}

void NetStreamCore::awaitThreads() {
  if (!host::VirtualClock::enabled()) return;
  const int64_t deadline = host::realMonotonicNanos() + kThreadsAwaitNanos;
  while (host::realMonotonicNanos() < deadline) {
    const bool reading = loader_ && loader_->working();
    if (!reading && !feederWork.busy() && decoderQuiescent()) return;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

bool NetStreamCore::decoderQuiescent() {
  host::CriticalSectionLock decoding(decoderLock);
  return !decoder || decoder->quiescent();
}

// ---- formats

bool NetStreamCore::sourceEnded() {
  if (peerToPeer() || dataGeneration()) return playbackBuffer.endOfStream;
  return stopped || heldPlayComplete || playbackBuffer.endOfStream;
}

bool NetStreamCore::decoderSupports(const DecoderCapabilities& lists, const DecoderConfiguration& c) {
  if (c.audioFormat != kNoFormat) {
    if (lists.hasAudio(int32_t(c.audioFormat))) {
      convertAudio = false;
    } else if (lists.hasAudio(0) && c.videoCodec != kNoFormat) {
      convertAudio = true;
    } else {
      return false;
    }
  }
  return c.videoCodec == kNoFormat || lists.hasVideo(int32_t(c.videoCodec));
}

bool NetStreamCore::prepareConverter(uint32_t formatByte) {
  if (!convertAudio) {
    audioConverter.reset();
    return true;
  }
  if (!audioConverter) {
    CorePlayer* p = player_;
    audioConverter = std::make_unique<StreamAudioConverter>(
        [p](uint32_t format) { return p ? p->createSoundDecompressor(format) : nullptr; });
  }
  return audioConverter->configure(formatByte);
}

DecoderConfiguration NetStreamCore::decoderConfiguration(const DecoderConfiguration& c) const {
  if (!convertAudio || !audioConverter || c.audioFormat == kNoFormat) return c;
  DecoderConfiguration seen = c;
  seen.audioFormat = 0;
  seen.audio.sampleRate = audioConverter->sampleRate();
  seen.audio.sampleSize = 16;
  seen.audio.channels = audioConverter->channels();
  seen.audio.codec = 0;
  return seen;
}

bool NetStreamCore::convertAudioTag(const RtmpMessage& tag) {
  if (!convertAudio || !audioConverter || !tag.length() || isAacSequenceHeader(tag)) return false;
  audioConverter->push(tag.payload(), tag.length(), tag.timestamp());
  const uint8_t byte = uint8_t(audioFormatByteOf(decoderConfiguration(configuration).audio));
  StreamAudioConverter::Chunk chunk;
  while (audioConverter->take(&chunk)) {
    auto* s = new StreamSample();
    s->kind = MediaSample::kKindAudio;
    s->time = chunk.time;
    s->codecId = 0;
    s->frameClass = kClassOther;
    s->payload.reserve(chunk.pcm.size() + 1);
    s->payload.push_back(byte);
    s->payload.insert(s->payload.end(), chunk.pcm.begin(), chunk.pcm.end());
    s->size = uint32_t(s->payload.size());
    pendingSamples.push_back(s);
  }
  return true;
}

void NetStreamCore::prepareFormats() {
  PlaybackBuffer& b = playbackBuffer;
  const bool direct = directQueue.directMode;
  const auto queueOf = [&](int32_t kind) -> RtmpMessage* {
    return direct ? directQueue.head(kind) : b.head(kind);
  };
  const RtmpMessage* firstVideo = queueOf(PlaybackBuffer::kVideo);
  uint32_t codec = kNoFormat;
  if (firstVideo && firstVideo->length() && (firstVideo->payload()[0] & 0x0F))
    codec = firstVideo->payload()[0] & 0x0F;
  // The first audio tag with a payload, skipping empty ones at the head.
  uint32_t formatByte = kNoFormat;
  const RtmpMessage* firstAudio = nullptr;
  bool onlyEmptyAudio = false;
  if (!direct) {
    firstAudio = b.head(PlaybackBuffer::kAudio);
    onlyEmptyAudio = firstAudio != nullptr;
    for (size_t i = 0; i < b.tagCount(PlaybackBuffer::kAudio); ++i) {
      const RtmpMessage* t = b.tagAt(PlaybackBuffer::kAudio, i);
      if (t->length()) {
        firstAudio = t;
        onlyEmptyAudio = false;
        break;
      }
    }
  } else {
    firstAudio = directQueue.head(PlaybackBuffer::kAudio);
  }
  if (firstAudio && firstAudio->length()) {
    formatByte = firstAudio->payload()[0];
    if (firstVideo) {
      const int64_t lead = int64_t(firstAudio->timestamp()) - int64_t(firstVideo->timestamp());
      if (lead >= 300) {
        formatByte = kNoFormat;
      } else if (lead >= 1 && firstAudio == queueOf(PlaybackBuffer::kAudio)) {
        pendingSamples.push_back(makeMarkerSample(MediaSample::kKindAudioGap, firstVideo->timestamp()));
        gapFillPending = true;
      }
    }
  } else if (onlyEmptyAudio && (!firstVideo || firstVideo->timestamp() <= firstAudio->timestamp())) {
    formatByte = 47;  // MP3, 44 kHz, 16-bit, stereo
  }
  configuredAudioByte = formatByte;
  if (codec != kNoFormat) configuration.videoCodec = codec;
  configuration.audioFormat = formatByte == kNoFormat ? kNoFormat : (formatByte & 0xF0);
  configuration.audio = audioDescriptionOf(formatByte);
  configuration.latency = decoderLatencyFor(b.bufferTime());
  configuration.hintByte = useHardwareDecoder ? 0 : 1;
  publishFormats();
}

bool NetStreamCore::readyToOpen() {
  if (!peerToPeer() && !playStarted) return false;
  PlaybackBuffer& b = playbackBuffer;
  const bool direct = directQueue.directMode;
  if (b.bufferTime() == 0 && !direct) return false;
  const uint32_t audioSpan = direct ? directQueue.queueDuration(0) : b.queueDuration(0);
  const uint32_t videoSpan = direct ? directQueue.queueDuration(1) : b.queueDuration(1);
  const uint32_t a = std::max(audioSpan, videoSpan);
  const bool both = audioSpan > 0 && videoSpan > 0;
  if (a > 0) {
    const uint32_t length = std::max(a, direct ? directQueue.bufferLength() : b.bufferLength(true));
    const bool enough = sourceEnded() || length >= 2000 || b.bufferTime() == 0 || both || !b.buffering;
    const bool settled = both || length >= 50 || !direct || directQueue.timeSinceArrival() >= 250;
    return enough && settled;
  }
  // A source that ended without audio or video opens now (the stream without media then stops).
  if (sourceEnded()) return true;
  if (b.bufferTime() != 0 && !b.buffering && b.wallClockBase() == -1) {
    if (const RtmpMessage* data = b.head(PlaybackBuffer::kData)) {
      b.startWallClock(now(), int32_t(data->timestamp()));
      resyncPending.store(false);
    }
  }
  return false;
}

// ---- format changes

bool NetStreamCore::applyFormatChange(int32_t kind) {
  const bool direct = directQueue.directMode;
  const auto headOf = [&](int32_t k) -> RtmpMessage* {
    return direct ? directQueue.head(k) : playbackBuffer.head(k);
  };
  RtmpMessage* tag = headOf(kind);
  if (!tag || !tag->length()) return false;
  RtmpMessage* other = headOf(1 - kind);
  if (kind == PlaybackBuffer::kVideo) {
    const uint32_t codec = tag->payload()[0] & 0x0F;
    // The first sequence header has nothing to differ from: it is submitted and becomes the current one.
    const bool newAvcHeader = isAvcSequenceHeader(*tag) && currentAvcConfiguration &&
                              !(currentAvcConfiguration->payload.size() == tag->length() &&
                                std::equal(currentAvcConfiguration->payload.begin(),
                                           currentAvcConfiguration->payload.end(), tag->payload()));
    if (codec == configuration.videoCodec && !newAvcHeader) return false;
    DecoderConfiguration changed = configuration;
    changed.videoCodec = codec;
    DecoderCapabilities lists;
    if (decoder && decoder->open(surfaceProvider, &lists) && decoderSupports(lists, changed) &&
        decoder->acceptFormat(changed)) {
      StreamSample* marker = makeMarkerSample(MediaSample::kKindVideoCodec, 0);
      marker->codecId = int32_t(codec);
      const bool taken = decoder->submit(marker, true);
      marker->release();
      if (!taken) return true;
      configuration.videoCodec = codec;
      publishFormats();
      if (isAvcSequenceHeader(*tag)) {
        StreamSample* header = makeStreamSample(*tag);
        holdSample(currentAvcConfiguration, header);
        header->release();
      }
      return false;
    }
    if (other && (other->timestamp() < tag->timestamp() ||
                  (other->timestamp() == tag->timestamp() && hasAudioFormat())))
      return true;  // the audio first
    if (newAvcHeader) holdSample(currentAvcConfiguration, nullptr);
    rebuildNeeded = true;
    return true;
  }
  const uint32_t byte = tag->payload()[0];
  if (byte == configuredAudioByte) return false;
  DecoderConfiguration changed = configuration;
  changed.audioFormat = byte & 0xF0;
  changed.audio = audioDescriptionOf(byte);
  DecoderCapabilities lists;
  const bool wasConverting = convertAudio;
  if (decoder && decoder->open(surfaceProvider, &lists) && decoderSupports(lists, changed) &&
      prepareConverter(byte) && decoder->acceptFormat(decoderConfiguration(changed))) {
    StreamSample* marker = makeMarkerSample(MediaSample::kKindAudioFormat, tag->timestamp());
    marker->codecId = convertAudio ? 0 : int32_t(byte & 0xF0);
    const bool taken = decoder->submit(marker, true);
    marker->release();
    if (!taken) return true;
    configuration = changed;
    publishFormats();
    if (currentAacConfiguration) {
      currentAacConfiguration->addRef();
      pendingSamples.push_back(currentAacConfiguration);
    }
    if (!paused && !playbackBuffer.channel.present && configuration.mode == 2)
      requestResync(int32_t(tag->timestamp()));
    configuredAudioByte = byte;
    return false;
  }
  convertAudio = wasConverting;
  if (other && (other->timestamp() < tag->timestamp() ||
                (other->timestamp() == tag->timestamp() &&
                 (other->payload()[0] & 0x0F) == configuration.videoCodec && !isAvcSequenceHeader(*other))))
    return true;
  rebuildNeeded = true;
  return true;
}

// ---- submission

bool NetStreamCore::submitTag(RtmpMessage* tag, bool blocking) {
  if (!decoder) return false;
  // The pending samples first: everything but video in order, then the video.
  for (bool videoPass : {false, true}) {
    for (auto it = pendingSamples.begin(); it != pendingSamples.end();) {
      MediaSample* s = *it;
      const bool isVideo = s->kind == MediaSample::kKindVideo || s->kind == MediaSample::kKindVideoCodec;
      if (isVideo != videoPass) {
        ++it;
        continue;
      }
      if (!decoder->submit(s, blocking)) break;
      feedSteps++;
      if (videoPass && s->frameClass == kClassConfiguration && s != currentAvcConfiguration &&
          s->codecId == 7 && s->payload.size() >= 2 && s->payload[1] == 0)
        holdSample(currentAvcConfiguration, s);
      s->release();
      it = pendingSamples.erase(it);
    }
    if (!videoPass && !pendingSamples.empty() &&
        std::any_of(pendingSamples.begin(), pendingSamples.end(), [](MediaSample* s) {
          return s->kind != MediaSample::kKindVideo && s->kind != MediaSample::kKindVideoCodec;
        }))
      return false;
  }
  if (!pendingSamples.empty() || !tag) return false;
  const bool direct = directQueue.directMode;
  const int32_t kind = streamKindOf(tag->type());
  const auto popTag = [&] {
    if (direct) return directQueue.pop(kind);
    std::unique_ptr<RtmpMessage> taken = playbackBuffer.pop(kind);
    // What was played stays behind the playhead for seeks inside the buffer.
    if (taken && inBufferSeekActive()) playbackBuffer.recordPlayed(*taken);
    return taken;
  };
  const auto nextVideo = [&]() -> const RtmpMessage* {
    return direct ? directQueue.tagAt(PlaybackBuffer::kVideo, 1)
                  : playbackBuffer.tagAt(PlaybackBuffer::kVideo, 1);
  };
  if (kind == PlaybackBuffer::kAudio) gapFillPending = tag->length() == 0;
  if (kind == PlaybackBuffer::kVideo && isVideoInfoFrame(*tag) && !isAvcSequenceHeader(*tag)) {
    const uint8_t marker = tag->payload()[1];
    if (marker == 0 || marker == 2) {
      const RtmpMessage* next = nextVideo();
      if (!next) return false;
      if (!seeking && !isAvcEndOfSequence(*next) && firstFramePending) {
        const int32_t at = int32_t(tag->timestamp()) + 1;
        decoder->flushTo(at);
        for (MediaSample* saved : {currentAvcConfiguration, lastKeyframe}) {
          if (!saved) continue;
          saved->addRef();
          pendingSamples.push_back(saved);
        }
        if (currentAacConfiguration) {
          currentAacConfiguration->addRef();
          pendingSamples.push_back(currentAacConfiguration);
        }
        const bool audioQueued = direct ? !directQueue.empty(0) : !playbackBuffer.empty(0);
        if (!audioQueued && hasAudioFormat())
          pendingSamples.push_back(makeMarkerSample(MediaSample::kKindAudioGap, at));
      }
      seekMarker = true;
    } else if (marker == 1 || marker == 3) {
      seekMarker = false;
    }
    popTag();
    feedSteps++;
    return true;
  }
  if (kind == PlaybackBuffer::kAudio && convertAudioTag(*tag)) {
    encodedAudio.push(tag->length(), tag->timestamp(), 8);
    popTag();
    feedSteps++;
    return true;
  }
  StreamSample* sample = makeStreamSample(*tag);
  if (seekMarker && kind == PlaybackBuffer::kVideo) {
    const RtmpMessage* next = nextVideo();
    if (!next) {
      sample->release();
      return false;
    }
    sample->time += isVideoInfoFrame(*next) ? 1 : -1;
  }
  if (!decoder->submit(sample, blocking)) {
    sample->release();
    return false;
  }
  if (options & kOptionReplayCache) replayCache.add(sample, false);
  (kind == PlaybackBuffer::kVideo ? encodedVideo : encodedAudio)
      .push(tag->length(), tag->timestamp(), uint8_t(kind == PlaybackBuffer::kVideo ? 9 : 8));
  if (isAacSequenceHeader(*tag)) holdSample(currentAacConfiguration, sample);
  if (isAvcSequenceHeader(*tag)) holdSample(currentAvcConfiguration, sample);
  if (!(options & kOptionReplayCache) && sample->frameClass == kClassKeyframe)
    holdSample(lastKeyframe, sample);
  sample->release();
  popTag();
  feedSteps++;
  return true;
}

// ---- one pass

bool NetStreamCore::feedPass() {
  std::vector<std::unique_ptr<RtmpMessage>> relayed;
  const bool changed = feedQueues(relayed);
  playOnRelay(relayed);
  return changed;
}

bool NetStreamCore::feedQueues(std::vector<std::unique_ptr<RtmpMessage>>& relayed) {
  host::CriticalSectionLock decoding(decoderLock);
  const uint64_t stepsBefore = feedSteps;
  host::CriticalSectionLock directHold(directQueue.lock);
  host::CriticalSectionLock bufferHold(playbackBuffer.lock);
  PlaybackBuffer& b = playbackBuffer;
  const bool direct = directQueue.directMode;
  const auto headOf = [&](int32_t kind) -> RtmpMessage* {
    return direct ? directQueue.head(kind) : b.head(kind);
  };
  bool mayFeed = !rebuildNeeded && !(direct && (paused || suspended));
  if (resyncPending.load() && resyncTime.load() == -1 && decoder) {
    RtmpMessage* a = headOf(PlaybackBuffer::kAudio);
    RtmpMessage* v = headOf(PlaybackBuffer::kVideo);
    RtmpMessage* d = headOf(PlaybackBuffer::kData);
    const bool mayStart = direct ? true
                                 : (b.bufferTime() != 0 &&
                                    (!b.buffering || (b.endOfStream && (peerToPeer() || dataGeneration()))));
    int64_t resync = -1;
    if (!hasAudioFormat()) {
      RtmpMessage* start = v ? v : (mayStart ? (a ? a : d) : nullptr);
      resync = seekTarget != -1 ? seekTarget : start ? int64_t(start->timestamp()) : lastFrameTime.load();
    } else if (a || endOfInputSent) {
      resync = std::max<int64_t>(0, a ? int64_t(a->timestamp()) : lastAudioTimePulled.load());
      if (v && v->timestamp() < resync && int64_t(v->timestamp()) >= seekTarget) {
        const int64_t gap = std::max<int64_t>(resync - 500, v->timestamp());
        pendingSamples.push_back(makeMarkerSample(MediaSample::kKindAudioGap, gap));
        resync = gap;
        gapFillPending = true;
      }
    } else if ((v || d) && mayStart) {
      const int64_t at = (v ? v : d)->timestamp();
      pendingSamples.push_back(makeMarkerSample(MediaSample::kKindAudioGap, at));
      resync = at;
      gapFillPending = true;
    }
    if (resync < 0) return feedSteps != stepsBefore;
    resyncTime.store(int32_t(resync));
    feedSteps++;
    if (flushBeforeNextSample) {
      flushBeforeNextSample = false;
      decoder->flushTo(int32_t(resync));
    }
    submitTag(nullptr, false);
  }
  if (!decoder) return feedSteps != stepsBefore;
  feedLimit = kNoLimit;
  bool stalled[2] = {false, false};
  while (mayFeed && feederRunning.load(std::memory_order_relaxed)) {
    RtmpMessage* a = headOf(PlaybackBuffer::kAudio);
    RtmpMessage* v = headOf(PlaybackBuffer::kVideo);
    const int32_t kind = (v && !stalled[1] && (stalled[0] || !a || a->timestamp() >= v->timestamp()))
                             ? int32_t(PlaybackBuffer::kVideo)
                             : int32_t(PlaybackBuffer::kAudio);
    const bool blocking = !stalled[0] && !stalled[1];
    RtmpMessage* t = kind == PlaybackBuffer::kVideo ? v : a;
    if (!t || stalled[kind]) {
      const bool otherEmpty = headOf(1 - kind) == nullptr;
      if (!t && otherEmpty && sourceEnded() && !paused && !endOfInputSent) {
        decoder->endOfInput();
        endOfInputSent = true;
        feedSteps++;
      }
      const uint32_t videoQueued = direct ? directQueue.queueDuration(1) : b.queueDuration(1);
      const bool dataQueued =
          direct ? !directQueue.empty(PlaybackBuffer::kData) : !b.empty(PlaybackBuffer::kData);
      if (b.bufferTime() != 0 && videoQueued < 80 && !dataQueued && !sourceEnded() && !gapFillPending) {
        const bool wasBuffering = b.buffering;
        b.startBuffering();
        if (b.buffering != wasBuffering) feedSteps++;
      }
      break;
    }
    if (applyFormatChange(kind)) {
      stalled[kind] = true;
      feedLimit = t->timestamp();
    } else {
      (kind == PlaybackBuffer::kVideo ? lastVideoTimeFed : lastAudioTimeFed).store(int32_t(t->timestamp()));
      if (t->timestamp() <= feedLimit && kind == PlaybackBuffer::kAudio && direct && relaysLiveAudio()) {
        // The relay plays the sound as it comes; until it is made the audio waits in the queue.
        if (relayReady_.load()) {
          takeForRelay(*t);
          relayed.push_back(directQueue.pop(PlaybackBuffer::kAudio));
          feedSteps++;
          continue;
        }
      } else if (t->timestamp() <= feedLimit && submitTag(t, blocking)) {
        continue;
      }
      stalled[kind] = true;
    }
    const int32_t other = 1 - kind;
    if (!stalled[other] && headOf(other)) continue;
    // Only video is left while the audio fed stays behind the playhead: the stream gives up its audio.
    if (kind == PlaybackBuffer::kVideo && !headOf(PlaybackBuffer::kAudio) && hasAudioFormat() &&
        lastAudioTimeFed.load() < int64_t(t->timestamp()) && !resyncPending.load() &&
        configuration.mode == 2 && lastAudioTimeFed.load() < streamTimeMs() + 100 && !gapFillPending) {
      requestResync(streamTimeMs());
      configuration.audioFormat = kNoFormat;
      publishFormats();
      feedSteps++;
    }
    break;
  }
  return feedSteps != stepsBefore;
}

}  // namespace coreplayer
