// The microphone end to end: the probe program (which links the microphone movie's block,
// tests/platform/ios/e2e/microphone_movie/) runs a bare movie headless on the virtual clock. Its script
// traces Microphone.names, gets the default microphone and traces its status events. With the default
// configuration there is no input source: the device is still listed, and the microphone reports itself
// unavailable once; with a tone source it stays available.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "microphone_movie/microphone_movie_natives.h"
#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/support/document_movie.h"

namespace tarro::e2e {
namespace {

class MicrophoneE2E : public ScratchTest {
 protected:
  MicrophoneE2E() { program = TARRO_PROBE_EXE; }

  // The movie's trace lines of a run with the extra arguments.
  std::vector<std::string> play(const std::vector<std::string>& extra) {
    const std::vector<uint8_t> movie =
        support::documentMovie(microphone_movie::record, "microphonetest.MicrophoneMovie");
    std::ofstream(dir / "microphone.swf", std::ios::binary)
        .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    std::vector<std::string> args = {"--headless", "--frames", "10"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back((dir / "microphone.swf").string());
    TarroRun r = run(args);
    EXPECT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
    std::vector<std::string> traced;
    for (const std::string& line : lines(r.out + r.err))
      if (line.rfind("names ", 0) == 0 || line.rfind("microphone ", 0) == 0 || line.rfind("status ", 0) == 0)
        traced.push_back(line);
    return traced;
  }
};

TEST_F(MicrophoneE2E, WithoutAnInputSourceTheListedMicrophoneIsUnavailableOnce) {
  const std::vector<std::string> expected = {"names 1 iOSMicrophone", "microphone iOSMicrophone",
                                             "status Microphone.Unavailable status"};
  EXPECT_EQ(play({}), expected);
}

TEST_F(MicrophoneE2E, WithAToneSourceTheMicrophoneStaysAvailable) {
  const std::vector<std::string> expected = {"names 1 iOSMicrophone", "microphone iOSMicrophone"};
  EXPECT_EQ(play({"--microphone", "tone:400"}), expected);
}

}  // namespace
}  // namespace tarro::e2e
