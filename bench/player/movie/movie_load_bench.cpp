// Loading a 5 MB zlib movie through the stream reader (64 KB chunks, buffer growth, frame counting) against
// plain zlib inflation of the same body into a buffer of the right size: the ratio is the reader's own
// overhead. Argument 0 grows the buffer as the reader does for any movie; argument 1 starts it at the
// movie's size.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>

#include "bench/compare.h"
#include "tests/support/movie_builder.h"
#include "tests/support/movie_test_env.h"

namespace {

using tarro::testing::Bytes;

// About 5 MB in 100 frames of binary data that compresses roughly 3:1.
const Bytes& movieFile() {
  static const Bytes file = [] {
    tarro::testing::MovieBuilder b;
    b.frameCount(100);
    std::mt19937 random(1);
    for (int frame = 0; frame < 100; frame++) {
      Bytes data(52 * 1024);
      for (auto& byte : data) byte = static_cast<uint8_t>((random() % 16) + 'a');
      Bytes body;
      tarro::testing::putU16(body, static_cast<uint16_t>(frame + 1));
      tarro::testing::putU32(body, 0);
      tarro::testing::putBytes(body, data);
      b.tag(87, body, true).showFrame();
    }
    return b.end().zlib();
  }();
  return file;
}

void BM_LoadZlibMovie(benchmark::State& state) {
  const Bytes& file = movieFile();
  uint32_t total = file[4] | file[5] << 8 | file[6] << 16 | uint32_t{file[7]} << 24;
  // Argument 1: the buffer starts at the movie's size, so the difference to argument 0 is the cost of
  // growing.
  bool presized = state.range(0) == 1;
  tarro::testing::MovieTestEnv env;
  Bytes out(total);
  tarro::bench::compareWithPeer(
      state,
      [&] {
        tarro::testing::RecordingHost host;
        if (presized) host.movieLimits.initialCapacity = total;
        coreplayer::ScriptPlayer* movie = env.movie(&host);
        tarro::testing::pushInChunks(movie, file, {64 * 1024});
        if (movie->lastLoadedFrame != coreplayer::kAllFramesLoaded) state.SkipWithError("movie not loaded");
        env.destroy(movie);
      },
      [&] {
        uLongf size = total - 8;
        uncompress(out.data() + 8, &size, file.data() + 8, static_cast<uLong>(file.size() - 8));
        benchmark::DoNotOptimize(out.data());
      });
  state.SetBytesProcessed(int64_t{state.iterations()} * total);
}
BENCHMARK(BM_LoadZlibMovie)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
