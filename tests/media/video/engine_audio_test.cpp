// Sound through the decoder engine: FLV audio tags from ffmpeg submitted in file order to the engine, whose
// audio worker decodes them with the real audio decoding component, read back through `readAudio` and
// compared with libavcodec decoding the same packets: MP3 within 40 dB SNR after alignment and to its last
// frame, 16-bit PCM exact, AAC (the platform player's decompressor) within one step of libavcodec's output
// rounded to 16 bits. Every read is stamped with the time of its first frame on the packets' clock.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/sound/aac_decompressor.h"
#include "media/sound/sound_formats.h"
#include "media/video/decode/audio_decoder_component.h"
#include "media/video/decode/media_decoder_engine.h"
#include "tests/media/video/decode_fixtures.h"
#include "tests/media/video/engine_fakes.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/flv_tags.h"

namespace VexilVideo {
namespace {

// The engine's audio component as the platform player makes it: AAC through its decompressor.
class SoundOwner : public testdecode::TestOwner {
 public:
  MediaComponent* createAudioComponent() override {
    return new AudioDecoderComponent([](uint32_t code) -> std::unique_ptr<coreplayer::SoundDecompressor> {
      if (code == coreplayer::kCodecAac << 4) return std::make_unique<coreplayer::AacDecompressor>();
      return coreplayer::createSoundDecompressor(code);
    });
  }
};

struct AudioTag {
  int64_t time = 0;
  std::vector<uint8_t> body;  // the format byte first
};

// One second of a 1 kHz tone (left) and 500 Hz (right) at 44.1 kHz stereo, written by ffmpeg as an
// audio-only FLV with the codec's options.
std::vector<AudioTag> writeTone(const std::string& name, const std::string& codec) {
  static testaudio::ScratchDir dir;
  const std::string flv = dir.file(name);
  const bool made = testaudio::run(
      "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
      "\"aevalsrc=exprs=0.4*sin(2*PI*1000*t)|0.3*sin(2*PI*500*t):sample_rate=44100:duration=1\" " +
      codec + " -flags +bitexact -fflags +bitexact -threads 1 -f flv " + flv);
  std::vector<AudioTag> tags;
  if (!made) return tags;
  for (const testflv::FlvTag& tag : testflv::flvTags(testaudio::readFile(flv)))
    if (tag.type == 8 && tag.body.size() > 1) tags.push_back({tag.timestamp, tag.body});
  return tags;
}

float floatSample(const AVFrame* frame, int channel, int i) {
  const int channels = frame->ch_layout.nb_channels;
  switch (frame->format) {
    case AV_SAMPLE_FMT_FLTP:
      return reinterpret_cast<const float*>(frame->extended_data[channel])[i];
    case AV_SAMPLE_FMT_FLT:
      return reinterpret_cast<const float*>(frame->data[0])[i * channels + channel];
    case AV_SAMPLE_FMT_S16P:
      return reinterpret_cast<const int16_t*>(frame->extended_data[channel])[i] / 32768.0f;
    case AV_SAMPLE_FMT_S16:
      return reinterpret_cast<const int16_t*>(frame->data[0])[i * channels + channel] / 32768.0f;
    default:
      ADD_FAILURE() << "sample format " << frame->format;
      return 0;
  }
}

// libavcodec's decode of the tags' data (an AAC sequence header configures), interleaved stereo rounded to
// 16 bits.
std::vector<int16_t> peerPcm(AVCodecID id, const std::vector<AudioTag>& tags) {
  std::vector<int16_t> out;
  const AVCodec* codec = avcodec_find_decoder(id);
  AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!context) return out;
  context->thread_count = 1;
  size_t first = 0;
  if (id == AV_CODEC_ID_AAC) {
    const std::vector<uint8_t>& header = tags.at(0).body;
    EXPECT_EQ(header.at(1), 0) << "the AAC sequence header comes first";
    context->extradata = static_cast<uint8_t*>(av_mallocz(header.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::copy(header.begin() + 2, header.end(), context->extradata);
    context->extradata_size = int(header.size() - 2);
    first = 1;
  }
  if (avcodec_open2(context, codec, nullptr) < 0) {
    avcodec_free_context(&context);
    return out;
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const size_t skip = id == AV_CODEC_ID_AAC ? 2 : 1;
  for (size_t t = first; t < tags.size(); ++t) {
    const std::vector<uint8_t>& body = tags[t].body;
    std::vector<uint8_t> data(body.begin() + long(skip), body.end());
    data.resize(data.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    packet->data = data.data();
    packet->size = int(body.size() - skip);
    if (avcodec_send_packet(context, packet) == 0)
      while (avcodec_receive_frame(context, frame) == 0) {
        for (int i = 0; i < frame->nb_samples; ++i)
          for (int c = 0; c < 2; ++c) {
            const float v = std::nearbyint(
                floatSample(frame, std::min(c, frame->ch_layout.nb_channels - 1), i) * 32768.0f);
            out.push_back(int16_t(std::clamp(v, -32768.0f, 32767.0f)));
          }
        av_frame_unref(frame);
      }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  return out;
}

struct EngineSound {
  std::vector<int16_t> pcm;                       // interleaved stereo
  std::vector<std::pair<int32_t, size_t>> reads;  // each read's time and its first sample
};

// Every tag submitted as the engine takes them, reading PCM in 4096-byte pieces until nothing more comes.
EngineSound engineSound(const std::vector<AudioTag>& tags) {
  EngineSound sound;
  SoundOwner owner;
  testdecode::TestAllocator allocator;
  testengine::LogListener listener;
  auto* engine = new MediaDecoderEngine(&owner);
  MediaStreamFormat format;
  format.videoCodec = kNoCodec;
  format.audioCodec = tags.at(0).body[0] & 0xF0;
  format.audioFormatByte = tags.at(0).body[0];
  format.listener = &listener;
  format.allocator = &allocator;
  MediaOutputInfo info;
  if (!engine->open(format, &info)) {
    ADD_FAILURE() << "the engine opens the audio";
    engine->release();
    return sound;
  }
  EXPECT_EQ(info.audio.sampleRate, 44100);
  EXPECT_EQ(info.audio.channels, 2);
  EXPECT_EQ(info.audio.bytesPerSample, 2);
  size_t next = 0;
  std::vector<int16_t> piece(2048);
  int idle = 0;
  while (idle < 100) {
    while (next < tags.size()) {
      MediaSample* sample = testdecode::makeSample(tags[next].body, tags[next].time, MediaSample::kKindAudio);
      sample->codecId = tags[next].body[0] & 0xF0;
      if (!engine->submitPacket(sample, 1)) {
        sample->release();
        break;
      }
      if (++next == tags.size()) engine->endOfInput();
    }
    PcmRequest request;
    request.data = reinterpret_cast<uint8_t*>(piece.data());
    request.capacity = int32_t(piece.size() * 2);
    if (engine->readAudio(&request) && request.length > 0) {
      sound.reads.emplace_back(request.time, sound.pcm.size());
      sound.pcm.insert(sound.pcm.end(), piece.begin(), piece.begin() + request.length / 2);
      idle = 0;
    } else {
      ++idle;
      std::this_thread::sleep_for(std::chrono::milliseconds(next < tags.size() ? 1 : 5));
    }
  }
  EXPECT_EQ(next, tags.size()) << "every packet was taken";
  engine->release();
  return sound;
}

// The offset of `ours` against `peer` (in frames, within a frame of the MP3 decoder either way) where the
// first 100 ms agree best.
long bestAlignment(const std::vector<int16_t>& peer, const std::vector<int16_t>& ours) {
  long best = 0;
  double bestError = INFINITY;
  for (long shift = -1152; shift <= 1152; ++shift) {
    double error = 0;
    for (long i = 2000; i < 2000 + 4410; ++i) {
      const long j = i + shift;
      if (j < 0 || size_t(2 * j + 1) >= ours.size() || size_t(2 * i + 1) >= peer.size()) {
        error = INFINITY;
        break;
      }
      const double d = double(peer[size_t(2 * i)]) - ours[size_t(2 * j)];
      error += d * d;
    }
    if (error < bestError) bestError = error, best = shift;
  }
  return best;
}

// Each read's time is the first packet's time plus the frames handed out before it, within two milliseconds
// (the component's stamp of a decoded piece and the PCM pool's stamp of a read within it each drop the
// fraction of a millisecond).
void expectTimesFollowThePackets(const EngineSound& sound, int64_t start) {
  ASSERT_FALSE(sound.reads.empty());
  for (const auto& [time, sample] : sound.reads) {
    const double due = double(start) + double(sample / 2) * 1000.0 / 44100.0;
    ASSERT_NEAR(time, due, 2.0) << "read at sample " << sample;
  }
}

TEST(EngineAudio, SixteenBitPcmComesOutExactly) {
  const std::vector<AudioTag> tags = writeTone("pcm.flv", "-c:a pcm_s16le");
  ASSERT_GT(tags.size(), 5u) << "ffmpeg writes the stream";
  std::vector<int16_t> expected;
  for (const AudioTag& tag : tags)
    for (size_t i = 1; i + 1 < tag.body.size(); i += 2)
      expected.push_back(int16_t(tag.body[i] | tag.body[i + 1] << 8));
  const EngineSound sound = engineSound(tags);
  EXPECT_EQ(sound.pcm, expected);
  expectTimesFollowThePackets(sound, tags[0].time);
}

// The tone written with the codec's options, decoded by libavcodec and by the engine.
struct Decoded {
  std::vector<AudioTag> tags;
  std::vector<int16_t> peer;
  EngineSound sound;
};

Decoded decodeBoth(const std::string& name, const std::string& codec, AVCodecID id) {
  Decoded d;
  d.tags = writeTone(name, codec);
  if (d.tags.size() <= 5) {
    ADD_FAILURE() << "ffmpeg writes the stream";
    return d;
  }
  d.peer = peerPcm(id, d.tags);
  d.sound = engineSound(d.tags);
  EXPECT_GT(d.peer.size(), 44100u);
  EXPECT_GT(d.sound.pcm.size(), 44100u);
  return d;
}

TEST(EngineAudio, Mp3IsWithinFortyDecibelsOfLibavcodecAfterAlignment) {
  const auto [tags, peer, sound] = decodeBoth("mp3.flv", "-c:a libmp3lame -b:a 128k", AV_CODEC_ID_MP3);
  ASSERT_FALSE(sound.pcm.empty());
  const long shift = bestAlignment(peer, sound.pcm);
  std::vector<int16_t> a(peer), b(sound.pcm);
  if (shift > 0) b.erase(b.begin(), b.begin() + 2 * shift);
  if (shift < 0) a.erase(a.begin(), a.begin() - 2 * shift);
  EXPECT_GT(testaudio::psnr(a, b), 40.0) << "aligned by " << shift << " frames";
  // The last frame comes out at the end of the input: nothing is lost or repeated.
  EXPECT_EQ(b.size(), a.size());
  expectTimesFollowThePackets(sound, tags[0].time);
}

TEST(EngineAudio, AacThroughThePlatformDecompressorIsWithinOneStepOfLibavcodec) {
  const auto [tags, peer, sound] = decodeBoth("aac.flv", "-c:a aac -b:a 128k", AV_CODEC_ID_AAC);
  ASSERT_FALSE(peer.empty());
  ASSERT_EQ(sound.pcm.size(), peer.size());
  int worst = 0;
  for (size_t i = 0; i < peer.size(); ++i) worst = std::max(worst, std::abs(peer[i] - sound.pcm[i]));
  EXPECT_LE(worst, 1);
  // The sequence header gives no sound: the clock starts at the first frame's tag.
  expectTimesFollowThePackets(sound, tags.at(1).time);
}

}  // namespace
}  // namespace VexilVideo
