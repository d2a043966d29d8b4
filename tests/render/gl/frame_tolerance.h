// The one tolerance GPU frames are compared with the software renderer's: a flat pixel (its 3 x 3
// neighbourhood in the software frame within 8 levels of it on every channel) may differ by 4 levels per
// channel, any other pixel (an edge, where multisampling and the rasteriser's coverage differ) by 96; the
// mean absolute difference over the frame is at most 1.5 levels per channel. The blur tolerance, for
// filters that blur: 48 levels on every pixel and a mean of 4. GPU goldens live in tests/render/gl/golden/
// and are compared within 2 levels per channel (llvmpipe's own reproducibility); TARRO_UPDATE_GOLDEN=1
// rewrites them (review the image before committing it).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/render/soft/png_image.h"

namespace coreplayer::testing {

// A frame as premultiplied 0xRRGGBBAA, row 0 at the top.
struct RgbaFrame {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

struct FrameTolerance {
  int32_t flat = 4;      // per channel, on flat pixels
  int32_t edge = 96;     // per channel, elsewhere
  double mean = 1.5;     // mean absolute difference per channel
  bool flatTest = true;  // false: `edge` applies to every pixel
};
inline constexpr FrameTolerance kFrameTolerance{};
inline constexpr FrameTolerance kBlurTolerance{48, 48, 4.0, false};

inline int32_t channelOf(uint32_t rgba, int32_t c) {
  return int32_t(rgba >> (24 - 8 * c) & 0xFF);
}
inline int32_t channelDistance(uint32_t p, uint32_t q) {
  int32_t d = 0;
  for (int32_t c = 0; c < 4; c++) d = std::max(d, std::abs(channelOf(p, c) - channelOf(q, c)));
  return d;
}

// A PNG file as a frame; false when it cannot be read.
inline bool readFrame(const std::string& path, RgbaFrame* frame) {
  PngImage image;
  if (!readPng(path, &image)) return false;
  frame->width = image.width;
  frame->height = image.height;
  frame->pixels.clear();
  frame->pixels.reserve(image.argb.size());
  // The PNG reader's words are 0xAARRGGBB; frames hold 0xRRGGBBAA.
  for (uint32_t p : image.argb) frame->pixels.push_back(p << 8 | p >> 24);
  return true;
}

inline bool sameSize(const RgbaFrame& a, const RgbaFrame& b) {
  return a.width == b.width && a.height == b.height && a.pixels.size() == b.pixels.size();
}

// Whether `gpu` matches `soft` within `tol`; the first failing pixel and the mean go into the message.
inline ::testing::AssertionResult framesMatch(const RgbaFrame& gpu, const RgbaFrame& soft,
                                              const FrameTolerance& tol) {
  if (!sameSize(gpu, soft)) return ::testing::AssertionFailure() << "frames of different sizes";
  double total = 0;
  int32_t failing = 0;
  std::string first;
  for (int32_t y = 0; y < soft.height; y++) {
    for (int32_t x = 0; x < soft.width; x++) {
      const uint32_t s = soft.at(x, y), g = gpu.at(x, y);
      for (int32_t c = 0; c < 4; c++) total += std::abs(channelOf(s, c) - channelOf(g, c));
      bool flat = tol.flatTest;
      for (int32_t dy = -1; flat && dy <= 1; dy++) {
        for (int32_t dx = -1; flat && dx <= 1; dx++) {
          const int32_t nx = std::clamp(x + dx, 0, soft.width - 1),
                        ny = std::clamp(y + dy, 0, soft.height - 1);
          flat = channelDistance(soft.at(nx, ny), s) <= 8;
        }
      }
      const int32_t d = channelDistance(s, g);
      if (d > (flat ? tol.flat : tol.edge)) {
        if (failing++ == 0) {
          char text[96];
          std::snprintf(text, sizeof text, "(%d, %d) %s: gpu %08X soft %08X", x, y, flat ? "flat" : "edge", g,
                        s);
          first = text;
        }
      }
    }
  }
  const double mean = total / (double(soft.pixels.size()) * 4);
  if (failing > 0 || mean > tol.mean)
    return ::testing::AssertionFailure()
           << failing << " pixels out of bounds, first " << first << "; mean " << mean;
  return ::testing::AssertionSuccess() << "mean " << mean;
}

// The game's frames on the four-sample screen: the frame tolerance with 6 levels on flat pixels. Fills
// there take four of the rasteriser's sixteen sub-samples, which differ from its coverage by up to five
// sixteenths at a corner; a flat pixel's neighbourhood may span 16 levels, so a faint edge through it may
// differ by 5, and a gradient's ramp, premultiplied by alpha >> 8, by one more. Measured on the menu run's
// 172 frames: flat pixels at most 6 levels apart (at faint edges over gradients), edge pixels at most 69,
// means 0.41 to 0.50.
inline constexpr FrameTolerance kGameFrameTolerance{6, kFrameTolerance.edge, kFrameTolerance.mean};

// The GPU frame against its golden `name`.png within 2 levels per channel, in `directory` (by default the
// golden folder beside the test, tests/render/gl/golden/ for the renderer's tests).
inline void expectGpuGolden(const std::string& name, const RgbaFrame& gpu,
                            const std::string& directory = std::string(TARRO_TEST_DATA) + "/golden/") {
  const std::string path = directory + name + ".png";
  PngImage got{gpu.width, gpu.height, {}};
  // PNG rows hold the bytes R, G, B, A of 0xAARRGGBB words; the frame's words are 0xRRGGBBAA.
  for (uint32_t p : gpu.pixels) got.argb.push_back(p >> 8 | p << 24);
  if (std::getenv("TARRO_UPDATE_GOLDEN")) ASSERT_TRUE(writePng(path, got)) << path;
  PngImage want;
  ASSERT_TRUE(readPng(path, &want)) << path;
  ASSERT_EQ(want.width, got.width) << path;
  ASSERT_EQ(want.height, got.height) << path;
  size_t off = 0;
  for (size_t i = 0; i < got.argb.size(); i++) {
    const uint32_t a = got.argb[i], b = want.argb[i];
    off += channelDistance(a, b) > 2;
  }
  EXPECT_EQ(off, 0u) << path << ": pixels more than 2 levels from the golden";
}

}  // namespace coreplayer::testing
