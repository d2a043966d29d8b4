// MediaSample: one compressed sample of the media engine (an FLV audio or video tag body, or one of the
// engine's control samples), shared between the queues and the decoders through an atomic reference count.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace VexilVideo {

class MediaSample {
 public:
  // Kinds 11 and 12 are the engine's control samples; the decoders skip kind 12.
  static constexpr int32_t kKindControl = 11;
  static constexpr int32_t kKindControlEnd = 12;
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

 protected:
  virtual ~MediaSample() = default;

 private:
  std::atomic<int32_t> count_{1};
};

}  // namespace VexilVideo
