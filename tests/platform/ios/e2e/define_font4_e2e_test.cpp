// The main program on a bare movie with static text in a DefineFont4 font (FreeSans, OpenType CFF outlines):
// `tarro --headless` renders its frames to PNG files, and the text's glyphs, drawn through the text engine's
// font manager that the shell installs, are on them in the text's colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/render/soft/png_image.h"
#include "tests/support/font_writer.h"
#include "tests/text/engine/player/font_files.h"
#include "tools/bundle/movie_tags.h"

namespace tarro::e2e {
namespace {

constexpr int32_t kStageW = 200, kStageH = 150;

class DefineFont4E2E : public ScratchTest {};

TEST_F(DefineFont4E2E, StaticTextInAnEmbeddedCffFontIsDrawnByTheShell) {
  const std::vector<uint8_t> sans =
      textengine::managertest::fontFileBytes(textengine::managertest::kFreeSansPath);
  if (sans.empty()) GTEST_SKIP() << "fonts-freefont-otf is not installed";
  using namespace ::tarro::movie_tags;
  coreplayer::SwfWriter w = header(10, kStageW * 20, kStageH * 20, 12, 1);
  backgroundColour(w, 0xFFFFFF);
  tarro::testing::embeddedFontTextTags(w, 1, "FreeSans", textengine::managertest::kFreeSansPath, sans, 2,
                                       "Hamburgefonstiv", 0x2040C0, 480);
  place(w, 2, 1, 200, 800);
  showFrame(w);
  end(w);
  const std::vector<uint8_t> movie = finish(w);
  const fs::path file = dir / "font4.swf";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(movie.data()), movie.size());
  TarroRun r = run({"--headless", "--frames", "3", "--frame-dir", "frames", file.string()});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.err;
  coreplayer::PngImage image;
  ASSERT_TRUE(coreplayer::readPng((dir / "frames" / "frame-000003.png").string(), &image)) << r.err;
  // The stage is shown whole in the view: the text's band is its rows from 20 to 46 of 150.
  const double scale = std::min(double(image.width) / kStageW, double(image.height) / kStageH);
  int32_t blue = 0, elsewhere = 0;
  for (int32_t y = 0; y < image.height; y++) {
    for (int32_t x = 0; x < image.width; x++) {
      const uint32_t c = image.argb[size_t(y) * size_t(image.width) + size_t(x)];
      const bool inColour = (c & 0xFF) > 0x90 && (c >> 16 & 0xFF) < 0x80;
      const bool inBand = y >= 18 * scale && y <= 46 * scale;
      if (inColour) (inBand ? blue : elsewhere)++;
    }
  }
  EXPECT_GT(blue, int32_t(300 * scale * scale)) << "the glyphs show in the text's colour";
  EXPECT_EQ(elsewhere, 0);
}

}  // namespace
}  // namespace tarro::e2e
