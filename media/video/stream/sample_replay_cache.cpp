#include "media/video/stream/sample_replay_cache.h"

#include <algorithm>

namespace coreplayer {

using VexilVideo::MediaSample;

namespace {

bool isAudioSample(const MediaSample* s) {
  return s->kind == MediaSample::kKindAudio || s->kind == MediaSample::kKindAudioGap;
}

}  // namespace

void SampleReplayCache::dropFirstKeyframeGroup() {
  if (keyframes_.size() < 2) return;
  const uint32_t cut = keyframes_[1];
  for (uint32_t i = 0; i < cut; ++i) {
    MediaSample* s = video_[i];
    total_ -= s->size;
    if (s->frameClass == kClassConfiguration) {
      // The newest configuration stays: the samples after the cut need it.
      if (held_) {
        total_ -= held_->size;
        held_->release();
      }
      held_ = s;
      total_ += s->size;
    } else {
      s->release();
    }
  }
  video_.erase(video_.begin(), video_.begin() + cut);
  keyframes_.erase(keyframes_.begin());
  for (uint32_t& k : keyframes_) k -= cut;
}

void SampleReplayCache::dropDisposable(int64_t before, bool all) {
  std::vector<MediaSample*> kept;
  std::vector<uint32_t> indexes;
  kept.reserve(video_.size());
  for (MediaSample* s : video_) {
    if (s->frameClass == kClassDisposable && (all || s->presentationTime() < before)) {
      total_ -= s->size;
      s->release();
      continue;
    }
    if (s->frameClass == kClassKeyframe) indexes.push_back(uint32_t(kept.size()));
    kept.push_back(s);
  }
  video_.swap(kept);
  keyframes_.swap(indexes);
}

void SampleReplayCache::add(MediaSample* sample, bool force) {
  if (!sample) return;
  if (!force && total_ > kSoftLimit) {
    dropDisposable(0, true);
    if (total_ > kSoftLimit) {
      if (keyframes_.size() >= 2) {
        dropFirstKeyframeGroup();
      } else if (sample->frameClass == kClassKeyframe) {
        if (video_.empty() && !held_)
          clear();
        else
          clearVideo();
      } else if (total_ > kHardLimit || !isAudioSample(sample)) {
        return;
      }
    }
  }
  sample->addRef();
  if (sample->frameClass == kClassKeyframe && !isAudioSample(sample))
    keyframes_.push_back(uint32_t(video_.size()));
  (isAudioSample(sample) ? audio_ : video_).push_back(sample);
  total_ += sample->size;
}

void SampleReplayCache::trimBefore(int64_t t) {
  size_t keep = audio_.size();
  while (keep > 0 && audio_[keep - 1]->time > t) --keep;
  if (keep > 0) {
    for (size_t i = 0; i + 1 < keep; ++i) {
      total_ -= audio_[i]->size;
      audio_[i]->release();
    }
    audio_.erase(audio_.begin(), audio_.begin() + ptrdiff_t(keep - 1));
  }
  // Every keyframe group the playhead has passed goes: the video starts at the last keyframe not after it.
  while (keyframes_.size() >= 2 && t >= video_[keyframes_[1]]->time) dropFirstKeyframeGroup();
  dropDisposable(t, false);
}

void SampleReplayCache::replayInto(std::vector<MediaSample*>& pending) const {
  const auto give = [&](MediaSample* s) {
    s->addRef();
    pending.push_back(s);
  };
  if (held_) give(held_);
  for (MediaSample* s : video_) give(s);
  for (MediaSample* s : audio_) give(s);
}

void SampleReplayCache::clearVideo() {
  for (MediaSample* s : video_) {
    total_ -= s->size;
    s->release();
  }
  video_.clear();
  keyframes_.clear();
  if (held_) {
    total_ -= held_->size;
    held_->release();
    held_ = nullptr;
  }
}

void SampleReplayCache::clear() {
  clearVideo();
  for (MediaSample* s : audio_) s->release();
  audio_.clear();
  total_ = 0;
}

int64_t SampleReplayCache::firstTime() const {
  if (!audio_.empty()) return audio_.front()->time;
  if (!video_.empty()) return video_.front()->time;
  return -1;
}

}  // namespace coreplayer
