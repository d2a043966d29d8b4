// A MediaDecoder that records what the pipeline hands it and refuses or accepts as the test says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <deque>
#include <mutex>

#include "media/codecs/bitmap_bits.h"
#include "media/video/stream/media_decoder.h"

namespace tarro::testing {

class RecordingDecoder final : public coreplayer::MediaDecoder {
 public:
  struct Submitted {
    int32_t kind = 0;
    int64_t time = 0;
    int32_t codec = 0;
    int32_t frameClass = 0;
    std::vector<uint8_t> payload;
  };
  bool open(coreplayer::VideoSurfaceProvider*, coreplayer::DecoderCapabilities* lists) override {
    opens++;
    lists->videoCount = int32_t(videoCodecs.size());
    for (size_t i = 0; i < videoCodecs.size(); ++i) lists->video[i] = videoCodecs[i];
    lists->audioCount = int32_t(audioFormats.size());
    for (size_t i = 0; i < audioFormats.size(); ++i) lists->audio[i] = audioFormats[i];
    return true;
  }
  bool configure(const coreplayer::DecoderConfiguration& c, const coreplayer::AudioDescription&) override {
    configured.push_back(c);
    return configureAnswer;
  }
  bool submit(VexilVideo::MediaSample* s, bool) override {
    if (refuseAll || (refuseVideo && s->kind == VexilVideo::MediaSample::kKindVideo)) {
      refusals++;
      return false;
    }
    samples.push_back({s->kind, s->time, s->codecId, s->frameClass, s->payload});
    return true;
  }
  void endOfInput() override { ends++; }
  void setLatency(uint32_t ms) override { latencies.push_back(ms); }
  bool acceptFormat(const coreplayer::DecoderConfiguration&) override { return acceptChanges; }
  void flushTo(int32_t ms) override { flushes.push_back(ms); }
  // The newest queued frame due at `time` (the oldest with firstFrame), with a small 32-bit picture.
  bool fetchFrame(int32_t time, VexilVideo::DecodedFrame* frame, bool firstFrame) override {
    std::lock_guard<std::mutex> hold(framesLock);
    fetchTimes.push_back(time);
    bool found = false;
    while (!frames.empty() && frames.front().time <= time) {
      *frame = frames.front();
      frames.pop_front();
      found = true;
    }
    // The first decodable frame may come early.
    if (!found && firstFrame && !frames.empty()) {
      *frame = frames.front();
      frames.pop_front();
      found = true;
    }
    if (!found) return false;
    frame->image = new coreplayer::BitmapBits;
    frame->image->allocBits(coreplayer::bm32Bit, 2, 2, nullptr, false, true);
    live++;
    return true;
  }
  void releaseFrame(VexilVideo::DecodedFrame* frame) override {
    if (!frame->image) return;
    delete frame->image;
    frame->image = nullptr;
    live--;
  }
  void queueFrame(int64_t time, int32_t width, int32_t height) {
    std::lock_guard<std::mutex> hold(framesLock);
    VexilVideo::DecodedFrame f;
    f.time = time;
    f.width = width;
    f.height = height;
    frames.push_back(f);
  }
  std::vector<int64_t> timesOf(int32_t kind) const {
    std::vector<int64_t> out;
    for (const Submitted& s : samples)
      if (s.kind == kind) out.push_back(s.time);
    return out;
  }

  std::vector<int32_t> videoCodecs{2, 4, 5, 7};
  std::vector<int32_t> audioFormats{0x20, 0xA0, 0x00};
  bool configureAnswer = true;
  bool acceptChanges = false;
  bool refuseAll = false;
  bool refuseVideo = false;
  int opens = 0;
  // What the decoder says of its codecs (nothing when empty).
  std::string description;
  bool codecDescription(std::string* out) override {
    if (description.empty()) return false;
    *out = description;
    return true;
  }
  int refusals = 0;
  int ends = 0;
  std::vector<coreplayer::DecoderConfiguration> configured;
  std::vector<Submitted> samples;
  std::vector<uint32_t> latencies;
  std::vector<int32_t> flushes;
  std::mutex framesLock;
  std::deque<VexilVideo::DecodedFrame> frames;
  std::vector<int32_t> fetchTimes;
  int live = 0;
};

}  // namespace tarro::testing
