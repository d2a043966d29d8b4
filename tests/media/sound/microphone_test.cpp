// The microphone's capture engine: its settings' rules, the input device's chunks, the frame steps (gain,
// activity, silence), the encoders and delivery, and the whole road from a tone source through the capture
// thread to a publishing stream's messages on the virtual clock.
#include "media/sound/platform_microphone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <speex/speex.h>

#include "media/codecs/g711.h"
#include "media/codecs/nellymoser.h"
#include "media/sound/audio_session.h"
#include "media/sound/microphone_input.h"
#include "media/sound/microphone_instance.h"
#include "platform/host/audio/audio_input.h"
#include "platform/host/audio/audio_output.h"
#include "platform/host/audio/audio_session.h"
#include "platform/host/clock.h"
#include "tests/support/movie_test_env.h"

namespace coreplayer {
namespace {

int32_t fixedHash(int32_t) {
  return 7;  // 7 % 3: every noise sample is 1
}

// A publishing stream that keeps what it is sent.
class RecordingStream final : public MicrophoneStreamTarget {
 public:
  explicit RecordingStream(uint32_t id) : id_(id) {}
  bool publishing() const override { return true; }
  uint32_t streamId() const override { return id_; }
  void sendAudio(std::unique_ptr<RtmpMessage> m) override {
    std::lock_guard<std::mutex> guard(lock);
    sent.push_back(std::move(m));
  }
  void setLastAudioTime(int32_t ms) override { lastAudioTime = ms; }
  std::vector<std::unique_ptr<RtmpMessage>> take() {
    std::lock_guard<std::mutex> guard(lock);
    return std::move(sent);
  }
  std::mutex lock;
  std::vector<std::unique_ptr<RtmpMessage>> sent;
  std::atomic<int32_t> lastAudioTime{0};

 private:
  uint32_t id_;
};

std::unique_ptr<PlatformMicrophone> engine(host::CTGlobals* globals = nullptr) {
  return std::make_unique<PlatformMicrophone>(globals, 0, "iOSMicrophone", 50, false, fixedHash);
}

// A tone source on the virtual clock, and platform globals for the engines' devices.
class MicrophoneDevices {
 public:
  MicrophoneDevices() : clock_(0) {
    resetAudioSession();
    host::AudioOutput::select({host::AudioSinkKind::kPaced, {}});
    host::AudioInput::select({host::AudioInputKind::kTone, 400, {}});
  }
  ~MicrophoneDevices() {
    host::AudioInput::select({});
    host::AudioOutput::select({});
    resetAudioSession();
  }
  tarro::testing::MovieTestEnv env;

 private:
  host::ScopedVirtualClock clock_;

 public:
  host::CTGlobals globals{host::GlobalsOptions{}};
};

TEST(PlatformMicrophone, ANewEngineAndItsSettingsRules) {
  std::unique_ptr<PlatformMicrophone> e = engine();
  EXPECT_EQ(e->codec(), "nellymoser");
  EXPECT_EQ(e->rate(), 8);
  EXPECT_EQ(e->pendingFormat(), 0x52);
  EXPECT_EQ(e->samplesPerFrame(), 256);
  EXPECT_EQ(e->framesPerPacket(), 2);
  EXPECT_EQ(e->encodeQuality(), 6);
  EXPECT_EQ(e->noiseSuppressionLevel(), -30);
  EXPECT_TRUE(e->enableVAD());
  EXPECT_EQ(e->silenceLevel(), 10);
  EXPECT_EQ(e->silenceTimeout(), 2000);
  EXPECT_EQ(e->activity(), -1);
  EXPECT_EQ(e->currentFormat(), 0x66) << "the fallback format of 11 kHz";
  EXPECT_EQ(e->gainFactor(), 1.0f);

  struct Rate {
    const char* codec;
    int32_t asked, rate, format;
  };
  for (const Rate& r :
       {Rate{"nellymoser", 12, 16, 0x42}, Rate{"nellymoser", 9, 11, 0x66}, Rate{"nellymoser", 0, 5, 0x62},
        Rate{"nellymoser", 22, 22, 0x6A}, Rate{"nellymoser", 45, 44, 0x6E}, Rate{"pcmu", 44, 8, 0x82},
        Rate{"pcma", 5, 8, 0x72}, Rate{"speex", 22, 16, 0xB2}}) {
    std::unique_ptr<PlatformMicrophone> m = engine();
    EXPECT_EQ(m->setCodec(r.codec), 0);
    m->setRate(r.asked);
    EXPECT_EQ(m->rate(), r.rate) << r.codec << " " << r.asked;
    EXPECT_EQ(m->pendingFormat(), r.format) << r.codec << " " << r.asked;
  }

  EXPECT_EQ(e->setCodec("mp3"), 1);
  EXPECT_EQ(e->codec(), "nellymoser");
  e->setFramesPerPacket(20);
  EXPECT_EQ(e->framesPerPacket(), 2) << "no frames per packet for Nellymoser";
  EXPECT_EQ(e->setCodec("SPEEX"), 0);
  EXPECT_EQ(e->codec(), "speex");
  EXPECT_EQ(e->rate(), 16);
  e->setEncodeQuality(12);
  e->setNoiseSuppressionLevel(5);
  EXPECT_EQ(e->encodeQuality(), 10);
  EXPECT_EQ(e->noiseSuppressionLevel(), 0);
  EXPECT_EQ(e->setCodec("pcma"), 0);
  e->setFramesPerPacket(20);
  EXPECT_EQ(e->framesPerPacket(), 8);
  EXPECT_EQ(e->pendingFormat(), 0x72);

  e->setSilenceLevel(150, -5);
  EXPECT_EQ(e->silenceLevel(), 100);
  EXPECT_EQ(e->silenceTimeout(), 0);
  e->setSilenceLevel(20, -1);
  EXPECT_EQ(e->silenceTimeout(), 2000);
  e->setGain(100);
  EXPECT_EQ(e->gainFactor(), 10.0f);
  e->setGain(0.0005);
  EXPECT_EQ(e->gain(), 0);
  EXPECT_EQ(e->gainFactor(), 0);
  e->setUseEchoSuppression(true, false);
  EXPECT_TRUE(e->useEchoSuppression()) << "from the settings while no script set it";
  e->setUseEchoSuppression(false, true);
  e->setUseEchoSuppression(true, false);
  EXPECT_FALSE(e->useEchoSuppression()) << "the script's value stays";
}

TEST(PlatformMicrophone, GainActivityAndSilenceOfAFrame) {
  std::unique_ptr<PlatformMicrophone> e = engine();
  e->allocateSampleBuffer(512);
  const auto fill = [&](int16_t value) {
    for (int i = 0; i < 256; ++i) e->sampleBuffer()[i] = int16_t(i % 2 ? -value : value);
  };
  // Gain 100 multiplies by ten, saturating.
  e->setGain(100);
  fill(4000);
  EXPECT_TRUE(e->processFrame(0, 16384, 1));
  EXPECT_EQ(e->sampleBuffer()[0], 32767);
  EXPECT_EQ(e->sampleBuffer()[1], -32768);
  EXPECT_FLOAT_EQ(e->activity(), (128 * 32767.0f + 128 * 32768.0f) / 256);
  EXPECT_FALSE(e->silent());

  struct Case {
    double level;
    int16_t value;
    bool silent;
  };
  // Level 0 never reports silence; level 100 needs a mean absolute sample of 16384.
  for (const Case& c : {Case{0, 0, false}, Case{100, 16383, true}, Case{100, 16384, false}}) {
    std::unique_ptr<PlatformMicrophone> m = engine();
    m->allocateSampleBuffer(512);
    m->setSilenceLevel(c.level, 0);
    // A loud frame first, then the frame under test after the timeout of 0 ms.
    for (int i = 0; i < 256; ++i) m->sampleBuffer()[i] = 32767;
    m->processFrame(0, 16384, 1);
    for (int i = 0; i < 256; ++i) m->sampleBuffer()[i] = c.value;
    EXPECT_EQ(m->processFrame(10, 16384, 1), !c.silent) << c.level << " " << c.value;
    EXPECT_EQ(m->silent(), c.silent) << c.level << " " << c.value;
  }
}

TEST(IOSMicrophoneInput, BytesAreCutIntoChunksOfOneFrame) {
  resetAudioSession();
  IOSMicrophoneInput input(nullptr);
  // open() with no input source fails, but leaves the chunk size set for the callback's work.
  EXPECT_FALSE(input.open(512));
  std::vector<uint8_t> bytes(768);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i);
  input.takeBytes(bytes.data(), 768);
  EXPECT_EQ(input.filledChunks(), 1);
  EXPECT_EQ(input.bytesInProgress(), 256u);
  input.takeBytes(bytes.data(), 256);
  EXPECT_EQ(input.filledChunks(), 2);
  EXPECT_EQ(input.bytesInProgress(), 0u);
  uint8_t frame[512];
  bool got = false, voice = true;
  EXPECT_TRUE(input.read(frame, &got, &voice));
  EXPECT_TRUE(got);
  EXPECT_FALSE(voice);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(frame[i], uint8_t(i));
  EXPECT_TRUE(input.read(frame, &got, &voice));
  EXPECT_TRUE(got);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(frame[i], uint8_t(512 + i));
  for (int i = 256; i < 512; ++i) ASSERT_EQ(frame[i], uint8_t(i - 256));
  // Nothing waiting: no data, and the loop goes on.
  EXPECT_TRUE(input.read(frame, &got, &voice));
  EXPECT_FALSE(got);
}

TEST(PlatformMicrophone, EncodersFrameTheirMessages) {
  struct Case {
    const char* codec;
    int32_t framesPerPacket;
    uint8_t byte;
    uint32_t length;
  };
  MicrophoneDevices devices;
  for (const Case& c :
       {Case{"nellymoser", 2, 0x52, 65}, Case{"pcmu", 2, 0x82, 161}, Case{"pcma", 1, 0x72, 81}}) {
    std::unique_ptr<PlatformMicrophone> e = engine(&devices.globals);
    e->setCodec(c.codec);
    e->setFramesPerPacket(c.framesPerPacket);
    ASSERT_TRUE(e->open());
    EXPECT_EQ(e->captureFormat(), c.byte);
    const int32_t samples = e->samplesPerFrame();
    for (int32_t i = 0; i < samples; ++i) e->sampleBuffer()[i] = int16_t(8000 * std::sin(i * 0.3));
    MicrophoneInstance instance(e.get());
    RecordingStream stream(5);
    instance.attachStream(&stream);
    e->encodeFrame(40);
    std::vector<std::unique_ptr<RtmpMessage>> sent = stream.take();
    ASSERT_EQ(sent.size(), 1u) << c.codec;
    EXPECT_EQ(sent[0]->length(), c.length) << c.codec;
    EXPECT_EQ(sent[0]->payload()[0], c.byte) << c.codec;
    EXPECT_EQ(sent[0]->type(), 8);
    EXPECT_EQ(sent[0]->timestamp(), 40u);
    EXPECT_EQ(sent[0]->streamId(), 5u);
    EXPECT_EQ(stream.lastAudioTime, 40);
    if (c.byte == 0x82)
      for (int32_t i = 0; i < 160; ++i)
        ASSERT_EQ(sent[0]->payload()[1 + i], linearToMulaw(e->sampleBuffer()[i]));
    instance.detachStream(&stream);
    e->close();
  }
}

TEST(PlatformMicrophone, ADigitallySilentSpeexFrameIsSentAsTheNoiseFrame) {
  MicrophoneDevices devices;
  std::unique_ptr<PlatformMicrophone> e = engine(&devices.globals);
  e->setCodec("speex");
  e->setFramesPerPacket(1);
  e->setNoiseSuppressionLevel(0);  // no preprocessor run: the frame is the input's
  ASSERT_TRUE(e->open());
  EXPECT_EQ(e->samplesPerFrame(), 320);
  MicrophoneInstance instance(e.get());
  RecordingStream stream(1);
  instance.attachStream(&stream);
  e->encodeFrame(0);
  std::vector<std::unique_ptr<RtmpMessage>> sent = stream.take();
  ASSERT_EQ(sent.size(), 1u);
  // The same bits as a fresh wideband encoder gives for the noise frame.
  void* encoder = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
  spx_int32_t quality = 6, vad = 1;
  speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
  speex_encoder_ctl(encoder, SPEEX_SET_VAD, &vad);
  SpeexBits bits;
  speex_bits_init(&bits);
  std::vector<int16_t> noise(e->noiseFrame(), e->noiseFrame() + 320);
  EXPECT_EQ(noise[0], 1);
  speex_encode_int(encoder, noise.data(), &bits);
  std::vector<uint8_t> expected(size_t(speex_bits_nbytes(&bits)));
  speex_bits_write(&bits, reinterpret_cast<char*>(expected.data()), int(expected.size()));
  speex_bits_destroy(&bits);
  speex_encoder_destroy(encoder);
  ASSERT_EQ(sent[0]->length(), expected.size() + 1);
  EXPECT_EQ(sent[0]->payload()[0], 0xB2);
  EXPECT_EQ(std::vector<uint8_t>(sent[0]->payload() + 1, sent[0]->payload() + sent[0]->length()), expected);
  instance.detachStream(&stream);
  e->close();
}

TEST(PlatformMicrophone, TwoPublishingStreamsTheFirstGetsACopyTheSecondTheMessage) {
  std::unique_ptr<PlatformMicrophone> e = engine();
  MicrophoneInstance instance(e.get());
  RecordingStream a(3), b(4);
  instance.attachStream(&a);
  instance.attachStream(&b);
  std::unique_ptr<RtmpMessage> m = RtmpMessage::create(4);
  m->append("\x52xyz", 4);
  const RtmpMessage* original = m.get();
  e->deliver(std::move(m), 70);
  std::vector<std::unique_ptr<RtmpMessage>> toA = a.take(), toB = b.take();
  ASSERT_EQ(toA.size(), 1u);
  ASSERT_EQ(toB.size(), 1u);
  EXPECT_NE(toA[0].get(), original);
  EXPECT_EQ(toB[0].get(), original);
  EXPECT_EQ(toA[0]->streamId(), 3u);
  EXPECT_EQ(toB[0]->streamId(), 4u);
  EXPECT_EQ(toA[0]->length(), 4u) << "no trailer without a script object";
  instance.detachStream(&a);
  instance.detachStream(&b);
}

// A tone source through the capture thread on the virtual clock: Nellymoser 8 kHz messages of one frame,
// 32 ms apart, that decode back to the tone; the thread starts only with demand.
TEST(PlatformMicrophone, AToneIsCapturedEncodedAndPublishedAsTheClockMoves) {
  MicrophoneDevices devices;
  {
    std::unique_ptr<PlatformMicrophone> e = engine(&devices.globals);
    e->setSilenceLevel(0, 2000);
    MicrophoneInstance instance(e.get());
    EXPECT_FALSE(e->captureThread().isRunning());
    RecordingStream stream(1);
    instance.attachStream(&stream);
    EXPECT_TRUE(e->captureThread().isRunning());
    const auto settle = [] {
      while (host::VirtualClock::timeHeld()) std::this_thread::yield();
    };
    // The device opens on the capture thread.
    while (!e->device()) std::this_thread::yield();
    settle();
    EXPECT_EQ(audioSessionState().activeMicrophoneInputs, 1);
    for (int i = 0; i < 64; ++i) {
      host::VirtualClock::advanceBy(5 * host::kNanosPerMilli);
      settle();
    }
    std::vector<std::unique_ptr<RtmpMessage>> sent = stream.take();
    // 320 ms at 8 kHz: ten frames of 256 samples.
    ASSERT_EQ(sent.size(), 10u);
    nellymoser::NellyCodecHandle* decoder = nullptr;
    ASSERT_EQ(nellymoser::createDecoder(&decoder), 0);
    std::vector<double> decoded;
    for (size_t k = 0; k < sent.size(); ++k) {
      ASSERT_EQ(sent[k]->length(), 65u);
      EXPECT_EQ(sent[k]->payload()[0], 0x52);
      // 32 ms a frame, stamped as it is read (the sink's pass comes every 5 ms).
      if (k > 0) EXPECT_GE(sent[k]->timestamp() - sent[k - 1]->timestamp(), 32u) << k;
      if (k > 0) EXPECT_LE(sent[k]->timestamp() - sent[k - 1]->timestamp(), 37u) << k;
      int16_t pcm[256];
      nellymoser::NellyBlockParams p;
      p.samples = pcm;
      p.bits = sent[k]->payload() + 1;
      p.size = 64;
      ASSERT_EQ(nellymoser::nellyDecoderEntry(decoder, &p), 0);
      decoded.insert(decoded.end(), pcm, pcm + 256);
    }
    nellymoser::destroyDecoder(&decoder);
    // The decoded signal is the tone, a little delayed by the codec: the best normalised correlation over a
    // few periods of lag.
    double best = 0;
    for (size_t lag = 0; lag < 60; ++lag) {
      double cross = 0, tone2 = 0, pcm2 = 0;
      for (size_t n = 256; n + lag < decoded.size(); ++n) {
        const double tone = std::sin(2 * M_PI * 400 * double(n) / 8000);
        cross += tone * decoded[n + lag];
        tone2 += tone * tone;
        pcm2 += decoded[n + lag] * decoded[n + lag];
      }
      best = std::max(best, cross / std::sqrt(tone2 * pcm2));
    }
    EXPECT_GT(best, 0.9);
    instance.detachStream(&stream);
    EXPECT_FALSE(e->captureThread().isRunning()) << "no demand left";
    EXPECT_EQ(audioSessionState().activeMicrophoneInputs, 0);
    EXPECT_EQ(e->activity(), -1);
  }
}

}  // namespace
}  // namespace coreplayer
