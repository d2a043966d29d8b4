// The decoder engine against libavformat reading and libavcodec decoding the same file, in the same run: a
// 640 x 480, 30 fps FLV of 2 s with Spark video and MP3 sound, and one with H.264 (through the platform
// component) and AAC, both written at start-up by ffmpeg. The engine gets the file's video tags in file
// order and its frames are taken as soon as each is ready, through its real worker threads, copied into
// YUV images; the peer reads the file and decodes its video stream on one thread. The sound is not decoded on
// either side: the engine's audio decoding component is not part of it. The ratio is our time / the peer's.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/compare.h"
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
  std::vector<testflv::FlvTag> video;
  int pictures = 0;  // what the peer decodes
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

// Stands in for the audio decoding component, which the engine needs to open: it takes and drops packets.
class DroppedAudio : public CountedMediaComponent {
 public:
  int32_t getCapabilities(ComponentProvider*, MediaCapabilities*) override { return 1; }
  int32_t open(const MediaStreamFormat&, MediaOutputInfo*) override { return 1; }
  int32_t submitPacket(MediaSample* sample, int32_t) override {
    sample->release();
    return 1;
  }
  void endOfInput() override {}
  int32_t setDecodeOption(int32_t) override { return 1; }
  void seek(int32_t) override {}
  int32_t getFrame(int32_t, DecodedFrame*, bool) override { return 0; }
  void releaseFrame(DecodedFrame*) override {}
  int32_t getDescription(coreplayer::VexilString*) override { return 0; }
};

class BenchOwner : public MediaOwner, public ComponentProvider {
 public:
  host::CriticalSection& codecTableLock() override { return lock_.section; }
  MediaComponent* createAudioComponent() override { return new DroppedAudio; }
  MediaComponent* createComponent(int32_t video, int32_t) override {
    return video == kVideoAvc ? new PlatformH264Component : nullptr;
  }

 private:
  host::TMutex lock_;
};

int peerDecode(const std::string& path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return -1;
  int pictures = -1;
  const AVCodec* codec = nullptr;
  avformat_find_stream_info(format, nullptr);
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  AVCodecContext* context = index >= 0 ? avcodec_alloc_context3(codec) : nullptr;
  if (context && avcodec_parameters_to_context(context, format->streams[index]->codecpar) >= 0) {
    context->thread_count = 1;
    if (avcodec_open2(context, codec, nullptr) == 0) {
      pictures = 0;
      AVPacket* packet = av_packet_alloc();
      AVFrame* frame = av_frame_alloc();
      auto receive = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
          ++pictures;
          av_frame_unref(frame);
        }
      };
      while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(context, packet) == 0) receive();
        av_packet_unref(packet);
      }
      avcodec_send_packet(context, nullptr);
      receive();
      av_frame_free(&frame);
      av_packet_free(&packet);
    }
  }
  avcodec_free_context(&context);
  avformat_close_input(&format);
  return pictures;
}

// The stream through the engine: every tag submitted, then frames taken until the peer's count has come.
int engineDecode(const BenchStream& s) {
  static BenchOwner owner;
  static YuvAllocator allocator;
  auto* engine = new MediaDecoderEngine(&owner);
  MediaStreamFormat format;
  format.videoCodec = s.codec;
  format.provider = &owner;
  format.allocator = &allocator;
  MediaOutputInfo info;
  int pictures = 0;
  if (engine->open(format, &info)) {
    for (const testflv::FlvTag& tag : s.video) {
      auto* sample = new MediaSample;
      sample->kind = MediaSample::kKindVideo;
      sample->time = tag.timestamp;
      sample->payload = tag.body;
      sample->size = uint32_t(tag.body.size());
      sample->frameType = tag.body[0] >> 4;
      sample->codecId = tag.body[0] & 15;
      if (!engine->submitPacket(sample, 1)) sample->release();
    }
    while (pictures < s.pictures) {
      DecodedFrame frame;
      if (engine->getFrame(MediaComponent::kOldestFrame, &frame, false)) {
        ++pictures;
        engine->releaseFrame(&frame);
      } else {
        std::this_thread::yield();
      }
    }
  }
  engine->release();
  return pictures;
}

const BenchStream* writeStream(const std::string& name, int32_t codec, const std::string& codecs) {
  static testaudio::ScratchDir dir;
  auto* s = new BenchStream;
  s->path = dir.file(name);
  s->codec = codec;
  const std::string command =
      "ffmpeg -nostdin -y -f lavfi -i testsrc2=size=640x480:rate=30:duration=2 -f lavfi -i "
      "sine=frequency=440:sample_rate=44100:duration=2 " +
      codecs + " -flags +bitexact -fflags +bitexact -threads 1 -f flv " + s->path;
  if (!testaudio::run(command)) return nullptr;
  for (testflv::FlvTag& tag : testflv::flvTags(testaudio::readFile(s->path)))
    if (tag.type == 9 && tag.body.size() >= 2) s->video.push_back(std::move(tag));
  s->pictures = peerDecode(s->path);
  return s->pictures > 0 ? s : nullptr;
}

void runStream(benchmark::State& state, const BenchStream* s) {
  if (!s) {
    state.SkipWithError("ffmpeg could not write the stream");
    return;
  }
  tarro::bench::compareWithPeer(
      state, [&] { benchmark::DoNotOptimize(engineDecode(*s)); },
      [&] { benchmark::DoNotOptimize(peerDecode(s->path)); });
  state.counters["pictures"] = s->pictures;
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
