// The decoder engine against libavformat reading and libavcodec decoding the same file, in the same run: a
// 640 x 480, 30 fps FLV of 2 s with Spark video and MP3 sound, and one with H.264 (through the platform
// component) and AAC (through the platform player's decompressor), both written at start-up by ffmpeg. The
// engine gets the file's tags in file order as it takes them, its frames are taken as soon as each is ready
// and its PCM read as it comes, through its real worker threads, the pictures copied into YUV images; the
// peer reads the file and decodes its video and audio streams on one thread. The ratio is our time / the
// peer's.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/compare.h"
#include "media/sound/aac_decompressor.h"
#include "media/sound/sound_formats.h"
#include "media/video/decode/audio_decoder_component.h"
#include "media/video/decode/media_decoder_engine.h"
#include "media/video/decode/media_sample.h"
#include "media/video/decode/platform_h264_component.h"
#include "media/video/decode/yuv_image.h"
#include "platform/host/threads/critical_section.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/flv_tags.h"

namespace {

using namespace VexilVideo;

struct BenchStream {
  std::string path;
  int32_t codec = 0;
  std::vector<testflv::FlvTag> tags;  // audio and video, in file order
  int pictures = 0;                   // what the peer decodes
  int64_t pcmBytes = 0;               // what the engine decodes: 44.1 kHz 16-bit stereo (the sound is)
};

class YuvAllocator : public PictureAllocator {
 public:
  coreplayer::BitmapBits* createImage(int32_t, int32_t) override { return nullptr; }
  YuvImage* createYuvImage(int32_t, int32_t) override { return new YuvImage; }
  void takeBack(DecodedFrame& frame) override {
    delete frame.yuvImage;
    frame.yuvImage = nullptr;
  }
};

class BenchOwner : public MediaOwner, public ComponentProvider {
 public:
  host::CriticalSection& codecTableLock() override { return lock_.section; }
  MediaComponent* createAudioComponent() override {
    return new AudioDecoderComponent([](uint32_t code) -> std::unique_ptr<coreplayer::SoundDecompressor> {
      if (code == coreplayer::kCodecAac << 4) return std::make_unique<coreplayer::AacDecompressor>();
      return coreplayer::createSoundDecompressor(code);
    });
  }
  MediaComponent* createComponent(int32_t video, int32_t) override {
    return video == kVideoAvc ? new PlatformH264Component : nullptr;
  }

 private:
  host::TMutex lock_;
};

// One stream's decoder of the peer; null when the file has no such stream.
AVCodecContext* openPeerDecoder(AVFormatContext* format, AVMediaType type, int* index) {
  const AVCodec* codec = nullptr;
  *index = av_find_best_stream(format, type, -1, -1, &codec, 0);
  AVCodecContext* context = *index >= 0 ? avcodec_alloc_context3(codec) : nullptr;
  if (context && avcodec_parameters_to_context(context, format->streams[*index]->codecpar) >= 0) {
    context->thread_count = 1;
    if (avcodec_open2(context, codec, nullptr) == 0) return context;
  }
  avcodec_free_context(&context);
  return nullptr;
}

// The file's video and audio decoded on one thread; the number of pictures, -1 when the video cannot be.
int peerDecode(const std::string& path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return -1;
  avformat_find_stream_info(format, nullptr);
  int videoIndex = -1, audioIndex = -1;
  AVCodecContext* video = openPeerDecoder(format, AVMEDIA_TYPE_VIDEO, &videoIndex);
  AVCodecContext* audio = openPeerDecoder(format, AVMEDIA_TYPE_AUDIO, &audioIndex);
  int pictures = -1;
  if (video) {
    pictures = 0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto receive = [&](AVCodecContext* context) {
      while (avcodec_receive_frame(context, frame) == 0) {
        if (context == video) ++pictures;
        av_frame_unref(frame);
      }
    };
    while (av_read_frame(format, packet) >= 0) {
      AVCodecContext* context = packet->stream_index == videoIndex   ? video
                                : packet->stream_index == audioIndex ? audio
                                                                     : nullptr;
      if (context && avcodec_send_packet(context, packet) == 0) receive(context);
      av_packet_unref(packet);
    }
    for (AVCodecContext* context : {video, audio})
      if (context && avcodec_send_packet(context, nullptr) == 0) receive(context);
    av_frame_free(&frame);
    av_packet_free(&packet);
  }
  avcodec_free_context(&video);
  avcodec_free_context(&audio);
  avformat_close_input(&format);
  return pictures;
}

// The stream through the engine: the tags submitted as the engine takes them, the frames taken as they are
// ready and the PCM read as it comes, until the peer's pictures have come and `pcmBytes` of PCM (all of it:
// when `pcmBytes` is negative, until 50 ms pass without any). The PCM bytes read.
int64_t engineDecode(const BenchStream& s, int64_t pcmBytes) {
  static BenchOwner owner;
  static YuvAllocator allocator;
  auto* engine = new MediaDecoderEngine(&owner);
  MediaStreamFormat format;
  format.videoCodec = s.codec;
  for (const testflv::FlvTag& tag : s.tags)
    if (tag.type == 8) {
      format.audioCodec = tag.body[0] & 0xF0;
      format.audioFormatByte = tag.body[0];
      break;
    }
  format.provider = &owner;
  format.allocator = &allocator;
  MediaOutputInfo info;
  int pictures = 0;
  int64_t read = 0;
  if (engine->open(format, &info)) {
    size_t next = 0;
    std::vector<uint8_t> pcm(8192);
    auto idleSince = std::chrono::steady_clock::now();
    while (next < s.tags.size() || pictures < s.pictures || (pcmBytes >= 0 && read < pcmBytes) ||
           (pcmBytes < 0 && std::chrono::steady_clock::now() - idleSince < std::chrono::milliseconds(50))) {
      bool progress = false;
      while (next < s.tags.size()) {
        const testflv::FlvTag& tag = s.tags[next];
        auto* sample = new MediaSample;
        sample->kind = tag.type == 8 ? MediaSample::kKindAudio : MediaSample::kKindVideo;
        sample->time = tag.timestamp;
        sample->payload = tag.body;
        sample->size = uint32_t(tag.body.size());
        sample->frameType = tag.body[0] >> 4;
        sample->codecId = tag.type == 8 ? tag.body[0] & 0xF0 : tag.body[0] & 15;
        if (!engine->submitPacket(sample, 1)) {
          sample->release();
          break;
        }
        progress = true;
        if (++next == s.tags.size()) engine->endOfInput();
      }
      DecodedFrame frame;
      if (engine->getFrame(MediaComponent::kOldestFrame, &frame, false)) {
        ++pictures;
        engine->releaseFrame(&frame);
        progress = true;
      }
      PcmRequest request;
      request.data = pcm.data();
      request.capacity = int32_t(pcm.size());
      if (engine->readAudio(&request) && request.length > 0) {
        read += request.length;
        progress = true;
      }
      if (progress)
        idleSince = std::chrono::steady_clock::now();
      else
        std::this_thread::yield();
    }
  }
  engine->release();
  return read;
}

const BenchStream* writeStream(const std::string& name, int32_t codec, const std::string& codecs) {
  static testaudio::ScratchDir dir;
  auto* s = new BenchStream;
  s->path = dir.file(name);
  s->codec = codec;
  const std::string command =
      "ffmpeg -nostdin -y -f lavfi -i testsrc2=size=640x480:rate=30:duration=2 -f lavfi -i "
      "sine=frequency=440:sample_rate=44100:duration=2 " +
      codecs + " -ac 2 -flags +bitexact -fflags +bitexact -threads 1 -f flv " + s->path;
  if (!testaudio::run(command)) return nullptr;
  for (testflv::FlvTag& tag : testflv::flvTags(testaudio::readFile(s->path)))
    if ((tag.type == 8 || tag.type == 9) && tag.body.size() >= 2) s->tags.push_back(std::move(tag));
  s->pictures = peerDecode(s->path);
  if (s->pictures <= 0) return nullptr;
  s->pcmBytes = engineDecode(*s, -1);
  return s->pcmBytes > 0 ? s : nullptr;
}

void runStream(benchmark::State& state, const BenchStream* s) {
  if (!s) {
    state.SkipWithError("ffmpeg could not write the stream, or the engine decoded no sound of it");
    return;
  }
  tarro::bench::compareWithPeer(
      state, [&] { benchmark::DoNotOptimize(engineDecode(*s, s->pcmBytes)); },
      [&] { benchmark::DoNotOptimize(peerDecode(s->path)); });
  state.counters["pictures"] = s->pictures;
  state.counters["pcm_seconds"] = double(s->pcmBytes) / 176400;
}

void BM_EngineSparkMp3(benchmark::State& state) {
  static const BenchStream* s =
      writeStream("spark.flv", kVideoSpark, "-c:v flv -b:v 1M -g 60 -c:a libmp3lame");
  runStream(state, s);
}
BENCHMARK(BM_EngineSparkMp3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EngineH264Aac(benchmark::State& state) {
  static const BenchStream* s =
      writeStream("h264.flv", kVideoAvc, "-c:v libx264 -pix_fmt yuv420p -bf 2 -g 60 -c:a aac");
  runStream(state, s);
}
BENCHMARK(BM_EngineH264Aac)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
