// The stream audio player and its speaker over the paced sink under the virtual clock: the latency estimate,
// prebuffering and unmuting, dropping when too much is buffered, the speaker's buffers and silence, the
// jitter buffer's pull with concealment, and what reaches the sink, alike on two runs.
#include "media/sound/stream_audio_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <speex/speex.h>

#include "media/codecs/g711.h"
#include "media/codecs/nellymoser.h"
#include "media/sound/aac_decompressor.h"
#include "media/sound/audio_session.h"
#include "media/sound/sound_formats.h"
#include "net/rtmp/rtmp_message.h"
#include "platform/host/audio/audio_output.h"
#include "platform/host/clock.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/flv_tags.h"
#include "tests/support/movie_test_env.h"

namespace coreplayer {
namespace {

constexpr uint8_t kPcmStereo44 = 0x3F;
constexpr uint8_t kAlaw8k = 0x72;
constexpr uint8_t kSpeex = 0xB2;

std::unique_ptr<RtmpMessage> audioMessage(uint8_t formatByte, const std::vector<uint8_t>& data,
                                          uint32_t time) {
  std::unique_ptr<RtmpMessage> m = RtmpMessage::create(uint32_t(data.size() + 1));
  m->setType(8);
  m->append(&formatByte, 1);
  if (!data.empty()) m->append(data.data(), uint32_t(data.size()));
  m->setTimestamp(time);
  return m;
}

std::unique_ptr<RtmpMessage> emptyMessage(uint32_t time) {
  std::unique_ptr<RtmpMessage> m = RtmpMessage::create(0);
  m->setType(8);
  m->setTimestamp(time);
  return m;
}

// `ms` of 44.1 kHz stereo PCM whose left samples count up from `first` and whose right are their negation.
std::vector<uint8_t> pcmData(int32_t ms, int16_t first) {
  std::vector<uint8_t> bytes;
  for (int32_t i = 0; i < ms * 441 / 10; ++i) {
    const int16_t l = int16_t(first + i), r = int16_t(-l);
    for (int16_t v : {l, r}) {
      bytes.push_back(uint8_t(v & 0xFF));
      bytes.push_back(uint8_t((v >> 8) & 0xFF));
    }
  }
  return bytes;
}

// `samples` A-law bytes of a 400 Hz tone at 8 kHz from sample `start`.
std::vector<uint8_t> alawTone(int32_t start, int32_t samples) {
  std::vector<uint8_t> bytes;
  for (int32_t i = start; i < start + samples; ++i)
    bytes.push_back(linearToAlaw(int32_t(8000 * std::sin(2 * M_PI * 400 * i / 8000.0))));
  return bytes;
}

class StreamAudioPlayerTest : public ::testing::Test {
 protected:
  StreamAudioPlayerTest() : clock_(0) {
    resetAudioSession();
    host::AudioOutput::select({host::AudioSinkKind::kPaced, {}});
    host::AudioOutput::startCapture();
  }
  ~StreamAudioPlayerTest() override {
    player.reset();
    host::AudioOutput::select({});
    resetAudioSession();
  }
  void play(int64_t ms) { host::VirtualClock::advanceBy(ms * host::kNanosPerMilli); }

  // The speaker's thread enters the runtime as the mixer's does.
  tarro::testing::MovieTestEnv env;
  host::ScopedVirtualClock clock_;
  SpeakerManager manager;
  std::unique_ptr<StreamAudioPlayer> player = std::make_unique<StreamAudioPlayer>(&manager);
};

TEST(StreamLatencyEstimator, StartsAtItsFloorAndFollowsTheSpreadOfFullSlots) {
  StreamLatencyEstimator e;
  EXPECT_EQ(e.estimate(), 120);
  // Each slot: two messages of 5001 ms whose arrivals spread 500 ms; the second fills the slot.
  for (int slot = 1; slot <= 15; ++slot) {
    e.record(0, 5001, 0);
    e.record(0, 5001, 500);
    const int32_t expected = slot == 15 ? 500 : -1;
    if (slot == 1) {
      // Only the newest slot (weight 987 of 2582) has the spread.
      EXPECT_EQ(e.estimate(), (987 * 500 + (2582 - 987) * 120) / 2582);
    }
    if (expected > 0) EXPECT_EQ(e.estimate(), expected);
  }
  // A talk spurt's end carries the spread into the same slot's next offsets.
  StreamLatencyEstimator carried;
  carried.record(0, 100, 0);
  carried.record(0, 100, 300);
  carried.closeSlot();
  carried.record(0, 100, 1000);
  carried.record(0, 9800, 1200);  // 300 carried + 200 new, the slot full
  EXPECT_EQ(carried.estimate(), (987 * 500 + (2582 - 987) * 120) / 2582);
  // The ceiling.
  StreamLatencyEstimator wide;
  for (int slot = 0; slot < 15; ++slot) {
    wide.record(0, 5001, 0);
    wide.record(0, 5001, 9000);
  }
  EXPECT_EQ(wide.estimate(), 3000);
}

TEST(StreamAudioFormats, RatesPacketSizesAndSpeakerBuffers) {
  struct Case {
    uint8_t byte;
    int32_t dataLength, rate, samples;
  };
  for (const Case& c :
       {Case{kAlaw8k, 160, 8000, 160}, Case{0x82, 80, 8000, 80}, Case{kSpeex, 70, 16000, 320},
        Case{0x52, 64, 8000, 256}, Case{0x42, 0, 16000, 768}, Case{0x6A, 0, 22050, 1024},
        Case{kPcmStereo44, 17640, 44100, 4410}, Case{0x3E, 0, 44100, 1024}, Case{0x16, 0, 11025, 512}}) {
    EXPECT_EQ(StreamAudioPlayer::sampleRateHz(c.byte), c.rate) << int(c.byte);
    EXPECT_EQ(StreamAudioPlayer::samplesPerPacket(c.byte, c.dataLength), c.samples) << int(c.byte);
  }
  // 40 ms of 8 kHz mono G.711, 100 ms of 44.1 kHz stereo PCM.
  EXPECT_EQ(AudioQueueSpeaker::bufferBytes(kAlaw8k), 640);
  EXPECT_EQ(AudioQueueSpeaker::bufferBytes(kPcmStereo44), 17640);
}

TEST(VoiceTranscoder, SpeechAt8And16KilohertzBecomes16BitPcmAt11And22) {
  std::vector<uint8_t> nelly(64);
  for (size_t i = 0; i < nelly.size(); ++i) nelly[i] = uint8_t(i * 37 + 11);
  // One wideband Speex frame of silence.
  std::vector<uint8_t> speexFrame;
  {
    void* encoder = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<int16_t> silence(320, 0);
    speex_encode_int(encoder, silence.data(), &bits);
    speexFrame.resize(size_t(speex_bits_nbytes(&bits)));
    speex_bits_write(&bits, reinterpret_cast<char*>(speexFrame.data()), int(speexFrame.size()));
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
  }
  struct Case {
    uint8_t byte;
    std::vector<uint8_t> data;
    int outByte;  // -1: passes unchanged
    size_t samples;
  };
  const Case cases[] = {{0x52, nelly, 0x06, 352},
                        {0x42, nelly, 0x0A, 352},
                        {kAlaw8k, alawTone(0, 160), 0x06, 220},
                        {0x82, std::vector<uint8_t>(80, 0xFF), 0x06, 110},
                        {kSpeex, speexFrame, 0x0A, 441},
                        {0x62, nelly, -1, 0},
                        {kPcmStereo44, pcmData(10, 0), -1, 0},
                        {0x52, std::vector<uint8_t>(63), -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.byte));
    VoiceTranscoder transcoder;
    std::vector<uint8_t> message{c.byte};
    message.insert(message.end(), c.data.begin(), c.data.end());
    std::vector<uint8_t> out;
    const bool changed = transcoder.transcode({message.data(), uint32_t(message.size()), 0, 1}, &out);
    ASSERT_EQ(changed, c.outByte >= 0);
    if (!changed) continue;
    EXPECT_EQ(out[0], c.outByte);
    EXPECT_EQ(out.size(), 1 + 2 * c.samples);
  }
}

TEST_F(StreamAudioPlayerTest, WithoutNativeVoiceSpeechPlaysAsTranscodedPcm) {
  player->setNativeVoice(false);
  player->feed(*audioMessage(kAlaw8k, alawTone(0, 160), 0));
  EXPECT_EQ(player->format(), 0x06u);
  EXPECT_FALSE(player->isVoiceFormat()) << "decoded as it comes, not through the jitter buffer";
  EXPECT_EQ(player->buffered(), 19) << "220 samples at 11.025 kHz";
}

TEST_F(StreamAudioPlayerTest, PcmIsMutedUntilTheEstimateIsBufferedThenPlaysAsItCame) {
  EXPECT_EQ(player->feed(*audioMessage(kPcmStereo44, pcmData(100, 0), 0)), 100);
  EXPECT_TRUE(player->prebuffering());
  EXPECT_TRUE(player->speaker()->isMuted());
  EXPECT_EQ(player->buffered(), 100);
  // Muted: silence, and the packet is kept.
  play(50);
  for (int16_t s : host::AudioOutput::takeCapture()) ASSERT_EQ(s, 0);
  EXPECT_EQ(player->buffered(), 100);
  host::AudioOutput::startCapture();
  EXPECT_EQ(player->feed(*audioMessage(kPcmStereo44, pcmData(100, 4410), 100)), 100);
  EXPECT_FALSE(player->speaker()->isMuted()) << "200 ms reach the 120 ms estimate";
  play(400);
  const std::vector<int16_t> heard = host::AudioOutput::takeCapture();
  // The two packets, in order, every sample as it came: find the first and check what follows.
  size_t start = 0;
  while (start + 1 < heard.size() && !(heard[start] == 1 && heard[start + 1] == -1)) start += 2;
  ASSERT_LT(start + 2 * 8820, heard.size() + 1) << "the packets were heard";
  EXPECT_EQ(heard[start - 2], 0);
  for (int32_t i = 0; i < 8819; ++i) {
    ASSERT_EQ(heard[start + 2 * size_t(i)], int16_t(i + 1)) << i;
    ASSERT_EQ(heard[start + 2 * size_t(i) + 1], int16_t(-(i + 1))) << i;
  }
  EXPECT_EQ(player->buffered(), 0) << "every packet came back";
  EXPECT_TRUE(player->prebuffering()) << "a drained stream buffers again";
}

// What is heard is known once the speaker has taken a packet: not while muted, nor before it took the first;
// then the stream time of the packet it took last and the time since (an empty packet it gives back counts
// for nothing); a drained player knows nothing until it takes its next packet.
TEST_F(StreamAudioPlayerTest, TheHeardPositionIsThatOfAPacketTheSpeakerTook) {
  int32_t heard = -1;
  player->feed(*audioMessage(kPcmStereo44, pcmData(100, 0), 5000));
  EXPECT_FALSE(player->heardPosition(&heard)) << "muted";
  for (uint32_t t = 5100; t < 6000; t += 100) player->feed(*audioMessage(kPcmStereo44, pcmData(100, 0), t));
  ASSERT_FALSE(player->speaker()->isMuted());
  int32_t waited = 0;
  for (; waited < 1000 && !player->heardPosition(&heard); waited += 10) play(10);
  ASSERT_LT(waited, 1000) << "the speaker took a packet";
  EXPECT_GE(heard, 5000);
  EXPECT_LT(heard, 6000);
  const int32_t first = heard;
  // A packet the speaker gives back with nothing in it (a pull that found nothing) changes nothing.
  player->releasePacket(player->takePacket(64));
  play(50);
  ASSERT_TRUE(player->heardPosition(&heard));
  EXPECT_GE(heard, first + 50) << "and on with the clock";
  for (waited = 0; waited < 2000 && player->buffered() > 0; waited += 10) play(10);
  ASSERT_EQ(player->buffered(), 0);
  EXPECT_FALSE(player->heardPosition(&heard)) << "drained";
}

// Which transform a packet takes: the stream's own, else a looped-back microphone's trailer (cut off before
// decoding), else the display chain's; then the player's global one.
TEST_F(StreamAudioPlayerTest, PacketsTakeTheStreamsTheTrailersOrTheChainsTransformThenTheGlobalOne) {
  const SoundXform half{50}, fifth{20};
  struct Case {
    const char* what;
    const SoundXform* own;
    int32_t trailerVolume;  // 0: an ordinary stream id, no trailer
    const SoundXform* chain;
    const SoundXform* global;
    int32_t percent;
  };
  const Case cases[] = {{"nothing", nullptr, 0, nullptr, nullptr, 100},
                        {"the stream's own over the trailer and the chain", &half, 40, &fifth, nullptr, 50},
                        {"the trailer over the chain", nullptr, 40, &fifth, nullptr, 40},
                        {"the chain", nullptr, 0, &fifth, nullptr, 20},
                        {"the trailer, then the global", nullptr, 40, &fifth, &half, 20},
                        {"the global alone", nullptr, 0, nullptr, &half, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player = std::make_unique<StreamAudioPlayer>(&manager);
    host::AudioOutput::startCapture();
    for (int m = 0; m < 2; ++m) {
      std::vector<uint8_t> bytes{kPcmStereo44};
      const std::vector<uint8_t> pcm = pcmData(100, int16_t(1000 + 4410 * m));
      bytes.insert(bytes.end(), pcm.begin(), pcm.end());
      uint32_t streamId = 1;
      if (c.trailerVolume) {
        const int32_t trailer[5] = {c.trailerVolume, 100, 0, 0, 100};
        const auto* t = reinterpret_cast<const uint8_t*>(trailer);
        bytes.insert(bytes.end(), t, t + sizeof trailer);
        streamId = StreamAudioPlayer::kLoopbackStreamId;
      }
      EXPECT_EQ(player->feed({bytes.data(), uint32_t(bytes.size()), uint32_t(100 * m), streamId},
                             StreamAudioContext{.own = c.own, .chain = c.chain, .global = c.global}),
                100)
          << "the trailer is not played as audio";
    }
    play(400);
    const std::vector<int16_t> heard = host::AudioOutput::takeCapture();
    size_t start = 0;
    while (start < heard.size() && heard[start] == 0) start += 2;
    ASSERT_LE(start + 2 * 8820, heard.size());
    for (int32_t i = 0; i < 8820; ++i) {
      ASSERT_EQ(heard[start + 2 * size_t(i)], int16_t((1000 + i) * c.percent / 100)) << i;
      ASSERT_EQ(heard[start + 2 * size_t(i) + 1], int16_t(-(1000 + i) * c.percent / 100)) << i;
    }
  }
}

// AAC from a stream: the player's decoder (the platform's), set up with the stream's configuration record
// before the first raw frame; without either nothing can be decoded.
TEST_F(StreamAudioPlayerTest, AacFramesPlayThroughThePlayersDecoderSetUpWithTheStreamsConfiguration) {
  testaudio::ScratchDir dir;
  const std::string flv = dir.file("aac.flv");
  ASSERT_TRUE(
      testaudio::run("ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.5"
                     " -ac 2 -c:a aac -b:a 64k -flags +bitexact -fflags +bitexact -threads 1 -f flv " +
                     flv));
  std::vector<std::vector<uint8_t>> bodies;  // the AAC tags' bodies: packet type first
  for (const testflv::FlvTag& tag : testflv::flvTags(testaudio::readFile(flv)))
    if (tag.type == 8 && tag.body.size() >= 2 && (tag.body[0] >> 4) == 10) bodies.push_back(tag.body);
  ASSERT_GT(bodies.size(), 10u);
  ASSERT_EQ(bodies[0][1], 0) << "the configuration record first";
  const std::vector<uint8_t> config(bodies[0].begin() + 1, bodies[0].end());
  struct Case {
    bool playersDecoder, configuration, heard;
  };
  for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
    SCOPED_TRACE(::testing::Message() << c.playersDecoder << c.configuration);
    player = std::make_unique<StreamAudioPlayer>(&manager);
    if (c.playersDecoder)
      player->setDecoderFactory([](uint32_t format) -> std::unique_ptr<SoundDecompressor> {
        if (format == kCodecAac << 4) return std::make_unique<AacDecompressor>();
        return createSoundDecompressor(format);
      });
    host::AudioOutput::startCapture();
    StreamAudioContext context;
    if (c.configuration) {
      context.aacConfig = config.data();
      context.aacConfigLength = uint32_t(config.size());
    }
    for (size_t i = 1; i < bodies.size(); ++i) {
      player->feed({bodies[i].data(), uint32_t(bodies[i].size()), uint32_t(23 * (i - 1)), 1}, context);
      play(23);
    }
    play(400);
    int32_t peak = 0;
    for (int16_t s : host::AudioOutput::takeCapture()) peak = std::max(peak, std::abs(int32_t(s)));
    if (c.heard)
      EXPECT_GT(peak, 1000);
    else
      EXPECT_EQ(peak, 0);
  }
}

TEST_F(StreamAudioPlayerTest, TheManagerListsThePlayersAndStopsAndRestartsTheirSpeakers) {
  StreamAudioPlayer other(&manager);
  EXPECT_TRUE(manager.allIdle());
  // The first message of a format starts the player afresh (idle); the next one is playing.
  player->feed(*audioMessage(kPcmStereo44, pcmData(100, 0), 0));
  player->feed(*audioMessage(kPcmStereo44, pcmData(100, 0), 100));
  EXPECT_FALSE(manager.allIdle());
  manager.stopAllOutputs();
  EXPECT_EQ(player->speaker(), nullptr);
  EXPECT_EQ(other.speaker(), nullptr);
  EXPECT_EQ(player->buffered(), 0);
  EXPECT_TRUE(manager.allIdle());
  // Without a speaker a message is not played.
  player->feed(*audioMessage(kPcmStereo44, pcmData(100, 0), 150));
  EXPECT_EQ(player->buffered(), 0);
  manager.restartAllOutputs();
  ASSERT_NE(player->speaker(), nullptr);
  player->feed(*audioMessage(kPcmStereo44, pcmData(100, 0), 200));
  EXPECT_EQ(player->buffered(), 100);
  // The globals keep one manager.
  host::CTGlobals globals{host::GlobalsOptions{}};
  EXPECT_EQ(getSpeakerManager(globals), getSpeakerManager(globals));
}

TEST_F(StreamAudioPlayerTest, AnEmptyMessageWhilePrebufferingUnmutesAtOnce) {
  player->feed(*audioMessage(kPcmStereo44, pcmData(100, 0), 0));
  ASSERT_TRUE(player->speaker()->isMuted());
  player->feed(*emptyMessage(100));
  EXPECT_FALSE(player->speaker()->isMuted());
  EXPECT_TRUE(manager.allIdle());
}

TEST_F(StreamAudioPlayerTest, AudioBeyondTheCeilingIsDroppedDownToTheEstimate) {
  // The stream's format first (a new format starts a slot); then an estimate of 400 ms: every earlier slot
  // spread 400 ms.
  player->feed(*audioMessage(kPcmStereo44, pcmData(100, 0), 0));
  for (int slot = 0; slot < 15; ++slot) {
    player->estimator().record(0, 5001, 0);
    player->estimator().record(0, 5001, 400);
  }
  ASSERT_EQ(player->estimate(), 400);
  // The clock stands, nothing is played: messages buffer (catching up shortens them) up to the ceiling.
  uint32_t time = 100;
  for (int i = 0; i < 60 && player->buffered() < 3000; ++i, time += 100)
    player->feed(*audioMessage(kPcmStereo44, pcmData(100, 0), time));
  const int32_t buffered = player->buffered();
  ASSERT_GE(buffered, 3000);
  // The next message finds 3000 ms buffered: 2600 ms are to go, this message's 100 among them.
  player->feed(*audioMessage(kPcmStereo44, pcmData(100, 0), time));
  EXPECT_EQ(player->skipping(), 2500);
  int dropped = 1;
  while (player->skipping() >= 1 && dropped < 100) {
    time += 100;
    player->feed(*audioMessage(kPcmStereo44, pcmData(100, 0), time));
    ++dropped;
  }
  EXPECT_EQ(dropped * 100, 2600);
  EXPECT_EQ(player->buffered(), buffered) << "nothing of what was dropped was decoded";
}

TEST_F(StreamAudioPlayerTest, AFormatChangeResetsAndSwitchesTheJitterStep) {
  player->feed(*audioMessage(kAlaw8k, alawTone(0, 160), 0));
  EXPECT_EQ(player->jitterStep(), 20);
  EXPECT_TRUE(player->isVoiceFormat());
  player->feed(*audioMessage(kSpeex, std::vector<uint8_t>(40, 0x5A), 20));
  EXPECT_EQ(player->jitterStep(), 10) << "G.711 to Speex";
  player->feed(*audioMessage(kAlaw8k, alawTone(0, 160), 40));
  EXPECT_EQ(player->jitterStep(), 20) << "and back";
  player->feed(*audioMessage(kPcmStereo44, pcmData(10, 0), 60));
  EXPECT_FALSE(player->isVoiceFormat());
  player->setUseJitterBuffer(true);
  EXPECT_TRUE(player->isVoiceFormat());
}

// A G.711 talk spurt with a lost packet in its middle, then nothing: what the sink heard.
std::vector<int16_t> playG711Spurt() {
  std::vector<int16_t> heard;
  tarro::testing::MovieTestEnv env;
  host::ScopedVirtualClock clock(0);
  resetAudioSession();
  host::AudioOutput::select({host::AudioSinkKind::kPaced, {}});
  host::AudioOutput::startCapture();
  {
    StreamAudioPlayer player(nullptr);
    for (int32_t i = 0; i < 30; ++i) {
      if (i != 12) player.feed(*audioMessage(kAlaw8k, alawTone(i * 160, 160), uint32_t(i * 20)));
      host::VirtualClock::advanceBy(20 * host::kNanosPerMilli);
    }
    host::VirtualClock::advanceBy(500 * host::kNanosPerMilli);
    heard = host::AudioOutput::takeCapture();
  }
  host::AudioOutput::select({});
  resetAudioSession();
  return heard;
}

// Nellymoser 8 kHz messages of one block (256 samples, 32 ms) of a 400 Hz tone through the jitter buffer,
// stamped every 32 ms but arriving 12 or 52 ms apart, the 13th lost: what the sink heard.
std::vector<int16_t> playJitteredNellymoser() {
  std::vector<int16_t> tone(256 * 25);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = int16_t(8000 * std::sin(2 * M_PI * 400 * double(i) / 8000));
  std::vector<std::vector<uint8_t>> blocks;
  nellymoser::NellyCodecHandle* encoder = nullptr;
  EXPECT_EQ(nellymoser::createEncoder(&encoder), 0);
  for (size_t b = 0; b < tone.size() / 256; ++b) {
    std::vector<uint8_t> block(64);
    nellymoser::NellyBlockParams p;
    p.samples = tone.data() + b * 256;
    p.bits = block.data();
    p.size = 64;
    EXPECT_EQ(nellymoser::nellyCodecEntry(encoder, &p), 0);
    blocks.push_back(block);
  }
  nellymoser::destroyEncoder(&encoder);
  std::vector<int16_t> heard;
  tarro::testing::MovieTestEnv env;
  host::ScopedVirtualClock clock(0);
  resetAudioSession();
  host::AudioOutput::select({host::AudioSinkKind::kPaced, {}});
  host::AudioOutput::startCapture();
  {
    StreamAudioPlayer player(nullptr);
    player.setUseJitterBuffer(true);
    for (size_t i = 0; i < blocks.size(); ++i) {
      if (i != 12) player.feed(*audioMessage(0x52, blocks[i], uint32_t(i * 32)));
      host::VirtualClock::advanceBy((i % 2 ? 52 : 12) * host::kNanosPerMilli);
    }
    host::VirtualClock::advanceBy(800 * host::kNanosPerMilli);
    heard = host::AudioOutput::takeCapture();
  }
  host::AudioOutput::select({});
  resetAudioSession();
  return heard;
}

// The loudest left sample of each 10 ms of what the sink heard.
std::vector<int> peaksOf(const std::vector<int16_t>& heard) {
  std::vector<int> peaks;
  for (size_t b = 0; b + 882 <= heard.size(); b += 882) {
    int peak = 0;
    for (size_t i = b; i < b + 882; i += 2) peak = std::max(peak, std::abs(int(heard[i])));
    peaks.push_back(peak);
  }
  return peaks;
}

TEST(StreamAudioPlayerSpeech, AG711SpurtPlaysOnThroughALossThenFadesToSilenceAlikeInEveryRun) {
  const std::vector<int16_t> first = playG711Spurt();
  const std::vector<int> peaks = peaksOf(first);
  ASSERT_EQ(peaks.size(), 110u) << "1.1 s at 44.1 kHz";
  const auto loud = [&](size_t b) { return peaks[b] >= 8000; };
  size_t start = 0;
  while (start < peaks.size() && !loud(start)) ++start;
  ASSERT_LT(start, peaks.size()) << "the tone was heard";
  size_t last = peaks.size();
  while (last > start && peaks[last - 1] < 100) --last;
  // Once the jitter buffer has settled (200 ms), the tone goes on without a silent 10 ms until its end; a
  // step that did not come is concealed by a fading copy.
  for (size_t b = start + 20; b < last; ++b) EXPECT_GT(peaks[b], 1000) << b;
  // The end is faded over at most five concealed steps, then silence.
  size_t fading = last;
  while (fading > start && !loud(fading - 1)) --fading;
  EXPECT_GE(last - fading, 2u);
  EXPECT_LE(last - fading, 5u);
  EXPECT_LT(peaks[fading], peaks[fading - 1]) << "the concealed copies fade";
  EXPECT_GE(peaks.size() - last, 30u) << "silence after the spurt";
  EXPECT_EQ(playG711Spurt(), first);
}

// Through the jitter buffer (the stream asks for it), with a block lost: once the jitter buffer has settled
// the tone plays on without a silent 10 ms, the lost block concealed, to its end.
TEST(StreamAudioPlayerSpeech, JitteredNellymoserWithALossPlaysOnAlikeInEveryRun) {
  const std::vector<int16_t> first = playJitteredNellymoser();
  const std::vector<int> peaks = peaksOf(first);
  size_t runStart = 0, runLength = 0;
  for (size_t b = 0; b < peaks.size();) {
    size_t e = b;
    while (e < peaks.size() && peaks[e] > 2000) ++e;
    if (e - b > runLength) {
      runStart = b;
      runLength = e - b;
    }
    b = e + 1;
  }
  // 25 blocks of 32 ms are 80 steps of 10 ms; the lost one (the 13th, 384 ms in) lies inside the run.
  EXPECT_GE(runLength, 60u);
  size_t last = peaks.size();
  while (last > 0 && peaks[last - 1] <= 2000) --last;
  EXPECT_EQ(runStart + runLength, last) << "the run goes on to the tone's end";
  EXPECT_EQ(playJitteredNellymoser(), first);
}

}  // namespace
}  // namespace coreplayer
