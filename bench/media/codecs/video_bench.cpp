// The software video codecs against libavcodec and libswscale in the same run: a 1280 x 720 picture from
// 4:2:0 planes to 32-bit pixels through the codec handle's table against sws_scale on one thread; a Spark
// stream of 640 x 480 at about 1 Mbit/s (60 pictures, one key frame, written at start-up by libavcodec's
// encoder) through our decoder against libavcodec's; screen video version 2 (20 pictures of 640 x 480 from
// libavcodec's encoder) through our decoder into bits against libavcodec's decoder; our Spark encoder
// per picture (from 32-bit camera pixels) against libavcodec's encoder (from 4:2:0 planes); and a VP6 stream
// of 640 x 480 (30 frames, one key frame, from the test writer: no encoder of the format is at hand) through
// our decoder against libavcodec's, reported. The ratio is our time / the peer's time.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/compare.h"
#include "media/codecs/bitmap_bits.h"
#include "media/codecs/screen_video_codec.h"
#include "media/codecs/spark_decoder.h"
#include "media/codecs/spark_encoder.h"
#include "media/codecs/spark_reconstruction.h"
#include "media/codecs/video_codec_handle.h"
#include "media/codecs/vp6/vp6_decoder.h"
#include "tests/support/vp6_writer.h"

namespace {

using namespace coreplayer;
using namespace coreplayer::vcodec;
using Bytes = std::vector<uint8_t>;

constexpr int kWidth = 640, kHeight = 480;

// A moving synthetic picture in 4:2:0 planes (y, u, v tightly packed) and in 32-bit BGRA.
struct Picture {
  Bytes y, u, v, bgra, bgr;
};
Picture synthetic(int w, int h, int n) {
  Picture p;
  p.y.resize(size_t(w) * h);
  p.u.resize(size_t(w / 2) * (h / 2));
  p.v.resize(p.u.size());
  p.bgra.resize(size_t(w) * h * 4);
  p.bgr.resize(size_t(w) * h * 3);
  for (int r = 0; r < h; r++)
    for (int x = 0; x < w; x++) {
      // Smooth waves drifting across the picture, with a sharp-edged square moving over them.
      const int sx = x - 4 * n - 100, sy = r - 2 * n - 80;
      const bool square = sx >= 0 && sx < 96 && sy >= 0 && sy < 64;
      const uint8_t value =
          square ? uint8_t(60 + (sx + sy) / 2)
                 : uint8_t(128 + 60 * std::sin((x + 4 * n) / 23.0) + 40 * std::cos((r - 2 * n) / 17.0));
      p.y[size_t(r) * w + x] = value;
      uint8_t* q = &p.bgra[(size_t(r) * w + x) * 4];
      q[0] = value, q[1] = uint8_t(value / 2 + x / 8), q[2] = uint8_t(255 - value), q[3] = 255;
      uint8_t* b = &p.bgr[(size_t(r) * w + x) * 3];
      b[0] = q[0], b[1] = q[1], b[2] = q[2];
    }
  for (int r = 0; r < h / 2; r++)
    for (int x = 0; x < w / 2; x++) {
      p.u[size_t(r) * (w / 2) + x] = uint8_t(128 + ((x + n) % 40) - 20);
      p.v[size_t(r) * (w / 2) + x] = uint8_t(128 + ((r + 2 * n) % 30) - 15);
    }
  return p;
}

// The library's codec whose description ends with `suffix` (the screen-video codec of version 2).
AVCodecID codecDescribedAs(const char* suffix) {
  const size_t n = std::strlen(suffix);
  for (const AVCodecDescriptor* d = avcodec_descriptor_next(nullptr); d; d = avcodec_descriptor_next(d)) {
    const size_t m = d->long_name ? std::strlen(d->long_name) : 0;
    if (m >= n && std::strcmp(d->long_name + m - n, suffix) == 0) return d->id;
  }
  return AV_CODEC_ID_NONE;
}
const AVCodecID kScreenVideo2 = codecDescribedAs(" Screen Video v2");

struct PeerEncoder {
  AVCodecContext* context = nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  PeerEncoder(AVCodecID id, AVPixelFormat format, int w, int h, int64_t bitRate, int gop) {
    const AVCodec* codec = avcodec_find_encoder(id);
    context = avcodec_alloc_context3(codec);
    context->width = w, context->height = h;
    context->pix_fmt = format;
    context->time_base = {1, 30};
    context->framerate = {30, 1};
    context->bit_rate = bitRate;
    context->gop_size = gop;
    context->thread_count = 1;
    avcodec_open2(context, codec, nullptr);
    frame->format = format, frame->width = w, frame->height = h;
    av_frame_get_buffer(frame, 32);
  }
  ~PeerEncoder() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
  }
  void fill(const Picture& p) {
    av_frame_make_writable(frame);
    if (frame->format == AV_PIX_FMT_YUV420P) {
      for (int r = 0; r < frame->height; r++)
        std::memcpy(frame->data[0] + r * frame->linesize[0], &p.y[size_t(r) * frame->width],
                    size_t(frame->width));
      for (int r = 0; r < frame->height / 2; r++) {
        std::memcpy(frame->data[1] + r * frame->linesize[1], &p.u[size_t(r) * (frame->width / 2)],
                    size_t(frame->width / 2));
        std::memcpy(frame->data[2] + r * frame->linesize[2], &p.v[size_t(r) * (frame->width / 2)],
                    size_t(frame->width / 2));
      }
    } else {
      for (int r = 0; r < frame->height; r++)
        std::memcpy(frame->data[0] + r * frame->linesize[0], &p.bgr[size_t(r) * frame->width * 3],
                    size_t(frame->width) * 3);
    }
  }
  // One picture in, the packets it gives appended to `out`.
  void encode(const Picture& p, int64_t pts, std::vector<Bytes>* out) {
    fill(p);
    frame->pts = pts;
    avcodec_send_frame(context, frame);
    while (avcodec_receive_packet(context, packet) == 0) {
      if (out) out->emplace_back(packet->data, packet->data + packet->size);
      av_packet_unref(packet);
    }
  }
};

struct Streams {
  std::vector<Picture> pictures;
  std::vector<Bytes> spark;   // packets without the tag's header byte
  std::vector<Bytes> screen;  // likewise
  Streams() {
    for (int n = 0; n < 60; n++) pictures.push_back(synthetic(kWidth, kHeight, n));
    // The key picture costs most: a lower rate brings the whole run to about 1 Mbit/s.
    PeerEncoder flv(AV_CODEC_ID_FLV1, AV_PIX_FMT_YUV420P, kWidth, kHeight, 700000, 600);
    for (int n = 0; n < 60; n++) flv.encode(pictures[size_t(n)], n, &spark);
    PeerEncoder sv2(kScreenVideo2, AV_PIX_FMT_BGR24, kWidth, kHeight, 0, 10);
    for (int n = 0; n < 20; n++) sv2.encode(pictures[size_t(n)], n, &screen);
  }
};
const Streams& streams() {
  static const Streams s;
  return s;
}

struct PeerDecoder {
  AVCodecContext* context;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  explicit PeerDecoder(AVCodecID id) {
    const AVCodec* codec = avcodec_find_decoder(id);
    context = avcodec_alloc_context3(codec);
    context->thread_count = 1;
    avcodec_open2(context, codec, nullptr);
  }
  ~PeerDecoder() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
  }
  void decode(const Bytes& bytes, bool key) {
    av_new_packet(packet, int(bytes.size()));
    std::memcpy(packet->data, bytes.data(), bytes.size());
    if (key) packet->flags |= AV_PKT_FLAG_KEY;
    avcodec_send_packet(context, packet);
    av_packet_unref(packet);
    while (avcodec_receive_frame(context, frame) == 0) benchmark::DoNotOptimize(frame->data[0]);
  }
};

void BM_YuvToBgra720p(benchmark::State& state) {
  constexpr int w = 1280, h = 720;
  const Picture p = synthetic(w, h, 3);
  YuvPlanes planes{const_cast<uint8_t*>(p.y.data()), const_cast<uint8_t*>(p.u.data()),
                   const_cast<uint8_t*>(p.v.data()), nullptr};
  VideoCodecHandle handle;
  handle.table = yuvTableCreate(0, false);
  handle.width = w, handle.height = h;
  std::vector<uint32_t> ours(size_t(w) * h), theirs(size_t(w) * h);
  const RgbSurface surface{3, w, h, false, w * 4, reinterpret_cast<uint8_t*>(ours.data())};
  SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                   nullptr, nullptr);
  const uint8_t* src[3] = {p.y.data(), p.u.data(), p.v.data()};
  const int srcStride[3] = {w, w / 2, w / 2};
  uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(theirs.data())};
  const int dstStride[1] = {w * 4};
  tarro::bench::compareWithPeer(
      state, [&] { videoHandlePlanesToArgb(&handle, w, h, planes, w, w / 2, 0, &surface); },
      [&] { sws_scale(sws, src, srcStride, 0, h, dst, dstStride); });
  state.SetItemsProcessed(state.iterations() * w * h);
  sws_freeContext(sws);
  yuvTableFree(handle.table);
}
BENCHMARK(BM_YuvToBgra720p)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SparkDecode640x480(benchmark::State& state) {
  const Streams& s = streams();
  sparkDequantTableAcquire();
  int64_t bytes = 0;
  for (const Bytes& b : s.spark) bytes += int64_t(b.size());
  tarro::bench::compareWithPeer(
      state,
      [&] {
        VideoCodecHandle* d = sparkDecoderCreate(kWidth, kHeight);
        for (const Bytes& b : s.spark)
          benchmark::DoNotOptimize(sparkDecodeFrame(d, b.data(), uint32_t(b.size()), nullptr));
        sparkDecoderDestroy(d);
      },
      [&] {
        PeerDecoder peer(AV_CODEC_ID_FLV1);
        for (size_t n = 0; n < s.spark.size(); n++) peer.decode(s.spark[n], n == 0);
      });
  state.counters["kbit_per_s"] = double(bytes) * 8 / 2 / 1000;  // 60 pictures at 30 a second
  state.SetItemsProcessed(state.iterations() * int64_t(s.spark.size()));
  sparkDequantTableRelease();
}
BENCHMARK(BM_SparkDecode640x480)->UseManualTime()->Unit(benchmark::kMillisecond);

// Key frame, then inter frames of every macroblock type with small vectors and a few coefficients per
// block (about what a 1 Mbit/s stream carries), Huffman-coded every fifth frame.
std::vector<Bytes> vp6Stream() {
  std::vector<Bytes> frames;
  testvp6::Vp6Writer writer;
  uint32_t seed = 11;
  auto random = [&](int n) {
    seed = seed * 1103515245 + 12345;
    return int((seed >> 16) % uint32_t(n));
  };
  constexpr int columns = kWidth / 16, rows = kHeight / 16;
  const uint8_t types[] = {0, 0, 0, 2, 3, 4, 5, 1, 7, 8};
  for (int n = 0; n < 30; n++) {
    testvp6::FramePlan plan;
    plan.key = n == 0;
    plan.columns = columns, plan.rows = rows;
    plan.version = 8;
    plan.profile = 1;
    plan.filterMode = 2, plan.maxVectorCode = 3, plan.varianceThreshold = 1, plan.filterSelection = 8;
    plan.loopFilter = true;
    plan.huffman = n % 5 == 4;
    plan.quantiser = 28;
    plan.macroblocks.resize(size_t(columns * rows));
    for (auto& mb : plan.macroblocks) {
      mb.type = types[random(10)];
      mb.vector = {int16_t(random(25) - 12), int16_t(random(25) - 12)};
      for (int b = 0; b < 4; b++) {
        mb.blockTypes[b] = uint8_t(random(2) * 2);
        mb.blockVectors[b] = {int16_t(random(9) - 4), int16_t(random(9) - 4)};
      }
      for (auto& block : mb.blocks) {
        const int count = plan.key ? 6 : random(3);
        for (int k = 0; k < count; k++)
          block.coefficients[random(plan.key ? 24 : 10)] = int16_t(random(13) - 6);
      }
    }
    frames.push_back(writer.writeFrame(plan));
  }
  return frames;
}

void BM_Vp6Decode640x480(benchmark::State& state) {
  const std::vector<Bytes> frames = vp6Stream();
  int64_t bytes = 0;
  for (const Bytes& b : frames) bytes += int64_t(b.size());
  tarro::bench::compareWithPeer(
      state,
      [&] {
        VideoCodecHandle* d = vp6DecoderCreate();
        for (const Bytes& b : frames) {
          vp6DecoderDecodeFrame(d, b.data(), uint32_t(b.size()));
          benchmark::DoNotOptimize(vp6DecoderGetFrame(d, nullptr, kWidth, kHeight));
        }
        vp6DecoderDestroy(d);
      },
      [&] {
        PeerDecoder peer(AV_CODEC_ID_VP6F);
        for (size_t n = 0; n < frames.size(); n++) peer.decode(frames[n], n == 0);
      });
  state.counters["kbit_per_s"] = double(bytes) * 8 / 1 / 1000;  // 30 frames at 30 a second
  state.SetItemsProcessed(state.iterations() * int64_t(frames.size()));
}
BENCHMARK(BM_Vp6Decode640x480)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ScreenVideoV2Decode(benchmark::State& state) {
  const Streams& s = streams();
  std::vector<Bytes> frames;  // with the tag's header byte, as our decoder takes them
  for (size_t n = 0; n < s.screen.size(); n++) {
    Bytes f{uint8_t((n % 10 == 0 ? 0x10 : 0x20) | 6)};
    f.insert(f.end(), s.screen[n].begin(), s.screen[n].end());
    frames.push_back(std::move(f));
  }
  BitmapBits bits;
  bits.allocBits(bm32Bit, kWidth, kHeight, nullptr, false, true);
  tarro::bench::compareWithPeer(
      state,
      [&] {
        ScreenVideoCodec codec;
        for (const Bytes& f : frames) {
          benchmark::DoNotOptimize(codec.decodeFrame(f.data(), int32_t(f.size())));
          codec.copyToBits(&bits);
        }
      },
      [&] {
        PeerDecoder peer(kScreenVideo2);
        for (size_t n = 0; n < s.screen.size(); n++) peer.decode(s.screen[n], n % 10 == 0);
      });
  state.SetItemsProcessed(state.iterations() * int64_t(frames.size()));
}
BENCHMARK(BM_ScreenVideoV2Decode)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SparkEncodePicture(benchmark::State& state) {
  const Streams& s = streams();
  VideoCodecHandle* ours = sparkEncoderCreate(kWidth, kHeight);
  PeerEncoder peer(AV_CODEC_ID_FLV1, AV_PIX_FMT_YUV420P, kWidth, kHeight, 1000000, 600);
  Bytes out(1 << 20);
  size_t n = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        const Picture& p = s.pictures[n % s.pictures.size()];
        const RgbSurface source{3, kWidth, kHeight, false, kWidth * 4, const_cast<uint8_t*>(p.bgra.data())};
        int32_t size = int32_t(out.size());
        benchmark::DoNotOptimize(sparkEncodeFrame(ours, source, n == 0, 1000000 / 8 / 30, 50, out.data(),
                                                  &size, nullptr, 30, nullptr));
      },
      [&] {
        const size_t i = n++;
        peer.encode(s.pictures[i % s.pictures.size()], int64_t(i + 1), nullptr);
      });
  sparkEncoderDestroy(ours);
}
BENCHMARK(BM_SparkEncodePicture)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
