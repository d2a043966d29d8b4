// Arbitrary movie bytes in pseudo-random chunks to the stream reader, then the tag loop of the main timeline
// until it waits, ends or fails. The first input byte seeds the chunk sizes (and, with its top bit, chooses
// data mode); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/movie_test_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tarro::testing::MovieTestEnv* env = new tarro::testing::MovieTestEnv;
  if (size < 1) return 0;
  uint32_t seed = data[0] * 2654435761u + 1;
  std::vector<size_t> chunks;
  for (int i = 0; i < 16; i++) {
    seed = seed * 1103515245u + 12345u;
    chunks.push_back(1 + (seed >> 16) % 300);
  }
  tarro::testing::RecordingHost host;
  host.movieLimits.maxMovieBytes = 8 << 20;  // decompression bombs stop here
  std::vector<uint8_t> file(data + 1, data + size);
  coreplayer::ScriptPlayer* movie = env->movie(&host);
  // Seeds with the top bit set load the bytes as data for a legacy target, a streaming sound or both.
  if (data[0] & 0x80) {
    movie->dataTarget = data[0] & 0x40;
    movie->streamingSound = data[0] & 0x20;
    movie->streamConverter = !movie->dataTarget;
    movie->expectedContentLength = data[0] & 0x10 ? static_cast<int64_t>(size) : -1;
  }
  tarro::testing::pushInChunks(movie, file, chunks);
  for (int i = 0; i < 10000 && movie->doTag() == coreplayer::kTagExecuted; i++) {
  }
  // A second pass over the same bytes: everything after a complete movie is ignored.
  movie->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
  for (int i = 0; i < 100 && movie->doTag() == coreplayer::kTagExecuted; i++) {
  }
  env->destroy(movie);
  return 0;
}
