// frame_match: whether GPU frames match the software renderer's within the one frame tolerance. Arguments
// are pairs of PNG files, the GPU frame first; each pair prints one line ("match" or "differ", the pair and
// the measure). Exit 0 when every pair matches, 1 when one differs, 2 when a file cannot be read or the
// arguments are not pairs.
#include <cstdio>

#include "tests/render/gl/frame_tolerance.h"
#include "tests/render/soft/png_image.h"

namespace {

bool readFrame(const char* path, coreplayer::testing::RgbaFrame* frame) {
  coreplayer::PngImage image;
  if (!coreplayer::readPng(path, &image)) return false;
  frame->width = image.width;
  frame->height = image.height;
  frame->pixels.clear();
  frame->pixels.reserve(image.argb.size());
  // The PNG reader's words are 0xAARRGGBB; the tolerance reads 0xRRGGBBAA.
  for (uint32_t p : image.argb) frame->pixels.push_back(p << 8 | p >> 24);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (argc - 1) % 2 != 0) {
    std::fprintf(stderr, "usage: frame_match GPU.png SOFTWARE.png [GPU.png SOFTWARE.png ...]\n");
    return 2;
  }
  int result = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    coreplayer::testing::RgbaFrame gpu, soft;
    if (!readFrame(argv[i], &gpu) || !readFrame(argv[i + 1], &soft)) {
      std::fprintf(stderr, "frame_match: %s or %s is not a readable PNG file\n", argv[i], argv[i + 1]);
      return 2;
    }
    const ::testing::AssertionResult matched =
        coreplayer::testing::framesMatch(gpu, soft, coreplayer::testing::kFrameTolerance);
    std::printf("%s %s %s: %s\n", matched ? "match" : "differ", argv[i], argv[i + 1], matched.message());
    if (!matched) result = 1;
  }
  return result;
}
