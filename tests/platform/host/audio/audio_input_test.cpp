// Input audio queues on the test sources: nothing without a selected input, a tone and a WAV file at the
// queue's own format, paced by the virtual clock through the output sink's pass, whole buffers handed to the
// owner in order; and the WAV reader's refusals.
#include "platform/host/audio/audio_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/host/audio/audio_output.h"
#include "platform/host/audio/audio_queue.h"
#include "platform/host/clock.h"

namespace host {
namespace {

std::vector<uint8_t> wavBytes(int32_t rate, int32_t channels, int32_t bits,
                              const std::vector<int16_t>& samples) {
  std::vector<uint8_t> b;
  const auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  const auto u16 = [&](uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  };
  const uint32_t data = uint32_t(samples.size() * 2);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  u32(36 + data);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16);
  u16(1);
  u16(uint32_t(channels));
  u32(uint32_t(rate));
  u32(uint32_t(rate * channels * 2));
  u16(uint32_t(channels * 2));
  u16(uint32_t(bits));
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  u32(data);
  for (int16_t s : samples) u16(uint16_t(s));
  return b;
}

std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const char* dir = std::getenv("TMPDIR");
  const std::string path = std::string(dir ? dir : "/tmp") + "/" + name + "-" + std::to_string(::getpid());
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

// An input queue with four buffers of `bufferFrames`, each full one recorded and enqueued again.
class InputQueueTest : public ::testing::Test {
 protected:
  InputQueueTest() : clock_(0) { AudioOutput::select({AudioSinkKind::kPaced, {}}); }
  ~InputQueueTest() override {
    if (queue) AudioQueue::dispose(queue);
    AudioInput::select({});
    AudioOutput::select({});
  }
  int32_t open(const AudioInputChoice& choice, AudioFormat format, uint32_t bufferFrames) {
    AudioInput::select(choice);
    const int32_t status = AudioQueue::newInput(format, &InputQueueTest::full, this, &queue);
    if (status != kAudioOk) return status;
    for (int i = 0; i < 4; ++i) {
      AudioQueueBuffer* b = nullptr;
      EXPECT_EQ(queue->allocateBuffer(bufferFrames * uint32_t(format.bytesPerFrame()), &b), kAudioOk);
      EXPECT_EQ(queue->enqueue(b, nullptr), kAudioOk);
    }
    return status;
  }
  static void full(void* user, AudioQueue* q, AudioQueueBuffer* b) {
    auto* self = static_cast<InputQueueTest*>(user);
    const auto* s = reinterpret_cast<const int16_t*>(b->audioData);
    self->buffers.push_back(b->byteSize);
    self->samples.insert(self->samples.end(), s, s + b->byteSize / 2);
    q->enqueue(b, nullptr);
  }
  void advance(int64_t ms) {
    for (int64_t i = 0; i < ms; i += 5) VirtualClock::advanceBy(5 * kNanosPerMilli);
  }

  ScopedVirtualClock clock_;
  AudioQueue* queue = nullptr;
  std::vector<uint32_t> buffers;
  std::vector<int16_t> samples;
};

TEST(AudioInputChoice, ParsesTheSourcesAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool ok;
    AudioInputKind kind;
    double hz;
  };
  for (const Case& c :
       {Case{"none", true, AudioInputKind::kNone, 440}, Case{"sdl", true, AudioInputKind::kSdl, 440},
        Case{"tone", true, AudioInputKind::kTone, 440}, Case{"tone:1000", true, AudioInputKind::kTone, 1000},
        Case{"wav:/x.wav", true, AudioInputKind::kWav, 440}, Case{"tone:0", false, {}, 0},
        Case{"tone:30000", false, {}, 0}, Case{"tone:", false, {}, 0}, Case{"tone:4x", false, {}, 0},
        Case{"wav:", false, {}, 0}, Case{"mic", false, {}, 0}}) {
    AudioInputChoice choice;
    ASSERT_EQ(parseAudioInput(c.text, &choice), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(choice.kind, c.kind) << c.text;
    if (c.kind == AudioInputKind::kTone) EXPECT_EQ(choice.toneHz, c.hz) << c.text;
  }
}

TEST_F(InputQueueTest, WithoutASelectedInputNoQueueIsMade) {
  EXPECT_EQ(open({}, {8000, 1}, 160), kAudioNoDevice);
  EXPECT_EQ(queue, nullptr);
  EXPECT_EQ(open({AudioInputKind::kWav, 440, "/nonexistent.wav"}, {8000, 1}, 160), kAudioNoDevice);
  EXPECT_EQ(queue, nullptr);
}

TEST_F(InputQueueTest, AToneFillsWholeBuffersAsTheClockMovesAndNothingWhileStopped) {
  ASSERT_EQ(open({AudioInputKind::kTone, 500, {}}, {8000, 1}, 160), kAudioOk);
  advance(50);
  EXPECT_TRUE(buffers.empty()) << "nothing before start";
  ASSERT_EQ(queue->start(), kAudioOk);
  advance(100);
  // 100 ms at 8 kHz: five buffers of 160 frames.
  ASSERT_EQ(buffers, std::vector<uint32_t>(5, 320));
  for (size_t n = 0; n < samples.size(); ++n)
    ASSERT_EQ(samples[n], int16_t(std::lround(AudioInputSource::kToneAmplitude *
                                              std::sin(2 * M_PI * 500 * double(n) / 8000))))
        << n;
  queue->stop();
  advance(100);
  EXPECT_EQ(buffers.size(), 5u) << "a stopped queue takes nothing";
}

TEST_F(InputQueueTest, AWavFileComesAtTheQueuesRateAndChannelsThenSilence) {
  // 16 kHz stereo: left counts up by 2 a frame, right is left + 100; 40 ms of it.
  std::vector<int16_t> wav;
  for (int i = 0; i < 640; ++i) {
    wav.push_back(int16_t(2 * i));
    wav.push_back(int16_t(2 * i + 100));
  }
  const std::string path = writeFile("input", wavBytes(16000, 2, 16, wav));
  ASSERT_EQ(open({AudioInputKind::kWav, 440, path}, {8000, 1}, 80), kAudioOk);
  ASSERT_EQ(queue->start(), kAudioOk);
  advance(60);
  std::remove(path.c_str());
  ASSERT_EQ(samples.size(), 480u);
  // Every second source frame, its two sides averaged; silence after the file's 320 frames at 8 kHz.
  for (size_t n = 0; n < 480; ++n) ASSERT_EQ(samples[n], n < 320 ? int16_t(4 * n + 50) : 0) << n;
}

TEST(ReadWav16, RefusesWhatIsNotSixteenBitPcmOfOneOrTwoChannels) {
  const std::vector<int16_t> some(8, 7);
  std::vector<uint8_t> cut = wavBytes(8000, 1, 16, some);
  cut.resize(cut.size() - 4);  // the data chunk says more than the file holds
  std::vector<uint8_t> noFormat = wavBytes(8000, 1, 16, some);
  std::copy_n("junk", 4, noFormat.begin() + 12);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
  };
  const Case cases[] = {{"mono", wavBytes(8000, 1, 16, some), true},
                        {"stereo", wavBytes(44100, 2, 16, some), true},
                        {"8-bit", wavBytes(8000, 1, 8, some), false},
                        {"three channels", wavBytes(8000, 3, 16, std::vector<int16_t>(9, 1)), false},
                        {"cut short", cut, false},
                        {"data before a format", noFormat, false},
                        {"not RIFF", std::vector<uint8_t>(44, 'x'), false},
                        {"empty", {}, false}};
  for (const Case& c : cases) {
    const std::string path = writeFile("wav", c.bytes);
    std::vector<int16_t> samples;
    int32_t rate = 0, channels = 0;
    EXPECT_EQ(readWav16(path, &samples, &rate, &channels), c.ok) << c.name;
    if (c.ok) EXPECT_EQ(samples, some) << c.name;
    std::remove(path.c_str());
  }
}

}  // namespace
}  // namespace host
