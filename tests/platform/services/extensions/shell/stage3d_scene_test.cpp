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
#include "tests/support/http_test_server.h"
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

// The video quad document's bundle: its two programs (the position from va0, the texture coordinates from
// va1 sampled with linear filtering) and "clip.mp4", two seconds of 64 x 48 pictures at 10 a second (a key
// frame each second) with a tone, H.264 and AAC. The pictures as ffmpeg decodes them in BGRA go to `peer`.
class Stage3DVideoQuad : public Stage3DScene {
 protected:
  static constexpr int kW = 64, kH = 48, kPictures = 20;
  static constexpr size_t kPictureBytes = size_t(kW) * kH * 4;

  std::string quadBundle() {
    bundle::BundleSpec spec;
    spec.name = "VideoQuad";
    spec.movie = probeMovie("extprobe.Stage3DVideoQuadDocument");
    std::string app, error;
    EXPECT_TRUE(bundle::writeBundle((dir / "bundles").string(), spec, &app, &error)) << error;
    write(fs::path(app) / "vertex.agal", stage3d_testing::assembleText(false, 1, "mov op, va0; mov v0, va1"));
    write(fs::path(app) / "fragment.agal",
          stage3d_testing::assembleText(true, 1, "tex ft0, v0, fs0 <filter=1>; mov oc, ft0"));
    clip = fs::path(app) / "clip.mp4";
    EXPECT_EQ(
        std::system(("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=64x48:rate=10 -f "
                     "lavfi -i sine=frequency=1000:sample_rate=44100 -t 2 -g 10 -ac 2 -fflags +bitexact "
                     "-flags +bitexact -threads 1 -c:v libx264 -preset ultrafast -c:a aac -b:a 128k "
                     "-movflags +faststart '" +
                     clip.string() + "'")
                        .c_str()),
        0);
    const fs::path peerFile = dir / "peer.bgra";
    EXPECT_EQ(std::system(("ffmpeg -nostdin -hide_banner -loglevel error -y -threads 1 -i '" + clip.string() +
                           "' -f rawvideo -pix_fmt bgra -sws_flags bilinear '" + peerFile.string() + "'")
                              .c_str()),
              0);
    peer = readFile(peerFile);
    EXPECT_EQ(peer.size(), kPictures * kPictureBytes);
    return app;
  }

  struct Run {
    std::vector<std::string> reports;
    std::vector<std::string> hashes;
  };
  // The bundle run for `frames` frames playing `url`, its frames written to `frames`: the traced reports
  // (statuses, onMetaData, render states, pictures, errors) and the frame hashes.
  Run play(const std::string& app, const std::string& url, int frames, const std::string& name) {
    Run out;
    TarroRun r = run({"--headless", "--render-mode", "direct", "--frames", std::to_string(frames),
                      "--frame-dir", name, "--frame-hashes", name + ".txt", app, "--", url});
    EXPECT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
    for (const std::string& line : lines(r.out + r.err))
      for (const char* kind : {"status ", "onMetaData", "renderState", "textureReady", "error"})
        if (line.rfind(kind, 0) == 0) out.reports.push_back(line);
    out.hashes = lines(readFile(dir / (name + ".txt")));
    return out;
  }

  // From the first frame whose back buffer shows a picture of the file on, every frame's back buffer (the
  // view's top left) is one of the file's pictures within 35 dB, never an earlier one than the frame before;
  // the number of different pictures shown.
  size_t expectPicturesInOrder(const std::string& name, int frames) {
    std::set<size_t> shown;
    size_t last = 0;
    bool showing = false;
    for (int n = 1; n <= frames; n++) {
      char file[32];
      std::snprintf(file, sizeof file, "frame-%06d.png", n);
      coreplayer::PngImage image;
      EXPECT_TRUE(coreplayer::readPng((dir / name / file).string(), &image)) << file;
      if (image.width < kW || image.height < kH) break;
      std::string area;
      for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
          const uint32_t c = pixel(image, x, y);
          area += {char(c), char(c >> 8), char(c >> 16), char(c >> 24)};
        }
      size_t best = 0;
      double bestDb = 0;
      for (size_t i = 0; i < kPictures; i++) {
        const double db = testvideo::psnr(reinterpret_cast<const uint8_t*>(peer.data()) + i * kPictureBytes,
                                          reinterpret_cast<const uint8_t*>(area.data()), kPictureBytes);
        if (db > bestDb) {
          best = i;
          bestDb = db;
        }
      }
      if (!showing && bestDb < 35) continue;
      showing = true;
      EXPECT_GE(bestDb, 35) << file << " against picture " << best;
      EXPECT_GE(best, last) << file;
      last = best;
      shown.insert(best);
    }
    return shown.size();
  }

  fs::path clip;
  std::string peer;
};

// An H.264 + AAC MP4 of the bundle in a video texture, end to end: with a VideoTexture attached, the stream
// of a null connection hands the file to the platform's media player, which decodes it into the texture. The
// document draws the texture on a quad over the whole 64 x 48 back buffer, one texel to a pixel, so each
// frame's top left shows a picture of the file: each one within 35 dB of ffmpeg's decode of the same file in
// BGRA, in the file's order, every one of them. The trace holds the start, one render state ("accelerated",
// RGB), the platform player's onMetaData, the pictures and the stop; a second run writes the same lines and
// the same frame hashes.
TEST_F(Stage3DVideoQuad, AnMp4PlaysThroughThePlatformPlayerIntoAVideoTextureDrawnOnAQuad) {
  const std::string app = quadBundle();
  const Run first = play(app, "app:/clip.mp4", 90, "first");
  const std::vector<std::string>& got = first.reports;
  EXPECT_TRUE(linesInOrder(got, {"status NetStream.Play.Start", "renderState accelerated RGB", "textureReady",
                                 "status NetStream.Play.Stop"}));
  EXPECT_EQ(std::count(got.begin(), got.end(), "renderState accelerated RGB"), 1)
      << ::testing::PrintToString(got);
  EXPECT_EQ(std::count(got.begin(), got.end(), "onMetaData 2 64 48"), 1) << ::testing::PrintToString(got);
  for (const std::string& line : got) EXPECT_NE(line.rfind("error", 0), 0u) << line;
  EXPECT_EQ(first.hashes.size(), 90u);
  EXPECT_EQ(expectPicturesInOrder("first", 90), size_t(kPictures));
  const Run second = play(app, "app:/clip.mp4", 90, "second");
  EXPECT_EQ(second.reports, first.reports);
  EXPECT_EQ(second.hashes, first.hashes);
}

// The same file cut into an HTTP live stream by ffmpeg's segmenter, served by the loopback server: the
// playlist plays into the texture as the file did, and the server was asked for every segment.
TEST_F(Stage3DVideoQuad, ALiveStreamOfTheLoopbackServerPlaysIntoTheVideoTexture) {
  const std::string app = quadBundle();
  const fs::path hls = dir / "hls";
  fs::create_directories(hls);
  ASSERT_EQ(std::system(("ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + clip.string() +
                         "' -c copy -f hls -hls_time 1 -hls_list_size 0 -hls_segment_filename '" +
                         (hls / "seg%d.ts").string() + "' '" + (hls / "live.m3u8").string() + "'")
                            .c_str()),
            0);
  tarro::testing::HttpTestServer server;
  server.route("/v/live.m3u8", tarro::testing::HttpTestServer::Route().chunk(readFile(hls / "live.m3u8")));
  int segments = 0;
  for (; fs::exists(hls / ("seg" + std::to_string(segments) + ".ts")); ++segments) {
    const std::string name = "seg" + std::to_string(segments) + ".ts";
    server.route("/v/" + name, tarro::testing::HttpTestServer::Route().chunk(readFile(hls / name)));
  }
  ASSERT_GE(segments, 2);
  ASSERT_TRUE(server.start());
  const Run live = play(app, server.url("/v/live.m3u8"), 90, "live");
  EXPECT_TRUE(linesInOrder(live.reports, {"status NetStream.Play.Start", "renderState accelerated RGB",
                                          "textureReady", "status NetStream.Play.Stop"}));
  for (const std::string& line : live.reports) EXPECT_NE(line.rfind("error", 0), 0u) << line;
  EXPECT_GE(expectPicturesInOrder("live", 90), size_t(kPictures) / 2);
  std::vector<std::string> fetched;
  for (const auto& r : server.requests()) fetched.push_back(r.target);
  for (int n = 0; n < segments; ++n)
    EXPECT_NE(std::find(fetched.begin(), fetched.end(), "/v/seg" + std::to_string(n) + ".ts"), fetched.end())
        << "segment " << n << " of " << ::testing::PrintToString(fetched);
}

}  // namespace
}  // namespace tarro::e2e
