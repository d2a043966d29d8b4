// SampleReplayCache: references to the samples a stream already submitted, trimmed so that the video starts
// at a keyframe not after the playhead, so a flushed or new decoder can be given them again and show the
// current picture. It holds about 3 MiB: past that it drops disposable frames, then whole keyframe groups.
#pragma once

#include <cstdint>
#include <vector>

#include "media/video/decode/media_sample.h"

namespace coreplayer {

// The frame classes of a stream sample.
enum SampleClass : int32_t {
  kClassOther = 0,
  kClassKeyframe = 1,
  kClassInter = 2,
  kClassDisposable = 3,
  kClassConfiguration = 4,
};

class SampleReplayCache {
 public:
  static constexpr uint32_t kSoftLimit = 0x300000;
  static constexpr uint32_t kHardLimit = 0x400000;

  SampleReplayCache() = default;
  ~SampleReplayCache() { clear(); }
  SampleReplayCache(const SampleReplayCache&) = delete;
  SampleReplayCache& operator=(const SampleReplayCache&) = delete;

  void add(VexilVideo::MediaSample* sample, bool force);
  void trimBefore(int64_t t);
  // Appends, each with its own reference, the held configuration, every video sample, every audio sample.
  void replayInto(std::vector<VexilVideo::MediaSample*>& pending) const;
  void clear();
  void clearVideo();
  // The first audio sample's time, else the first video sample's, else -1.
  int64_t firstTime() const;
  bool holdsSamples() const { return !audio_.empty() || !video_.empty() || held_; }

  const std::vector<VexilVideo::MediaSample*>& audio() const { return audio_; }
  const std::vector<VexilVideo::MediaSample*>& video() const { return video_; }
  const std::vector<uint32_t>& keyframes() const { return keyframes_; }
  const VexilVideo::MediaSample* heldConfiguration() const { return held_; }
  uint32_t totalBytes() const { return total_; }

 private:
  // Drops the video samples before the second keyframe; a configuration among them becomes the held one.
  void dropFirstKeyframeGroup();
  void dropDisposable(int64_t before, bool all);

  std::vector<VexilVideo::MediaSample*> audio_;
  std::vector<VexilVideo::MediaSample*> video_;
  VexilVideo::MediaSample* held_ = nullptr;
  std::vector<uint32_t> keyframes_;
  uint32_t total_ = 0;
};

}  // namespace coreplayer
