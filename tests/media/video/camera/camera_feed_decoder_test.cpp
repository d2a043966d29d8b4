// The camera feed's display decoder on its own: the mirroring copy the capture path uses, its frame
// surfaces with the new-frame, closed and drained flags, and its description.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "media/video/camera/raw_camera_display_decoder.h"
#include "player/core/util/vexil_string.h"
#include "tests/media/video/video_fakes.h"

namespace coreplayer {
namespace {

// A surface that counts its destruction.
struct CountedSurface : PlaneSurface {
  explicit CountedSurface(int* destroyed) : destroyed(destroyed) {}
  ~CountedSurface() override { ++*destroyed; }
  int* destroyed;
};

class CameraFeedDecoderTest : public ::testing::Test {
 protected:
  void TearDown() override { decoder_->release(); }
  testdecode::TestVideoHost host_;
  RawCameraDisplayDecoder* decoder_ = new RawCameraDisplayDecoder(&host_);
  int destroyed_ = 0;
};

TEST(CameraFeedMirror, PixelsComeInReverseOrderWithTheirBytesKeptForAnyAlignment) {
  const uint8_t pixels[16] = {'A', 'a', '1', '!', 'B', 'b', '2', '@', 'C', 'c', '3', '#', 'D', 'd', '4', '$'};
  const uint8_t mirrored[16] = {'D', 'd', '4', '$', 'C', 'c', '3', '#',
                                'B', 'b', '2', '@', 'A', 'a', '1', '!'};
  const struct {
    size_t fromOffset, toOffset, bytes, pixelsCopied;
  } cases[] = {
      {0, 0, 16, 4},
      {1, 0, 16, 4},
      {0, 3, 16, 4},
      {2, 1, 16, 4},
      // Only whole pixels: 18 bytes are four pixels, 3 bytes none.
      {0, 0, 18, 4},
      {1, 2, 18, 4},
      {0, 0, 3, 0},
  };
  for (const auto& c : cases) {
    alignas(4) uint8_t source[32] = {};
    alignas(4) uint8_t target[32];
    std::memset(target, 0xEE, sizeof target);
    std::memcpy(source + c.fromOffset, pixels, 16);
    std::memset(source + c.fromOffset + 16, 'Z', 2);  // the partial pixel of an 18-byte copy
    RawCameraDisplayDecoder::mirrorPixels(target + c.toOffset, source + c.fromOffset, c.bytes);
    for (size_t i = 0; i < c.pixelsCopied * 4; ++i)
      EXPECT_EQ(target[c.toOffset + i], mirrored[i]) << c.fromOffset << "/" << c.toOffset << " byte " << i;
    for (size_t i = 0; i < sizeof target; ++i)
      if (i < c.toOffset || i >= c.toOffset + c.pixelsCopied * 4)
        EXPECT_EQ(target[i], 0xEE) << "byte " << i << " outside the whole pixels stays";
  }
}

TEST_F(CameraFeedDecoderTest, TakingASurfaceClearsTheNewFrameFlagUnlessTheFeedIsClosed) {
  auto* first = new CountedSurface(&destroyed_);
  auto* second = new CountedSurface(&destroyed_);
  decoder_->setSurfaces(std::unique_ptr<PlaneSurface>(first), std::unique_ptr<PlaneSurface>(second));
  EXPECT_FALSE(decoder_->newFrame());
  decoder_->markNewFrame();
  EXPECT_EQ(decoder_->takeFirstSurface(), first);
  EXPECT_FALSE(decoder_->newFrame());
  decoder_->pictureCopied();
  EXPECT_TRUE(decoder_->newFrame()) << "a copied picture is a new frame";
  EXPECT_EQ(decoder_->takeSecondSurface(), second);
  EXPECT_FALSE(decoder_->newFrame());

  decoder_->markNewFrame();
  decoder_->close();
  EXPECT_EQ(decoder_->takeFirstSurface(), nullptr);
  EXPECT_EQ(decoder_->takeSecondSurface(), nullptr);
  EXPECT_TRUE(decoder_->newFrame()) << "a closed feed leaves the flag";
  EXPECT_EQ(destroyed_, 0) << "taking never destroys";
}

TEST_F(CameraFeedDecoderTest, TheFeedIsDrainedOnceBothSurfacesAreDropped) {
  const struct { bool firstThenSecond; } orders[] = {{true}, {false}};
  for (const auto& order : orders) {
    destroyed_ = 0;
    decoder_->setSurfaces(std::make_unique<CountedSurface>(&destroyed_),
                          std::make_unique<CountedSurface>(&destroyed_));
    EXPECT_FALSE(decoder_->drained());
    if (order.firstThenSecond)
      decoder_->dropFirstSurface();
    else
      decoder_->dropSecondSurface();
    EXPECT_EQ(destroyed_, 1);
    EXPECT_FALSE(decoder_->drained()) << "one surface is left";
    EXPECT_EQ(order.firstThenSecond ? decoder_->takeFirstSurface() : decoder_->takeSecondSurface(), nullptr);
    if (order.firstThenSecond)
      decoder_->dropSecondSurface();
    else
      decoder_->dropFirstSurface();
    EXPECT_EQ(destroyed_, 2);
    EXPECT_TRUE(decoder_->drained());
  }
  // A feed that held one surface is drained by dropping it.
  decoder_->setSurfaces(std::make_unique<CountedSurface>(&destroyed_), nullptr);
  decoder_->dropFirstSurface();
  EXPECT_TRUE(decoder_->drained());
}

TEST_F(CameraFeedDecoderTest, ItDescribesItselfAsTheSoftwareRgbFeed) {
  VexilString description;
  EXPECT_EQ(decoder_->describeCodec(&description), 1);
  EXPECT_STREQ(description.c_str(), "Software,RGB,Quarnel,,");
  EXPECT_EQ(decoder_->codecIdFor(false), RawCameraDisplayDecoder::kCodecId);
}

}  // namespace
}  // namespace coreplayer
