// The stage-video plane's YUV conversion: the matrix kind chosen from the Cb-to-blue coefficient (video
// range scaled first), the colours of known pixels in each range, and the banded frame conversion giving the
// same pixels as one band.
#include "media/codecs/yuv_convert.h"

#include <gtest/gtest.h>

#include <vector>

namespace coreplayer {
namespace {

TEST(YuvConvertTest, TheMatrixKindComesFromTheCbToBlueCoefficient) {
  struct Case {
    double cbToBlue;
    bool videoRange;
    int32_t kind;
  };
  const Case cases[] = {
      {1.8556, false, 1}, {1.85569, false, 1},           {1.8558, false, 0},           {1.826, false, 2},
      {1.772, false, 0},  {1.8556 * 255 / 224, true, 1}, {1.826 * 255 / 224, true, 2}, {1.8556, true, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(yuvMatrixKind(c.cbToBlue, c.videoRange), c.kind) << c.cbToBlue;
}

// A frame's planes (chroma at half size, rounded up).
struct Frame {
  std::vector<uint8_t> y, u, v;
  YuvPlanes planes;
  Frame(int32_t w, int32_t h) : y(size_t(w * h)), u(size_t(((w + 1) / 2) * ((h + 1) / 2))), v(u.size()) {
    planes = YuvPlanes{y.data(), u.data(), v.data(), size_t(w), size_t((w + 1) / 2), w, h};
  }
};

TEST(YuvConvertTest, BlackWhiteAndPrimariesInBothRanges) {
  struct Case {
    bool videoRange;
    uint8_t y, u, v;
    uint32_t argb;
  };
  const Case cases[] = {
      {false, 0, 128, 128, 0xFF000000},  {false, 255, 128, 128, 0xFFFFFFFF}, {true, 16, 128, 128, 0xFF000000},
      {true, 235, 128, 128, 0xFFFFFFFF}, {true, 0, 128, 128, 0xFF000000},    {false, 76, 85, 255, 0xFFFF0000},
  };
  for (const Case& c : cases) {
    Frame f(2, 2);
    std::fill(f.y.begin(), f.y.end(), c.y);
    f.u[0] = c.u;
    f.v[0] = c.v;
    std::vector<uint32_t> out(4);
    YuvConverter(0, c.videoRange).convertRows(f.planes, out.data(), 8, 0, 2);
    EXPECT_NEAR(double(out[3] >> 16 & 0xFF), double(c.argb >> 16 & 0xFF), 1) << int(c.y);
    EXPECT_NEAR(double(out[3] >> 8 & 0xFF), double(c.argb >> 8 & 0xFF), 1) << int(c.y);
    EXPECT_NEAR(double(out[3] & 0xFF), double(c.argb & 0xFF), 1) << int(c.y);
    EXPECT_EQ(out[3] >> 24, 0xFFu);
  }
}

TEST(YuvConvertTest, WorkerBandsGiveTheSamePixelsAsOneBand) {
  // 101 rows: the bands do not divide the frame evenly, the caller converts the remainder.
  Frame f(34, 101);
  for (size_t i = 0; i < f.y.size(); i++) f.y[i] = uint8_t(i * 7);
  for (size_t i = 0; i < f.u.size(); i++) {
    f.u[i] = uint8_t(i * 13);
    f.v[i] = uint8_t(255 - i * 3);
  }
  for (int32_t kind : {0, 1, 2}) {
    const YuvConverter converter(kind, true);
    std::vector<uint32_t> one(34 * 101), eight(34 * 101), many(34 * 101);
    converter.convertFrame(f.planes, one.data(), 34 * 4, 1);
    converter.convertFrame(f.planes, eight.data(), 34 * 4, 8);
    converter.convertFrame(f.planes, many.data(), 34 * 4, 40);
    EXPECT_EQ(one, eight) << kind;
    EXPECT_EQ(one, many) << kind;
  }
}

}  // namespace
}  // namespace coreplayer
