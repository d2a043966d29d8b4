// A platform output of a stream: a video texture or a StageVideo whose platform media player plays a file or
// an HTTP live stream itself, in place of the stream's own reader and decoders. The output registers itself
// on the stream it is attached to; the stream's local controller starts, pauses, seeks and stops the platform
// playback through it and reads what the platform player learnt of the media. Every call runs on the main
// thread.
#pragma once

#include <cstdint>
#include <string>

namespace coreplayer {

class PlatformVideoOutput {
 public:
  virtual ~PlatformVideoOutput() = default;
  // Whether the output still exists and shows the stream (a disposed texture does not).
  virtual bool available() const = 0;
  // Plays the URL; the platform player's reports reach the stream the output is attached to.
  virtual void playUrl(const std::string& url) = 0;
  virtual void stopPlayback() = 0;
  // The stream closes: the playback stops and what the output made for it goes.
  virtual void releasePlayback() { stopPlayback(); }
  // The object the output plays for goes: what it made goes, and it is no longer available.
  virtual void ownerGone() = 0;
  virtual void pausePlayback(bool paused) = 0;
  virtual void seekPlayback(int64_t milliseconds) = 0;
  // What the platform player learnt of the media: the duration in seconds and the picture's size.
  virtual double playbackDuration() const = 0;
  virtual int32_t playbackWidth() const = 0;
  virtual int32_t playbackHeight() const = 0;
};

}  // namespace coreplayer
