// MediaDecoderEngine: the software decoding path of one stream. It takes the stream's demultiplexed packets
// into an audio and a video queue, decodes them on an audio worker (through the player's audio decoding
// component) and a video worker (through a decoder chosen from the factory table by codec id, falling back
// to the next row of the same codec when a decoder fails with code 3), and buffers the output in a frame
// queue and a PCM pool, from which the pipeline takes the frame due at a time and PCM with its time. The
// engine is itself a MediaComponent; `DecoderListenerProxy` is the listener its decoders report to.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "media/video/decode/frame_queue.h"
#include "media/video/decode/media_component.h"
#include "media/video/decode/media_sample_queue.h"
#include "media/video/decode/video_decoder_factories.h"
#include "platform/host/clock.h"
#include "platform/host/threads/condition.h"
#include "platform/host/threads/critical_section.h"
#include "platform/host/threads/safe_thread.h"

namespace VexilVideo {

class MediaDecoderEngine;

class DecoderListenerProxy final : public MediaComponentListener {
 public:
  explicit DecoderListenerProxy(MediaDecoderEngine& engine) : engine_(engine) {}

  // A value 0 takes the engine's remembered one; the pair is forwarded, then remembered.
  void reportState(int32_t a, int32_t b) override;
  // Forwarded only once the engine's input has ended.
  void endOfStream(int32_t kind) override;
  void report4(int32_t a, int32_t b) override;
  // Kept, not forwarded: kind 8 the audio code, any other the video code.
  void reportError(int32_t kind, int32_t code) override;
  void report7(int32_t a, int32_t b) override;
  void report8(int32_t a) override;
  // Empties the engine's frame queue first.
  void framesFlushed() override;
  void report10() override;
  void report13(int32_t a) override;

  std::atomic<MediaComponentListener*> listener{nullptr};
  std::atomic<int32_t> audioError{0};
  std::atomic<int32_t> videoError{0};

 private:
  MediaDecoderEngine& engine_;
};

class MediaDecoderEngine final : public CountedMediaComponent {
 public:
  static constexpr int kAudioThreadKind = 130;
  static constexpr int kVideoThreadKind = 131;
  static constexpr int32_t kPcmBufferSize = 4096;
  static constexpr int32_t kPcmBufferCount = 10;
  static constexpr int32_t kInitialQueueLimit = 100;
  static constexpr uint32_t kStopMs = 100000;

  // `player` makes the audio component and is handed to the decoder factories.
  explicit MediaDecoderEngine(MediaOwner* player,
                              std::span<const VideoDecoderFactory> factories = videoDecoderFactories());
  MediaDecoderEngine(const MediaDecoderEngine&) = delete;
  MediaDecoderEngine& operator=(const MediaDecoderEngine&) = delete;

  int32_t getCapabilities(ComponentProvider* provider, MediaCapabilities* record) override;
  int32_t open(const MediaStreamFormat& format, MediaOutputInfo* output) override;
  int32_t submitPacket(MediaSample* sample, int32_t flag) override;
  void getStatistics(MediaStatistics* stats) override;
  void endOfInput() override;
  void setQueueLimit(int32_t milliseconds) override;
  int32_t changeFormat(const MediaStreamFormat& format, MediaOutputInfo* output) override;
  int32_t setDecodeOption(int32_t value) override;
  void seek(int32_t milliseconds) override;
  int32_t setActive(bool active) override;
  int32_t getFrame(int32_t time, DecodedFrame* record, bool force) override;
  void releaseFrame(DecodedFrame* record) override;
  int32_t readAudio(PcmRequest* request) override;
  void setParameter(int32_t a, int32_t b) override;
  int32_t getDescription(coreplayer::VexilString* out) override;

  // What the tests look at.
  MediaStreamFormat format();
  MediaOutputInfo outputInfo();
  int32_t decoderIndex();
  bool hasDecoder();
  bool fallbackInUse() const { return fallback_.load(); }
  int32_t videoWorkerStarts() const { return videoStarts_.load(); }
  // The decoded PCM waiting to be read, in bytes, and the space left for more (0 without a pool); the
  // decoded frames waiting to be shown.
  int32_t pcmBuffered();
  int32_t pcmFreeSpace();
  int32_t framesReady();
  // Neither worker has work it could do (a run on the virtual clock waits while one has).
  bool quiescent() { return !audioWork_.busy() && !videoWork_.busy(); }
  bool audioWorkerRunning() const { return audioThread_.isRunning(); }
  bool videoWorkerRunning() const { return videoThread_.isRunning(); }

 private:
  friend class DecoderListenerProxy;
  ~MediaDecoderEngine() override;

  static void audioEntry(void* self);
  static void videoEntry(void* self);
  void audioLoop();
  void videoLoop();
  // One pass of the audio worker; true when something was produced or consumed.
  bool audioPass(PcmBufferPool& pool, MediaSample*& pending);
  // Offers the pending video packet to the decoder (under the decoder lock); true when taken.
  bool offerVideo(MediaSample*& pending);
  void pullFrames(DecodedFrameQueue& frames);
  std::shared_ptr<PcmBufferPool> pool();
  std::shared_ptr<DecodedFrameQueue> frames();
  // Installs the new outputs (either may be null); the old ones go outside the lock.
  void replacePool(std::shared_ptr<PcmBufferPool> pool);
  void replaceFrames(std::shared_ptr<DecodedFrameQueue> frames);
  void handleDecoderError(int32_t code);
  bool selectDecoder(size_t start);
  void releaseDecoder();
  void startAudio();
  void startVideo();
  // New work for a worker: it holds virtual time until it has done what it can.
  void wakeAudio();
  void wakeVideo();
  static void stopThread(host::TSafeThread& thread);
  void stopWorkers(bool retainDecoder);
  bool framesQueued();
  void reportStateToListener();
  MediaComponentListener* listener() { return proxy_.listener.load(); }

  MediaOwner* player_;
  std::span<const VideoDecoderFactory> factories_;
  host::TSafeThread audioThread_{kAudioThreadKind};
  host::TSafeThread videoThread_{kVideoThreadKind};
  std::atomic<bool> audioRun_{false};
  std::atomic<bool> videoRun_{false};
  host::PlatformCondition videoWake_{&videoThread_};
  host::PlatformCondition audioWake_{&audioThread_};
  host::VirtualTimeWork audioWork_;
  host::VirtualTimeWork videoWork_;
  MediaSampleQueue audioQueue_;
  MediaSampleQueue videoQueue_;
  host::TMutex decoderLock_;
  host::TMutex workerLock_;
  MediaComponent* decoder_ = nullptr;  // under decoderLock_
  int32_t decoderIndex_ = -1;
  MediaComponent* audio_ = nullptr;
  // Replaced by open and stopping while the display and audio output may read them: each user takes its
  // own reference under outputsLock_.
  std::mutex outputsLock_;
  std::shared_ptr<PcmBufferPool> pool_;
  std::shared_ptr<DecodedFrameQueue> frameQueue_;
  std::atomic<int32_t> queueLimit_{kInitialQueueLimit};
  // The format and the output info; read and written under stateLock_, which guards nothing else.
  std::mutex stateLock_;
  MediaStreamFormat format_;
  MediaOutputInfo output_;
  std::atomic<int32_t> currentTime_{0};
  std::atomic<int32_t> seekTime_{0};
  std::atomic<int32_t> dropped_{0};
  std::atomic<bool> endOfInput_{false};
  std::atomic<bool> audioEndReported_{false};
  std::atomic<bool> videoEndReported_{false};
  std::atomic<bool> fallback_{false};
  std::atomic<bool> directFrames_{false};
  std::atomic<int32_t> videoStarts_{0};
  DecoderListenerProxy proxy_{*this};
  MediaSample* savedConfig_ = nullptr;  // under decoderLock_
};

}  // namespace VexilVideo
