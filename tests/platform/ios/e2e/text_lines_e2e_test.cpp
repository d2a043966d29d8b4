// The main program on a bare movie (version 10) whose document class, in bytecode
// (tests/platform/ios/e2e/text_lines_movie/, linked into the shell's probe program), breaks a text block of
// two text elements, one black and one blue holding a Hebrew word, into lines of width 200 and puts them on
// the stage one under another: `--headless` traces each line's rawTextLength and the last creation
// result, and the last frame shows the lines as the golden image does, the same on every run, and unlike a
// run whose elements are empty. Movies that embed a DefineFont4 font, with CFF outlines (FreeSans) or
// TrueType outlines (DejaVu Sans), draw their lines in it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/render/soft/golden_image.h"
#include "tests/render/soft/png_image.h"
#include "tests/support/document_movie.h"
#include "tests/support/font_writer.h"
#include "tests/text/engine/player/font_files.h"
#include "textlines_movie/textlines_movie_natives.h"
#include "tools/bundle/movie_tags.h"

namespace tarro::e2e {
namespace {

// Regenerate with TARRO_UPDATE_GOLDEN=1 build/debug/bin/test_platform_ios --gtest_filter='TextLinesE2E.*'
const fs::path kTextLinesGoldenDir = fs::path(TARRO_TEST_DATA) / "e2e" / "golden";

// The console's lines that start with the prefix, in order.
std::vector<std::string> linesStarting(const std::string& console, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : lines(console))
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

class TextLinesE2E : public ScratchTest {
 protected:
  TextLinesE2E() { program = TARRO_PROBE_EXE; }

  struct Outcome {
    std::string console;
    coreplayer::PngImage last;
  };
  Outcome play(const std::string& documentClass, const std::string& name) {
    return play(support::documentMovie(textlines_movie::record, documentClass, 10), name);
  }
  Outcome play(const std::vector<uint8_t>& movie, const std::string& name) {
    const fs::path file = dir / (name + ".swf");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    TarroRun r = run({"--headless", "--frames", "3", "--frame-dir", name, file.string()});
    EXPECT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
    Outcome o{r.out + r.err, {}};
    EXPECT_TRUE(coreplayer::readPng((dir / name / "frame-000003.png").string(), &o.last)) << r.err;
    return o;
  }
  // The embedded-font lines movie draws both lines with the embedded face, under the static text, as the
  // golden image shows, the same on every run; the last frame is returned.
  coreplayer::PngImage expectLines(const std::vector<uint8_t>& movie, const std::string& name,
                                   const std::string& golden) {
    const Outcome shown = play(movie, name);
    const std::vector<std::string> traced = linesStarting(shown.console, "line ");
    const std::vector<std::string> expected = {"line cff 11", "line normal 14"};
    EXPECT_EQ(traced, expected) << shown.console;
    if (shown.last.width <= 0) {
      ADD_FAILURE() << "no last frame";
      return {};
    }
    // The stage is shown whole: the static text's band is rows 20 to 46 of 150, the lines' 70 to 96 and
    // 110 to 136 (baselines at 90 and 130).
    const double scale = std::min(double(shown.last.width) / 200, double(shown.last.height) / 150);
    auto count = [&](int32_t top, int32_t bottom, auto&& test) {
      int32_t n = 0;
      for (int32_t y = int32_t(top * scale); y < int32_t(bottom * scale); ++y)
        for (int32_t x = 0; x < shown.last.width; ++x)
          n += test(shown.last.argb[size_t(y) * size_t(shown.last.width) + size_t(x)]) ? 1 : 0;
      return n;
    };
    auto green = [](uint32_t c) {
      return (c >> 8 & 0xFF) > 0x60 && (c >> 16 & 0xFF) < 0x60 && (c & 0xFF) < 0x60;
    };
    auto blue = [](uint32_t c) { return (c & 0xFF) > 0x90 && (c >> 16 & 0xFF) < 0x80; };
    auto red = [](uint32_t c) { return (c >> 16 & 0xFF) > 0x90 && (c & 0xFF) < 0x80; };
    const double area = scale * scale;
    EXPECT_GT(count(18, 46, green), int32_t(150 * area)) << "the static text";
    EXPECT_GT(count(68, 97, blue), int32_t(200 * area)) << "the cff line";
    EXPECT_GT(count(108, 137, red), int32_t(200 * area)) << "the normal line";
    EXPECT_EQ(count(0, 68, blue) + count(97, 150, blue), 0) << "the blue line keeps to its band";
    coreplayer::expectMatchesGolden((kTextLinesGoldenDir / golden).string(), shown.last);

    const Outcome again = play(movie, name + "_again");
    EXPECT_EQ(again.last.argb, shown.last.argb);
    return shown.last;
  }
};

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

// A movie (version 10) that embeds a font file as the DefineFont4 font `name`, shows "Hamburgefonstiv" in it
// as static text, and whose document class makes two text-engine lines in that font (fontLookup
// "embeddedCFF"), one in renderingMode "cff" (blue) and one in "normal" (red).
std::vector<uint8_t> embeddedLinesMovie(const char* name, const std::string& path,
                                        const std::vector<uint8_t>& font, const std::string& documentClass) {
  using namespace ::tarro::movie_tags;
  coreplayer::SwfWriter w = header(10, 200 * 20, 150 * 20, 12, 1);
  fileAttributes(w, kScriptVmContent);
  backgroundColour(w, 0xFFFFFF);
  tarro::testing::embeddedFontTextTags(w, 1, name, path, font, 2, "Hamburgefonstiv", 0x208020, 480);
  place(w, 2, 1, 200, 800);
  doAbc(w, support::stubOf(textlines_movie::record));
  symbolClass(w, {{0, documentClass.c_str()}});
  showFrame(w);
  return finish(w);
}

TEST_F(TextLinesE2E, LinesInAnEmbeddedCffFontAreDrawnWithItsFace) {
  const std::vector<uint8_t> sans =
      textengine::managertest::fontFileBytes(textengine::managertest::kFreeSansPath);
  if (sans.empty()) GTEST_SKIP() << "fonts-freefont-otf is not installed";
  expectLines(embeddedLinesMovie("FreeSans", textengine::managertest::kFreeSansPath, sans,
                                 "textlines.EmbeddedLinesMovie"),
              "embedded", "text_lines_embedded.png");
}

// The same lines in DejaVu Sans, whose DefineFont4 data holds TrueType outlines: the embedded-CFF lookup
// finds the face and its glyphs are drawn through the TrueType side of the font engine. The same movie with
// the font under another name draws the lines otherwise (in a device font), so the drawn lines are the
// embedded face's.
TEST_F(TextLinesE2E, LinesInAnEmbeddedTrueTypeFontAreDrawnWithItsFace) {
  const std::string path = tarro::testing::dejavuPath();
  const std::vector<uint8_t> dejavu = textengine::managertest::fontFileBytes(path);
  if (dejavu.empty()) GTEST_SKIP() << path << " is not installed (fonts-dejavu-core)";
  const char* documentClass = "textlines.EmbeddedTrueTypeLinesMovie";
  const coreplayer::PngImage shown =
      expectLines(embeddedLinesMovie("DejaVu Sans", path, dejavu, documentClass), "embedded_truetype",
                  "text_lines_embedded_truetype.png");
  const Outcome unnamed = play(embeddedLinesMovie("Another Sans", path, dejavu, documentClass), "unnamed");
  ASSERT_EQ(unnamed.last.argb.size(), shown.argb.size());
  // Rows 60 to 140 of 150 hold the two lines.
  const size_t from = size_t(shown.height) * 60 / 150 * size_t(shown.width);
  const size_t to = size_t(shown.height) * 140 / 150 * size_t(shown.width);
  size_t differ = 0;
  for (size_t i = from; i < to; ++i) differ += shown.argb[i] != unnamed.last.argb[i];
  EXPECT_GT(differ, 200u) << "the lines are drawn in the embedded face";
}

}  // namespace
}  // namespace tarro::e2e
