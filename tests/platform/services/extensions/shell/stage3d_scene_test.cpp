// The stage's 3D layer drawing, end to end: the shell's program plays a bundle whose document class loads
// its two programs from the bundle, asks for a context, uploads a triangle and draws it every frame, beside
// a square of its display list. Under "direct" the frame shows the triangle over the cleared back buffer
// with the stage around it (compared with a golden image, regenerated with TARRO_UPDATE_GOLDEN=1
// build/debug/bin/test_platform_services_extensions_shell --gtest_filter='Stage3DScene*'); under "cpu" the
// request ends in the error event 3702.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/media/codecs/av_decode.h"
#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/platform/services/extensions/shell/probe_movie.h"
#include "tests/render/soft/golden_image.h"
#include "tests/render/soft/png_image.h"
#include "tests/render/stage3d/support/agal_assembler.h"
#include "tools/bundle/bundle_writer.h"

namespace tarro::e2e {
namespace {

class Stage3DScene : public ScratchTest {
 protected:
  // The scene's bundle with its programs beside the movie: the position from va0, the colour from va1
  // passed on in v0 and written out.
  std::string sceneBundle(const char* documentClass = "extprobe.Stage3DSceneDocument") {
    bundle::BundleSpec spec;
    spec.name = "Scene3D";
    spec.movie = probeMovie(documentClass);
    std::string app, error;
    EXPECT_TRUE(bundle::writeBundle((dir / "bundles").string(), spec, &app, &error)) << error;
    write(fs::path(app) / "vertex.agal", stage3d_testing::assembleText(false, 1, "mov op, va0; mov v0, va1"));
    write(fs::path(app) / "fragment.agal", stage3d_testing::assembleText(true, 1, "mov oc, v0"));
    return app;
  }
  static void write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  static uint32_t pixel(const coreplayer::PngImage& image, int32_t x, int32_t y) {
    return image.argb[size_t(y) * size_t(image.width) + size_t(x)];
  }
};

TEST_F(Stage3DScene, ADirectViewShowsTheDrawnTriangleOverTheClearedBackBuffer) {
  const std::string app = sceneBundle();
  TarroRun r = run({"--headless", "--render-mode", "direct", "--frames", "10", "--frame-dir", "frames", app});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
  const std::vector<std::string> out = lines(r.out + r.err);
  EXPECT_TRUE(linesInOrder(out, {"context3DCreate OpenGL baseline", "ready"})) << r.out << r.err;
  EXPECT_EQ(std::count(out.begin(), out.end(), "ready"), 1) << r.out << r.err;
  coreplayer::PngImage frame;
  ASSERT_TRUE(coreplayer::readPng((dir / "frames" / "frame-000010.png").string(), &frame)) << r.out << r.err;
  // The back buffer sits at the view's top left: the triangle's red corner there, the clear colour in its
  // upper right beyond the triangle, and the stage's own white beyond the 64 x 64 layer. The display list is
  // drawn in the same frame: its square where the stage's letterbox puts it (the stage is shown whole in the
  // portrait view, at about two thirds of its size and below the view's top).
  const uint32_t corner = pixel(frame, 0, 0);
  EXPECT_TRUE((corner >> 16 & 0xFF) >= 0xF0 && (corner >> 8 & 0xFF) <= 0x10 && (corner & 0xFF) <= 0x10)
      << std::hex << corner;
  EXPECT_EQ(pixel(frame, 60, 10), 0xFF404040u) << std::hex << pixel(frame, 60, 10);
  EXPECT_EQ(pixel(frame, 100, 100), 0xFFFFFFFFu) << std::hex << pixel(frame, 100, 100);
  EXPECT_EQ(pixel(frame, 40, 238), 0xFF000080u) << std::hex << pixel(frame, 40, 238);
  coreplayer::expectMatchesGolden((fs::path(TARRO_TEST_DATA) / "golden" / "stage3d_triangle.png").string(),
                                  frame);
}

TEST_F(Stage3DScene, ACpuViewAnswersTheSceneWithTheErrorEvent3702) {
  const std::string app = sceneBundle();
  TarroRun r = run({"--headless", "--render-mode", "cpu", "--frames", "6", app});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
  const std::vector<std::string> out = lines(r.out + r.err);
  EXPECT_EQ(std::count(out.begin(), out.end(), "error 3702"), 1) << r.out << r.err;
  EXPECT_EQ(std::count(out.begin(), out.end(), "ready"), 0) << r.out << r.err;
}

// A texture uploaded on a worker reports on the same frame in every run on the virtual clock: the run waits
// for the worker before its next frame.
TEST_F(Stage3DScene, AnUploadOnAWorkerReportsOnTheSameFrameInEveryRun) {
  const std::string app = sceneBundle("extprobe.Stage3DUploadDocument");
  std::vector<std::string> reports[2];
  for (auto& report : reports) {
    TarroRun r = run({"--headless", "--render-mode", "direct", "--frames", "8", app});
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
    for (const std::string& line : lines(r.out + r.err))
      if (line.rfind("textureReady", 0) == 0 || line.rfind("error", 0) == 0) report.push_back(line);
  }
  ASSERT_EQ(reports[0].size(), 1u) << ::testing::PrintToString(reports[0]);
  EXPECT_EQ(reports[0][0].rfind("textureReady ", 0), 0u) << reports[0][0];
  EXPECT_EQ(reports[1], reports[0]);
}

// A stream in a video texture, end to end: the document plays an FLV that Debian's ffmpeg wrote into a
// VideoTexture of a context under "direct". The texture reports the render state once (the stream's
// pictures come converted in software) and then a textureReady with the stream's size for each of the
// file's six pictures; a second run reports the same lines.
TEST_F(Stage3DScene, AStreamPlaysIntoAVideoTextureAlikeInEveryRun) {
  const std::string flv = (dir / "spark.flv").string();
  ASSERT_EQ(
      std::system(("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=176x144:rate=25 "
                   "-frames:v 6 -fflags +bitexact -threads 1 -c:v flv -g 30 -b:v 200k -flags +bitexact " +
                   flv)
                      .c_str()),
      0);
  const std::string app = sceneBundle("extprobe.Stage3DVideoDocument");
  std::vector<std::string> reports[2];
  for (auto& report : reports) {
    TarroRun r = run({"--headless", "--render-mode", "direct", "--frames", "40", app, "--", "file://" + flv});
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
    for (const std::string& line : lines(r.out + r.err))
      if (line.rfind("renderState", 0) == 0 || line.rfind("textureReady", 0) == 0 ||
          line.rfind("error", 0) == 0)
        report.push_back(line);
  }
  ASSERT_EQ(reports[0].size(), 7u) << "one report for each of the six pictures: "
                                   << ::testing::PrintToString(reports[0]);
  EXPECT_EQ(reports[0][0], "renderState software RGB");
  for (size_t i = 1; i < reports[0].size(); i++) EXPECT_EQ(reports[0][i], "textureReady 176 x 144");
  EXPECT_EQ(reports[1], reports[0]);
}

// An H.264 + AAC MP4 of the bundle in a video texture, end to end: with a VideoTexture attached, the stream
// of a null connection hands the file to the platform's media player, which decodes it into the texture. The
// document draws the texture on a quad over the whole 64 x 48 back buffer, one texel to a pixel, so each
// frame's top left shows a picture of the file: each one within 35 dB of ffmpeg's decode of the same file in
// BGRA, in the file's order, several different ones. The trace holds the start, one render state
// ("accelerated", RGB), the platform player's onMetaData, the pictures and the stop; a second run writes the
// same lines and the same frame hashes.
TEST_F(Stage3DScene, AnMp4PlaysThroughThePlatformPlayerIntoAVideoTextureDrawnOnAQuad) {
  constexpr int kW = 64, kH = 48;
  constexpr size_t kPictureBytes = size_t(kW) * kH * 4;
  bundle::BundleSpec spec;
  spec.name = "VideoQuad";
  spec.movie = probeMovie("extprobe.Stage3DVideoQuadDocument");
  std::string app, error;
  ASSERT_TRUE(bundle::writeBundle((dir / "bundles").string(), spec, &app, &error)) << error;
  write(fs::path(app) / "vertex.agal", stage3d_testing::assembleText(false, 1, "mov op, va0; mov v0, va1"));
  write(fs::path(app) / "fragment.agal",
        stage3d_testing::assembleText(true, 1, "tex ft0, v0, fs0 <filter=1>; mov oc, ft0"));
  const fs::path clip = fs::path(app) / "clip.mp4";
  ASSERT_EQ(
      std::system(("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi "
                   "-i sine=frequency=1000:sample_rate=44100 -t 2 -g 10 -ac 2 -fflags +bitexact "
                   "-flags +bitexact -threads 1 -c:v libx264 -preset ultrafast -c:a aac -b:a 128k "
                   "-movflags +faststart '" +
                   clip.string() + "'")
                      .c_str()),
      0);
  const fs::path peerFile = dir / "peer.bgra";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -hide_banner -loglevel error -y -threads 1 -i '" + clip.string() +
                         "' -f rawvideo -pix_fmt bgra -sws_flags bilinear '" + peerFile.string() + "'")
                            .c_str()),
            0);
  const std::string peer = readFile(peerFile);
  ASSERT_EQ(peer.size(), 20 * kPictureBytes);

  std::vector<std::string> reports[2], hashes[2];
  for (int pass = 0; pass < 2; pass++) {
    const std::string frames = "frames" + std::to_string(pass);
    TarroRun r = run({"--headless", "--render-mode", "direct", "--frames", "90", "--frame-dir", frames,
                      "--frame-hashes", frames + ".txt", app, "--", "app:/clip.mp4"});
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
    for (const std::string& line : lines(r.out + r.err))
      for (const char* kind : {"status ", "onMetaData", "renderState", "textureReady", "error"})
        if (line.rfind(kind, 0) == 0) reports[pass].push_back(line);
    hashes[pass] = lines(readFile(dir / (frames + ".txt")));
  }
  const std::vector<std::string>& got = reports[0];
  EXPECT_TRUE(linesInOrder(got, {"status NetStream.Play.Start", "renderState accelerated RGB", "textureReady",
                                 "status NetStream.Play.Stop"}));
  EXPECT_EQ(std::count(got.begin(), got.end(), "renderState accelerated RGB"), 1)
      << ::testing::PrintToString(got);
  EXPECT_EQ(std::count(got.begin(), got.end(), "onMetaData 2 64 48"), 1) << ::testing::PrintToString(got);
  for (const std::string& line : got) EXPECT_NE(line.rfind("error", 0), 0u) << line;
  EXPECT_EQ(reports[1], reports[0]);
  ASSERT_EQ(hashes[0].size(), 90u);
  EXPECT_EQ(hashes[1], hashes[0]);

  // From the first frame that shows a picture on, every frame's back buffer is one of the file's pictures,
  // never an earlier one than the frame before.
  std::set<size_t> shown;
  size_t last = 0;
  bool showing = false;
  for (int n = 1; n <= 90; n++) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", n);
    coreplayer::PngImage image;
    ASSERT_TRUE(coreplayer::readPng((dir / "frames0" / name).string(), &image)) << name;
    std::string area;
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++) {
        const uint32_t c = pixel(image, x, y);
        area += {char(c), char(c >> 8), char(c >> 16), char(c >> 24)};
      }
    size_t best = 0;
    double bestDb = 0;
    for (size_t i = 0; i < 20; i++) {
      const double db = testvideo::psnr(reinterpret_cast<const uint8_t*>(peer.data()) + i * kPictureBytes,
                                        reinterpret_cast<const uint8_t*>(area.data()), kPictureBytes);
      if (db > bestDb) {
        best = i;
        bestDb = db;
      }
    }
    if (!showing && bestDb < 35) continue;
    showing = true;
    EXPECT_GE(bestDb, 35) << name << " against picture " << best;
    EXPECT_GE(best, last) << name;
    last = best;
    shown.insert(best);
  }
  EXPECT_GE(shown.size(), 10u);
}

}  // namespace
}  // namespace tarro::e2e
