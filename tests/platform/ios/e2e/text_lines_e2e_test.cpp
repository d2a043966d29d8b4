// The main program on a bare movie (version 10) whose document class, in bytecode
// (tests/platform/ios/e2e/text_lines_movie/, linked into the shell's probe program), breaks a text block of
// two text elements, one black and one blue holding a Hebrew word, into lines of width 200 and puts them on
// the stage one under another: `--headless` traces each line's rawTextLength and the last creation
// result, and the last frame shows the lines as the golden image does, the same on every run, and unlike a
// run whose elements are empty.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/render/soft/golden_image.h"
#include "tests/render/soft/png_image.h"
#include "tests/support/document_movie.h"
#include "textlines_movie/textlines_movie_natives.h"

namespace tarro::e2e {
namespace {

// Regenerate with TARRO_UPDATE_GOLDEN=1 build/debug/bin/test_platform_ios --gtest_filter='TextLinesE2E.*'
const fs::path kTextLinesGoldenDir = fs::path(TARRO_TEST_DATA) / "e2e" / "golden";

class TextLinesE2E : public ScratchTest {
 protected:
  TextLinesE2E() { program = TARRO_PROBE_EXE; }

  struct Outcome {
    std::string console;
    coreplayer::PngImage last;
  };
  Outcome play(const std::string& documentClass, const std::string& name) {
    const std::vector<uint8_t> movie = support::documentMovie(textlines_movie::record, documentClass, 10);
    const fs::path file = dir / (name + ".swf");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    TarroRun r = run({"--headless", "--frames", "3", "--frame-dir", name, file.string()});
    EXPECT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
    Outcome o{r.out + r.err, {}};
    EXPECT_TRUE(coreplayer::readPng((dir / name / "frame-000003.png").string(), &o.last)) << r.err;
    return o;
  }
};

// The console's lines that start with the prefix, in order.
std::vector<std::string> linesStarting(const std::string& console, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : lines(console))
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

TEST_F(TextLinesE2E, ABlocksLinesAreDrawnOnTheStage) {
  const Outcome shown = play("textlines.LinesMovie", "lines");
  const std::vector<std::string> traced = linesStarting(shown.console, "line ");
  const std::vector<std::string> expected = {"line 14", "line 12", "line 12", "line 13"};
  EXPECT_EQ(traced, expected) << shown.console;
  const std::vector<std::string> results = linesStarting(shown.console, "result ");
  ASSERT_EQ(results.size(), 1u) << shown.console;
  EXPECT_EQ(results[0], "result complete");
  ASSERT_GT(shown.last.width, 0);
  coreplayer::expectMatchesGolden((kTextLinesGoldenDir / "text_lines.png").string(), shown.last);

  // Another run draws the same pixels; empty elements make no line and leave the stage bare.
  const Outcome again = play("textlines.LinesMovie", "again");
  EXPECT_EQ(again.last.argb, shown.last.argb);
  const Outcome empty = play("textlines.EmptyLinesMovie", "empty");
  EXPECT_TRUE(linesStarting(empty.console, "line ").empty()) << empty.console;
  ASSERT_EQ(empty.last.argb.size(), shown.last.argb.size());
  size_t differ = 0;
  for (size_t i = 0; i < shown.last.argb.size(); ++i) differ += shown.last.argb[i] != empty.last.argb[i];
  EXPECT_GT(differ, 200u) << "the lines' glyphs are drawn";
}

}  // namespace
}  // namespace tarro::e2e
