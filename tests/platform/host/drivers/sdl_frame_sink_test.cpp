// The window's frame sink under SDL's dummy video driver: frames of either byte order, padded rows and a
// change of size reach the window's pixels.
#include "platform/host/drivers/sdl_frame_sink.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <cstring>

#include <vector>

namespace host::drivers {
namespace {

// A frame of one colour given as its four bytes in memory, with `pad` spare bytes after each row.
struct SolidFrame {
  SolidFrame(int32_t width, int32_t height, gfx::PixelOrder order, const uint8_t bytes[4], size_t pad = 0) {
    frame.width = width;
    frame.height = height;
    frame.order = order;
    frame.rowBytes = static_cast<size_t>(width) * 4 + pad;
    pixels.assign(frame.rowBytes * static_cast<size_t>(height), 0xee);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        for (int i = 0; i < 4; ++i) pixels[frame.rowBytes * y + x * 4 + i] = bytes[i];
      }
    }
    frame.pixels = pixels.data();
  }
  gfx::Frame frame;
  std::vector<uint8_t> pixels;
};

class SdlFrameSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    SdlWindowOptions options;
    options.widthPoints = 16;
    options.heightPoints = 8;
    std::string error;
    ASSERT_TRUE(driver.open(options, &error)) << error;
  }

  // The window's pixel at (x, y) as R, G, B bytes, read from its surface.
  std::vector<uint8_t> windowPixel(int x, int y) {
    SDL_Surface* surface = SDL_GetWindowSurface(static_cast<SDL_Window*>(driver.window()));
    EXPECT_NE(surface, nullptr) << SDL_GetError();
    if (!surface) return {};
    const uint8_t* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
    uint32_t value = 0;
    std::memcpy(&value, row + x * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
    uint8_t r = 0, g = 0, b = 0;
    SDL_GetRGB(value, surface->format, &r, &g, &b);
    return {r, g, b};
  }

  RunLoop loop;
  SdlDriver driver{loop};
};

TEST_F(SdlFrameSinkTest, FramesOfEitherByteOrderShowTheirColourInTheWindow) {
  SdlFrameSink sink(driver);
  const uint8_t orange[4] = {0xff, 0x80, 0x10, 0xff};  // R, G, B, A
  SolidFrame rgba(16, 8, gfx::PixelOrder::Rgba, orange);
  EXPECT_TRUE(sink.submit(rgba.frame));
  EXPECT_EQ(windowPixel(3, 5), (std::vector<uint8_t>{0xff, 0x80, 0x10}));

  const uint8_t blueAsBgra[4] = {0xc0, 0x20, 0x00, 0x00};  // B, G, R, A: alpha is ignored
  SolidFrame bgra(16, 8, gfx::PixelOrder::Bgra, blueAsBgra, 12);
  EXPECT_TRUE(sink.submit(bgra.frame));
  EXPECT_EQ(windowPixel(15, 7), (std::vector<uint8_t>{0x00, 0x20, 0xc0}));
  EXPECT_EQ(sink.frameCount(), 2u);
}

TEST_F(SdlFrameSinkTest, AFrameOfAnotherSizeFillsTheWindow) {
  SdlFrameSink sink(driver);
  const uint8_t green[4] = {0x00, 0xff, 0x00, 0xff};
  SolidFrame small(4, 2, gfx::PixelOrder::Rgba, green);
  EXPECT_TRUE(sink.submit(small.frame));
  EXPECT_EQ(windowPixel(0, 0), (std::vector<uint8_t>{0x00, 0xff, 0x00}));
  EXPECT_EQ(windowPixel(15, 7), (std::vector<uint8_t>{0x00, 0xff, 0x00}));
  gfx::Frame broken;
  EXPECT_FALSE(sink.submit(broken));
}

}  // namespace
}  // namespace host::drivers
