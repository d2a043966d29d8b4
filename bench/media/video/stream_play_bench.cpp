// A stream played into a Video node of the real player against libavformat, libavcodec and libswscale
// decoding the same file to BGRA, in the same run: a 640 x 480, 30 fps FLV of 2 s with Spark video and MP3
// sound, and one with H.264 and AAC, both written at start-up by ffmpeg. Ours goes the whole road: the
// progressive reader reads the file, the playback buffer holds the tags, the feeder hands them to the
// decoder engine, and each display frame presents the picture due into the node's bitmap; the player is
// ticked on the virtual clock as fast as the stream's threads get their work done (each service pass waits
// for them). The peer reads, decodes and converts every picture on one thread. The ratio is our time per
// picture shown / the peer's per picture converted.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "legacy/object/script_object.h"
#include "media/video/stream/net_stream_core.h"
#include "net/rtmp/connection/net_connection.h"
#include "platform/host/audio/audio_output.h"
#include "platform/host/clock.h"
#include "player/core/legacy/legacy_bridge.h"
#include "tests/media/video/platform_media_owner.h"
#include "tests/player/core/playing_movie.h"
#include "tests/support/audio_fixtures.h"

namespace {

using namespace coreplayer;
using tarro::testing::PlayingMovie;

constexpr int32_t kWidth = 640, kHeight = 480;

struct BenchStream {
  std::string path;
  int pictures = 0;  // what the peer converts
};

// The file's pictures decoded and converted to BGRA on one thread (the sound decoded beside them); the
// number of pictures, -1 when the video cannot be decoded.
int peerDecode(const std::string& path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return -1;
  avformat_find_stream_info(format, nullptr);
  AVCodecContext* contexts[2] = {nullptr, nullptr};
  int indexes[2] = {-1, -1};
  for (int i = 0; i < 2; i++) {
    const AVCodec* codec = nullptr;
    indexes[i] = av_find_best_stream(format, i ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* context = indexes[i] >= 0 ? avcodec_alloc_context3(codec) : nullptr;
    if (context && avcodec_parameters_to_context(context, format->streams[indexes[i]]->codecpar) >= 0) {
      context->thread_count = 1;
      if (avcodec_open2(context, codec, nullptr) == 0) {
        contexts[i] = context;
        continue;
      }
    }
    avcodec_free_context(&context);
  }
  int pictures = -1;
  if (contexts[0]) {
    pictures = 0;
    std::vector<uint8_t> bgra(size_t(kWidth) * kHeight * 4);
    SwsContext* scale = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto receive = [&](AVCodecContext* context) {
      while (avcodec_receive_frame(context, frame) == 0) {
        if (context == contexts[0]) {
          scale =
              sws_getCachedContext(scale, frame->width, frame->height, AVPixelFormat(frame->format), kWidth,
                                   kHeight, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
          uint8_t* out[1] = {bgra.data()};
          const int stride[1] = {kWidth * 4};
          if (scale && sws_scale(scale, frame->data, frame->linesize, 0, frame->height, out, stride) > 0)
            ++pictures;
        }
        av_frame_unref(frame);
      }
    };
    while (av_read_frame(format, packet) >= 0) {
      AVCodecContext* context = packet->stream_index == indexes[0]   ? contexts[0]
                                : packet->stream_index == indexes[1] ? contexts[1]
                                                                     : nullptr;
      if (context && avcodec_send_packet(context, packet) == 0) receive(context);
      av_packet_unref(packet);
    }
    for (AVCodecContext* context : contexts)
      if (context && avcodec_send_packet(context, nullptr) == 0) receive(context);
    av_frame_free(&frame);
    av_packet_free(&packet);
    sws_freeContext(scale);
  }
  for (AVCodecContext*& context : contexts) avcodec_free_context(&context);
  avformat_close_input(&format);
  return pictures;
}

// The real player with a one-frame movie that places a 640 x 480 Video at depth 1, on the virtual clock.
class StreamPlayer {
 public:
  StreamPlayer() : movie_(kWidth, kHeight) {
    host::AudioOutput::select({host::AudioSinkKind::kPaced, {}});
    if (!movie_.start()) return;
    namespace tags = tarro::movie_tags;
    SwfWriter w = tags::header(10, kWidth * 20, kHeight * 20, 30, 1);
    w.beginTag(60, false);  // DefineVideoStream: id 1, no frames, the size, no flags, Spark
    w.writeU16(1);
    w.writeU16(0);
    w.writeU16(kWidth);
    w.writeU16(kHeight);
    w.writeByte(0);
    w.writeByte(2);
    w.endTag();
    tags::place(w, 1, 1, 0, 0);
    tags::showFrame(w);
    movie_.load(tags::finish(w));
    movie_.runFor(40, 10);
    node_ = PlayingMovie::childAt(movie_.root()->displayNode, 1);
  }
  ~StreamPlayer() {
    if (movie_.p) movie_.p->enter([&] { list_.reset(); });
  }
  bool ready() const { return node_ != nullptr; }

  // Plays the file from the start to its stop: the pictures presented.
  int play(const std::string& path) {
    tarro::testing::TestPlayer* p = movie_.p;
    NetStreamCore* stream = nullptr;
    p->enter([&] {
      list_ = std::make_unique<NetConnectionList>(p);
      ScriptObject* object = p->legacyBridge()->createScriptObject();
      p->getGlobalObject(true)->setSlot(p->internName("nc"), objectAtom(object), 0);
      auto* c = list_->add(std::make_unique<NetConnection>(*list_, object));
      c->nullConnection = true;
      c->connectUri = "null";
      stream_ = std::make_unique<NetStreamCore>(p, c, nullptr);
      stream = stream_.get();
      stream->decoderFactory = [this](NetStreamCore& core) -> MediaDecoder* {
        return new EngineDecoder(&owner_, &core.events, &core.surfaces);
      };
      stream->attachDisplay(node_, true);
      stream->setBufferTime(100);
      stream->onStreamBegin(true);
      stream->state = NetStreamCore::kPlaying;
      stream->openPending = true;
      stream->startLoader("file://" + path);
    });
    // The last picture is shown before the stop; ten seconds of the movie at most. The paced sink takes the
    // stream's sound as the host's clock moves.
    for (int i = 0; i < 1000 && !stream->stopped; i++) {
      movie_.tick(10);
      p->enter([&] { list_->service(); });
      host::VirtualClock::advanceBy(10 * host::kNanosPerMilli);
    }
    const int shown = int(stream->decodedFrames);
    p->enter([&] {
      stream_.reset();
      list_.reset();
    });
    return shown;
  }

 private:
  host::ScopedVirtualClock clock_{int64_t{1} << 40};
  PlayingMovie movie_;
  SObject* node_ = nullptr;
  testdecode::PlatformMediaOwner owner_;
  std::unique_ptr<NetConnectionList> list_;
  std::unique_ptr<NetStreamCore> stream_;
};

StreamPlayer& player() {
  static StreamPlayer* made = new StreamPlayer;
  return *made;
}

const BenchStream* writeStream(const std::string& name, const std::string& codecs) {
  static testaudio::ScratchDir dir;
  auto* s = new BenchStream;
  s->path = dir.file(name);
  const std::string command =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=640x480:rate=30:duration=2 -f lavfi -i "
      "sine=frequency=440:sample_rate=44100:duration=2 " +
      codecs + " -ac 2 -flags +bitexact -fflags +bitexact -threads 1 -f flv " + s->path;
  if (!testaudio::run(command)) return nullptr;
  s->pictures = peerDecode(s->path);
  return s->pictures > 0 ? s : nullptr;
}

void runStream(benchmark::State& state, const BenchStream* s) {
  if (!s || !player().ready()) {
    state.SkipWithError("ffmpeg could not write the stream, or the movie placed no Video");
    return;
  }
  int shown = 0;
  tarro::bench::compareWithPeer(
      state, [&] { shown = player().play(s->path); }, [&] { benchmark::DoNotOptimize(peerDecode(s->path)); });
  if (shown < s->pictures) state.SkipWithError("the stream showed fewer pictures than the file holds");
  // Per picture: our time per picture shown against the peer's per picture converted.
  const double ratio = state.counters["ratio"];
  state.counters["ratio"] = shown > 0 ? ratio * s->pictures / shown : 0;
  state.counters["pictures"] = shown;
  state.counters["peer_pictures"] = s->pictures;
}

void BM_StreamSparkMp3(benchmark::State& state) {
  static const BenchStream* s = writeStream("spark.flv", "-c:v flv -b:v 1M -g 60 -c:a libmp3lame");
  runStream(state, s);
}
BENCHMARK(BM_StreamSparkMp3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StreamH264Aac(benchmark::State& state) {
  static const BenchStream* s = writeStream("h264.flv", "-c:v libx264 -pix_fmt yuv420p -bf 2 -g 60 -c:a aac");
  runStream(state, s);
}
BENCHMARK(BM_StreamH264Aac)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
