// A legacy movie in a Loader end to end: the probe program (the shell's probe program, which links the legacy
// loader movie's block, tests/platform/ios/e2e/legacy_loader_movie/) runs a bare version-10 movie headless on
// the virtual clock; its Loader loads a version-8 movie that the test writes. The content is an AVM1Movie
// (the loaded movie's version 8, script version 2), and the legacy movie's rectangle is drawn into the
// frames: the last frame differs from that of the same legacy movie without the rectangle, and a second run
// draws the same frames.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "legacyloader_movie/legacyloader_movie_natives.h"
#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/support/document_movie.h"
#include "tools/bundle/movie_tags.h"

namespace tarro::e2e {
namespace {

class LegacyLoaderE2E : public ScratchTest {
 protected:
  LegacyLoaderE2E() { program = TARRO_PROBE_EXE; }

  struct Played {
    std::vector<std::string> traced;
    std::vector<std::string> hashes;
  };
  // The probe movie loading a version-8 movie of one frame, with or without a red rectangle.
  Played play(bool rectangle, const std::string& name) {
    const std::vector<uint8_t> movie =
        support::documentMovie(legacyloader_movie::record, "legacyloadertest.LoaderMovie");
    std::ofstream(dir / "loader.swf", std::ios::binary)
        .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    coreplayer::SwfWriter w = movie_tags::header(8, 4000, 3000, 30, 1);
    if (rectangle) {
      movie_tags::rectangle(w, 1, 600, 400, 0xFF0000);
      movie_tags::place(w, 1, 1, 200, 200);
    }
    movie_tags::showFrame(w);
    const std::vector<uint8_t> legacy = movie_tags::finish(w);
    // Not named ".swf": content of this version loads a URL of that name only into its own domain.
    const fs::path legacyPath = dir / (name + ".movie");
    std::ofstream(legacyPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(legacy.data()), std::streamsize(legacy.size()));
    TarroRun r = run({"--headless", "--frames", "20", "--frame-hashes", (dir / (name + ".txt")).string(),
                      (dir / "loader.swf").string(), "--", "file://" + legacyPath.string()});
    EXPECT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
    Played played;
    for (const std::string& line : lines(r.out + r.err))
      if (line.rfind("content ", 0) == 0 || line.rfind("version ", 0) == 0) played.traced.push_back(line);
    played.hashes = lines(readFile(dir / (name + ".txt")));
    return played;
  }
};

TEST_F(LegacyLoaderE2E, ALoadedLegacyMovieIsAnAVM1MovieThatDrawsIntoTheStage) {
  const Played drawn = play(true, "drawn");
  const Played empty = play(false, "empty");
  const std::vector<std::string> traced = {"content vexil.display::AVM1Movie", "version 8 2"};
  EXPECT_EQ(drawn.traced, traced);
  EXPECT_EQ(empty.traced, traced);
  ASSERT_EQ(drawn.hashes.size(), 20u);
  ASSERT_EQ(empty.hashes.size(), 20u);
  EXPECT_NE(drawn.hashes.back(), empty.hashes.back()) << "the legacy movie's rectangle is drawn";
  EXPECT_EQ(play(true, "again").hashes, drawn.hashes) << "a second run draws the same frames";
}

}  // namespace
}  // namespace tarro::e2e
