// Fields made from DefineEditText tags of a movie fed through the load road into the real player: the
// settings and the default format their tag gives (cut-short tags read as zeros), the binding to the
// timeline's variable, and the bounds of a field that sizes itself to its text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/core/playing_movie.h"
#include "tests/support/font_writer.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/player_text_fields.h"

namespace textclassic::testing {
namespace {

using tarro::testing::PlayingMovie;
namespace movie_tags = tarro::testing::movie_tags;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kHasFont = 0x1, kHasMaxLength = 0x2, kHasColor = 0x4, kReadOnly = 0x8, kHasText = 0x80,
                   kUseOutlines = 0x100, kHtml = 0x200, kBorder = 0x800, kHasLayout = 0x2000,
                   kAutoSize = 0x4000;

void u16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void str(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

// One edit-text character: its id, bounds, flag word and the bytes that follow the flags as they stand.
struct EditTag {
  uint16_t id;
  int32_t width, height;
  uint32_t flags;
  Bytes rest;
};

class FieldConstructionTest : public ::testing::Test, public PlayingMovie {
 protected:
  void SetUp() override {
    installClassicText(ownParts);
    ASSERT_TRUE(start());
  }
  // A movie of `version` with the font (id 1, when given) and the fields placed at depths 1, 2, ...
  void play(uint8_t version, const std::vector<EditTag>& tags,
            const tarro::testing::FontSpec* font = nullptr) {
    coreplayer::SwfWriter w = movie_tags::header(version, kStageWidth, kStageHeight, 12, 1);
    if (font) {
      Bytes fontTag = tarro::testing::fontTag(1, *font);
      w.writeBytes(fontTag.data(), int64_t(fontTag.size()));
    }
    for (const EditTag& t : tags) {
      w.beginTag(37, true);
      w.writeU16(t.id);
      w.writeRect(0, t.width, 0, t.height);
      w.writeU16(t.flags);
      w.writeBytes(t.rest.data(), int64_t(t.rest.size()));
      w.endTag();
    }
    uint16_t depth = 1;
    for (const EditTag& t : tags) movie_tags::place(w, t.id, depth++, 0, 0);
    movie_tags::showFrame(w);
    movie_tags::end(w);
    load(movie_tags::finish(w), 97);
    runFor(100, 10);
    ASSERT_FALSE(p->quitRequested);
  }
  RichEdit* field(int32_t depth) {
    coreplayer::SObject* node = childAt(root()->displayNode, depth);
    return node ? dynamic_cast<RichEdit*>(node->editText()) : nullptr;
  }
};

TEST_F(FieldConstructionTest, SettingsFromTheTag) {
  Bytes cut;  // layout cut after the right margin
  cut.push_back(2);
  u16(cut, 100);
  u16(cut, 60);
  Bytes full = cut;
  u16(full, 30);
  u16(full, uint16_t(-40));
  str(full, "");
  Bytes limited;
  u16(limited, 7);
  str(limited, "");
  play(8, {{2, 2000, 1000, kHasLayout, cut},
           {3, 2000, 1000, kHasLayout | kBorder | kAutoSize, full},
           {4, 2000, 1000, kHasMaxLength, limited}});
  RichEdit* a = field(1);
  RichEdit* b = field(2);
  RichEdit* c = field(3);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->paraFormat.align, 2);
  EXPECT_EQ(a->paraFormat.leftMargin, 100);
  EXPECT_EQ(a->paraFormat.rightMargin, 60);
  EXPECT_EQ(a->paraFormat.indent, 0);
  EXPECT_EQ(a->paraFormat.leading, 0);
  EXPECT_FALSE(a->textFlags() & RichEdit::kBackground);
  EXPECT_EQ(a->autoSize, RichEdit::kAutoNone);
  EXPECT_EQ(b->paraFormat.indent, 30);
  EXPECT_EQ(b->paraFormat.leading, -40);
  EXPECT_TRUE(b->textFlags() & RichEdit::kBackground);  // Border sets the background too
  EXPECT_EQ(b->autoSize, RichEdit::kAutoLeft);
  EXPECT_EQ(c->maxChars, 7);
  EXPECT_EQ(a->maxChars, 0);
}

TEST_F(FieldConstructionTest, DefaultFormatFromTheTagAndItsFont) {
  tarro::testing::FontSpec font = tarro::testing::dejavuFont(u"Ab", true, "Styled");
  if (font.glyphs.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  font.bold = font.italic = true;
  Bytes noFont;
  noFont.insert(noFont.end(), {0x11, 0x22, 0x33, 0x80});
  str(noFont, "");
  Bytes withFont;
  u16(withFont, 1);
  u16(withFont, 300);
  str(withFont, "");
  Bytes cutColour;  // the colour cut after its red byte
  cutColour.push_back(0x44);
  play(8,
       {{2, 2000, 1000, kHasColor, noFont},
        {3, 2000, 1000, 0, {0}},
        {4, 2000, 1000, kHasFont | kUseOutlines, withFont},
        {5, 2000, 1000, kHasFont | kUseOutlines | kHtml, withFont},
        {6, 2000, 1000, kHasColor, cutColour}},
       &font);
  struct Want {
    int32_t depth;
    std::string face;
    int32_t size;
    uint32_t colour;
    uint32_t style;
  } wants[] = {{1, "Times New Roman", -240, 0x80112233, 0},
               {2, "Times New Roman", -240, 0xFF000000, 0},
               {3, "Styled", -300, 0xFF000000, 3},  // a plain field takes bold and italic from its font
               {4, "Styled", -300, 0xFF000000, 0},  // an HTML field takes neither
               {5, "Times New Roman", -240, 0x44u << 16, 0}};
  for (const Want& w : wants) {
    RichEdit* f = field(w.depth);
    ASSERT_NE(f, nullptr) << w.depth;
    EXPECT_EQ(f->charFormat.font.name, w.face) << w.depth;
    EXPECT_EQ(f->charFormat.size, w.size) << w.depth;
    EXPECT_EQ(f->charFormat.color, w.colour) << w.depth;
    EXPECT_EQ(f->charFormat.flags & 3, w.style) << w.depth;
  }
}

TEST_F(FieldConstructionTest, TheLayoutIsReadOnlyFromSwf8) {
  for (uint8_t version : {7, 8}) {
    stop();
    ASSERT_TRUE(start());
    Bytes rest;
    rest.push_back(1);
    u16(rest, 100);
    u16(rest, 0);
    u16(rest, 0);
    u16(rest, 0);
    str(rest, "");
    play(version, {{2, 2000, 1000, kHasLayout, rest}});
    RichEdit* f = field(1);
    ASSERT_NE(f, nullptr);
    ECharFormat cf;
    EParaFormat pf;
    f->defaultFormatFromTag(&cf, &pf);
    EXPECT_EQ(pf.leftMargin, version >= 8 ? 100 : 0) << int(version);
  }
}

TEST_F(FieldConstructionTest, BindingAndTheInitialText) {
  Bytes bound;
  str(bound, "score");
  str(bound, "42");
  Bytes named;
  str(named, "");
  str(named, "first");
  play(8, {{2, 2000, 1000, kHasText, bound}, {3, 2000, 1000, kHasText, named}});
  RichEdit* b = field(1);
  RichEdit* u = field(2);
  ASSERT_TRUE(b && u);
  EXPECT_EQ(b->variablePath, "_level0/:score");
  EXPECT_STREQ(b->variableName(), "score");
  EXPECT_EQ(b->currentText(), "42");
  EXPECT_TRUE(u->variablePath.empty());
  EXPECT_EQ(u->currentText(), "first");
  // The variable now holds the initial text; a store marked changed reaches the field at the next frame.
  EXPECT_TRUE(p->markBoundVariableChanged("_level0/:score"));
  EXPECT_FALSE(p->markBoundVariableChanged("_level0/:other"));
  b->setText("typed");
  runFor(200, 10);
  EXPECT_EQ(b->currentText(), "42");
  // A re-binding takes the variable of the new name.
  b->setVariableName("missing");
  EXPECT_EQ(b->variablePath, "_level0/:missing");
  EXPECT_EQ(p->editTextTable.boundFields("_level0/:score"), nullptr);
}

TEST_F(FieldConstructionTest, AutoSizeFitsTheTextAndScrollsBack) {
  tarro::testing::FontSpec font = tarro::testing::dejavuFont(u"needs sixty", true, "Fit");
  if (font.glyphs.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  Bytes rest;
  u16(rest, 1);
  u16(rest, 240);
  str(rest, "");
  str(rest, "needs sixty");
  play(8,
       {{2, 2000, 600, kHasFont | kHasText | kUseOutlines | kReadOnly, rest},
        {3, 2000, 600, kHasFont | kHasText | kUseOutlines, rest}},
       &font);
  RichEdit* f = field(1);
  RichEdit* editable = field(2);
  ASSERT_TRUE(f && editable);
  const int32_t needed = f->textWidth() + 80;
  ASSERT_LT(needed, 2000);
  f->scrollH = 5;
  f->setAutoSize(RichEdit::kAutoRight);
  coreplayer::SRECT b = f->bounds();
  EXPECT_EQ(b.xmax, 2000);
  EXPECT_EQ(b.xmin, 2000 - needed);
  EXPECT_EQ(b.height(), f->textHeight() + 80);
  EXPECT_EQ(f->scrollH, 0);
  EXPECT_EQ(f->scrollV, 0);

  // Italic widens by a quarter of the height, rounded up.
  f->charFormat.setFlags(ECharFormat::kItalic);
  f->setAutoSize(RichEdit::kAutoLeft);
  b = f->bounds();
  EXPECT_EQ(b.xmin, 2000 - needed);
  EXPECT_EQ(b.width(), needed + (b.height() + 3) / 4);

  // An editable field leaves half a tab unit for the caret.
  editable->setAutoSize(RichEdit::kAutoLeft);
  b = editable->bounds();
  EXPECT_EQ(b.width(), editable->textWidth() + 80 + editable->charFormat.tabUnit / 2);
  EXPECT_GT(editable->charFormat.tabUnit, 0);
}

}  // namespace
}  // namespace textclassic::testing
