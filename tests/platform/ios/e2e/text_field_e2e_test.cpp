// The main program on a bare movie with classic text fields: `tarro --headless` renders its frames to PNG
// files, and the field's white background, its border and its glyphs in the movie's embedded DejaVu font
// are on them; an input field that a tap focused shows the keys typed into it.
#include <gtest/gtest.h>

#include <cstdio>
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

// HasFont, ReadOnly, HasText, UseOutlines, HTML, Border, Multiline, WordWrap.
constexpr uint16_t kHtmlLabel = 0x1 | 0x8 | 0x80 | 0x100 | 0x200 | 0x800 | 0x20 | 0x40;
// HasFont, HasText, UseOutlines, Border: a one-line input field.
constexpr uint16_t kInputField = 0x1 | 0x80 | 0x100 | 0x800;

std::vector<uint8_t> textMovie(const std::string& html, const tarro::testing::FontSpec& font,
                               uint16_t flags = kHtmlLabel) {
  using namespace ::tarro::movie_tags;
  coreplayer::SwfWriter w = header(8, kStageW * 20, kStageH * 20, 12, 1);
  backgroundColour(w, 0x4080C0);
  std::vector<uint8_t> fontTag = tarro::testing::fontTag(1, font);
  w.writeBytes(fontTag.data(), int64_t(fontTag.size()));
  w.beginTag(37, true);
  w.writeU16(2);
  w.writeRect(0, kFieldW * 20, 0, kFieldH * 20);
  w.writeU16(flags);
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
  // The last frame of a headless run of the movie, fed the input script when one is given.
  // The run's shell trace is kept in `trace`.
  coreplayer::PngImage lastFrame(const std::vector<uint8_t>& movie, const std::string& name,
                                 const std::string& input = "", int frames = 3) {
    const fs::path file = dir / (name + ".swf");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(movie.data()), movie.size());
    const fs::path traceFile = dir / (name + ".trace");
    std::vector<std::string> words{"--headless", "--frames", std::to_string(frames), "--frame-dir",
                                   name,         "--trace",  traceFile.string()};
    if (!input.empty()) {
      const fs::path script = dir / (name + ".txt");
      std::ofstream(script) << input;
      words.insert(words.end(), {"--input", script.string()});
    }
    words.push_back(file.string());
    TarroRun r = run(words);
    EXPECT_TRUE(r.exited && r.exitCode == 0) << r.err;
    char last[32];
    std::snprintf(last, sizeof last, "frame-%06d.png", frames);
    coreplayer::PngImage image;
    EXPECT_TRUE(coreplayer::readPng((dir / name / last).string(), &image)) << r.err;
    std::ifstream in(traceFile);
    trace.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return image;
  }
  std::string trace;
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

// The keys "h", "e", "l", "l", "o" (USB usage codes), one a frame from frame 6 on.
constexpr const char* kTypedHello =
    "@6 key down 11\n@6 key up 11\n@7 key down 8\n@7 key up 8\n@8 key down 15\n@8 key up 15\n"
    "@9 key down 15\n@9 key up 15\n@10 key down 18\n@10 key up 18\n";

// A tap on an input field gives it the text focus, and the keys typed then are drawn in it; without the
// tap the keys reach no field, and a read-only field that is tapped takes none. The tap is at the middle
// of the screen: a bare movie plays at its own stage size, so that is the middle of the stage, inside the
// field.
TEST_F(TextFieldE2E, ATappedInputFieldShowsTheTypedText) {
  tarro::testing::FontSpec font = tarro::testing::dejavuFont(u"helo");
  if (font.glyphs.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  const std::string tap = "@3 down 1 100 75\n@4 up 1 100 75\n";
  const struct {
    const char* name;
    uint16_t flags;
    std::string input;
    bool shown;
  } cases[] = {
      {"typed", kInputField, tap + kTypedHello, true},
      {"untapped", kInputField, kTypedHello, false},
      {"read_only", kInputField | 0x8, tap + kTypedHello, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const coreplayer::PngImage frame = lastFrame(textMovie("", font, c.flags), c.name, c.input, 14);
    ASSERT_GT(frame.width, 0);
    const Counts inside = insideField(frame);
    EXPECT_GT(inside.white, 0);
    // Five glyphs cover a few hundred dark pixels; a field that took no key shows none.
    if (c.shown)
      EXPECT_GT(inside.dark, 120);
    else
      EXPECT_EQ(inside.dark, 0);
    // The desktop has no soft keyboard: the keys reach the field itself, no keyboard is shown and the stage
    // never pans.
    if (c.input != kTypedHello)
      EXPECT_NE(trace.find("touch"), std::string::npos) << "the tap was seen\n" << trace;
    EXPECT_EQ(trace.find("softkeyboard.show show=1 answer=1"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("stage.pan"), std::string::npos) << trace;
  }
}

}  // namespace
}  // namespace tarro::e2e
