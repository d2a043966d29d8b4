// Arbitrary response bytes through the content routing of a movie load: sniffing, the sniff buffer, image
// and sound movies synthesised from whatever headers the bytes claim, the streaming MP3 converter, and the
// resulting movie through the stream reader. The first input byte chooses the load (sound flags, a Loader,
// the movie version, a legacy text target) and seeds the chunk sizes; the rest is the response.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/movie/stream/load_state.h"
#include "player/movie/stream/synth_movie.h"
#include "tests/support/movie_test_env.h"

namespace {

class FuzzLoadHost : public coreplayer::LoadHost {
 public:
  bool hasLoader(coreplayer::ScriptPlayer*) override { return loader; }
  uint32_t contentVersion() const override { return version; }
  bool loader = false;
  uint32_t version = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tarro::testing::MovieTestEnv* env = new tarro::testing::MovieTestEnv;
  if (size < 1) return 0;
  uint8_t mode = data[0];
  tarro::testing::RecordingHost host;
  host.movieLimits.maxMovieBytes = 8 << 20;
  FuzzLoadHost loadHost;
  loadHost.loader = mode & 0x04;
  loadHost.version = (mode & 0x08) ? 13 : 9;
  coreplayer::ScriptPlayer* movie = env->movie(&host);
  movie->swfVersion = (mode & 0x10) ? 7 : 10;
  if (mode & 0x01) movie->requestFlags |= coreplayer::kRequestStreamingSound;
  if (mode & 0x02) movie->requestFlags |= coreplayer::kRequestEventSound;
  auto target = (mode & 0x20) ? coreplayer::LegacyTarget::kObject : coreplayer::LegacyTarget::kNone;
  {
    coreplayer::MovieLoad load(movie, &loadHost, target);
    load.setContentLength(static_cast<int32_t>(size - 1));
    uint32_t seed = mode * 2654435761u + 1;
    for (size_t at = 1; at < size;) {
      seed = seed * 1103515245u + 12345u;
      size_t n = std::min<size_t>(size - at, 1 + (seed >> 16) % 700);
      load.receiveData(data + at, static_cast<int32_t>(n));
      at += n;
    }
    load.endOfContent();
    load.streamDone(!(mode & 0x40), 10);
  }
  env->destroy(movie);

  // The builders on their own, for every image type.
  coreplayer::SynthOptions options;
  options.movieVersion = 10;
  options.contentVersion = loadHost.version;
  options.hasLoader = loadHost.loader;
  for (int32_t type = 0; type <= 5; type++) {
    std::vector<uint8_t> built = type == 0 ? coreplayer::buildEventSoundMovie(data + 1, size - 1, options)
                                           : coreplayer::buildImageMovie(data + 1, size - 1, type, options);
    if (!built.empty() && built.size() < 8) __builtin_trap();
  }
  return 0;
}
