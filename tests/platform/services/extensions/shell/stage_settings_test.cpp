// The Stage's window settings through the shell, end to end: a bundle whose document class reads each
// setting, writes the writable ones and reads them back, and listens for the vsync availability, played by
// the shell's program headless as a subprocess; its trace lines are the check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/platform/services/extensions/shell/probe_movie.h"
#include "tools/bundle/bundle_writer.h"

namespace tarro::e2e {
namespace {

using StageSettings = ScratchTest;

TEST_F(StageSettings, AScriptReadsAndWritesTheWindowSettingsAndHearsTheVsyncAvailability) {
  bundle::BundleSpec spec;
  spec.name = "Stage";
  spec.movie = probeMovie("extprobe.StageDocument");
  std::string app, error;
  ASSERT_TRUE(bundle::writeBundle((dir / "bundles").string(), spec, &app, &error)) << error;

  TarroRun r = run({"--headless", "--frames", "4", app});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
  EXPECT_TRUE(linesInOrder(lines(r.out + r.err),
                           {
                               // White until a script sets it; the alpha byte is forced on.
                               "color 4294967295",
                               "color 4281558681",
                               "stageFocusRect true",
                               "stageFocusRect false",
                               "showDefaultContextMenu true",
                               "showDefaultContextMenu false",
                               "softKeyboardRect (x=0, y=0, w=0, h=0)",
                               "allowsFullScreenInteractive true",
                               "contentsScaleFactor 1",
                               "browserZoomFactor 1",
                               // Only while a debugger is available.
                               "displayContextInfo null",
                               // The software display gives scripts no vsync switch: the flag stays set.
                               "vsyncEnabled true",
                               "vsyncEnabled true",
                               "supportsOrientationChange true",
                               "nativeWindow [object NativeWindow]",
                               "vsync available false",
                           }))
      << r.out << r.err;
}

}  // namespace
}  // namespace tarro::e2e
