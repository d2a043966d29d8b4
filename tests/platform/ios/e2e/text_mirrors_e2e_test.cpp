// The main program on a bare movie (version 10) whose document class, in bytecode
// (tests/platform/ios/e2e/text_lines_movie/mirrors.asd, linked into the shell's probe program), shows one
// text-engine line of two elements, each mirrored to an EventDispatcher whose listeners trace; the movie
// also embeds a DefineFont3 and a DefineFont4 font. Fingers of the headless input script tap the first
// element's text and slide from it to the second's: the mirrors hear the click and the mouseOut/mouseOver
// pair. The traced dump of the block equals the committed expected text, and the traced font list holds
// the movie's fonts and the platform's device families, sorted by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/support/document_movie.h"
#include "tests/support/font_writer.h"
#include "tests/text/engine/player/font_files.h"
#include "text/classic/device/cg_text_device.h"
#include "textlines_movie/textlines_movie_natives.h"
#include "tools/bundle/movie_tags.h"

namespace tarro::e2e {
namespace {

// Regenerate with TARRO_UPDATE_GOLDEN=1 build/debug/bin/test_platform_ios --gtest_filter='TextMirrorsE2E.*'
const fs::path kMirrorsDump = fs::path(TARRO_TEST_DATA) / "e2e" / "golden" / "text_mirrors_dump.xml";

class TextMirrorsE2E : public ScratchTest {
 protected:
  TextMirrorsE2E() { program = TARRO_PROBE_EXE; }

  // The mirrors movie (200 x 150 pixels) with a DefineFont3 "Squares" and a DefineFont4 "Sans".
  std::vector<uint8_t> mirrorsMovie(const std::vector<uint8_t>& sans) {
    using namespace ::tarro::movie_tags;
    coreplayer::SwfWriter w = header(10, 200 * 20, 150 * 20, 12, 1);
    fileAttributes(w, kScriptVmContent);
    backgroundColour(w, 0xFFFFFF);
    tarro::testing::FontSpec squares;
    squares.name = "Squares";
    tarro::testing::FontGlyph glyph;
    glyph.code = 'a';
    glyph.advance = 512;
    glyph.shape = tarro::testing::squareGlyph(400);
    squares.glyphs = {glyph};
    const std::vector<uint8_t> tag = tarro::testing::fontTag(1, squares);
    w.writeBytes(tag.data(), int64_t(tag.size()));
    defineFont4(w, 2, 0, "Sans", sans);
    doAbc(w, support::stubOf(textlines_movie::record));
    symbolClass(w, {{0, "textlines.MirrorsMovie"}});
    showFrame(w);
    return finish(w);
  }
  std::string play(const std::vector<uint8_t>& movie, const std::string& input) {
    const fs::path file = dir / "mirrors.swf", script = dir / "input.txt";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    std::ofstream(script) << input;
    TarroRun r = run(
        {"--headless", "--frames", "12", "--frame-dir", "frames", "--input", script.string(), file.string()});
    EXPECT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
    return r.out + r.err;
  }
};

// A tap on the first element's text, then a finger that goes down on it and slides to the second's: the
// first mirror hears "mouseOver" and the click; the slide gives it "mouseOut" and the second "mouseOver"
// (the line's own events, phase 2, not bubbling), and the finger's lift over the second element clicks
// there.
TEST_F(TextMirrorsE2E, TappedRegionsReachTheirMirrors) {
  const std::string path = tarro::testing::dejavuPath();
  const std::vector<uint8_t> sans = textengine::managertest::fontFileBytes(path);
  if (sans.empty()) GTEST_SKIP() << path << " is not installed (fonts-dejavu-core)";
  // The stage is shown at one view pixel a stage pixel: the line's first element covers x 10 to 120 and
  // the second the rest, rows 67 to 91.
  const std::string input =
      "@3 down 1 40 80\n@4 up 1 40 80\n@6 down 1 60 80\n@7 move 1 160 80\n@8 up 1 160 80\n";
  const std::vector<uint8_t> movie = mirrorsMovie(sans);
  const std::string console = play(movie, input);
  const std::vector<std::string> all = lines(console);

  std::vector<std::string> heard;
  for (const std::string& line : all)
    if (line.rfind("first ", 0) == 0 || line.rfind("second ", 0) == 0) heard.push_back(line);
  const std::vector<std::string> expected = {"first mouseOver 2 false", "first click 2 true",
                                             "first mouseOut 2 false", "second mouseOver 2 false",
                                             "second click 2 true"};
  EXPECT_EQ(heard, expected) << console;
  EXPECT_TRUE(linesInOrder(all, {"regions 2"}));

  // The dump: from the XML header to the block's end.
  const size_t from = console.find("<?xml");
  const size_t to = console.find("</block>");
  ASSERT_NE(from, std::string::npos) << console;
  ASSERT_NE(to, std::string::npos) << console;
  const std::string dump = console.substr(from, to + 8 - from) + "\n";
  if (std::getenv("TARRO_UPDATE_GOLDEN")) std::ofstream(kMirrorsDump) << dump;
  EXPECT_EQ(dump, readFile(kMirrorsDump));

  // The fonts: the movie's two and the device families, sorted by name without regard to case.
  std::vector<std::string> fonts;
  for (const std::string& line : all)
    if (line.rfind("font ", 0) == 0) fonts.push_back(line.substr(5));
  std::vector<std::pair<std::string, std::string>> wanted = {{"Sans", "Sans regular embeddedCFF"},
                                                             {"Squares", "Squares regular embedded"}};
  for (const std::string& family : textclassic::enumerateDeviceFontFamilies())
    wanted.push_back({family, family + " regular device"});
  auto lowered = [](std::string t) {
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return t;
  };
  std::stable_sort(wanted.begin(), wanted.end(),
                   [&](const auto& a, const auto& b) { return lowered(a.first) < lowered(b.first); });
  std::vector<std::string> wantedLines;
  for (const auto& w : wanted) wantedLines.push_back(w.second);
  EXPECT_EQ(fonts, wantedLines);

  // The same bundle, input and clock trace the same again.
  EXPECT_EQ(play(movie, input), console);
}

}  // namespace
}  // namespace tarro::e2e
