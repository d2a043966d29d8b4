// The camera end to end: the probe program (which links the camera movie's block,
// tests/platform/ios/e2e/camera_movie/) runs a bare movie headless on the virtual clock. Its script traces
// Camera.names and the default camera, shows a Video, attaches the camera to it at the first frame and
// traces the Video's picture size at the fifth. By default there is no camera and no permission: the names
// are empty, the camera is null, attaching refuses with PermissionError 3800 and the Video stays without a
// picture. With the test-pattern camera the Video shows the camera's 160 x 120 picture.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "camera_movie/camera_movie_natives.h"
#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/support/document_movie.h"

namespace tarro::e2e {
namespace {

class CameraE2E : public ScratchTest {
 protected:
  CameraE2E() { program = TARRO_PROBE_EXE; }

  // The movie's trace lines of a run with the extra arguments.
  std::vector<std::string> play(const std::vector<std::string>& extra) {
    const std::vector<uint8_t> movie = support::documentMovie(camera_movie::record, "cameratest.CameraMovie");
    std::ofstream(dir / "camera.swf", std::ios::binary)
        .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    std::vector<std::string> args = {"--headless", "--frames", "30"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back((dir / "camera.swf").string());
    TarroRun r = run(args);
    EXPECT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
    std::vector<std::string> traced;
    for (const std::string& line : lines(r.out + r.err))
      for (const char* prefix : {"names ", "camera ", "attach", "video "})
        if (line.rfind(prefix, 0) == 0) traced.push_back(line);
    return traced;
  }
};

TEST_F(CameraE2E, ByDefaultThereIsNoCameraAndTheVideoStaysEmpty) {
  const std::vector<std::string> expected = {"names 0 ", "camera null", "attach error 3800", "video 0 x 0"};
  EXPECT_EQ(play({}), expected);
}

TEST_F(CameraE2E, TheTestPatternCameraShowsInTheVideo) {
  const std::vector<std::string> expected = {"names 1 Test Pattern Camera", "camera [object Camera]",
                                             "attached", "video 160 x 120"};
  EXPECT_EQ(play({"--camera", "pattern"}), expected);
}

}  // namespace
}  // namespace tarro::e2e
