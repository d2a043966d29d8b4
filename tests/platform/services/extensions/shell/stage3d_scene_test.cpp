// The stage's 3D layer drawing, end to end: the shell's program plays a bundle whose document class loads
// its two programs from the bundle, asks for a context, uploads a triangle and draws it every frame, beside
// a square of its display list. Under "direct" the frame shows the triangle over the cleared back buffer
// with the stage around it (compared with a golden image, regenerated with TARRO_UPDATE_GOLDEN=1
// build/debug/bin/test_platform_services_extensions_shell --gtest_filter='Stage3DScene*'); under "cpu" the
// request ends in the error event 3702.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace tarro::e2e
