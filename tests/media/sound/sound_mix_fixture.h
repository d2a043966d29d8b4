// The mixer under test: a device that keeps what it is given, sound definitions over sample data, a player
// host with the flags the mixer reads, and fed channels over a scripted feeder.
#pragma once

#include <cstring>
#include <functional>
#include <vector>

#include "media/sound/sound_formats.h"
#include "media/sound/sound_mix.h"
#include "player/movie/stream/movie_buffer.h"
#include "player/movie/swf/swf_data_ref.h"
#include "player/movie/timeline/character_def.h"
#include "tests/support/movie_test_env.h"

namespace coreplayer::testing {

// Keeps a copy of each submitted buffer.
class RecordingDevice final : public SoundMix {
 public:
  bool deviceOpen(uint32_t*) override {
    open_ = openable;
    ++opens;
    return open_;
  }
  void deviceClose() override { open_ = false; }
  void queryFormat(uint32_t* format, int32_t* count, int32_t* bytes) override {
    *format = 0xF;
    *count = 2;
    *bytes = 4096;
  }
  bool isOpen() const override { return open_; }
  void submitBuffer(MixBuffer* b) override {
    const auto* s = reinterpret_cast<const int16_t*>(b->data);
    submitted.emplace_back(s, s + b->length / 2);
    bufferSubmitted(b->index, 0);
  }
  // One mixing pass of buffer index, as the device's thread runs it.
  const std::vector<int16_t>& pass(int index = 0) {
    host::CriticalSectionLock guard(lock());
    fillBuffer(index, false);
    return submitted.back();
  }
  // A channel joins without admission (as one admitted while another still waited for its sweep).
  void join(CSoundChannel* c) {
    c->prepare(this);
    linkChannel(c);
  }
  bool openable = true;
  int opens = 0;
  std::vector<std::vector<int16_t>> submitted;

 private:
  bool open_ = false;
};

class SoundHost : public tarro::testing::RecordingHost {
 public:
  bool soundPaused() const override { return paused; }
  bool soundMuted() const override { return muted; }
  SoundXform soundTransform() const override { return transform; }
  std::unique_ptr<SoundDecompressor> createSoundDecompressor(uint32_t format) override {
    return coreplayer::createSoundDecompressor(format);
  }
  void noteSoundActive(bool active) override { activity += active ? 1 : -1; }
  coreplayer::ScriptPlayer* rootMovie() const override { return root; }
  coreplayer::ScriptPlayer* root = nullptr;
  bool paused = false;
  bool muted = false;
  SoundXform transform;
  int activity = 0;
};

// A sound definition over its own bytes (16-bit stereo 44.1 kHz PCM unless told otherwise).
struct SoundDefinition {
  explicit SoundDefinition(std::vector<int16_t> samples, uint32_t format = 0x0F) {
    bytes.resize(1 + samples.size() * 2);
    std::memcpy(bytes.data() + 1, samples.data(), samples.size() * 2);
    block.data = bytes.data();
    block.length = static_cast<int32_t>(bytes.size());
    block.refCount = 1;
    def.kind = kSoundChar;
    def.kindData.sound.format = format;
    def.kindData.sound.sampleCount =
        static_cast<uint32_t>(samples.size() * 2 / soundformat::bytesPerFrame(format));
    def.heldData = &block;
    def.filePosition = 1;
    def.dataLength = static_cast<int32_t>(samples.size() * 2);
  }
  // A run of frames of one stereo value.
  static std::vector<int16_t> constant(int frames, int16_t left, int16_t right) {
    std::vector<int16_t> s;
    for (int i = 0; i < frames; ++i) {
      s.push_back(left);
      s.push_back(right);
    }
    return s;
  }
  std::vector<uint8_t> bytes;
  SwfDataRef block;
  CharacterDef def;
};

// A sound definition whose bytes lie in a growing movie buffer, as a loading movie's sounds do; `grow`
// moves them (the old bytes are freed) as the next chunk of the movie would.
struct LoadingSoundDefinition {
  LoadingSoundDefinition(const std::vector<uint8_t>& data, uint32_t format, int32_t frames)
      : block(createMovieBuffer(static_cast<int64_t>(data.size()) + 1, nullptr)) {
    std::memcpy(movieBytes(block) + 1, data.data(), data.size());
    block->length = static_cast<int32_t>(data.size()) + 1;
    def.kind = kSoundChar;
    def.kindData.sound.format = format;
    def.kindData.sound.sampleCount = static_cast<uint32_t>(frames);
    def.heldData = block;
    def.filePosition = 1;
    def.dataLength = static_cast<int32_t>(data.size());
  }
  ~LoadingSoundDefinition() { SwfDataRef::release(block); }
  LoadingSoundDefinition(const LoadingSoundDefinition&) = delete;
  LoadingSoundDefinition& operator=(const LoadingSoundDefinition&) = delete;
  void grow(host::CriticalSection* readers) {
    resizeMovieBuffer(block, int64_t{block->capacity} * 2, readers);
  }
  SwfDataRef* block;
  CharacterDef def;
};

class MixFixture {
 public:
  MixFixture() { mix.init(); }
  ~MixFixture() { mix.removeAllChannels(); }
  // A new event channel of the sound; the caller's reference is dropped once the mixer has it.
  CSoundChannel* channel(SoundDefinition& sound, SoundHost* owner = nullptr) {
    CSoundChannel* c = CSoundChannel::create(env.gc(), owner ? owner : &host, nullptr);
    c->sound = &sound.def;
    return c;
  }
  bool start(CSoundChannel* c, int32_t version = 10) {
    const bool started = mix.startChannel(c, version);
    c->release();
    return started;
  }
  int count() {
    int n = 0;
    for (CSoundChannel* c = mix.channels(); c; c = c->next) ++n;
    return n;
  }

  SoundHost host;
  tarro::testing::MovieTestEnv env;
  RecordingDevice mix;
};

}  // namespace coreplayer::testing
