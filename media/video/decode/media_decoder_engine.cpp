// The threaded decoder engine (media_decoder_engine.h).
#include "media/video/decode/media_decoder_engine.h"

#include <chrono>
#include <thread>

#include "media/video/decode/media_sample.h"
#include "platform/host/log.h"

namespace VexilVideo {

namespace {

constexpr int32_t kEngineVideoIds[] = {kVideoVp6, kVideoVp6Alpha, kVideoSpark,
                                       kNoCodec,  kVideoScreen,   kVideoScreen2};
constexpr int32_t kEngineAudioIds[] = {kAudioMp3, 0xE0, kAudioAac, 0x60, 0x50, 0x40,    0xB0,
                                       0x10,      0x70, 0x80,      0x00, 0x30, kNoCodec};
constexpr int32_t kVideoKind = 9;
constexpr int32_t kAudioErrorKind = 8;
constexpr int32_t kFallbackError = 3;

}  // namespace

// ---- DecoderListenerProxy ----

void DecoderListenerProxy::reportState(int32_t a, int32_t b) {
  {
    std::lock_guard<std::mutex> hold(engine_.stateLock_);
    if (a == 0) a = engine_.output_.stateA;
    if (b == 0) b = engine_.output_.stateB;
  }
  if (MediaComponentListener* l = listener.load()) l->reportState(a, b);
  std::lock_guard<std::mutex> hold(engine_.stateLock_);
  engine_.output_.stateA = a;
  engine_.output_.stateB = b;
}

void DecoderListenerProxy::endOfStream(int32_t kind) {
  if (!engine_.endOfInput_.load()) return;
  if (MediaComponentListener* l = listener.load()) l->endOfStream(kind);
}

void DecoderListenerProxy::report4(int32_t a, int32_t b) {
  if (MediaComponentListener* l = listener.load()) l->report4(a, b);
}

void DecoderListenerProxy::reportError(int32_t kind, int32_t code) {
  (kind == kAudioErrorKind ? audioError : videoError).store(code);
}

void DecoderListenerProxy::report7(int32_t a, int32_t b) {
  if (MediaComponentListener* l = listener.load()) l->report7(a, b);
}

void DecoderListenerProxy::report8(int32_t a) {
  if (MediaComponentListener* l = listener.load()) l->report8(a);
}

void DecoderListenerProxy::framesFlushed() {
  if (std::shared_ptr<DecodedFrameQueue> frames = engine_.frames()) frames->reset();
  if (MediaComponentListener* l = listener.load()) l->framesFlushed();
}

void DecoderListenerProxy::report10() {
  if (MediaComponentListener* l = listener.load()) l->report10();
}

void DecoderListenerProxy::report13(int32_t a) {
  if (MediaComponentListener* l = listener.load()) l->report13(a);
}

// ---- MediaDecoderEngine ----

MediaDecoderEngine::MediaDecoderEngine(MediaOwner* player, std::span<const VideoDecoderFactory> factories)
    : player_(player), factories_(factories) {}

MediaDecoderEngine::~MediaDecoderEngine() {
  stopWorkers(false);
  replaceFrames(nullptr);
}

std::shared_ptr<PcmBufferPool> MediaDecoderEngine::pool() {
  std::lock_guard<std::mutex> hold(outputsLock_);
  return pool_;
}

std::shared_ptr<DecodedFrameQueue> MediaDecoderEngine::frames() {
  std::lock_guard<std::mutex> hold(outputsLock_);
  return frameQueue_;
}

void MediaDecoderEngine::replacePool(std::shared_ptr<PcmBufferPool> pool) {
  std::lock_guard<std::mutex> hold(outputsLock_);
  pool_.swap(pool);
}

void MediaDecoderEngine::replaceFrames(std::shared_ptr<DecodedFrameQueue> frames) {
  {
    std::lock_guard<std::mutex> hold(outputsLock_);
    frameQueue_.swap(frames);
  }
  // The old queue gives its frames back through releaseFrame, outside the lock.
  frames.reset();
}

int32_t MediaDecoderEngine::getCapabilities(ComponentProvider*, MediaCapabilities* record) {
  if (!record) return 0;
  record->video.fill(kEngineVideoIds);
  record->audio.fill(kEngineAudioIds);
  record->descriptor[0] = 2;
  return 1;
}

MediaStreamFormat MediaDecoderEngine::format() {
  std::lock_guard<std::mutex> hold(stateLock_);
  return format_;
}

MediaOutputInfo MediaDecoderEngine::outputInfo() {
  std::lock_guard<std::mutex> hold(stateLock_);
  return output_;
}

int32_t MediaDecoderEngine::decoderIndex() {
  host::CriticalSectionLock hold(decoderLock_);
  return decoder_ ? decoderIndex_ : -1;
}

bool MediaDecoderEngine::hasDecoder() {
  host::CriticalSectionLock hold(decoderLock_);
  return decoder_ != nullptr;
}

void MediaDecoderEngine::reportStateToListener() {
  int32_t a, b;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    a = output_.stateA;
    b = output_.stateB;
  }
  if (MediaComponentListener* l = listener()) l->reportState(a, b);
}

int32_t MediaDecoderEngine::open(const MediaStreamFormat& format, MediaOutputInfo* output) {
  if (format.deliveryMode == MediaStreamFormat::kPlatformPlayer) return 0;
  stopWorkers(false);
  currentTime_ = 0;
  seekTime_ = 0;
  queueLimit_ = format.queueLimit;
  dropped_ = 0;
  endOfInput_ = false;
  audioEndReported_ = false;
  videoEndReported_ = false;
  fallback_ = false;
  proxy_.listener = format.listener;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    format_ = format;
    if (output) output_ = *output;
  }
  if (!selectDecoder(0)) return 0;
  replaceFrames(std::make_shared<DecodedFrameQueue>(this, 1));
  audio_ = player_ ? player_->createAudioComponent() : nullptr;
  // A stream without audio needs no audio component.
  if (!audio_ && format.audioCodec != kNoCodec) return 0;
  proxy_.audioError = 0;
  MediaStreamFormat kept = format;
  if (format.audioCodec != kNoCodec && audio_) {
    MediaStreamFormat audioFormat = format;
    audioFormat.videoCodec = kNoCodec;
    audioFormat.deliveryMode = MediaStreamFormat::kDecode;
    MediaOutputInfo info = outputInfo();
    const bool opened = audio_->open(audioFormat, &info) != 0;
    {
      std::lock_guard<std::mutex> hold(stateLock_);
      output_ = info;
    }
    if (!opened) {
      // A stream whose AAC cannot be decoded plays without sound; any other codec must open.
      if (format.audioCodec != kAudioAac) return 0;
      kept.audioCodec = kNoCodec;
    }
  }
  MediaOutputInfo info;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    kept.videoCodec = format_.videoCodec;
    format_.audioCodec = kept.audioCodec;
    info = output_;
  }
  if (output) *output = info;
  auto pool = std::make_shared<PcmBufferPool>(format.listener, kPcmBufferSize, kPcmBufferCount);
  pool->setByteRate(info.audio.byteRate());
  replacePool(std::move(pool));
  if (audio_) {
    audioRun_ = true;
    startAudio();
  }
  if (hasDecoder()) {
    videoRun_ = true;
    startVideo();
  }
  return 1;
}

bool MediaDecoderEngine::selectDecoder(size_t start) {
  MediaStreamFormat copy = format();
  if (copy.videoCodec == kNoCodec) return true;
  copy.audioCodec = kNoCodec;
  copy.listener = &proxy_;
  host::CriticalSectionLock hold(decoderLock_);
  MediaOutputInfo info;
  const OpenedDecoder opened = openVideoDecoder(factories_, start, player_, copy, &info);
  if (!opened.decoder) return false;
  decoder_ = opened.decoder;
  decoderIndex_ = opened.index;
  {
    std::lock_guard<std::mutex> state(stateLock_);
    output_.stateB = info.stateB;
    output_.deliveryFlags = info.deliveryFlags;
    directFrames_ = format_.deliveryMode != MediaStreamFormat::kDecode ||
                    (info.deliveryFlags & MediaOutputInfo::kDirectFrames) != 0;
  }
  proxy_.videoError = 0;
  if (seekTime_ != 0) decoder_->seek(seekTime_);
  return true;
}

void MediaDecoderEngine::releaseDecoder() {
  host::CriticalSectionLock hold(decoderLock_);
  if (decoder_) decoder_->release();
  decoder_ = nullptr;
  decoderIndex_ = 0;
}

int32_t MediaDecoderEngine::submitPacket(MediaSample* sample, int32_t) {
  if (!sample) return 0;
  const int32_t limit = queueLimit_;
  switch (sample->kind) {
    case MediaSample::kKindAudio:
    case MediaSample::kKindAudioGap:
    case MediaSample::kKindAudioFormat:
      if (limit != 0 && audioQueue_.span() >= limit) return 0;
      audioQueue_.append(sample);
      wakeAudio();
      return 1;
    case MediaSample::kKindVideo:
    case MediaSample::kKindVideoCodec:
      // A packet already due is always taken.
      if (limit != 0 && videoQueue_.span() >= limit && sample->time > currentTime_) return 0;
      videoQueue_.append(sample);
      wakeVideo();
      return 1;
    default:
      sample->release();
      return 1;
  }
}

// ---- workers ----

void MediaDecoderEngine::audioEntry(void* self) {
  static_cast<MediaDecoderEngine*>(self)->audioLoop();
}

void MediaDecoderEngine::videoEntry(void* self) {
  static_cast<MediaDecoderEngine*>(self)->videoLoop();
}

void MediaDecoderEngine::startAudio() {
  audioWork_.start();
  if (!audioThread_.start(audioEntry, this, 0, "media audio")) audioWork_.finish();
}

void MediaDecoderEngine::startVideo() {
  videoWork_.start();
  if (videoThread_.start(videoEntry, this, 0, "media video"))
    ++videoStarts_;
  else
    videoWork_.finish();
}

void MediaDecoderEngine::wakeAudio() {
  audioWork_.wake();
  audioWake_.signal();
}

void MediaDecoderEngine::wakeVideo() {
  videoWork_.wake();
  videoWake_.signal();
}

void MediaDecoderEngine::stopThread(host::TSafeThread& thread) {
  // Never abandoned: the engine's state must outlive the loop.
  while (!thread.stop(kStopMs))
    host::logf(1, "media engine: %s worker still running after %u ms\n", thread.name(), kStopMs);
}

void MediaDecoderEngine::stopWorkers(bool retainDecoder) {
  audioRun_ = false;
  videoRun_ = false;
  videoWake_.signal();
  audioWake_.signal();
  stopThread(audioThread_);
  stopThread(videoThread_);
  replacePool(nullptr);
  if (audio_) audio_->release();
  audio_ = nullptr;
  if (!retainDecoder) releaseDecoder();
  host::CriticalSectionLock hold(decoderLock_);
  if (savedConfig_) savedConfig_->release();
  savedConfig_ = nullptr;
}

bool MediaDecoderEngine::audioPass(PcmBufferPool& pool, MediaSample*& pending) {
  bool progress = false;
  while (audioRun_ && pool.freeSpace() > 0) {
    bool step = false;
    for (;;) {
      PcmRequest lent;
      const int32_t space = pool.acquire(lent);
      if (space <= 0) break;
      PcmRequest request;
      request.data = lent.data;
      request.capacity = space;
      audio_->readAudio(&request);
      if (request.length <= 0 || request.length > space) {
        pool.commit(0, 0);
        break;
      }
      pool.commit(request.time, request.length);
      step = true;
      if (pool.freeSpace() <= 0) break;
    }
    if (!step) {
      if (!pending) pending = audioQueue_.takeFirst();
      if (!pending) break;
      switch (pending->kind) {
        case MediaSample::kKindAudio:
          if (audio_->submitPacket(pending, 1)) {
            pending = nullptr;
            step = true;
          }
          break;
        case MediaSample::kKindAudioFormat: {
          PcmRequest lent;
          if (pool.acquire(lent) <= 0) break;
          MediaStreamFormat changed;
          MediaOutputInfo info;
          {
            std::lock_guard<std::mutex> hold(stateLock_);
            format_.audioCodec = pending->codecId;
            output_.audio = pending->pcmFormat;
            changed = format_;
            info = output_;
          }
          if (pending->codecId != kNoCodec) {
            audio_->changeFormat(changed, &info);
            std::lock_guard<std::mutex> hold(stateLock_);
            output_ = info;
          }
          const int32_t time = int32_t(pending->time);
          if (!audio_->submitPacket(pending, 1)) {
            pool.commit(0, 0);
            return progress;
          }
          pending = nullptr;
          pool.markFormat(time, outputInfo().audio);
          reportStateToListener();
          step = true;
          break;
        }
        case MediaSample::kKindAudioGap: {
          PcmRequest lent;
          if (pool.acquire(lent) <= 0) break;
          pool.markGap(int32_t(pending->time));
          pending->release();
          pending = nullptr;
          step = true;
          break;
        }
        default:
          pending->release();
          pending = nullptr;
          step = true;
          break;
      }
    }
    if (!step) break;
    progress = true;
  }
  return progress;
}

void MediaDecoderEngine::audioLoop() {
  MediaSample* pending = nullptr;
  const std::shared_ptr<PcmBufferPool> pool = this->pool();
  while (audioRun_ && audio_ && pool) {
    if (audioPass(*pool, pending)) continue;
    if (endOfInput_ && !audioEndReported_ && audioQueue_.totalBytes() == 0 &&
        format().audioCodec != kNoCodec) {
      audio_->endOfInput();
      audioEndReported_ = true;
    }
    if (!audioWork_.settle()) continue;
    audioWake_.wait(20);
  }
  if (pending) pending->release();
  audioRun_ = false;
  audioWork_.finish();
}

bool MediaDecoderEngine::framesQueued() {
  return !directFrames_ && format().deliveryMode == MediaStreamFormat::kDecode;
}

void MediaDecoderEngine::pullFrames(DecodedFrameQueue& frames) {
  while (frames.freeCount() > 0) {
    host::CriticalSectionLock hold(decoderLock_);
    if (!decoder_) return;
    DecodedFrame frame;
    if (!decoder_->getFrame(currentTime_, &frame, true)) return;
    frame.producer = decoder_;
    decoder_->addRef();
    if (!frames.insert(frame, currentTime_)) {
      releaseFrame(&frame);
      return;
    }
  }
}

bool MediaDecoderEngine::offerVideo(MediaSample*& pending) {
  host::CriticalSectionLock hold(decoderLock_);
  if (!decoder_ || !decoder_->submitPacket(pending, 1)) return false;
  pending = nullptr;
  return true;
}

void MediaDecoderEngine::handleDecoderError(int32_t code) {
  if (code == kFallbackError) {
    host::CriticalSectionLock hold(decoderLock_);
    if (decoder_) {
      const int32_t failed = decoderIndex_;
      decoder_->release();
      decoder_ = nullptr;
      if (selectDecoder(size_t(failed) + 1)) {
        if (savedConfig_) {
          savedConfig_->addRef();
          if (!decoder_->submitPacket(savedConfig_, 1)) savedConfig_->release();
        }
        fallback_ = true;
        reportStateToListener();
        if (MediaComponentListener* l = listener()) l->decoderChanged();
        return;
      }
    }
  }
  if (MediaComponentListener* l = listener()) l->reportError(kVideoKind, code);
}

void MediaDecoderEngine::videoLoop() {
  player_->prepareGpuContext();
  MediaSample* pending = nullptr;
  const std::shared_ptr<DecodedFrameQueue> frames = this->frames();
  while (videoRun_ && frames && hasDecoder()) {
    while (videoRun_ && frames->freeCount() > 0) {
      if (framesQueued()) pullFrames(*frames);
      if (!pending) {
        int32_t dropped = 0;
        pending = videoQueue_.takeForTime(currentTime_, &dropped);
        dropped_ += dropped;
      }
      if (!pending) break;
      if (pending->kind == MediaSample::kKindVideoCodec) {
        const MediaStreamFormat current = format();
        if (pending->codecId == current.videoCodec && !(outputInfo().stateB == 1 && fallback_)) {
          if (!offerVideo(pending)) break;
          continue;
        }
        // Another codec (or a fallback decoder that said nothing of its state): a new decoder from row 0.
        if (pending->codecId != current.videoCodec) fallback_ = false;
        {
          std::lock_guard<std::mutex> hold(stateLock_);
          format_.videoCodec = pending->codecId;
        }
        {
          host::CriticalSectionLock hold(decoderLock_);
          if (decoder_) decoder_->endOfInput();
          releaseDecoder();
          selectDecoder(0);
        }
        reportStateToListener();
        if (!hasDecoder()) break;
        continue;
      }
      if (pending->kind != MediaSample::kKindVideo) {
        pending->release();
        pending = nullptr;
        continue;
      }
      if (format().videoCodec == kVideoAvc && pending->payload.size() >= 2 && pending->payload[1] == 0) {
        host::CriticalSectionLock hold(decoderLock_);
        pending->addRef();
        if (savedConfig_) savedConfig_->release();
        savedConfig_ = pending;
      }
      if (offerVideo(pending)) continue;
      const int32_t code = proxy_.videoError.exchange(0);
      if (code == 0) break;
      // The packet the decoder failed on is not offered again.
      pending->release();
      pending = nullptr;
      handleDecoderError(code);
      if (!hasDecoder()) break;
    }
    if (!videoRun_ || !hasDecoder()) break;
    if (endOfInput_ && !videoEndReported_ && videoQueue_.totalBytes() == 0 &&
        format().videoCodec != kNoCodec) {
      host::CriticalSectionLock hold(decoderLock_);
      if (decoder_) decoder_->endOfInput();
      videoEndReported_ = true;
    }
    if (!videoWork_.settle()) continue;
    videoWake_.wait(pending && frames->freeCount() > 0 ? 5 : 1000);
  }
  if (pending) pending->release();
  videoRun_ = false;
  videoWork_.finish();
}

// ---- the pipeline's operations ----

int32_t MediaDecoderEngine::getFrame(int32_t time, DecodedFrame* record, bool force) {
  if (!record) return 0;
  if (time != kOldestFrame && time != currentTime_) {
    currentTime_ = time;
    wakeVideo();
  }
  if (framesQueued()) {
    const std::shared_ptr<DecodedFrameQueue> frames = this->frames();
    return frames && frames->take(time, *record, force) ? 1 : 0;
  }
  host::CriticalSectionLock hold(decoderLock_);
  if (!decoder_ || !decoder_->getFrame(time, record, force)) return 0;
  record->producer = decoder_;
  decoder_->addRef();
  return 1;
}

void MediaDecoderEngine::releaseFrame(DecodedFrame* record) {
  if (!record || !record->producer) return;
  {
    host::CriticalSectionLock hold(decoderLock_);
    MediaComponent* producer = record->producer;
    record->producer = nullptr;
    producer->releaseFrame(record);
    producer->release();
  }
  wakeVideo();
}

int32_t MediaDecoderEngine::pcmBuffered() {
  const std::shared_ptr<PcmBufferPool> p = pool();
  return p ? p->bufferedBytes() : 0;
}

int32_t MediaDecoderEngine::pcmFreeSpace() {
  const std::shared_ptr<PcmBufferPool> p = pool();
  return p ? p->freeSpace() : 0;
}

int32_t MediaDecoderEngine::framesReady() {
  const std::shared_ptr<DecodedFrameQueue> f = frames();
  return f ? f->readyCount() : 0;
}

int32_t MediaDecoderEngine::readAudio(PcmRequest* request) {
  const std::shared_ptr<PcmBufferPool> pool = this->pool();
  if (!pool || !request) return 0;
  int32_t time = 0;
  const int32_t n = pool->read(request->data, request->capacity, time);
  if (n > 0) wakeAudio();
  request->time = time;
  request->length = n;
  return n > 0 ? 1 : 0;
}

void MediaDecoderEngine::seek(int32_t milliseconds) {
  host::CriticalSectionLock workers(workerLock_);
  audioRun_ = false;
  videoRun_ = false;
  videoWake_.signal();
  audioWake_.signal();
  stopThread(audioThread_);
  stopThread(videoThread_);
  audioQueue_.clear(true);
  videoQueue_.clear(true);
  if (const std::shared_ptr<PcmBufferPool> pool = this->pool()) pool->reset();
  if (const std::shared_ptr<DecodedFrameQueue> frames = this->frames()) frames->reset();
  if (audio_) audio_->seek(milliseconds);
  {
    host::CriticalSectionLock hold(decoderLock_);
    if (decoder_) decoder_->seek(milliseconds);
  }
  audioRun_ = true;
  videoRun_ = true;
  endOfInput_ = false;
  audioEndReported_ = false;
  videoEndReported_ = false;
  currentTime_ = milliseconds;
  seekTime_ = milliseconds;
  startAudio();
  // Without a decoder the video worker would end at once.
  if (hasDecoder()) startVideo();
}

int32_t MediaDecoderEngine::setActive(bool active) {
  if (!active) stopWorkers(true);
  host::CriticalSectionLock hold(decoderLock_);
  return decoder_ ? decoder_->setActive(active) : 1;
}

void MediaDecoderEngine::setQueueLimit(int32_t milliseconds) {
  if (milliseconds != 0 && queueLimit_ == 0 && format().audioCodec != kNoCodec && !audioRun_) {
    stopThread(audioThread_);
    audioRun_ = true;
    startAudio();
  }
  queueLimit_ = milliseconds;
}

int32_t MediaDecoderEngine::changeFormat(const MediaStreamFormat& format, MediaOutputInfo*) {
  if (format.audioCodec == kAudioAac) return 0;
  if (hasDecoder() || format.videoCodec == kNoCodec) return 1;
  host::CriticalSectionLock workers(workerLock_);
  videoRun_ = false;
  videoWake_.signal();
  stopThread(videoThread_);
  if (!hasDecoder()) {
    {
      std::lock_guard<std::mutex> hold(stateLock_);
      format_ = format;
    }
    selectDecoder(0);
  }
  videoRun_ = true;
  startVideo();
  return 1;
}

void MediaDecoderEngine::endOfInput() {
  {
    host::CriticalSectionLock hold(decoderLock_);
    endOfInput_ = true;
    audioEndReported_ = false;
    videoEndReported_ = false;
  }
  // The workers tell their decoders at once rather than after their idle waits.
  wakeAudio();
  wakeVideo();
}

int32_t MediaDecoderEngine::setDecodeOption(int32_t value) {
  host::CriticalSectionLock hold(decoderLock_);
  {
    std::lock_guard<std::mutex> state(stateLock_);
    format_.decodeOption = value;
  }
  if (decoder_) decoder_->setDecodeOption(value);
  return 1;
}

void MediaDecoderEngine::setParameter(int32_t a, int32_t b) {
  host::CriticalSectionLock hold(decoderLock_);
  if (decoder_) decoder_->setParameter(a, b);
}

int32_t MediaDecoderEngine::getDescription(coreplayer::VexilString* out) {
  host::CriticalSectionLock hold(decoderLock_);
  return decoder_ ? decoder_->getDescription(out) : 0;
}

void MediaDecoderEngine::getStatistics(MediaStatistics* stats) {
  if (!stats) return;
  host::CriticalSectionLock hold(decoderLock_);
  if (decoder_) decoder_->getStatistics(stats);
  stats->audioQueueBytes = int32_t(audioQueue_.totalBytes());
  stats->videoQueueBytes = int32_t(videoQueue_.totalBytes());
  const std::shared_ptr<DecodedFrameQueue> frames = this->frames();
  stats->dropped += dropped_ + (frames ? frames->droppedCount() : 0);
  stats->cleared = 0;
}

}  // namespace VexilVideo
