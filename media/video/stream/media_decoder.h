// MediaDecoder: the decoder face the stream pipeline drives, in its slot order, with the configuration record
// the stream hands it and the sink it reports to. `NullDecoder` stands in when no decoder can take a stream:
// it opens, fills no list, refuses the stream and yields nothing. The engine's adapter (EngineDecoder) drives
// the media decoder engine through this face.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "media/video/decode/media_component.h"
#include "media/video/decode/media_decoder_engine.h"

namespace coreplayer {

class VideoSurfaceProvider;

// "No format" in every codec and format field of the pipeline.
inline constexpr uint32_t kNoFormat = 2048;

// The audio of a stream as the full first byte of its audio tags describes it.
struct AudioDescription {
  int32_t sampleRate = 0;
  int32_t sampleSize = 0;  // bits
  int32_t channels = 0;
  int32_t codec = -1;  // the sound format (high nibble), -1 none

  bool operator==(const AudioDescription&) const = default;
};
// Rates of the two-bit rate field; AAC always reads 44.1 kHz stereo, the Nellymoser rates are their own.
AudioDescription audioDescriptionOf(uint32_t formatByte);

// The events a decoder reports from its own threads; each only stores or signals, and the stream acts on them
// on the main thread.
class DecoderEventSink {
 public:
  virtual ~DecoderEventSink() = default;
  virtual void reportRenderMode(uint32_t mode) = 0;
  virtual void reportDrained() = 0;
  virtual void reportVideoSize(uint32_t width, uint32_t height) = 0;
  virtual void reportAudioFormat(uint64_t description, uint32_t companion) = 0;
  virtual void reportFailure(int32_t code) = 0;
  virtual void setState(int32_t state) = 0;
  virtual void setFlags(uint32_t flags) = 0;
  virtual void requestFrameRelease() = 0;
  virtual void requestRedraw() = 0;
  virtual void requestReplay() = 0;
  virtual void reportFirstFrame() = 0;
  virtual void setClockEnabled(bool enabled) = 0;
};

// The decoder configuration record.
struct DecoderConfiguration {
  uint32_t videoCodec = kNoFormat;
  uint32_t audioFormat = kNoFormat;  // the audio byte with its low nibble cleared
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t latency = 0;
  uint32_t reserved = 0;
  DecoderEventSink* sink = nullptr;
  VideoSurfaceProvider* provider = nullptr;
  uint32_t mode = 2;
  uint32_t hints = 0;
  uint8_t hintByte = 0;  // bit 0: prefer software decoding
  AudioDescription audio;
  uint64_t audioPath = 0;
};

// The decoder latency for a playback buffer time: 0 without one, b - 350 from 350 to 2349 ms, else 2000, and
// never below 100 with a buffer time.
uint32_t decoderLatencyFor(uint32_t bufferTime);

// What the capability query fills: video codec ids and audio formats, 16 of each at most.
struct DecoderCapabilities {
  static constexpr int32_t kCapacity = 16;
  int32_t video[kCapacity] = {};
  int32_t audio[kCapacity] = {};
  int32_t videoCount = 0;
  int32_t audioCount = 0;
  uint32_t flags = 0;  // bit 2: configure after opening

  bool hasVideo(int32_t id) const;
  bool hasAudio(int32_t id) const;
};

class MediaDecoder {
 public:
  virtual ~MediaDecoder() = default;
  void addRef() { count_.fetch_add(1, std::memory_order_relaxed); }
  void release() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  virtual bool open(VideoSurfaceProvider* provider, DecoderCapabilities* lists) = 0;
  virtual bool configure(const DecoderConfiguration& configuration, const AudioDescription& audio) = 0;
  // False: not now (the sample stays the caller's); true: the decoder took its own reference.
  virtual bool submit(VexilVideo::MediaSample* sample, bool blocking) = 0;
  virtual void getStatistics(VexilVideo::MediaStatistics* out) {}
  virtual void endOfInput() {}
  virtual void setLatency(uint32_t ms) {}
  virtual bool acceptFormat(const DecoderConfiguration& configuration) { return false; }
  virtual void setDisplayFlags(uint8_t flags) {}
  virtual void flushTo(int32_t ms) {}
  virtual void reserved() {}
  virtual void resume() {}
  virtual bool fetchFrame(int32_t time, VexilVideo::DecodedFrame* frame, bool firstFrame) { return false; }
  virtual void releaseFrame(VexilVideo::DecodedFrame* frame) {}
  // Fills request->length and request->time.
  virtual void decodeAudio(VexilVideo::PcmRequest* request) { request->length = 0; }
  virtual int32_t platformTime(int32_t streamTime) { return -1; }
  virtual void startPaused(int32_t time) {}
  virtual void setVolume(uint8_t volume) {}
  virtual void detachDisplays() {}
  // Nothing is being decoded that a run on the virtual clock waits for.
  virtual bool quiescent() { return true; }
  virtual void* platformImage(uint32_t* width, uint32_t* height) { return nullptr; }
  virtual bool codecDescription(std::string* out) { return false; }

 private:
  std::atomic<int32_t> count_{1};
};

class NullDecoder final : public MediaDecoder {
 public:
  bool open(VideoSurfaceProvider*, DecoderCapabilities*) override { return true; }
  bool configure(const DecoderConfiguration&, const AudioDescription&) override { return false; }
  bool submit(VexilVideo::MediaSample*, bool) override { return false; }
};

}  // namespace coreplayer

namespace coreplayer {

// The media decoder engine behind the pipeline's face: capability lists, the stream format made from the
// configuration record, packets, frames, PCM, seeks and the queue limit go to the engine; its listener
// reports become the stream's sink calls. Its component provider answers the platform H.264 decoder.
class EngineDecoder final : public MediaDecoder,
                            private VexilVideo::MediaComponentListener,
                            private VexilVideo::ComponentProvider {
 public:
  EngineDecoder(VexilVideo::MediaOwner* owner, DecoderEventSink* sink,
                VexilVideo::PictureAllocator* allocator);
  ~EngineDecoder() override;

  bool open(VideoSurfaceProvider* provider, DecoderCapabilities* lists) override;
  bool configure(const DecoderConfiguration& configuration, const AudioDescription& audio) override;
  bool submit(VexilVideo::MediaSample* sample, bool blocking) override;
  void getStatistics(VexilVideo::MediaStatistics* out) override;
  void endOfInput() override;
  void setLatency(uint32_t ms) override;
  bool acceptFormat(const DecoderConfiguration& configuration) override;
  void flushTo(int32_t ms) override;
  bool fetchFrame(int32_t time, VexilVideo::DecodedFrame* frame, bool firstFrame) override;
  void releaseFrame(VexilVideo::DecodedFrame* frame) override;
  void decodeAudio(VexilVideo::PcmRequest* request) override;
  bool quiescent() override;
  bool codecDescription(std::string* out) override;
  VexilVideo::MediaDecoderEngine* engine() const { return engine_; }

 private:
  VexilVideo::MediaStreamFormat formatOf(const DecoderConfiguration& configuration);
  // The listener's reports.
  void reportState(int32_t a, int32_t b) override;
  void endOfStream(int32_t kind) override;
  void audioFormatChanged(int32_t time, const VexilVideo::PcmFormat& format) override;
  void reportError(int32_t kind, int32_t code) override;
  // The provider: (7, 2048) is the platform H.264 decoder.
  VexilVideo::MediaComponent* createComponent(int32_t videoCodec, int32_t audioCodec) override;

  VexilVideo::MediaDecoderEngine* engine_;
  DecoderEventSink* sink_;
  VexilVideo::PictureAllocator* allocator_;
  VexilVideo::MediaOutputInfo output_;
};

}  // namespace coreplayer
