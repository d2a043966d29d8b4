// The main program on a bare movie with classic text fields: `tarro --headless` renders its frames to PNG
// files, and the field's white background, its border and its glyphs in the movie's embedded DejaVu font
// are on them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/render/soft/png_image.h"
#include "tests/support/font_writer.h"
#include "tools/bundle/movie_tags.h"

namespace tarro::e2e {
namespace {

constexpr int32_t kStageW = 200, kStageH = 150;
// The field's box on the stage, in pixels.
constexpr int32_t kFieldX = 20, kFieldY = 20, kFieldW = 160, kFieldH = 60;

std::vector<uint8_t> textMovie(const std::string& html, const tarro::testing::FontSpec& font) {
  using namespace ::tarro::movie_tags;
  coreplayer::SwfWriter w = header(8, kStageW * 20, kStageH * 20, 12, 1);
  backgroundColour(w, 0x4080C0);
  std::vector<uint8_t> fontTag = tarro::testing::fontTag(1, font);
  w.writeBytes(fontTag.data(), int64_t(fontTag.size()));
  w.beginTag(37, true);
  w.writeU16(2);
  w.writeRect(0, kFieldW * 20, 0, kFieldH * 20);
  // HasFont, ReadOnly, HasText, UseOutlines, HTML, Border, Multiline, WordWrap.
  w.writeU16(0x1 | 0x8 | 0x80 | 0x100 | 0x200 | 0x800 | 0x20 | 0x40);
  w.writeU16(1);
  w.writeU16(360);
  w.writeByte(0);  // no variable
  w.writeBytes(reinterpret_cast<const uint8_t*>(html.c_str()), int64_t(html.size()) + 1);
  w.endTag();
  place(w, 2, 1, kFieldX * 20, kFieldY * 20);
  showFrame(w);
  end(w);
  return finish(w);
}

class TextFieldE2E : public ScratchTest {
 protected:
  // The last frame of a headless run of the movie.
  coreplayer::PngImage lastFrame(const std::vector<uint8_t>& movie, const std::string& name) {
    const fs::path file = dir / (name + ".swf");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(movie.data()), movie.size());
    TarroRun r = run({"--headless", "--frames", "3", "--frame-dir", name, file.string()});
    EXPECT_TRUE(r.exited && r.exitCode == 0) << r.err;
    coreplayer::PngImage image;
    EXPECT_TRUE(coreplayer::readPng((dir / name / "frame-000003.png").string(), &image)) << r.err;
    return image;
  }
};

struct Counts {
  int white = 0, dark = 0;
};

// White and dark pixels inside the field's box (scaled as the stage is shown whole in the view).
Counts insideField(const coreplayer::PngImage& image) {
  Counts c;
  const double scale = std::min(double(image.width) / kStageW, double(image.height) / kStageH);
  const double left = (image.width - kStageW * scale) / 2, top = (image.height - kStageH * scale) / 2;
  for (int32_t y = int32_t(top + (kFieldY + 2) * scale); y < int32_t(top + (kFieldY + kFieldH - 2) * scale);
       y++)
    for (int32_t x = int32_t(left + (kFieldX + 2) * scale);
         x < int32_t(left + (kFieldX + kFieldW - 2) * scale); x++) {
      uint32_t p = image.argb[size_t(y) * image.width + x] & 0xFFFFFF;
      if (p == 0xFFFFFF) c.white++;
      if ((p >> 16 & 0xFF) < 0x40 && (p >> 8 & 0xFF) < 0x40 && (p & 0xFF) < 0x40) c.dark++;
    }
  return c;
}

TEST_F(TextFieldE2E, AHeadlessRunDrawsTheFieldsText) {
  const std::string text = "Hello there";
  tarro::testing::FontSpec font = tarro::testing::dejavuFont(std::u16string(text.begin(), text.end()));
  if (font.glyphs.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  coreplayer::PngImage withText = lastFrame(textMovie("<p>Hello <u>there</u></p>", font), "text");
  coreplayer::PngImage empty = lastFrame(textMovie("", font), "empty");
  ASSERT_GT(withText.width, 0);
  ASSERT_EQ(withText.argb.size(), empty.argb.size());
  const Counts t = insideField(withText), e = insideField(empty);
  // The background is drawn in both; the glyphs only where there is text.
  EXPECT_GT(e.white, 0);
  EXPECT_EQ(e.dark, 0);
  EXPECT_GT(t.dark, 40);
  EXPECT_LT(t.white, e.white);
  // The border: the field's top edge (within the pixels of its rounding) is dark.
  const double scale = std::min(double(empty.width) / kStageW, double(empty.height) / kStageH);
  const int32_t left = int32_t((empty.width - kStageW * scale) / 2),
                top = int32_t((empty.height - kStageH * scale) / 2);
  const int32_t edgeY = top + int32_t(kFieldY * scale),
                midX = left + int32_t((kFieldX + kFieldW / 2) * scale);
  bool edge = false;
  for (int32_t y = edgeY - 3; y <= edgeY + 3; y++)
    edge = edge || (empty.argb[size_t(y) * empty.width + midX] & 0xFFFFFF) < 0x404040;
  EXPECT_TRUE(edge);
}

}  // namespace
}  // namespace tarro::e2e
