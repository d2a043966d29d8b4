// The keys of a focused field: one table of key presses with the selection and text they leave, the masks
// the key table does not list, surrogate pairs, the column kept by vertical moves, pages, the read-only and
// password rules, and the clipboard commands over a host that keeps a text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/text/classic/text_fixture.h"

namespace textclassic::testing {
namespace {

constexpr uint32_t kCtrl = EditKey::kControl, kOpt = EditKey::kOption, kShift = EditKey::kShift,
                   kCmd = EditKey::kCommand;

class ClipboardHost : public RecordingTextHost {
 public:
  bool insertMode() const override { return insert; }
  void setInsertMode(bool on) override { insert = on; }
  bool clipboardHasText() const override { return clipboard.has_value(); }
  std::optional<std::string> clipboardText() const override { return clipboard; }
  void setClipboardText(const std::string& text) override { clipboard = text; }
  bool dispatchTextInput(RichEdit*, const std::string& text) override {
    inputs.push_back(text);
    return !cancelInput;
  }
  bool insert = true;
  bool cancelInput = false;
  std::optional<std::string> clipboard;
  std::vector<std::string> inputs;
};

class EditCommandsTest : public TextTest {
 protected:
  RichEdit* editor(const char* text, uint32_t flags = RichEdit::kMultiline, int32_t version = 10) {
    RichEdit* r =
        RichEdit::create(env_.gc(), &clip, nullptr, version, flags, std::make_unique<FixedAdvanceDevice>());
    keep(r);
    r->charFormat.setSize(-240);
    r->setBounds({0, 4000, 0, 2000});
    r->updateTextMatrix(MATRIX::scale(3276, 3276));
    r->setText(text);
    return r;
  }
  static bool press(RichEdit* r, int32_t code, uint32_t mask = 0) { return r->handleKey({code, true, mask}); }
  static bool type(RichEdit* r, char16_t c, uint32_t mask = 0) { return r->handleKey({c, false, mask}); }
  ClipboardHost clip;
};

// Three paragraphs: "ab cd" 0..4, "well-known" 6..15, "foo bar  x" 17..26 (their breaks at 5 and 16).
constexpr const char* kText = "ab cd\rwell-known\rfoo bar  x";

TEST_F(EditCommandsTest, KeysMoveTheCaretAndEditTheText) {
  struct Case {
    int64_t begin, end;  // the selection before the key
    int32_t code;
    uint32_t mask;
    int64_t afterBegin, afterEnd;
    const char* text;  // null: unchanged
  } cases[] = {
      {1, 3, 1, 0, 1, 1, nullptr},                         // Left collapses a selection to its left end
      {1, 3, 1, kShift, 1, 2, nullptr},                    // Shift+Left moves the caret by one
      {0, 0, 2, 0, 1, 1, nullptr},                         // Right
      {3, 1, 2, 0, 3, 3, nullptr},                         // Right collapses to the right end
      {7, 7, 2, kOpt, 10, 10, nullptr},                    // word right stops before the hyphen...
      {10, 10, 2, kOpt, 17, 17, nullptr},                  // ...and the next crosses it and the break
      {26, 26, 1, kOpt, 21, 21, nullptr},                  // word left crosses two spaces to "bar"
      {26, 26, 1, kOpt | kShift, 26, 21, nullptr},         // and extends with Shift
      {8, 8, 1, kCmd, 6, 6, nullptr},                      // Command+Left: the line's start
      {6, 6, 2, kCtrl, 16, 16, nullptr},                   // Control+Right: the line's end, before its break
      {3, 3, 4, kShift, 3, 27, nullptr},                   // Shift+End: to the document's end
      {9, 9, 3, 0, 0, 0, nullptr},                         // Home
      {8, 8, 14, kOpt, 6, 6, nullptr},                     // back one, then the paragraph's start
      {8, 8, 15, kCmd, 27, 27, nullptr},                   // Command+Down: the document's end
      {2, 2, 8, 0, 1, 1, "a cd\rwell-known\rfoo bar  x"},  // Backspace
      {0, 0, 6, 0, 0, 0, "b cd\rwell-known\rfoo bar  x"},  // Delete
      {0, 2, 6, kShift, 0, 0, " cd\rwell-known\rfoo bar  x"},  // Delete of a selection
      {26, 26, 8, kOpt, 21, 21, "ab cd\rwell-known\rfoo x"},   // Option+Backspace: the word and its spaces
      {0, 0, 6, kOpt, 0, 0, " cd\rwell-known\rfoo bar  x"},    // Option+Delete: to the word's end
      {0, 0, 32, kShift, 1, 1, " ab cd\rwell-known\rfoo bar  x"},  // Shift+Space types a space
      {0, 0, 13, 0, 1, 1, "\rab cd\rwell-known\rfoo bar  x"},      // Enter types a break in a multiline field
      {0, 2, 7, 0, 0, 0, " cd\rwell-known\rfoo bar  x"},           // Clear
      {4, 4, 12, 0, 0, 27, nullptr},                               // Select All
  };
  for (const Case& c : cases) {
    RichEdit* r = editor(kText);
    r->setSelection(c.begin, c.end);
    EXPECT_TRUE(press(r, c.code, c.mask)) << c.code << "/" << c.mask;
    EXPECT_EQ(r->selectionStart, c.afterBegin) << c.code << "/" << c.mask << " from " << c.begin;
    EXPECT_EQ(r->selectionEnd, c.afterEnd) << c.code << "/" << c.mask << " from " << c.begin;
    EXPECT_EQ(r->currentText(), c.text ? c.text : kText) << c.code << "/" << c.mask;
  }
}

TEST_F(EditCommandsTest, AKeyWithAMaskTheTableDoesNotListDoesNothing) {
  RichEdit* r = editor(kText);
  r->setSelection(8, 8);
  for (int32_t code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 32}) {
    for (uint32_t mask = 0; mask < 16; mask++) {
      if (RichEdit::commandForKey(code, mask)) continue;
      EXPECT_FALSE(press(r, code, mask)) << code << "/" << mask;
      EXPECT_EQ(r->selectionEnd, 8) << code << "/" << mask;
    }
  }
  EXPECT_EQ(r->currentText(), kText);
  // Tab and Escape are no edit keys; a command name nobody knows runs nothing.
  EXPECT_FALSE(press(r, 18));
  EXPECT_FALSE(r->executeCommand("Transpose"));
}

TEST_F(EditCommandsTest, TypingSpacesNewlinesAndTheInsertKey) {
  RichEdit* r = editor("");
  EXPECT_TRUE(type(r, 'a'));
  EXPECT_TRUE(press(r, 32, kOpt));
  EXPECT_FALSE(type(r, 'c', kCmd));  // Command with a letter types nothing
  EXPECT_EQ(r->getTextRange16(0, r->length, 0), u"a\u00A0");
  EXPECT_EQ(clip.inputs, (std::vector<std::string>{"a", "\xC2\xA0"}));

  RichEdit* single = editor("ab", 0);
  single->setSelection(2, 2);
  EXPECT_FALSE(press(single, 13));  // no newline in a single-line field
  EXPECT_EQ(single->currentText(), "ab");

  // Insert flips the shared mode and leaves the key unhandled; typing then overwrites.
  EXPECT_FALSE(press(single, 5));
  EXPECT_FALSE(clip.insert);
  single->setSelection(0, 0);
  type(single, 'x');
  EXPECT_EQ(single->currentText(), "xb");
  // A cancelled text input leaves Enter unhandled in a multiline field.
  clip.cancelInput = true;
  EXPECT_FALSE(press(r, 13));
  EXPECT_EQ(r->getTextRange16(0, r->length, 0), u"a\u00A0");
}

TEST_F(EditCommandsTest, SurrogatePairsMoveAndDeleteAsOne) {
  RichEdit* r = editor(
      "a\xF0\x9F\x98\x80"
      "b");  // a, U+1F600 as two code units, b
  ASSERT_EQ(r->length, 4);
  r->setSelection(1, 1);
  press(r, 2);
  EXPECT_EQ(r->selectionEnd, 3);
  press(r, 1);
  EXPECT_EQ(r->selectionEnd, 1);
  press(r, 2, kShift);
  EXPECT_EQ(r->selectionStart, 1);
  EXPECT_EQ(r->selectionEnd, 3);
  r->setSelection(3, 3);
  press(r, 8);
  EXPECT_EQ(r->currentText(), "ab");
  EXPECT_EQ(r->selectionEnd, 1);

  r = editor(
      "a\xF0\x9F\x98\x80"
      "b");
  r->setSelection(1, 1);
  press(r, 6);
  EXPECT_EQ(r->currentText(), "ab");
  // Word ends and starts never fall between the halves either.
  r = editor(
      "a\xF0\x9F\x98\x80"
      "b c");
  for (int64_t at = 0; at <= r->length; at++) {
    EXPECT_NE(r->wordEndAt(at), 2) << at;
    EXPECT_NE(r->wordStartAt(at), 2) << at;
    EXPECT_NE(r->previousWordStart(at), 2) << at;
    EXPECT_NE(r->nextWordEnd(at), 2) << at;
  }
}

// A page move keeps the caret's offset on its new line: where that falls between the halves of a pair (found
// by the key and pointer fuzz target), the caret goes behind the pair.
TEST_F(EditCommandsTest, APageMoveNeverStopsBetweenTheHalvesOfAPair) {
  std::string many;
  for (int i = 0; i < 20; i++) many += i == 0 || i == 19 ? "a\xF0\x9F\x98\x80z\r" : "abcd\r";
  RichEdit* r = editor(many.c_str());
  const int32_t page = r->visibleLineCount();
  ASSERT_LT(page, 19);
  // Offset 2 of the line a page up from line `page` is inside the pair of line 0.
  r->setSelection(r->indexOf(page, 2), r->indexOf(page, 2));
  press(r, 16);
  EXPECT_EQ(r->locate(r->selectionEnd), (TextPosition{0, 3}));
  r->setSelection(r->indexOf(19 - page, 2), r->indexOf(19 - page, 2));
  press(r, 17);
  EXPECT_EQ(r->locate(r->selectionEnd), (TextPosition{19, 3}));
}

TEST_F(EditCommandsTest, VerticalMovesKeepTheirColumnAndPagesStopAtTheEnds) {
  RichEdit* r = editor(kText);
  r->setSelection(25, 25);  // offset 8 of the last line
  press(r, 14);
  EXPECT_EQ(r->selectionEnd, 14);  // offset 8 of "well-known"
  press(r, 14);
  EXPECT_EQ(r->selectionEnd, 5);  // "ab cd" is shorter: its end
  press(r, 15);
  EXPECT_EQ(r->selectionEnd, 14);  // back in the column it started from
  press(r, 14);
  press(r, 14);  // on the first line Up stays
  EXPECT_EQ(r->selectionEnd, 5);

  std::string many;
  for (int i = 0; i < 20; i++) many += "line" + std::to_string(i) + (i < 19 ? "\r" : "");
  r = editor(many.c_str());
  const int32_t page = r->visibleLineCount();
  ASSERT_GT(page, 1);
  ASSERT_LT(page, 19);
  r->setSelection(1, 1);
  press(r, 17);
  EXPECT_EQ(r->locate(r->selectionEnd), (TextPosition{page, 1}));
  EXPECT_GT(r->scrollV, 0);
  r->setSelection(r->indexOf(17, 1), r->indexOf(17, 1));
  press(r, 17);
  EXPECT_EQ(r->selectionEnd, r->length);  // the end of the last line
  press(r, 16, kShift);
  EXPECT_EQ(r->selectionStart, r->length);
  EXPECT_EQ(r->locate(r->selectionEnd).line, 19 - page);
}

TEST_F(EditCommandsTest, ReadOnlyAndPasswordFieldsRefuseWhatTheyMust) {
  RichEdit* r = editor("abc", RichEdit::kMultiline | RichEdit::kReadOnly);
  r->setSelection(1, 1);
  EXPECT_FALSE(type(r, 'x'));
  press(r, 8);
  press(r, 6);
  EXPECT_EQ(r->currentText(), "abc");
  EXPECT_TRUE(press(r, 2));  // arrows still move
  EXPECT_EQ(r->selectionEnd, 2);
  EXPECT_TRUE(press(r, 12));  // Select All and Copy still work
  EXPECT_TRUE(press(r, 10));
  EXPECT_EQ(clip.clipboard, "abc");
  EXPECT_FALSE(r->canCut());
  EXPECT_FALSE(r->canPaste());
  EXPECT_FALSE(r->canClear());
  EXPECT_FALSE(press(r, 9));  // Cut is disabled

  clip.clipboard.reset();
  RichEdit* secret = editor("abc", RichEdit::kPassword);
  secret->setSelection(0, 3);
  EXPECT_FALSE(secret->canCopy());
  EXPECT_FALSE(secret->canCut());
  EXPECT_FALSE(press(secret, 10));
  EXPECT_FALSE(clip.clipboard.has_value());
  EXPECT_TRUE(secret->canClear());
  EXPECT_FALSE(secret->canPaste());  // nothing on the clipboard...
  clip.clipboard = "x";
  EXPECT_TRUE(secret->canPaste());  // ...the password flag does not matter

  // A field that cannot be selected ignores the moves.
  RichEdit* fixed = editor("abc", RichEdit::kNotSelectable);
  EXPECT_FALSE(press(fixed, 2));
  EXPECT_FALSE(press(fixed, 12));
}

TEST_F(EditCommandsTest, CutCopyAndPasteGoThroughTheHostsClipboard) {
  RichEdit* r = editor("hello world");
  r->setSelection(6, 11);
  EXPECT_TRUE(press(r, 9));
  EXPECT_EQ(clip.clipboard, "world");
  EXPECT_EQ(r->currentText(), "hello ");

  // Line ends of pasted text: a single-line field drops them, a multiline one of version 13 turns a lone
  // CR into LF, an older one keeps the text.
  struct Case {
    uint32_t flags;
    int32_t version;
    const char* pasted;
    const char* inputText;
  } cases[] = {
      {0, 13, "a\rb\r\nc\n", "abc"},
      {RichEdit::kMultiline, 13, "a\rb\r\nc", "a\nb\r\nc"},
      {RichEdit::kMultiline, 12, "a\rb", "a\rb"},
  };
  for (const Case& c : cases) {
    clip.inputs.clear();
    clip.clipboard = c.pasted;
    RichEdit* f = editor("", c.flags, c.version);
    EXPECT_TRUE(press(f, 11));
    EXPECT_EQ(clip.inputs, std::vector<std::string>{c.inputText}) << c.pasted;
  }
  // A cancelled text input pastes nothing.
  clip.cancelInput = true;
  RichEdit* f = editor("x");
  EXPECT_TRUE(press(f, 11));
  EXPECT_EQ(f->currentText(), "x");
}

}  // namespace
}  // namespace textclassic::testing
