// The media file layer against libavformat over the same bytes in memory, in the same run: parsing and
// indexing a movie of 280000 one-byte samples (the peer opens it through a memory AVIOContext, which builds
// its index), and reading every message of a 100 MB FLV through the progressive reader (the peer: an
// av_read_frame loop). A third benchmark re-parses a movie whose movie box comes last as it arrives in 64 KB
// pieces, at two sizes, and flags a time that grows faster than linearly. The ratio is our time / the peer's.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/compare.h"
#include "media/video/file/byte_source.h"
#include "media/video/file/iso_box_parser.h"
#include "media/video/file/progressive_media_reader.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/iso_box_writer.h"
#include "tests/support/reader_stream_sink.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct MemoryInput {
  const Bytes* bytes;
  size_t at = 0;
};

int readMemory(void* opaque, uint8_t* buffer, int size) {
  auto* in = static_cast<MemoryInput*>(opaque);
  const size_t n = std::min(static_cast<size_t>(size), in->bytes->size() - in->at);
  if (n == 0) return AVERROR_EOF;
  std::memcpy(buffer, in->bytes->data() + in->at, n);
  in->at += n;
  return static_cast<int>(n);
}

int64_t seekMemory(void* opaque, int64_t offset, int whence) {
  auto* in = static_cast<MemoryInput*>(opaque);
  const int64_t size = static_cast<int64_t>(in->bytes->size());
  if (whence & AVSEEK_SIZE) return size;
  int64_t target = offset;
  if ((whence & 3) == SEEK_CUR) target += static_cast<int64_t>(in->at);
  if ((whence & 3) == SEEK_END) target += size;
  if (target < 0 || target > size) return -1;
  in->at = static_cast<size_t>(target);
  return target;
}

// Opens the bytes with libavformat (which indexes a movie's samples) and, with `readAll`, reads every packet;
// the packets read.
int64_t peerRead(const Bytes& bytes, bool readAll) {
  MemoryInput input{&bytes};
  AVFormatContext* format = avformat_alloc_context();
  auto* buffer = static_cast<uint8_t*>(av_malloc(65536));
  AVIOContext* io = avio_alloc_context(buffer, 65536, 0, &input, readMemory, nullptr, seekMemory);
  format->pb = io;
  int64_t packets = 0;
  if (avformat_open_input(&format, nullptr, nullptr, nullptr) == 0) {
    if (readAll) {
      AVPacket* packet = av_packet_alloc();
      while (av_read_frame(format, packet) >= 0) {
        ++packets;
        av_packet_unref(packet);
      }
      av_packet_free(&packet);
    } else {
      for (unsigned i = 0; i < format->nb_streams; ++i)
        packets += avformat_index_get_entries_count(format->streams[i]);
    }
    avformat_close_input(&format);
  } else {
    avformat_free_context(format);
  }
  av_freep(&io->buffer);
  avio_context_free(&io);
  return packets;
}

int64_t parseAndIndex(coreplayer::MediaByteSource& source, int64_t length) {
  coreplayer::IsoBoxParser parser;
  std::atomic<bool> abort{false};
  if (!parser.parse(source, abort, length)) return -1;
  coreplayer::SampleInfo info;
  int64_t samples = 0;
  while (parser.nextSample(&info)) ++samples;
  return samples;
}

void BM_ParseAndIndexTinyFrames(benchmark::State& state) {
  const Bytes movie = testiso::tinyFrameMovie(280000);
  coreplayer::MemoryChunkSource source;
  source.write(movie.data(), static_cast<int64_t>(movie.size()));
  const int64_t length = static_cast<int64_t>(movie.size());
  int64_t ours = 0;
  tarro::bench::compareWithPeer(
      state, [&] { benchmark::DoNotOptimize(ours = parseAndIndex(source, length)); },
      [&] { benchmark::DoNotOptimize(peerRead(movie, false)); });
  state.counters["samples"] = static_cast<double>(ours);
}
BENCHMARK(BM_ParseAndIndexTinyFrames)->UseManualTime()->Unit(benchmark::kMillisecond);

// Seconds to feed the movie in 64 KB pieces, parsing from the start after each; negative when it never
// parses.
double reparseAsItArrives(const Bytes& movie) {
  const auto t0 = std::chrono::steady_clock::now();
  coreplayer::MemoryChunkSource source;
  coreplayer::IsoBoxParser parser;
  std::atomic<bool> abort{false};
  bool parsed = false;
  for (size_t at = 0; at < movie.size() && !parsed; at += 65536) {
    int64_t end = 0;
    source.seek(0, coreplayer::MediaByteSource::kFromEnd, &end);
    source.write(movie.data() + at, static_cast<int64_t>(std::min<size_t>(65536, movie.size() - at)));
    parsed = parser.parse(source, abort, static_cast<int64_t>(movie.size()));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return parsed ? seconds : -1;
}

void BM_ReparseMovieBoxAtEnd(benchmark::State& state) {
  const Bytes half = testiso::tinyFrameMovie(1 << 20, false);
  const Bytes full = testiso::tinyFrameMovie(2 << 20, false);
  double halfSeconds = 0;
  double fullSeconds = 0;
  for (auto _ : state) {
    const double first = reparseAsItArrives(half);
    const double seconds = reparseAsItArrives(full);
    if (first < 0 || seconds < 0) {
      state.SkipWithError("the movie did not parse");
      return;
    }
    halfSeconds += first;
    fullSeconds += seconds;
    state.SetIterationTime(seconds);
  }
  // Twice the bytes should take about twice the time.
  const double growth = halfSeconds > 0 ? fullSeconds / (2 * halfSeconds) : 0;
  state.counters["growth"] = growth;
  state.counters["superlinear"] = growth > 1.5 ? 1 : 0;
}
BENCHMARK(BM_ReparseMovieBoxAtEnd)->UseManualTime()->Unit(benchmark::kMillisecond);

// Takes every message and notes the end of the play.
class CountingStream final : public tarro::testing::ReaderStreamSink {
 public:
  bool raiseStatus(const char* code, const char*, const std::string&) override {
    if (std::strcmp(code, "NetStream.Play.Stop") == 0) stopped = true;
    return true;
  }
  void putMessage(std::unique_ptr<coreplayer::RtmpMessage>) override { ++messages; }
  void close() override { stopped = true; }

  bool stopped = false;
  int64_t messages = 0;
};

int64_t readerRead(const Bytes& file) {
  CountingStream stream;
  coreplayer::ProgressiveMediaReader reader(stream);
  reader.receiveData(file.data(), file.size(), static_cast<int64_t>(file.size()));
  reader.receiveData(nullptr, 0, 0);
  while (!stream.stopped) {
    reader.pumpStatus();
    std::this_thread::yield();
  }
  return stream.messages;
}

// About 100 MB of FLV: ffmpeg's second of H.264 and AAC, its media tags repeated with later times.
Bytes largeFlv() {
  testaudio::ScratchDir dir;
  if (!dir.ok() || !testaudio::run(std::string("sh ") + TARRO_FILE_TEST_DATA + "/data/make_mp4_fixtures.sh " +
                                   dir.file("")))
    return {};
  const Bytes one = testaudio::readFile(dir.file("avc_aac.flv"));
  if (one.size() < 13) return {};
  Bytes out(one.begin(), one.begin() + 13);
  for (uint32_t round = 0; out.size() < 100000000; ++round) {
    for (size_t at = 13; at + 15 <= one.size();) {
      const uint32_t size = uint32_t{one[at + 1]} << 16 | uint32_t{one[at + 2]} << 8 | one[at + 3];
      const size_t end = at + 11 + size + 4;
      if (end > one.size()) break;
      const uint8_t first = size ? one[at + 11] : 0;
      const uint8_t second = size > 1 ? one[at + 12] : 0;
      // The script tag and the sequence headers once, the end of sequence never.
      const bool header = one[at] == 18 || ((one[at] == 8 || one[at] == 9) && second == 0);
      const bool ending = one[at] == 9 && (first & 0x0F) == 7 && second == 2;
      if ((!header || round == 0) && !ending) {
        const size_t tag = out.size();
        out.insert(out.end(), one.begin() + static_cast<std::ptrdiff_t>(at),
                   one.begin() + static_cast<std::ptrdiff_t>(end));
        const uint32_t time = (uint32_t{one[at + 7]} << 24 | uint32_t{one[at + 4]} << 16 |
                               uint32_t{one[at + 5]} << 8 | one[at + 6]) +
                              round * 1000;
        out[tag + 4] = static_cast<uint8_t>(time >> 16);
        out[tag + 5] = static_cast<uint8_t>(time >> 8);
        out[tag + 6] = static_cast<uint8_t>(time);
        out[tag + 7] = static_cast<uint8_t>(time >> 24);
      }
      at = end;
    }
  }
  return out;
}

void BM_ReadEveryFlvMessage(benchmark::State& state) {
  static const Bytes file = largeFlv();
  if (file.empty()) {
    state.SkipWithError("ffmpeg could not write the file");
    return;
  }
  int64_t ours = 0;
  int64_t peer = 0;
  tarro::bench::compareWithPeer(
      state, [&] { benchmark::DoNotOptimize(ours = readerRead(file)); },
      [&] { benchmark::DoNotOptimize(peer = peerRead(file, true)); });
  state.counters["messages"] = static_cast<double>(ours);
  state.counters["peer_packets"] = static_cast<double>(peer);
}
BENCHMARK(BM_ReadEveryFlvMessage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
