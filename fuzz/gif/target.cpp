// Feeds arbitrary bytes to the GIF decoder: the header step, then the image step into an indexed bitmap.
// The bitmap refuses screens above 4096 x 4096 (as the image code's size limit would), so a hostile screen
// size costs no memory; the decoder must still never read outside the copy of the input and must leave the
// bitmap unlocked on every way out.
//
// Seeds in corpus/ were made with the giflib tools (Debian package giflib-tools):
//   gif2rgb -c BITS -s W H < picture.rgb > seed.gif      (and giftool -i 1 < seed.gif > interlaced.gif)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "player/core/util/gif_decoder.h"
#include "tests/player/core/gif_test_support.h"

namespace {

// The tests' indexed bitmap, refusing screens above 4096 x 4096.
class FuzzBitmap : public coreplayer::testing::TestBitmap {
 public:
  bool initIndexed(int32_t w, int32_t h, const coreplayer::BitmapPalette& p, bool alpha) override {
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return false;
    return TestBitmap::initIndexed(w, h, p, alpha);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  FuzzBitmap bitmap;
  {
    coreplayer::GifDecoder decoder(bytes.data(), static_cast<int32_t>(bytes.size()), &bitmap);
    if (decoder.readHeader()) decoder.readFirstImage();
  }
  {
    coreplayer::GifDecoder checkOnly(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
    if (checkOnly.readHeader()) checkOnly.readFirstImage();
  }
  if (bitmap.locks != 0) std::abort();
  return 0;
}
