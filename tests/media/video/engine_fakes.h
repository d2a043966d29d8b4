// The neighbours of the decoder engine in its tests: the stream's listener (a log of its reports), an audio
// component that turns each packet into its payload as PCM, a video decoder that makes one frame of each
// packet and can refuse with an error code, the player that makes the audio component, and a component
// provider; with the engine's packets.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/video/decode/media_component.h"
#include "media/video/decode/media_sample.h"
#include "player/core/util/vexil_string.h"
#include "tests/media/video/video_fakes.h"

namespace testengine {

using namespace VexilVideo;

// Polls `done` for up to two seconds.
inline bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 400; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

class LogListener : public MediaComponentListener {
 public:
  void reportState(int32_t a, int32_t b) override {
    add("state " + std::to_string(a) + " " + std::to_string(b));
  }
  void endOfStream(int32_t kind) override { add("end " + std::to_string(kind)); }
  void audioFormatChanged(int32_t time, const PcmFormat& f) override {
    add("format " + std::to_string(time) + " " + std::to_string(f.sampleRate));
  }
  void reportError(int32_t kind, int32_t code) override {
    add("error " + std::to_string(kind) + " " + std::to_string(code));
  }
  void framesFlushed() override { add("flushed"); }
  void decoderChanged() override { add("changed"); }

  std::vector<std::string> events() {
    std::lock_guard<std::mutex> hold(lock_);
    return events_;
  }
  void clear() {
    std::lock_guard<std::mutex> hold(lock_);
    events_.clear();
  }
  bool saw(const std::string& event) {
    for (const std::string& e : events())
      if (e == event) return true;
    return false;
  }

 private:
  void add(std::string event) {
    std::lock_guard<std::mutex> hold(lock_);
    events_.push_back(std::move(event));
  }
  std::mutex lock_;
  std::vector<std::string> events_;
};

// Counts its destructions, to see that the engine let go of it.
class CountedSample : public MediaSample {
 public:
  explicit CountedSample(std::atomic<int>* destroyed) : destroyed_(destroyed) {}

 protected:
  ~CountedSample() override { ++*destroyed_; }

 private:
  std::atomic<int>* destroyed_;
};

inline MediaSample* packet(int32_t kind, int64_t time, std::vector<uint8_t> payload = {1, 2, 3, 4},
                           std::atomic<int>* destroyed = nullptr) {
  MediaSample* s = destroyed ? new CountedSample(destroyed) : new MediaSample;
  s->kind = kind;
  s->time = time;
  s->payload = std::move(payload);
  s->size = uint32_t(s->payload.size());
  s->frameType = MediaSample::kFrameKey;
  return s;
}

// An AVC tag body: the FLV byte, the packet type, a zero composition offset, then `data`.
inline std::vector<uint8_t> avcBody(uint8_t type, std::vector<uint8_t> data = {0, 0, 0, 1, 0x65}) {
  std::vector<uint8_t> body = {0x17, type, 0, 0, 0};
  body.insert(body.end(), data.begin(), data.end());
  return body;
}

// The methods every fake shares: the reference count (deleting at 0) and the fixed answers.
class FakeComponent : public MediaComponent {
 public:
  void addRef() override { ++refs; }
  void release() override {
    if (--refs == 0) delete this;
  }
  int32_t getCapabilities(ComponentProvider*, MediaCapabilities*) override { return 1; }
  void endOfInput() override { ++endOfInputCalls; }
  int32_t setDecodeOption(int32_t) override { return 1; }
  int32_t getFrame(int32_t, DecodedFrame*, bool) override { return 0; }
  void releaseFrame(DecodedFrame*) override {}
  int32_t getDescription(coreplayer::VexilString*) override { return 0; }

  std::atomic<int32_t> refs{1};
  std::atomic<int> endOfInputCalls{0};
};

// Audio: each packet taken becomes its payload as PCM at its time; `primed` bytes of silence come first.
class FakeAudio : public FakeComponent {
 public:
  explicit FakeAudio(bool opens, int32_t primed) : opens_(opens), primed_(primed) {}
  int32_t open(const MediaStreamFormat& format, MediaOutputInfo* output) override {
    if (!opens_) return 0;
    output->audio.sampleRate = 44100;
    output->audio.channels = 2;
    output->audio.bytesPerSample = 2;
    listener_ = format.listener;
    return 1;
  }
  int32_t submitPacket(MediaSample* sample, int32_t) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (!pcm_.empty()) return 0;
    pcm_.assign(sample->payload.begin(), sample->payload.end());
    time_ = int32_t(sample->time);
    sample->release();
    ++taken;
    return 1;
  }
  int32_t changeFormat(const MediaStreamFormat&, MediaOutputInfo*) override { return 1; }
  void seek(int32_t milliseconds) override { seeks.push_back(milliseconds); }
  int32_t readAudio(PcmRequest* request) override {
    std::lock_guard<std::mutex> hold(lock_);
    request->length = 0;
    if (primed_ > 0) {
      const int32_t n = std::min(primed_, request->capacity);
      std::fill(request->data, request->data + n, uint8_t(0));
      primed_ -= n;
      request->length = n;
      return 1;
    }
    if (pcm_.empty()) return 0;
    const int32_t n = std::min(int32_t(pcm_.size()), request->capacity);
    std::copy(pcm_.begin(), pcm_.begin() + n, request->data);
    pcm_.erase(pcm_.begin(), pcm_.begin() + n);
    request->length = n;
    request->time = time_;
    return 1;
  }

  std::atomic<int> taken{0};
  std::vector<int32_t> seeks;

 private:
  bool opens_;
  int32_t primed_;
  MediaComponentListener* listener_ = nullptr;
  std::mutex lock_;
  std::vector<uint8_t> pcm_;
  int32_t time_ = 0;
};

// Video: every kind-9 packet gives one frame at its time (a 16 x 16 image from the allocator). A packet
// whose payload's second byte is `failOn` is refused with error `failCode`; `busy` refuses without one.
class FakeVideo : public FakeComponent {
 public:
  int32_t open(const MediaStreamFormat& format, MediaOutputInfo*) override {
    format_ = format;
    return opens ? 1 : 0;
  }
  int32_t submitPacket(MediaSample* sample, int32_t) override {
    std::lock_guard<std::mutex> hold(lock_);
    ++offers;
    if (busy || frames_.size() >= 4) return 0;
    if (sample->payload.size() >= 2 && sample->payload[1] == failOn) {
      if (format_.listener) format_.listener->reportError(9, failCode);
      return 0;
    }
    received.push_back(sample->payload.size() >= 2 ? sample->payload[1] : -1);
    if (sample->kind == MediaSample::kKindVideo) {
      DecodedFrame frame;
      frame.time = sample->time;
      frame.width = 16;
      frame.height = 16;
      if (format_.allocator) frame.image = format_.allocator->createImage(16, 16);
      frames_.push_back(frame);
    }
    sample->release();
    return 1;
  }
  void seek(int32_t milliseconds) override {
    std::lock_guard<std::mutex> hold(lock_);
    seeks.push_back(milliseconds);
    for (DecodedFrame& f : frames_) format_.allocator->takeBack(f);
    frames_.clear();
  }
  int32_t getFrame(int32_t, DecodedFrame* record, bool) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (frames_.empty()) return 0;
    *record = frames_.front();
    frames_.pop_front();
    return 1;
  }
  void releaseFrame(DecodedFrame* record) override {
    ++released;
    if (format_.allocator) format_.allocator->takeBack(*record);
  }
  ~FakeVideo() override {
    for (DecodedFrame& f : frames_) format_.allocator->takeBack(f);
  }

  std::atomic<bool> opens{true};
  std::atomic<bool> busy{false};
  int failOn = -1;
  int32_t failCode = 3;
  std::atomic<int> offers{0};
  std::atomic<int> released{0};
  std::vector<int> receivedTypes() {
    std::lock_guard<std::mutex> hold(lock_);
    return received;
  }
  std::vector<int32_t> seekTimes() {
    std::lock_guard<std::mutex> hold(lock_);
    return seeks;
  }

 private:
  std::mutex lock_;
  std::vector<int> received;  // the payloads' second bytes (the AVC packet type)
  std::vector<int32_t> seeks;
  MediaStreamFormat format_;
  std::deque<DecodedFrame> frames_;
};

class TestPlayer : public testdecode::TestOwner {
 public:
  MediaComponent* createAudioComponent() override {
    if (!hasAudio) return nullptr;
    lastAudio = new FakeAudio(audioOpens, primed);
    return lastAudio;
  }
  void prepareGpuContext() override {
    gpuThread = std::this_thread::get_id();
    ++gpuPrepared;
  }
  bool hasAudio = true;
  bool audioOpens = true;
  int32_t primed = 0;
  FakeAudio* lastAudio = nullptr;
  std::atomic<int> gpuPrepared{0};
  std::thread::id gpuThread;  // written before the count
};

class TestProvider : public ComponentProvider {
 public:
  MediaComponent* createComponent(int32_t video, int32_t audio) override {
    asked.push_back({video, audio});
    return make ? make() : nullptr;
  }
  std::function<MediaComponent*()> make;
  std::vector<std::pair<int32_t, int32_t>> asked;
};

}  // namespace testengine
