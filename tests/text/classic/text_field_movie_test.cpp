// Edit-text characters of a movie fed through the load road into the real player, ticked on its virtual
// clock: the classic text library's factory makes the field, which breaks its initial text in the movie's
// embedded DejaVu font.
#include <gtest/gtest.h>

#include "tests/player/core/playing_movie.h"
#include "tests/support/font_writer.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/player_text_fields.h"

namespace textclassic::testing {
namespace {

using tarro::testing::PlayingMovie;
namespace movie_tags = tarro::testing::movie_tags;

constexpr uint32_t kHasFont = 0x1, kReadOnly = 0x8, kMultiline = 0x20, kWordWrap = 0x40, kHasText = 0x80,
                   kUseOutlines = 0x100, kHasColor = 0x4;

// DefineEditText (37): bounds, flags, the font and its height, a colour, no variable, the initial text.
void editText(coreplayer::SwfWriter& w, uint16_t id, int32_t width, int32_t height, uint32_t flags,
              uint16_t font, uint16_t size, const std::string& text) {
  w.beginTag(37, true);
  w.writeU16(id);
  w.writeRect(0, width, 0, height);
  w.writeU16(flags);
  if (flags & kHasFont) {
    w.writeU16(font);
    w.writeU16(size);
  }
  if (flags & kHasColor) w.writeU32(0xFF000000);
  w.writeByte(0);  // no variable name
  if (flags & kHasText)
    w.writeBytes(reinterpret_cast<const uint8_t*>(text.c_str()), int64_t(text.size()) + 1);
  w.endTag();
}

std::vector<uint8_t> textMovie(const std::vector<uint8_t>& fontTag, const std::string& text) {
  coreplayer::SwfWriter w =
      movie_tags::header(10, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 12, 1);
  w.writeBytes(fontTag.data(), int64_t(fontTag.size()));
  editText(w, 2, 3200, 2000, kHasFont | kHasText | kWordWrap | kMultiline | kReadOnly | kUseOutlines, 1, 240,
           text);
  movie_tags::place(w, 2, 1, 0, 0);
  movie_tags::showFrame(w);
  movie_tags::end(w);
  return movie_tags::finish(w);
}

std::vector<std::string> lineTexts(const RichEdit& r) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < r.lineCount(); i++) {
    std::string s;
    for (const EChar& c : r.line(i)->chars) s += static_cast<char>(c.code);
    out.push_back(s);
  }
  return out;
}

class TextFieldMovieTest : public ::testing::Test, public PlayingMovie {
 protected:
  void SetUp() override {
    installClassicText(ownParts);
    ASSERT_TRUE(start());
  }
  RichEdit* fieldAtDepth(int32_t depth) {
    coreplayer::SObject* node = childAt(root()->displayNode, depth);
    return node ? dynamic_cast<RichEdit*>(node->editText()) : nullptr;
  }
};

TEST_F(TextFieldMovieTest, AnEditTextBreaksInItsEmbeddedFont) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  tarro::testing::FontSpec font = tarro::testing::dejavuFont(std::u16string(text.begin(), text.end()));
  if (font.glyphs.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  load(textMovie(tarro::testing::fontTag(1, font), text), 97);
  runFor(200, 10);
  RichEdit* field = fieldAtDepth(1);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->getSwfVersion(), 10);
  EXPECT_TRUE(field->embedFonts());
  EXPECT_EQ(lineTexts(*field), (std::vector<std::string>{"The quick brown fox ", "jumps over the lazy dog"}));
  EXPECT_EQ(field->maxScrollV(), 0);
  EXPECT_GT(field->textWidth(), 0);
  EXPECT_LE(field->textWidth(), 3200 - 80);
  EXPECT_FALSE(p->quitRequested);
}

}  // namespace
}  // namespace textclassic::testing
