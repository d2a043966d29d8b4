// A VP6 key frame whose frame stores cannot be allocated: the frame fails, and so does every later frame
// until a key frame resizes the decoder successfully.
#include <gtest/gtest.h>

#include "media/codecs/vp6/vp6_context.h"
#include "media/codecs/vp6/vp6_decoder.h"
#include "vp6_fixtures.h"

// Blocks above 16 MB are refused (null) rather than reported: a 4080 x 4080 frame store is about 26 MB.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=16";
}

namespace {

using namespace coreplayer::vcodec;

TEST(Vp6DecoderMemory, AfterAFailedResizeEveryFrameFailsUntilAKeyFrameResizes) {
  VideoCodecHandle* h = vp6DecoderCreate();
  ASSERT_NE(h, nullptr);
  auto decode = [&](const std::vector<uint8_t>& f) {
    return vp6DecoderDecodeFrame(h, f.data(), uint32_t(f.size()));
  };
  testvp6::Vp6Writer small;
  const std::vector<uint8_t> key = small.writeFrame(testvp6::keyPlan(2, 2, 1));
  const std::vector<uint8_t> inter = small.writeFrame(testvp6::interPlan(2, 2, 3, {0, 2, 5}, 4));
  testvp6::FramePlan huge;
  huge.columns = huge.rows = 255;
  const std::vector<uint8_t> hugeKey = testvp6::Vp6Writer().writeFrame(huge);

  ASSERT_EQ(decode(key), 0);
  ASSERT_EQ(decode(inter), 0);
  if (decode(hugeKey) == 0) GTEST_SKIP() << "this build's allocator gave the large frame stores";
  const auto& c = *static_cast<vp6::VP6DecoderContext*>(h->context);
  EXPECT_EQ(c.width, 0);
  EXPECT_EQ(c.blockRows, 0);
  EXPECT_EQ(vp6DecoderGetFrame(h, nullptr, 32, 32), kVp6DecodeFailed);
  EXPECT_EQ(decode(inter), kVp6DecodeFailed);
  EXPECT_EQ(decode(hugeKey), kVp6DecodeFailed);
  EXPECT_EQ(decode(inter), kVp6DecodeFailed);
  ASSERT_EQ(decode(key), 0);
  EXPECT_EQ(vp6DecoderGetFrame(h, nullptr, 32, 32), 0);
  EXPECT_EQ(decode(inter), 0);
  vp6DecoderDestroy(h);
}

}  // namespace
