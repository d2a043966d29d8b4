// MediaSample: one packet of the media engine (an FLV audio or video tag body, or one of the pipeline's
// markers), shared between the queues and the decoders through an atomic reference count; with the PCM
// format a format-change packet carries.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VexilVideo {

// The signed 24-bit composition-time offset of an FLV AVC video body (bytes 2 to 4, big-endian); 0 for a body
// too short to hold it.
inline int32_t avcCompositionOffset(const uint8_t* body, size_t length) {
  if (length < 5) return 0;
  const int32_t raw = int32_t(body[2]) << 16 | int32_t(body[3]) << 8 | body[4];
  return raw & 0x800000 ? raw - 0x1000000 : raw;
}

// A PCM format (8 bytes).
struct PcmFormat {
  int32_t sampleRate = 0;
  uint8_t channels = 0;
  uint8_t bytesPerSample = 0;
  uint8_t unused[2] = {};

  int32_t byteRate() const { return sampleRate * channels * bytesPerSample; }
};
static_assert(sizeof(PcmFormat) == 8);

class MediaSample {
 public:
  static constexpr int32_t kKindAudio = 8;
  static constexpr int32_t kKindVideo = 9;
  static constexpr int32_t kKindAudioGap = 10;
  // The configuration packets, which a queue's clear may keep: a new audio codec and format, a new video
  // codec (the video decoders take it and skip it).
  static constexpr int32_t kKindAudioFormat = 11;
  static constexpr int32_t kKindVideoCodec = 12;
  // Frame types the queue looks at: a key frame and a generated key frame (FLV terms).
  static constexpr int32_t kFrameKey = 1;
  static constexpr int32_t kFrameGeneratedKey = 4;

  MediaSample() = default;
  MediaSample(const MediaSample&) = delete;
  MediaSample& operator=(const MediaSample&) = delete;

  // The count starts at 1; the last release deletes the sample.
  void addRef() { count_.fetch_add(1, std::memory_order_relaxed); }
  void release() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  virtual int64_t presentationTime() const { return time; }

  int32_t kind = 0;
  int64_t time = 0;  // milliseconds
  uint32_t size = 0;
  int32_t frameType = 0;
  std::vector<uint8_t> payload;  // the tag body, its FLV header byte first
  int32_t codecId = 0;
  PcmFormat pcmFormat;  // of kind 11
  // The stream pipeline's class of the sample: 1 keyframe, 2 inter frame, 3 disposable inter frame, 4 a
  // configuration or end of sequence, 0 any other.
  int32_t frameClass = 0;

 protected:
  virtual ~MediaSample() = default;

 private:
  std::atomic<int32_t> count_{1};
};

}  // namespace VexilVideo
