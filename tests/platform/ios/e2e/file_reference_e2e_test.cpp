// File references end to end: the probe program (the shell's probe program, which links the file-reference
// movie's block, tests/platform/ios/e2e/file_reference_movie/) runs a bare movie headless on the virtual
// clock. The movie's FileReference gets this platform's core from the platform's manager; its browse
// answers true and is cancelled on a later step (no chooser here), the movie drops it and makes a second
// one, whose browse answers true again (the first one's is over), and the program's end takes down the
// manager and every core left: the run ends cleanly (the sanitizers of the checking build report any wrong
// free or leak as a failed exit).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "filereference_movie/filereference_movie_natives.h"
#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/support/document_movie.h"

namespace tarro::e2e {
namespace {

class FileReferenceE2E : public ScratchTest {
 protected:
  FileReferenceE2E() { program = TARRO_PROBE_EXE; }
};

TEST_F(FileReferenceE2E, ABrowsedReferenceIsCancelledAndEveryCoreGoesWithTheProgram) {
  const std::vector<uint8_t> movie =
      support::documentMovie(filereference_movie::record, "filereferencetest.FileMovie");
  std::ofstream(dir / "file.swf", std::ios::binary)
      .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
  TarroRun r = run({"--headless", "--frames", "30", (dir / "file.swf").string()});
  EXPECT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
  std::vector<std::string> traced;
  for (const std::string& line : lines(r.out + r.err))
    if (line.rfind("browse ", 0) == 0 || line == "cancel" || line.rfind("second ", 0) == 0)
      traced.push_back(line);
  EXPECT_EQ(traced, (std::vector<std::string>{"browse true", "cancel", "second true"})) << r.out << r.err;
}

}  // namespace
}  // namespace tarro::e2e
