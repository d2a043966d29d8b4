// The main program on a bare movie with an embedded Spark video stream (DefineVideoStream, and per frame its
// VideoFrame and a move of the placed stream to that frame's ratio): `tarro --headless` decodes the frames
// through the player's display decoder and draws them, so the frame hashes change with each picture, the
// loop back to the first frame shows the first picture again, and two runs give the same hashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/render/soft/png_image.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/flv_tags.h"
#include "tools/bundle/movie_tags.h"

namespace tarro::e2e {
namespace {

constexpr int32_t kVideoStageW = 200, kVideoStageH = 150;
constexpr uint16_t kVideoStream = 1;

class EmbeddedVideoE2E : public ScratchTest {};

TEST_F(EmbeddedVideoE2E, TheShellShowsAnEmbeddedSparkStreamFrameByFrameTheSameOnEveryRun) {
  const std::string flv = (dir / "spark.flv").string();
  ASSERT_TRUE(
      testaudio::run("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                     "testsrc2=size=160x120:rate=12 -frames:v 6 -c:v flv -g 30 -b:v 300k "
                     "-flags +bitexact -fflags +bitexact -threads 1 " +
                     flv));
  const auto bodies = testflv::flvVideoBodies(testaudio::readFile(flv));
  ASSERT_EQ(bodies.size(), 6u);

  using namespace ::tarro::movie_tags;
  coreplayer::SwfWriter w = header(10, kVideoStageW * 20, kVideoStageH * 20, 30, uint16_t(bodies.size()));
  backgroundColour(w, 0xFFFFFF);
  w.beginTag(60, true);  // DefineVideoStream: 160 x 120, Spark
  w.writeU16(kVideoStream);
  w.writeU16(uint16_t(bodies.size()));
  w.writeU16(160);
  w.writeU16(120);
  w.writeByte(0);
  w.writeByte(2);
  w.endTag();
  for (size_t n = 0; n < bodies.size(); n++) {
    w.beginTag(61, true);  // VideoFrame n: the tag body after its FLV byte
    w.writeU16(kVideoStream);
    w.writeU16(uint16_t(n));
    w.writeBytes(bodies[n].data() + 1, bodies[n].size() - 1);
    w.endTag();
    w.beginTag(26, true);  // PlaceObject2: placed at (20, 15) first, then moved; the ratio is the frame
    w.writeByte(n == 0 ? 0x16 : 0x11);
    w.writeU16(1);
    if (n == 0) {
      w.writeU16(kVideoStream);
      translation(w, 20 * 20, 15 * 20);
    }
    w.writeU16(uint16_t(n));
    w.endTag();
    showFrame(w);
  }
  const std::vector<uint8_t> movie = finish(w);
  const std::string file = (dir / "video.swf").string();
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(movie.data()), movie.size());

  std::vector<std::string> hashes[2];
  for (int pass = 0; pass < 2; pass++) {
    const std::string name = "run" + std::to_string(pass);
    TarroRun r =
        run({"--headless", "--frames", "14", "--frame-hashes", name + ".txt", "--frame-dir", name, file});
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.err;
    hashes[pass] = lines(readFile(dir / (name + ".txt")));
  }
  ASSERT_EQ(hashes[0].size(), 14u);
  EXPECT_EQ(hashes[1], hashes[0]);
  // Each of the six pictures in turn (the first for one display frame, then two each at 30 frames a
  // second), then the movie loops: its ratio goes back to 0 and the first picture shows again, decoded
  // afresh from the key frame.
  std::vector<std::string> shown;
  for (size_t n = 0; n < 11; n++)
    if (shown.empty() || shown.back() != hashes[0][n]) shown.push_back(hashes[0][n]);
  EXPECT_EQ(shown.size(), 6u);
  EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()).size(), 6u) << "six different pictures";
  EXPECT_EQ(hashes[0][11], hashes[0][0]);
  EXPECT_EQ(hashes[0][12], hashes[0][1]);

  // The picture lies where the stream is placed, on the white stage: its middle is not white, the stage
  // beside it is.
  coreplayer::PngImage image;
  ASSERT_TRUE(coreplayer::readPng((dir / "run0" / "frame-000011.png").string(), &image));
  const double scale = std::min(double(image.width) / kVideoStageW, double(image.height) / kVideoStageH);
  const auto at = [&](int32_t x, int32_t y) {
    return image.argb[size_t(y * scale) * size_t(image.width) + size_t(x * scale)] & 0xFFFFFF;
  };
  int32_t white = 0;
  for (int32_t y = 20; y < 130; y += 10)
    for (int32_t x = 25; x < 175; x += 10) white += at(x, y) == 0xFFFFFF;
  EXPECT_LT(white, 10) << "the picture covers the stream's place";
  EXPECT_EQ(at(5, 5), 0xFFFFFFu);
  EXPECT_EQ(at(190, 140), 0xFFFFFFu);
}

}  // namespace
}  // namespace tarro::e2e
