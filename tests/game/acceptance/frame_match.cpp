// frame_match: whether GPU frames match the software renderer's within the one frame tolerance, or with
// `--game` first, within the game frames' tolerance (6 levels on flat pixels). Arguments are pairs of PNG
// files, the GPU frame first; each pair prints one line ("match" or "differ", the pair and the measure). Exit
// 0 when every pair matches, 1 when one differs, 2 when a file cannot be read or the arguments are not pairs.
#include <cstdio>
#include <cstring>

#include "tests/render/gl/frame_tolerance.h"

int main(int argc, char** argv) {
  const bool game = argc > 1 && std::strcmp(argv[1], "--game") == 0;
  const int first = game ? 2 : 1;
  if (argc - first < 2 || (argc - first) % 2 != 0) {
    std::fprintf(stderr, "usage: frame_match [--game] GPU.png SOFTWARE.png [GPU.png SOFTWARE.png ...]\n");
    return 2;
  }
  int result = 0;
  for (int i = first; i + 1 < argc; i += 2) {
    coreplayer::testing::RgbaFrame gpu, soft;
    if (!coreplayer::testing::readFrame(argv[i], &gpu) ||
        !coreplayer::testing::readFrame(argv[i + 1], &soft)) {
      std::fprintf(stderr, "frame_match: %s or %s is not a readable PNG file\n", argv[i], argv[i + 1]);
      return 2;
    }
    const ::testing::AssertionResult matched = coreplayer::testing::framesMatch(
        gpu, soft, game ? coreplayer::testing::kGameFrameTolerance : coreplayer::testing::kFrameTolerance);
    std::printf("%s %s %s: %s\n", matched ? "match" : "differ", argv[i], argv[i + 1], matched.message());
    if (!matched) result = 1;
  }
  return result;
}
