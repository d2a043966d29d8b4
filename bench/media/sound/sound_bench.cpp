// Sound decoding and mixing against peer libraries in the same run: MP3 to 16-bit PCM (three-minute CBR
// and VBR files that lame makes at start-up) against libmpg123, and a 22.05 kHz file played at 44.1 kHz
// against libmpg123 with a forced output rate; movie ADPCM against libavcodec's decoder of the format; one
// mixing pass of 32 clipping channels against a loop of SDL_MixAudioFormat; and script PCM at 48 and 96 kHz
// converted to 44.1 kHz against libsamplerate's fastest sinc converter.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <samplerate.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "media/codecs/mp3_stream_decoder.h"
#include "media/sound/adpcm_decompressor.h"
#include "media/sound/mp3_decompressor.h"
#include "media/sound/pcm_resampler.h"
#include "tests/media/sound/sound_mix_fixture.h"
#include "tests/support/audio_fixtures.h"

namespace {

using namespace coreplayer;

struct Files {
  testaudio::ScratchDir dir;
  std::vector<uint8_t> cbr;
  std::vector<uint8_t> vbr;
  std::string cbrPath;
  std::string vbrPath;
  std::vector<uint8_t> low;  // 22.05 kHz stereo
  std::string lowPath;
  std::vector<testaudio::FlvAudioPacket> adpcm;
  Files() {
    const std::string wav = dir.file("music.wav");
    testaudio::run("sox -n -r 44100 -c 2 -b 16 " + wav +
                   " synth 180 sine 220:880 sine 330:1320 tremolo 3 40 vol 0.5");
    cbrPath = dir.file("cbr.mp3");
    vbrPath = dir.file("vbr.mp3");
    testaudio::run("lame --quiet -b 128 " + wav + " " + cbrPath);
    testaudio::run("lame --quiet -V 2 " + wav + " " + vbrPath);
    lowPath = dir.file("low.mp3");
    testaudio::run("lame --quiet -b 64 --resample 22.05 " + wav + " " + lowPath);
    low = testaudio::readFile(lowPath);
    cbr = testaudio::readFile(cbrPath);
    vbr = testaudio::readFile(vbrPath);
    const std::string flv = dir.file("adpcm.flv");
    testaudio::run("ffmpeg -y -i " + wav + " -t 30 -ar 44100 -c:a adpcm_swf " + flv);
    adpcm = testaudio::flvAudioPackets(testaudio::readFile(flv));
  }
};

Files& files() {
  static Files f;
  return f;
}

int64_t decodeOurs(const std::vector<uint8_t>& file) {
  Mp3StreamDecoder decoder;
  static int16_t out[1152 * 2];
  static const uint8_t guard[8] = {};
  decoder.feed(static_cast<int32_t>(file.size()), file.data());
  bool guardFed = false;
  int64_t bytes = 0;
  for (;;) {
    int32_t written = 0, rate = 0, channels = 0;
    const int status = decoder.decodeFrame(out, sizeof out, &written, &rate, &channels);
    bytes += written;
    if (status == Mp3StreamDecoder::kNeedsInput) {
      if (guardFed) break;
      decoder.feed(8, guard);
      guardFed = true;
    }
  }
  return bytes;
}

int64_t decodeMpg123(const std::string& path) {
  int error = 0;
  mpg123_handle* h = mpg123_new(nullptr, &error);
  mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_format_none(h);
  mpg123_format(h, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
  mpg123_open(h, path.c_str());
  static unsigned char buffer[1152 * 4];
  int64_t bytes = 0;
  for (;;) {
    size_t done = 0;
    const int r = mpg123_read(h, buffer, sizeof buffer, &done);
    bytes += static_cast<int64_t>(done);
    if (r != MPG123_OK && r != MPG123_NEW_FORMAT) break;
  }
  mpg123_close(h);
  mpg123_delete(h);
  return bytes;
}

void BM_Mp3ToPcm(benchmark::State& state) {
  mpg123_init();
  const bool vbr = state.range(0) == 1;
  const std::vector<uint8_t>& file = vbr ? files().vbr : files().cbr;
  const std::string& path = vbr ? files().vbrPath : files().cbrPath;
  if (file.empty()) {
    state.SkipWithError("lame made no file");
    return;
  }
  tarro::bench::compareWithPeer(
      state, [&] { benchmark::DoNotOptimize(decodeOurs(file)); },
      [&] { benchmark::DoNotOptimize(decodeMpg123(path)); });
  state.SetLabel(vbr ? "VBR" : "CBR");
}
BENCHMARK(BM_Mp3ToPcm)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AdpcmToPcm(benchmark::State& state) {
  const auto& packets = files().adpcm;
  if (packets.empty()) {
    state.SkipWithError("ffmpeg made no file");
    return;
  }
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_SWF);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->sample_rate = 44100;
  av_channel_layout_default(&context->ch_layout, 2);
  avcodec_open2(context, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<std::vector<uint8_t>> padded;
  for (const auto& p : packets) {
    padded.push_back(p.data);
    padded.back().resize(p.data.size() + AV_INPUT_BUFFER_PADDING_SIZE);
  }
  std::vector<int16_t> out(4096 * 2);
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (const auto& p : packets) {
          SoundDescriptor d;
          d.format = p.format;
          d.data = p.data.data();
          d.dataLength = static_cast<int32_t>(p.data.size());
          AdpcmDecompressor adpcm;
          adpcm.setup(&d, true, 0);
          benchmark::DoNotOptimize(adpcm.decompress(reinterpret_cast<uint8_t*>(out.data()), 4096, 0));
        }
      },
      [&] {
        for (size_t i = 0; i < packets.size(); ++i) {
          packet->data = padded[i].data();
          packet->size = static_cast<int>(packets[i].data.size());
          avcodec_send_packet(context, packet);
          while (avcodec_receive_frame(context, frame) == 0) benchmark::DoNotOptimize(frame->data[0][0]);
        }
      });
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
}
BENCHMARK(BM_AdpcmToPcm)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MixPassOf32ClippingChannels(benchmark::State& state) {
  coreplayer::testing::MixFixture f;
  std::vector<int16_t> loud;
  for (int i = 0; i < 1 << 16; ++i) {
    loud.push_back(static_cast<int16_t>((i & 64) ? 30000 : -30000));
    loud.push_back(static_cast<int16_t>((i & 32) ? 29000 : -29000));
  }
  coreplayer::testing::SoundDefinition sound(loud);
  for (int i = 0; i < 32; ++i) {
    CSoundChannel* c = f.channel(sound);
    c->hasInfo = true;
    c->info.loopCount = 65535;
    f.start(c);
  }
  // The peer: SDL's mixer adding the same 32 buffers of 1024 stereo frames into one.
  std::vector<std::vector<uint8_t>> sources(32, std::vector<uint8_t>(4096));
  for (auto& s : sources) std::memcpy(s.data(), loud.data(), 4096);
  std::vector<uint8_t> mixed(4096);
  tarro::bench::compareWithPeer(
      state, [&] { benchmark::DoNotOptimize(f.mix.pass().data()); },
      [&] {
        std::memset(mixed.data(), 0, mixed.size());
        for (const auto& s : sources) SDL_MixAudioFormat(mixed.data(), s.data(), AUDIO_S16SYS, 4096, 128);
        benchmark::DoNotOptimize(mixed.data());
      });
}
BENCHMARK(BM_MixPassOf32ClippingChannels)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The whole 22.05 kHz file through the sound decoder declared as 44.1 kHz stereo (decoding and conversion),
// against libmpg123 decoding it with its output forced to 44.1 kHz.
void BM_Mp3At22kPlayedAt44k(benchmark::State& state) {
  mpg123_init();
  const std::vector<uint8_t>& file = files().low;
  if (file.empty()) {
    state.SkipWithError("lame made no file");
    return;
  }
  static int16_t out[4096 * 2];
  tarro::bench::compareWithPeer(
      state,
      [&] {
        SoundDescriptor d;
        d.format = 0x2F;  // MP3, 44.1 kHz, 16-bit, stereo
        d.data = file.data();
        d.dataLength = static_cast<int32_t>(file.size());
        d.sampleCount = 0x7ffffffe;
        d.dataComplete = true;
        Mp3Decompressor mp3;
        mp3.setup(&d, true, 0);
        int64_t frames = 0;
        for (int32_t n; (n = mp3.decompress(reinterpret_cast<uint8_t*>(out), 4096, 0)) > 0;) frames += n;
        benchmark::DoNotOptimize(frames);
      },
      [&] {
        int error = 0;
        mpg123_handle* h = mpg123_new(nullptr, &error);
        mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_STEREO, 0);
        mpg123_param(h, MPG123_FORCE_RATE, 44100, 0);
        mpg123_format_none(h);
        mpg123_format(h, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
        mpg123_open(h, files().lowPath.c_str());
        size_t done = 0;
        int64_t bytes = 0;
        for (;;) {
          const int r = mpg123_read(h, out, sizeof out, &done);
          bytes += static_cast<int64_t>(done);
          if (r != MPG123_OK && r != MPG123_NEW_FORMAT) break;
        }
        mpg123_close(h);
        mpg123_delete(h);
        benchmark::DoNotOptimize(bytes);
      });
}
BENCHMARK(BM_Mp3At22kPlayedAt44k)->UseManualTime()->Unit(benchmark::kMillisecond);

// Ten seconds of stereo floats at the rate converted to 44.1 kHz 16-bit stereo, as loadPCMFromByteArray
// converts them, against libsamplerate's SRC_SINC_FASTEST with its float-to-short conversion.
void BM_PcmTo44k(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  const int64_t frames = static_cast<int64_t>(rate) * 10;
  std::vector<float> in(static_cast<size_t>(frames) * 2);
  for (int64_t i = 0; i < frames; ++i) {
    in[2 * i] = static_cast<float>(0.5 * std::sin(6.283185307179586 * 440 * i / rate));
    in[2 * i + 1] = static_cast<float>(0.5 * std::sin(6.283185307179586 * 660 * i / rate));
  }
  const int64_t outFrames = resampledFrames(frames, rate);
  std::vector<int16_t> out(static_cast<size_t>(outFrames) * 2);
  std::vector<float> peerOut(out.size());
  tarro::bench::compareWithPeer(
      state,
      [&] {
        const PcmResampler resampler(rate);
        const PcmInput input{reinterpret_cast<const uint8_t*>(in.data()), frames, true, true, false};
        resampler.convert(input, out.data(), outFrames);
        benchmark::DoNotOptimize(out.data());
      },
      [&] {
        SRC_DATA data{};
        data.data_in = in.data();
        data.input_frames = static_cast<long>(frames);
        data.data_out = peerOut.data();
        data.output_frames = static_cast<long>(outFrames);
        data.src_ratio = 44100.0 / rate;
        src_simple(&data, SRC_SINC_FASTEST, 2);
        src_float_to_short_array(peerOut.data(), out.data(), static_cast<int>(data.output_frames_gen * 2));
        benchmark::DoNotOptimize(out.data());
      });
  state.SetLabel(std::to_string(state.range(0)) + " Hz");
}
BENCHMARK(BM_PcmTo44k)->Arg(48000)->Arg(96000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
