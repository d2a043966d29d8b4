// Movies with an embedded video stream (DefineVideoStream and VideoFrame tags) played by the real player on
// the virtual clock. The test does what the video subsystem's embedded-video set-up will do: it binds a
// display-video decoder to the placed video node and hands it each frame the timeline stored. After every
// frame the node's bits hold the codec's picture as the colour conversion gives it; the Spark pictures
// also stay within the Spark decoder's bound of the peer decoder and its conversion.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <functional>

#include <zlib.h>

#include "media/video/decode/screen_display_decoder.h"
#include "media/video/decode/sorenson_display_decoder.h"
#include "media/video/decode/vp6_display_decoder.h"
#include "player/movie/timeline/character_def.h"
#include "tests/media/codecs/av_decode.h"
#include "tests/media/codecs/vp6_fixtures.h"
#include "tests/media/video/video_fakes.h"
#include "tests/player/core/playing_movie_fixture.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/flv_tags.h"
#include "tests/support/movie_builder.h"

namespace tarro::testing {
namespace {

using coreplayer::SObject;
using coreplayer::VideoDisplayDecoder;

constexpr uint16_t kVideo = 1;

// A movie of `frames.size()` frames at 25 per second: the video stream placed at depth 1 and one VideoFrame
// tag per frame. With `moves`, as the timeline of an encoder writes it: frame n stores video frame n and then
// moves the node to ratio n.
Bytes videoMovie(uint8_t codec, int32_t width, int32_t height, const std::vector<Bytes>& frames,
                 bool moves = false) {
  MovieBuilder m;
  m.version(10).frameRect(0, 4000, 0, 3000).frameRate(25).frameCount(uint16_t(frames.size()));
  Bytes stream;
  putU16(stream, kVideo);
  putU16(stream, uint32_t(frames.size()));
  putU16(stream, uint32_t(width));
  putU16(stream, uint32_t(height));
  stream.push_back(0);  // default deblocking, no smoothing
  stream.push_back(codec);
  m.tag(60, stream);
  // PlaceObject2 with a character (and with a ratio: then only moves with their ratio follow).
  const auto place = [&](size_t n) {
    Bytes tag{uint8_t(n == 0 ? (moves ? 0x12 : 0x02) : 0x11)};
    putU16(tag, 1);
    if (n == 0) putU16(tag, kVideo);
    if (moves) putU16(tag, uint32_t(n));
    m.tag(26, tag);
  };
  if (!moves) place(0);
  for (size_t n = 0; n < frames.size(); n++) {
    Bytes frame;
    putU16(frame, kVideo);
    putU16(frame, uint32_t(n));
    putBytes(frame, frames[n]);
    m.tag(61, frame, true);
    if (moves) place(n);
    m.showFrame();
  }
  return m.end().plain();
}

using testdecode::bitsPixels;
using testdecode::converted;

// The frames of the 176 x 144 Spark fixture (ffmpeg's), each its tag body after the FLV byte.
std::vector<Bytes> sparkFrames() {
  testaudio::ScratchDir dir;
  std::vector<Bytes> frames;
  if (!dir.ok() ||
      !testaudio::run(std::string("sh ") + TARRO_VIDEO_DATA + "/data/make_video_fixtures.sh " + dir.file("")))
    return frames;
  for (const auto& b : testflv::flvVideoBodies(testaudio::readFile(dir.file("spark_176.flv"))))
    frames.emplace_back(b.begin() + 1, b.end());
  return frames;
}

class EmbeddedVideo : public PlayingMovieFixture {
 protected:
  // Plays the movie; the decoder is bound to the video node once it is placed and fed every frame the
  // timeline stored, in order; `check` runs after each frame it was fed.
  void play(const Bytes& movie, VideoDisplayDecoder* decoder, size_t frames,
            const std::function<void(size_t)>& check) {
    load(movie);
    size_t fed = 0;
    SObject* node = nullptr;
    runFor(40 * int32_t(frames) + 200, 10, [&] {
      if (!node) {
        node = childAt(root()->displayNode, 1);
        if (!node) return;
        ASSERT_NE(node->character(), nullptr);
        ASSERT_EQ(node->character()->kind, coreplayer::kVideoChar);
        node->setVideoSource(decoder);
        EXPECT_EQ(node->videoSource(), decoder);
      }
      const auto& video = node->character()->kindData.video;
      while (fed < video.frameCount && video.framePositions[fed] != 0) {
        const uint8_t* data = root()->bufferData() + video.framePositions[fed];
        ASSERT_EQ(decoder->decodeFrame(node, data, uint32_t(video.frameSizes[fed]), 0, 0, 0), 1) << fed;
        check(fed++);
      }
    });
    EXPECT_EQ(fed, frames);
    if (node) node->setVideoSource(nullptr);
  }
};

TEST_F(EmbeddedVideo, SparkFramesShowTheCodecsPicturesWithinThePeersBound) {
  const std::vector<Bytes> frames = sparkFrames();
  ASSERT_GE(frames.size(), 4u);
  const testvideo::PeerResult peer = testvideo::peerDecode(AV_CODEC_ID_FLV1, frames);
  ASSERT_EQ(peer.pictures.size(), frames.size());
  SwsContext* sws = sws_getContext(176, 144, AV_PIX_FMT_YUV420P, 176, 144, AV_PIX_FMT_BGRA,
                                   SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  ASSERT_NE(sws, nullptr);
  auto* decoder = new coreplayer::SorensonDisplayDecoder(nullptr, p, 0);
  play(videoMovie(2, 176, 144, frames), decoder, frames.size(), [&](size_t n) {
    const auto shown = bitsPixels(decoder->targetBits());
    EXPECT_EQ(shown, converted(decoder->codecHandle(), 176, 144)) << n;
    const testvideo::PeerPicture& pic = peer.pictures[n];
    const uint8_t* planes[3] = {pic.y.data(), pic.u.data(), pic.v.data()};
    const int strides[3] = {176, 88, 88};
    std::vector<uint32_t> theirs(176 * 144);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(theirs.data())};
    const int outStride[1] = {176 * 4};
    sws_scale(sws, planes, strides, 0, 144, out, outStride);
    const double db = testvideo::psnr(reinterpret_cast<const uint8_t*>(theirs.data()),
                                      reinterpret_cast<const uint8_t*>(shown.data()), shown.size() * 4);
    EXPECT_GE(db, 40.0) << n;
  });
  sws_freeContext(sws);
  decoder->release();
}

TEST_F(EmbeddedVideo, Vp6FramesShowTheCodecsPictures) {
  testvp6::Vp6Writer writer;
  std::vector<Bytes> frames;
  for (int n = 0; n < 4; n++)
    frames.push_back(n == 0 ? writer.writeFrame(testvp6::keyPlan(4, 3, 30))
                            : writer.writeFrame(testvp6::interPlan(4, 3, 30 + n, {1, 2, 3}, 10)));
  auto* decoder = new coreplayer::Vp6DisplayDecoder(nullptr, p, 0);
  play(videoMovie(4, 64, 48, frames), decoder, frames.size(), [&](size_t n) {
    ASSERT_EQ(decoder->targetBits()->getWidth(), 64);
    EXPECT_EQ(bitsPixels(decoder->targetBits()), converted(decoder->codecHandle(), 64, 48)) << n;
  });
  decoder->release();
}

TEST_F(EmbeddedVideo, Vp6AlphaFramesShowTheCodecsPictures) {
  testvp6::Vp6Writer colour, alpha;
  std::vector<Bytes> frames;
  for (int n = 0; n < 3; n++) {
    const Bytes c = n == 0 ? colour.writeFrame(testvp6::keyPlan(3, 2, 40))
                           : colour.writeFrame(testvp6::interPlan(3, 2, 40 + n, {1, 2}, 8));
    const Bytes a = n == 0 ? alpha.writeFrame(testvp6::keyPlan(3, 2, 50))
                           : alpha.writeFrame(testvp6::interPlan(3, 2, 50 + n, {1, 2}, 8));
    const Bytes body = testvp6::flvVp6AlphaBody(c, a, n == 0);
    frames.emplace_back(body.begin() + 2, body.end());  // the SWF frame: alpha offset, colour, alpha
  }
  auto* decoder = new coreplayer::Vp6DisplayDecoder(nullptr, p, 0);
  play(videoMovie(5, 48, 32, frames), decoder, frames.size(), [&](size_t n) {
    const auto shown = bitsPixels(decoder->targetBits());
    EXPECT_EQ(shown, converted(decoder->codecHandle(), 48, 32)) << n;
    ASSERT_NE(decoder->codecHandle()->planes->a, nullptr);
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](uint32_t px) { return px >> 24 != 0xFF; }))
        << "the alpha plane reaches the picture";
  });
  decoder->release();
}

// A screen video frame of a 32 x 32 picture in 16 x 16 blocks, as an embedded stream stores it (the picture
// header, then per block, the bottom row first, its size and zlib data of blue, green, red pixels; a colour
// of 0 leaves the block as it was).
Bytes screenFrame(const uint32_t (&colours)[4]) {
  Bytes frame{0x00, 32, 0x00, 32};
  const auto putSize = [&](size_t n) { frame.insert(frame.end(), {uint8_t(n >> 8), uint8_t(n)}); };
  for (uint32_t rgb : colours) {
    if (rgb == 0) {
      putSize(0);
      continue;
    }
    Bytes pixels;
    for (int i = 0; i < 16 * 16; i++)
      pixels.insert(pixels.end(), {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16)});
    uLongf size = compressBound(uLong(pixels.size()));
    Bytes packed(size);
    EXPECT_EQ(compress(packed.data(), &size, pixels.data(), uLong(pixels.size())), Z_OK);
    packed.resize(size);
    putSize(packed.size());
    putBytes(frame, packed);
  }
  return frame;
}

TEST_F(EmbeddedVideo, ScreenVideoFramesKeepTheBlocksTheyLeaveOut) {
  // Bottom left, bottom right, top left, top right; the second frame changes the bottom left block only.
  const std::vector<Bytes> frames = {screenFrame({0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}),
                                     screenFrame({0x808080, 0, 0, 0})};
  auto* decoder = new coreplayer::ScreenDisplayDecoder(nullptr, p, 3);
  EXPECT_TRUE(decoder->isKeyFrame(nullptr, frames[0].data(), uint32_t(frames[0].size())));
  EXPECT_FALSE(decoder->isKeyFrame(nullptr, frames[1].data(), uint32_t(frames[1].size())));
  EXPECT_FALSE(decoder->isKeyFrame(nullptr, frames[0].data(), uint32_t(frames[0].size() - 1))) << "cut short";
  const uint32_t expected[2][4] = {{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF},
                                   {0x808080, 0x00FF00, 0x0000FF, 0xFFFFFF}};
  play(videoMovie(3, 32, 32, frames), decoder, frames.size(), [&](size_t n) {
    const auto shown = bitsPixels(decoder->targetBits());
    ASSERT_EQ(shown.size(), 32u * 32u);
    // Rows top down: the top blocks are the grid's second row.
    const auto at = [&](int x, int y) { return shown[size_t(y) * 32 + size_t(x)]; };
    EXPECT_EQ(at(0, 31), 0xFF000000u | expected[n][0]) << n;
    EXPECT_EQ(at(31, 31), 0xFF000000u | expected[n][1]) << n;
    EXPECT_EQ(at(0, 0), 0xFF000000u | expected[n][2]) << n;
    EXPECT_EQ(at(31, 0), 0xFF000000u | expected[n][3]) << n;
  });
  // A frame cut inside its blocks is refused and keeps the picture.
  const Bytes cut(frames[0].begin(), frames[0].end() - 3);
  EXPECT_EQ(decoder->decodeFrame(nullptr, cut.data(), uint32_t(cut.size()), 0, 0, 0), 0);
  decoder->release();
}

// The player binds the decoder itself: each frame shows the picture of the node's ratio, drawn by the
// software renderer over the video's bounds, the same on two runs.
TEST_F(EmbeddedVideo, ThePlayersDecoderShowsTheFrameOfEachRatio) {
  const std::vector<Bytes> frames = sparkFrames();
  ASSERT_GE(frames.size(), 4u);
  // The pictures of the codec driven directly.
  std::vector<std::vector<uint32_t>> expected;
  {
    testdecode::TestVideoHost host;
    auto* direct = new coreplayer::SorensonDisplayDecoder(nullptr, &host, 0);
    for (const Bytes& f : frames) {
      ASSERT_EQ(direct->decodeFrame(nullptr, f.data(), uint32_t(f.size()), 0, 0, 0), 1);
      expected.push_back(converted(direct->codecHandle(), 176, 144));
    }
    direct->release();
  }
  std::vector<std::vector<uint32_t>> runs[2];
  for (auto& shownFrames : runs) {
    stop();
    ASSERT_TRUE(start());
    p->embeddedVideo = [this](SObject* node) { coreplayer::createEmbeddedVideoDecoder(node, p); };
    load(videoMovie(2, 176, 144, frames, true));
    SObject* node = nullptr;
    for (int32_t ms = 0; ms < 40 * int32_t(frames.size()) + 100 && shownFrames.size() < frames.size();
         ms += 10) {
      tick(10);
      if (!node) node = childAt(root()->displayNode, 1);
      if (!node || int32_t(shownFrames.size()) > node->ratio()) continue;
      auto* decoder = dynamic_cast<coreplayer::SorensonDisplayDecoder*>(node->videoSource());
      ASSERT_NE(decoder, nullptr) << "the player bound the codec's decoder";
      const size_t n = node->ratio();
      ASSERT_EQ(node->lastVideoFrame(), n) << "drawn at its ratio";
      EXPECT_EQ(bitsPixels(decoder->targetBits()), expected[n]) << n;
      // The canvas shows the picture 1:1 over the video's 176 x 144 bounds.
      std::vector<uint32_t> drawn;
      for (int32_t y = 0; y < 144; y++)
        for (int32_t x = 0; x < 176; x++) drawn.push_back(pixel(x, y) | 0xFF000000u);
      const double db = testvideo::psnr(reinterpret_cast<const uint8_t*>(expected[n].data()),
                                        reinterpret_cast<const uint8_t*>(drawn.data()), drawn.size() * 4);
      EXPECT_GE(db, 40.0) << n;
      shownFrames.push_back(pixels());
    }
    ASSERT_EQ(shownFrames.size(), frames.size());
  }
  EXPECT_TRUE(runs[0] == runs[1]) << "two runs draw the same frames";
}

// Which decoder a placed embedded video stream gets from its codec byte.
TEST_F(EmbeddedVideo, TheCodecByteNamesTheDisplayDecoder) {
  testvp6::Vp6Writer writer;
  const Bytes vp6 = writer.writeFrame(testvp6::keyPlan(2, 2, 7));
  struct Case {
    uint8_t codec;
    const char* decoder;  // what the node holds
  };
  const Case cases[] = {{2, "spark"},  {4, "vp6"},  {5, "vp6"}, {3, "screen"},
                        {6, "screen"}, {7, "none"}, {0, "none"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.codec));
    stop();
    ASSERT_TRUE(start());
    p->embeddedVideo = [this](SObject* node) { coreplayer::createEmbeddedVideoDecoder(node, p); };
    load(videoMovie(c.codec, 32, 32, {vp6}, true));
    runFor(50, 10);
    SObject* node = childAt(root()->displayNode, 1);
    ASSERT_NE(node, nullptr);
    coreplayer::NodeResource* source = node->videoSource();
    const char* held = dynamic_cast<coreplayer::SorensonDisplayDecoder*>(source) ? "spark"
                       : dynamic_cast<coreplayer::Vp6DisplayDecoder*>(source)    ? "vp6"
                       : dynamic_cast<coreplayer::ScreenDisplayDecoder*>(source) ? "screen"
                       : source                                                  ? "other"
                                                                                 : "none";
    EXPECT_STREQ(held, c.decoder);
  }
}

}  // namespace
}  // namespace tarro::testing
