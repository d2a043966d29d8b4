// Typed and pasted input on fields of a recording host: restrict patterns and maxChars in one table, script
// text that is never filtered, the overwrite mode at a paragraph end, the glyphs of an embedded font, the
// script's "textInput" refusal and the split of an inserted line break.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/text/classic/text_fixture.h"

namespace textclassic::testing {
namespace {

class InputHost : public RecordingTextHost {
 public:
  bool insertMode() const override { return insert; }
  bool dispatchTextInput(RichEdit*, const std::string& text) override {
    typed.push_back(text);
    return !cancel;
  }
  bool insert = true;
  bool cancel = false;
  std::vector<std::string> typed;
};

class TypedInputTest : public TextTest {
 protected:
  RichEdit* typing(int32_t version) {
    RichEdit* r = RichEdit::create(env_.gc(), &input, nullptr, version, RichEdit::kMultiline,
                                   std::make_unique<FixedAdvanceDevice>());
    keep(r);
    r->charFormat.setSize(-240);
    r->setBounds({0, 4000, 0, 2000});
    r->updateTextMatrix(MATRIX::scale(3276, 3276));
    return r;
  }
  static void typeAll(RichEdit* r, const std::u16string& units) {
    for (char16_t u : units) r->typeChar(u);
  }
  InputHost input;
};

TEST_F(TypedInputTest, RestrictPatterns) {
  struct Case {
    int32_t version;
    const char* pattern;  // null: setRestrict(nullptr) after "a"
    std::u16string typed;
    std::string stored;
  } cases[] = {
      {10, "A-Z", u"a1\nB", "A\rB"},   // lower case comes in upper case, digits are dropped, LF passes
      {10, "^0-9", u"a5-Z", "a-Z"},    // a caret first: everything but digits
      {10, "a\\-z", u"abz-y", "az-"},  // a backslash makes the hyphen ordinary
      {9, "", u"ab\ncd", "\r"},        // empty at SWF 9: only line breaks
      {8, "", u"ab", "ab"},            // empty at SWF 8: the pattern is cleared, typing passes
  };
  for (const Case& c : cases) {
    RichEdit* r = typing(c.version);
    r->setRestrict(c.pattern);
    typeAll(r, c.typed);
    EXPECT_EQ(r->currentText(), c.stored) << c.pattern << " at " << c.version;
  }
  RichEdit* r = typing(8);
  r->setRestrict("x");
  r->setRestrict("");
  EXPECT_TRUE(r->hasRestrict);
  EXPECT_TRUE(r->restrictText.empty());

  // Script text is never filtered or limited.
  r = typing(10);
  r->setRestrict("A-Z");
  r->maxChars = 2;
  r->insertBytes("abc123", 6, false);
  EXPECT_EQ(r->currentText(), "abc123");
  const uint16_t good[] = {'A', 'b', 10}, bad[] = {'A', '1'};
  EXPECT_TRUE(r->passesRestrict(good, 3, true));
  EXPECT_FALSE(r->passesRestrict(bad, 2, true));
  EXPECT_TRUE(r->passesRestrict(bad, 2, false));
}

TEST_F(TypedInputTest, MaxCharsOverwriteAndLineSplits) {
  RichEdit* r = typing(10);
  r->maxChars = 5;
  r->insertBytes("abc", 3, false);
  r->setSelection(3, 3);
  r->insertBytes("uvwxyz", 6, true);  // a paste of six letters
  EXPECT_EQ(r->currentText(), "abcuv");

  // Typing over a paragraph's LF in overwrite mode inserts.
  input.insert = false;
  r = typing(10);
  r->insertBytes("ab\ncd", 5, false);
  r->setSelection(0, 0);
  r->typeChar('X');
  EXPECT_EQ(r->currentText(), "Xb\rcd");
  r->setSelection(2, 2);
  r->typeChar('Y');
  EXPECT_EQ(r->currentText(), "XbY\rcd");
  input.insert = true;

  // x, LF, y in the middle of a line: the old tail follows y on the new line.
  r = typing(10);
  r->insertBytes("abcd", 4, false);
  r->setSelection(2, 2);
  r->insertBytes("x\ny", 3, false);
  EXPECT_EQ(lineTexts(*r), (std::vector<std::string>{"abx\n", "ycd"}));
}

// In overwrite mode maxChars counts what the insertion really adds: replaced code points of any width, and
// nothing replaced once the pasted text holds more than one paragraph. The text never passes the limit.
TEST_F(TypedInputTest, MaxCharsInOverwriteModeCountsWhatTheInsertionAdds) {
  struct Case {
    const char* text;
    int32_t maxChars;
    int64_t caret;
    const char* pasted;
    std::string stored;
  } cases[] = {
      {"abcde", 5, 1, "XY", "aXYde"},  // one for one: no growth
      {"abcd", 5, 3, "XYZ", "abcXY"},  // d replaced, one more fits
      {"abcd", 5, 2, "\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
       "ab\xF0\x9F\x98\x80"
       "d"},                                     // a pair over one unit
      {"a\xF0\x9F\x98\x80", 3, 1, "XY", "aXY"},  // one unit over a pair
      {"abcde", 6, 0, "X\nY", "X\rcde"},         // two paragraphs overwrite nothing: only "X\n" fits
  };
  input.insert = false;
  for (const Case& c : cases) {
    RichEdit* r = typing(10);
    r->maxChars = c.maxChars;
    r->insertBytes(c.text, static_cast<int32_t>(std::strlen(c.text)), false);
    r->setSelection(c.caret, c.caret);
    r->insertBytes(c.pasted, static_cast<int32_t>(std::strlen(c.pasted)), true);
    EXPECT_EQ(r->currentText(), c.stored) << c.text << " + " << c.pasted;
    EXPECT_LE(r->length, c.maxChars) << c.text << " + " << c.pasted;
  }
  input.insert = true;
}

TEST_F(TypedInputTest, TextInputEventsAndReadOnlyFields) {
  RichEdit* r = typing(10);
  EXPECT_TRUE(r->typeChar(u'\u00E9'));
  ASSERT_EQ(input.typed.size(), 1u);
  EXPECT_EQ(input.typed[0], "\xC3\xA9");
  input.cancel = true;
  EXPECT_FALSE(r->typeChar('z'));
  input.cancel = false;
  EXPECT_EQ(r->length, 1);
  r->flags |= RichEdit::kReadOnly;
  EXPECT_FALSE(r->typeChar('q'));
  EXPECT_EQ(r->length, 1);
}

TEST_F(TypedInputTest, TheEmbeddedFontsGlyphs) {
  tarro::testing::FontSpec spec = tarro::testing::dejavuFont(u"Ab");
  if (spec.glyphs.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  spec.name = "G";
  defineFont(movie(), 1, spec);
  for (int32_t version : {5, 6}) {
    RichEdit* r = embeddedField(version, "G", 240, RichEdit::kMultiline | RichEdit::kEmbedFonts);
    r->insertUnits(u"aB", true);  // typed: a comes as A, B as b, each in the case the font has
    r->insertUnits(u"z", true);   // typed and missing: dropped
    r->insertUnits(u"q", false);  // script text and missing: stored from SWF 6
    EXPECT_EQ(r->currentText(), version >= 6 ? "Abq" : "Ab") << version;
  }
}

}  // namespace
}  // namespace textclassic::testing
