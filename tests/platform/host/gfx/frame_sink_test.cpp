// The frame sinks: PNG files written every K-th frame and read back equal, hash lines that follow the picture
// and not its byte order or row padding, capture, fan-out, and the count of every frame.
#include "platform/host/gfx/frame_sink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/gfx/hash_frame_sink.h"
#include "platform/host/gfx/png_frame_sink.h"
#include "tests/render/soft/png_image.h"

namespace host::gfx {
namespace {

// A picture of width × height with row padding: pixel (x, y) has R = x * 16, G = y * 16, B = seed, A = 255 -
// seed, stored in the requested byte order.
struct TestFrame {
  std::vector<uint8_t> bytes;
  Frame frame;

  TestFrame(int32_t width, int32_t height, PixelOrder order, uint8_t seed, size_t padding = 8) {
    const size_t rowBytes = static_cast<size_t>(width) * 4 + padding;
    bytes.assign(rowBytes * static_cast<size_t>(height), 0xEE);
    for (int32_t y = 0; y < height; y++) {
      for (int32_t x = 0; x < width; x++) {
        uint8_t* p = bytes.data() + rowBytes * static_cast<size_t>(y) + static_cast<size_t>(x) * 4;
        const uint8_t r = static_cast<uint8_t>(x * 16), g = static_cast<uint8_t>(y * 16), b = seed;
        p[0] = order == PixelOrder::Rgba ? r : b;
        p[1] = g;
        p[2] = order == PixelOrder::Rgba ? b : r;
        p[3] = static_cast<uint8_t>(255 - seed);
      }
    }
    frame.pixels = bytes.data();
    frame.width = width;
    frame.height = height;
    frame.rowBytes = rowBytes;
    frame.order = order;
  }
  static uint32_t argbAt(int32_t x, int32_t y, uint8_t seed) {
    return uint32_t{static_cast<uint8_t>(255 - seed)} << 24 | uint32_t{static_cast<uint8_t>(x * 16)} << 16 |
           uint32_t{static_cast<uint8_t>(y * 16)} << 8 | seed;
  }
};

class FrameSinkFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("tarro-frames-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

std::vector<std::string> readLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(FrameSinkFiles, PngFilesOfEveryKthFrameReadBackEqualInBothByteOrders) {
  PngFrameSink sink((dir_ / "png").string(), 2);
  for (uint8_t seed = 1; seed <= 5; seed++) {
    TestFrame f(5, 3, seed % 2 ? PixelOrder::Bgra : PixelOrder::Rgba, seed);
    EXPECT_TRUE(sink.submit(f.frame));
  }
  EXPECT_EQ(sink.frameCount(), 5u);
  EXPECT_EQ(sink.filesWritten(), 2u);
  EXPECT_EQ(PngFrameSink::fileName(2), "frame-000002.png");
  for (uint64_t number : {1, 3, 5}) EXPECT_FALSE(std::filesystem::exists(sink.pathOf(number))) << number;
  for (uint64_t number : {2, 4}) {
    coreplayer::PngImage image;
    ASSERT_TRUE(coreplayer::readPng(sink.pathOf(number), &image)) << sink.pathOf(number);
    ASSERT_EQ(image.width, 5);
    ASSERT_EQ(image.height, 3);
    for (int32_t y = 0; y < 3; y++) {
      for (int32_t x = 0; x < 5; x++) {
        EXPECT_EQ(image.argb[static_cast<size_t>(y * 5 + x)],
                  TestFrame::argbAt(x, y, static_cast<uint8_t>(number)))
            << "frame " << number << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(FrameSinkFiles, PngSinkIntoAPathThatCannotBeADirectoryRefusesTheFrame) {
  std::filesystem::create_directories(dir_);
  std::ofstream(dir_ / "file") << "x";
  PngFrameSink sink((dir_ / "file" / "png").string());
  TestFrame f(2, 2, PixelOrder::Rgba, 1);
  EXPECT_FALSE(sink.submit(f.frame));
  EXPECT_EQ(sink.frameCount(), 1u);
}

TEST_F(FrameSinkFiles, HashLinesAreDeterministicAndFollowThePictureOnly) {
  std::filesystem::create_directories(dir_);
  const auto run = [&](const std::string& name) {
    HashFrameSink sink((dir_ / name).string());
    EXPECT_TRUE(sink.isOpen());
    TestFrame a(4, 4, PixelOrder::Rgba, 10);
    TestFrame sameAsBgraWithOtherPadding(4, 4, PixelOrder::Bgra, 10, 0);
    TestFrame b(4, 4, PixelOrder::Rgba, 11);
    TestFrame sameAsTightRgba(4, 4, PixelOrder::Rgba, 10, 0);
    sink.submit(a.frame);
    sink.submit(sameAsBgraWithOtherPadding.frame);
    sink.submit(b.frame);
    sink.submit(sameAsTightRgba.frame);
    return readLines(dir_ / name);
  };
  const std::vector<std::string> first = run("one.txt");
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first[0].size(), 64u);
  EXPECT_EQ(first[0].find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(first[0], first[1]) << "the same picture in another byte order and padding";
  EXPECT_NE(first[0], first[2]) << "a different picture";
  EXPECT_EQ(first[0], first[3]) << "the same picture in rows without padding";
  EXPECT_EQ(run("two.txt"), first) << "a second run";
}

TEST_F(FrameSinkFiles, HashSinkAppendsWhenAskedAndReportsAnUnopenableFile) {
  std::filesystem::create_directories(dir_);
  TestFrame f(2, 2, PixelOrder::Rgba, 3);
  { HashFrameSink((dir_ / "h.txt").string()).submit(f.frame); }
  { HashFrameSink((dir_ / "h.txt").string(), true).submit(f.frame); }
  EXPECT_EQ(readLines(dir_ / "h.txt").size(), 2u);
  { HashFrameSink((dir_ / "h.txt").string()).submit(f.frame); }
  EXPECT_EQ(readLines(dir_ / "h.txt").size(), 1u);
  HashFrameSink missing((dir_ / "no" / "such" / "dir.txt").string());
  EXPECT_FALSE(missing.isOpen());
  EXPECT_FALSE(missing.submit(f.frame));
}

TEST(FrameSink, InvalidFramesAreCountedButNotDelivered) {
  CaptureFrameSink sink;
  TestFrame good(3, 2, PixelOrder::Rgba, 0);
  Frame tooNarrowRows = good.frame;
  tooNarrowRows.rowBytes = 11;
  Frame noPixels = good.frame;
  noPixels.pixels = nullptr;
  Frame empty = good.frame;
  empty.height = 0;
  for (const Frame& bad : {tooNarrowRows, noPixels, empty}) EXPECT_FALSE(sink.submit(bad));
  EXPECT_TRUE(sink.submit(good.frame));
  EXPECT_EQ(sink.frameCount(), 4u);
  ASSERT_EQ(sink.size(), 1u);
  EXPECT_EQ(sink.last().number, 4u);
}

TEST(FrameSink, CaptureKeepsTightRgbaAndFanOutFeedsEverySink) {
  auto a = std::make_shared<CaptureFrameSink>();
  auto b = std::make_shared<CaptureFrameSink>();
  FanOutFrameSink fan;
  fan.add(a);
  fan.add(b);
  fan.add(nullptr);
  EXPECT_EQ(fan.size(), 2u);
  TestFrame f(3, 2, PixelOrder::Bgra, 7);
  EXPECT_TRUE(fan.submit(f.frame));
  EXPECT_TRUE(fan.submit(f.frame));
  EXPECT_EQ(fan.frameCount(), 2u);
  for (const auto& sink : {a, b}) {
    EXPECT_EQ(sink->frameCount(), 2u);
    const CaptureFrameSink::Captured last = sink->last();
    ASSERT_EQ(last.rgba.size(), 3u * 2u * 4u);
    // 0xRRGGBBAA at (2, 1): R = 32, G = 16, B = 7, A = 248.
    EXPECT_EQ(last.pixel(2, 1), 0x201007F8u);
    EXPECT_EQ(last.pixel(3, 0), 0u) << "outside";
  }
}

// A sink that only counts frames, needing no pixels of frames a window shows.
class CountingSink : public FrameSink {
 public:
  bool needsShownFramePixels() const override { return false; }
  int delivered = 0;

 protected:
  bool deliver(const Frame&, uint64_t) override { return ++delivered > 0; }
};

// A frame a window shows may come without pixels: it reaches sinks that do without them, alone or fanned
// out, and never one that keeps pixels, not even through a fan-out that holds one.
TEST(FrameSink, AShownFrameWithoutPixelsReachesOnlySinksThatNeedNone) {
  TestFrame f(3, 2, PixelOrder::Rgba, 0);
  Frame shown = f.frame;
  shown.pixels = nullptr;
  shown.shownInWindow = true;
  auto counting = std::make_shared<CountingSink>();
  FanOutFrameSink countingOnly;
  countingOnly.add(counting);
  EXPECT_FALSE(countingOnly.needsShownFramePixels());
  EXPECT_TRUE(countingOnly.submit(shown));
  EXPECT_EQ(counting->delivered, 1);

  auto capture = std::make_shared<CaptureFrameSink>();
  FanOutFrameSink mixed;
  mixed.add(counting);
  mixed.add(capture);
  EXPECT_TRUE(mixed.needsShownFramePixels());
  EXPECT_FALSE(mixed.submit(shown));
  EXPECT_FALSE(capture->submit(shown));
  EXPECT_EQ(capture->size(), 0u);
  EXPECT_EQ(counting->delivered, 1);
  EXPECT_EQ(mixed.frameCount(), 1u) << "counted all the same";
}

}  // namespace
}  // namespace host::gfx
