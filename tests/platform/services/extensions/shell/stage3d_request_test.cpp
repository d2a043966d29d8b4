// The stage's 3D layer through the shell, end to end: a bundle whose document class asks the Stage's one
// Stage3D for a context, played by the shell's program headless as a subprocess. A view that does not render
// in "gpu" or "direct" gives no 3D device: the request is answered on a later tick by the "error" event 3702.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/platform/services/extensions/shell/probe_movie.h"
#include "tools/bundle/bundle_writer.h"

namespace tarro::e2e {
namespace {

using Stage3DRequest = ScratchTest;

TEST_F(Stage3DRequest, ACpuViewAnswersARequestWithTheErrorEvent3702OnALaterTick) {
  bundle::BundleSpec spec;
  spec.name = "Stage3D";
  spec.movie = probeMovie("extprobe.Stage3DDocument");
  std::string app, error;
  ASSERT_TRUE(bundle::writeBundle((dir / "bundles").string(), spec, &app, &error)) << error;

  TarroRun r = run({"--headless", "--render-mode", "cpu", "--frames", "3", app});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
  const std::vector<std::string> out = lines(r.out + r.err);
  EXPECT_TRUE(linesInOrder(out, {"stage3Ds 1", "stage3D [object Stage3D]", "requested null", "error 3702"}))
      << r.out << r.err;
  EXPECT_EQ(std::count(out.begin(), out.end(), "error 3702"), 1) << "one answer to one request";
  EXPECT_EQ(std::count(out.begin(), out.end(), "context3DCreate null"), 0);
}

}  // namespace
}  // namespace tarro::e2e
